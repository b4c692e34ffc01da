#pragma once
// Doubles for the connection dialog's tests (logic and window): a root that answers per address
// index and can hold a start until told, sound tests that run until a test stops them, the
// parameters dialog, the application's hand-over, the notice to running consoles, timers on a
// driven clock, and a connection list in a temporary folder that also holds the run-time folder.
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/shell/ConnectSession.h"
#include "console/shell/ZarvoApp.h"
#include "platform/environment/Environment.h"
#include "platform/messages/MessageSink.h"
#include "platform/testsupport/TempDir.h"

namespace connecttest {

using namespace std::chrono_literals;

class RootDouble : public vexo::IConnectRoot {
 public:
  struct Call {
    vexo::RootStartArgs args;
    bool abortSeen = false;  // the abort flag as the start returned
  };
  explicit RootDouble(const std::atomic<bool>& abort) : m_abort(abort) {}

  bool Start(const vexo::RootStartArgs& args) override {
    std::unique_lock lock(m_mutex);
    m_calls.push_back({args, false});
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !hold || m_released || m_stopped; });
    const auto it = answers.find(args.index);
    const bool ok = !m_stopped && it != answers.end() && it->second;
    m_calls.back().abortSeen = m_abort.load();
    m_released = false;
    return ok;
  }
  void Stop() override {
    std::lock_guard lock(m_mutex);
    ++m_stops;
    m_stopped = true;
    m_changed.notify_all();
  }
  // Lets one held start answer.
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  bool WaitStarts(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_calls.size() >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  int Stops() {
    std::lock_guard lock(m_mutex);
    return m_stops;
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_stopped = false;
    m_released = false;
  }

  std::map<int, bool> answers;  // by address index; missing: false
  bool hold = false;

 private:
  const std::atomic<bool>& m_abort;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Call> m_calls;
  int m_stops = 0;
  bool m_stopped = false;
  bool m_released = false;
};

class SoundTestDouble : public vexo::ISoundTest {
 public:
  void Start(int volIn, int volOut, const std::wstring& port) override {
    running = true;
    starts.push_back({volIn, volOut, port});
  }
  void SwitchToPlayback() override { ++switches; }
  void Feed(std::span<const std::uint8_t> block) override { fed += block.size(); }
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }

  struct StartArgs {
    int volIn;
    int volOut;
    std::wstring port;
  };
  bool running = false;
  int switches = 0;
  std::size_t fed = 0;
  std::vector<StartArgs> starts;
};

class AudioDouble : public vexo::IConnectAudio {
 public:
  std::vector<std::wstring> WaveInNames() const override { return {L"Микрофон", L"Линейный вход"}; }
  std::vector<std::wstring> WaveOutNames() const override { return {L"Динамики"}; }
  vexo::ISoundTest& SoftTest() override { return soft; }
  vexo::ISoundTest& HardTest() override { return hard; }
  void PlayLoop(int resource) override {
    loops.push_back(resource);
    playing = true;
  }
  void StopSound() override { playing = false; }

  SoundTestDouble soft;
  SoundTestDouble hard;
  std::vector<int> loops;
  bool playing = false;
};

// The parameters dialog: names the entry and answers as told.
class ParamDouble : public vexo::IParamConnect {
 public:
  bool Run(CPult& entry, bool isNew) override {
    runs.push_back({entry.Number, isNew});
    if (answer && !name.empty()) entry.Name = name;
    return answer;
  }
  bool answer = true;
  std::wstring name = L"Новая";
  std::vector<std::pair<int, bool>> runs;
};

class HostDouble : public vexo::IConnectHost {
 public:
  void SetOpenDialog(vexo::IMessageSink* dialog) override { openDialog = dialog; }
  void RestoreMainWindow() override { ++restored; }
  void StartFrameTimer(int id, int ms) override { frameTimers.emplace_back(id, ms); }
  vexo::IMessageSink* openDialog = nullptr;
  int restored = 0;
  std::vector<std::pair<int, int>> frameTimers;
};

class BroadcastDouble : public vexo::IOpeningBroadcast {
 public:
  bool Broadcast(std::uint32_t id) override {
    sent.push_back(id);
    return ok;
  }
  bool ok = true;
  std::vector<std::uint32_t> sent;
};

