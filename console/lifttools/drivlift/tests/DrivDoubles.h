/*
 * Turns the calls made by the window's logic into text lines that a test can compare. The
 * recording server and the fake console each hold a reference to a Calls object, so a test that
 * gives both the same one sees their calls in one sequence; that object must outlive them. The
 * console's answers come from public fields set by the test, while timers and rights are kept as
 * plain maps.
 */
#pragma once
// Recording doubles of the lift control window's server, console and timers.
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/drivlift/DrivSession.h"

namespace vexo::drivlift::test {

// Every call as one line, in order.
struct Calls {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // Searching backwards from position 0 can match only at the start of a line, so "MngOutput"
  // counts those calls whatever their bytes were.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Encodes each wchar_t as one to three UTF-8 bytes, so Cyrillic texts can be compared with narrow
// strings. For example, 0x41F gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x1F = 0x9F.
inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class RecordingServer : public IDrivServer {
 public:
  explicit RecordingServer(Calls& calls) : m_calls(calls) {}
  bool OnGGS(std::uint32_t target) override { return Log("OnGGS " + std::to_string(target)); }
  bool OffGGS() override { return Log("OffGGS"); }
  bool SubscripDial(std::uint32_t on) override { return Log("SubscripDial " + std::to_string(on)); }
  bool MngOutput(std::uint8_t value, std::span<const std::uint8_t> data) override {
    std::ostringstream line;
    // Without the casts to int the stream would print the bytes as characters. Value 5 with the
    // bytes 1 and 0 gives "MngOutput 5 2 1 0".
    line << "MngOutput " << int(value) << " " << data.size();
    for (const auto b : data) line << " " << int(b);
    return Log(line.str());
  }
  bool TestGGS() override { return Log("TestGGS"); }
  bool GradOff() override { return Log("GradOff"); }
  bool PostponeMaintenance() override { return Log("Postpone"); }
  bool CleanErr() override { return Log("CleanErr"); }

 private:
  // Each command reports success, so this double cannot drive a refused command.
  bool Log(const std::string& line) {
    m_calls.Add(line);
    return true;
  }
  Calls& m_calls;
};

class FakeConsole : public IDrivConsole {
 public:
  explicit FakeConsole(Calls& calls) : m_calls(calls) {}
  void Journal(std::uint32_t code, const std::wstring& text, int kind) override {
    // Kind 3 is left out of the line; any other is appended, as in "event 7 a kind 1".
    m_calls.Add("event " + std::to_string(code) + " " + Narrow(text) +
                (kind != 3 ? " kind " + std::to_string(kind) : ""));
  }
  std::wstring EventText(std::uint32_t code) const override { return L"T" + std::to_wstring(code); }
  bool AskPassword(int mode) override {
    m_calls.Add("password " + std::to_string(mode));
    return passwordOk;
  }
  bool AskYesNo(const std::wstring& text) override {
    m_calls.Add("ask " + Narrow(text));
    return yes;
  }
  void Inform(const std::wstring& text) override { m_calls.Add("inform " + Narrow(text)); }
  std::optional<std::wstring> AskReason() override {
    m_calls.Add("reason");
    return reason;
  }
  void PlaySound(int resource) override { m_calls.Add("sound " + std::to_string(resource)); }
  void Beep() override { m_calls.Add("beep"); }
  void VoiceStart() override {
    m_calls.Add("voice start");
    // The call is recorded before the throw, so a failed start still shows up in the lines.
    if (voiceFails) throw ErrorXML(voiceError, 5);
  }
  void VoiceStop() override { m_calls.Add("voice stop"); }
  void SetVoiceIdle(bool idle) override { m_calls.Add(idle ? "voice idle" : "voice busy"); }

  void ReportError(const std::wstring& text) override { m_calls.Add("error " + Narrow(text)); }
  void SetTalkDirection(std::int32_t direction) override {
    m_calls.Add("direction " + std::to_string(direction));
    // The state is kept besides the line because TalkHint answers from it; any direction other
    // than kTalk counts as listening.
    talking = direction == kTalk;
  }
  std::wstring TalkHint() const override { return talking ? L"hint talk" : L"hint listen"; }
  bool TalkKeyDown() const override { return keyDown; }
  void MarkViewed() override { m_calls.Add("viewed"); }
  void SetOnlyCall(bool on) override { m_calls.Add(on ? "only call" : "all events"); }
  bool CanOpenTool(int command) const override { return tools.contains(command); }
  void OpenTool(int command) override { m_calls.Add("tool " + std::to_string(command)); }
  void Pause(int milliseconds) override { m_calls.Add("pause " + std::to_string(milliseconds)); }
  void LogLine(const std::wstring& text) override { m_calls.Add("log " + Narrow(text)); }
  void SetShortForm(bool on) override { m_calls.Add(on ? "short form on" : "short form off"); }

  std::set<int> tools;

  bool voiceFails = false;
  std::wstring voiceError;
  bool talking = false;
  bool keyDown = false;
  bool passwordOk = true;
  bool yes = true;
  // Left unset, it makes AskReason return no value, which is not the same as an empty reason.
  std::optional<std::wstring> reason;

 private:
  Calls& m_calls;
};

class FakeTimers : public vexo::IDialogTimers {
 public:
  void SetTimer(int id, int ms) override {
    running[id] = ms;
    // Starting a running timer replaces its interval in the map but adds another entry here, and
    // KillTimer leaves this history alone.
    started.push_back(id);
  }
  void KillTimer(int id) override { running.erase(id); }
  bool Runs(int id) const { return running.contains(id); }
  std::map<int, int> running;
  std::vector<int> started;
};

// Rights given per code as the mask of groups; the lift is in group 1 (access bit 0).
struct RightsTable {
  std::map<int, std::uint32_t> masks;
  DrivRights Rights(std::int32_t access = 1) const {
    // The lookup owns its copy of the masks, so rights made from a temporary table, as in
    // With({1}).Rights(), outlive it. A code without a mask yields 0, which is no group.
    auto copy = masks;
    return DrivRights([copy](int code) { return copy.contains(code) ? copy.at(code) : 0u; }, access);
  }
};
// Mask 1 matches the default access of Rights(); an access without bit 0 gets nothing from this
// table.
inline RightsTable With(std::initializer_list<int> codes) {
  RightsTable table;
  for (const int c : codes) table.masks[c] = 1;
  return table;
}

}  // namespace vexo::drivlift::test
