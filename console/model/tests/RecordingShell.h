/*
 * Stands in for the console, the dispatch server and a window's message queue, so that model code
 * can run without them. Calls that would act on the outside append their arguments to public
 * vectors or raise counters, and calls that ask for a value return a public member that the test
 * sets beforehand. None of the three classes takes a lock, so calls from several threads need a
 * derived class that adds one.
 */
#pragma once
// A console shell for the tests: records what the model asks of it and holds the console-wide
// values the tests set.
#include <cstdint>
#include <string>
#include <vector>

#include "console/model/ConsoleShell.h"
#include "console/model/RootServerOps.h"
#include "platform/messages/MessageSink.h"

class CLift;

namespace vexo::testing {

class RecordingShell : public ConsoleShell {
 public:
  struct Err {
    std::wstring text;
    std::uint32_t code;
    bool show;
  };
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override {
    errors.push_back({text, code, show});
  }
  void Put(const std::wstring& text) override { lines.push_back(text); }
  void InfoMsg(const std::wstring& text, bool red, int seconds) override {
    infos.push_back({text, red, seconds});
  }
  std::wstring CloudHost() const override { return {}; }
  void SetServerAddress(const IPv4Bytes&) override {}
  // StopBox and ErrorBox share one list, so a test sees the text and the order but not which of
  // the two was called.
  void StopBox(const std::wstring& text) override { boxes.push_back(text); }
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override { return folder; }
  bool NoShowEventFromDisable() const override { return hideDisabled; }

  void BeepWarning() override { ++beeps; }
  void ErrorBox(const std::wstring& text) override { boxes.push_back(text); }
  void RedrawLift(CLift& lift) override { redrawn.push_back(&lift); }
  void RedrawTitleTabs() override { ++tabRedraws; }
  // Counts every attempt and sets held even when lockTaken makes it report failure. A test of a
  // refused lock should therefore look at locks and not at held.
  bool LockErrDlg() override {
    ++locks;
    held = true;
    return lockTaken;
  }
  void UnlockErrDlg() override { held = false; }
  void CollapseTreeItem(std::uint32_t item) override { collapsed.push_back(item); }
  std::wstring SlotColourText() const override { return slotColours; }
  void SetDefaultSlotColour(std::uint32_t rgb) override { defaultColour = rgb; }
  std::uint32_t DefaultSlotColour() const override { return defaultColour; }
  bool OnlyCalls() const override { return onlyCalls; }
  bool CollapseOnClear() const override { return collapseOnClear; }
  LiftMasks GradOffMasks() const override { return masks; }

  struct Info {
    std::wstring text;
    bool red;
    int seconds;
  };

  std::wstring folder;
  bool hideDisabled = false;
  std::vector<Info> infos;
  std::vector<Err> errors;
  std::vector<std::wstring> lines;
  std::vector<std::wstring> boxes;
  // Plain pointers, not owned: they are valid while the test's lifts live, and serve to compare
  // addresses.
  std::vector<CLift*> redrawn;
  std::vector<std::uint32_t> collapsed;
  int beeps = 0;
  int tabRedraws = 0;
  int locks = 0;
  bool held = false;
  bool lockTaken = true;
  std::wstring slotColours;
  std::uint32_t defaultColour = 0xF0FBFF;
  bool onlyCalls = false;
  bool collapseOnClear = false;
  LiftMasks masks{};
};

// Both calls report success, so code under test follows its path for a request that went out.
class RecordingServer : public RootServerOps {
 public:
  struct Msg {
    std::int32_t unit;
    std::uint8_t value;
    std::vector<std::uint8_t> bytes;
  };
  bool SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override {
    // The bytes are copied, because the span refers to the caller's buffer, which may be gone when
    // the test looks.
    sent.push_back({unit, value, {bytes.begin(), bytes.end()}});
    return true;
  }
  bool GradOff(std::int32_t lift) override {
    gradOff.push_back(lift);
    return true;
  }
  std::vector<Msg> sent;
  std::vector<std::int32_t> gradOff;
};

class RecordingSink : public IMessageSink {
 public:
  struct Posted {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  std::vector<Posted> posted;
};

}  // namespace vexo::testing