// Timers on a clock the test moves: Advance fires every due timer in time order.
class DrivenTimers : public vexo::IDialogTimers {
 public:
  void SetTimer(int id, int ms) override {
    m_timers[id] = {std::chrono::milliseconds(ms), m_now + std::chrono::milliseconds(ms)};
  }
  void KillTimer(int id) override { m_timers.erase(id); }
  bool IsSet(int id) const { return m_timers.count(id) != 0; }
  std::optional<std::chrono::milliseconds> Interval(int id) const {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return std::nullopt;
    return it->second.interval;
  }
  void Advance(std::chrono::milliseconds by) {
    const auto end = m_now + by;
    for (;;) {
      int due = -1;
      std::chrono::milliseconds when = end;
      for (const auto& [id, t] : m_timers)
        if (t.next <= when) {
          when = t.next;
          due = id;
        }
      if (due < 0) break;
      m_now = when;
      m_timers[due].next = when + m_timers[due].interval;
      if (onTimer) onTimer(due);
    }
    m_now = end;
  }
  std::function<void(int)> onTimer;

 private:
  struct Timer {
    std::chrono::milliseconds interval;
    std::chrono::milliseconds next;
  };
  std::chrono::milliseconds m_now{0};
  std::map<int, Timer> m_timers;
};

// The dialog's message queue: the worker posts, the test hands the messages over on its thread.
class QueueSink : public vexo::IMessageSink {
 public:
  struct Message {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({message, wParam, lParam});
    m_changed.notify_all();
  }
  // Waits until a message of that number is queued.
  bool WaitFor(std::uint32_t message) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] {
      for (const auto& m : m_queue)
        if (m.message == message) return true;
      return false;
    });
  }
  std::optional<Message> Take() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return std::nullopt;
    const Message m = m_queue.front();
    m_queue.pop_front();
    return m;
  }
  ~QueueSink() override {
    while (auto m = Take())
      if (m->message == vexo::kMsgConnectProgress) vexo::TakeProgressText(m->lParam);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Message> m_queue;
};

class TestCipher : public vexo::SettingsCipher {
 public:
  void Encipher(Block& b) const override {
    for (auto& x : b) x ^= 0x5A;
  }
  void Decipher(Block& b) const override {
    for (auto& x : b) x ^= 0x5A;
  }
};

// A connection entry as a test describes it.
struct Entry {
  std::wstring name{};
  bool chosen = false;
  bool remote = true;
  int totalAddr = 1;
  std::array<std::wstring, 3> addresses{L"srv1", L"srv2", L"srv3"};
  bool useCloud = false;
  std::wstring user{};
  std::wstring profile{};
  bool enableProfil = false;
  std::wstring systemKey{};
};

// A temporary folder as the per-user data folder (VEXO_HOME), holding the list file, the logs
// and the run-time folder.
class ConnectFolder {
 public:
  ConnectFolder() {
    if (const auto old = vexo::EnvironmentValue("VEXO_HOME")) m_oldHome = *old;
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.string());
    std::filesystem::create_directories(m_dir / "LogZarvoBad");
    env.cipher = &cipher;
  }
  ~ConnectFolder() {
    if (m_oldHome.empty())
      vexo::RemoveEnvironmentValue("VEXO_HOME");
    else
      vexo::SetEnvironmentValue("VEXO_HOME", m_oldHome);
  }
  const std::filesystem::path& Dir() const { return m_dir; }

  // Writes the list file with the entries and the console settings the function sets.
  void WriteList(const std::vector<Entry>& entries, const std::function<void(CListDisp&)>& settings = {}) {
    CListDisp list(m_dir, env);
    list.Open();
    for (const auto& e : entries) {
      auto record = list.NewConnection();
      record->Name = e.name;
      auto& par = dynamic_cast<CParPultC&>(*record->Param);
      par.Remote = e.remote;
      par.TotalAddr = e.totalAddr;
      par.AddrServ = e.addresses;
      par.UseCloud = e.useCloud;
      par.User = e.user;
      par.Profil = e.profile;
      par.EnableProfil = e.enableProfil;
      par.SystemKey = e.systemKey;
      list.AddConnection(std::move(record));
    }
    // AddConnection makes the newest the chosen one; the table says which.
    for (const auto& p : list.Pults) {
      for (const auto& e : entries)
        if (e.name == p->Name) p->Default = e.chosen ? 1 : 0;
      p->XMLSave();
    }
    if (settings) settings(list);
    list.XMLSave();
    list.Save();
  }
  // The list as a later start reads it.
  std::unique_ptr<CListDisp> ReadList() {
    auto list = std::make_unique<CListDisp>(m_dir, env);
    list->Open();
    return list;
  }

  TestCipher cipher;
  vexo::SettingsEnv env;

 private:
  vexo::test::TempDir m_temp;
  std::filesystem::path m_dir = m_temp.Path();
  std::string m_oldHome;
};

}  // namespace connecttest
