#pragma once
// The small park with recording doubles of everything the drain, the timers and the services
// call: one shared call list ("draw 40", "post 40 32793", "add 40", ...) so that a test sees what
// happened and in what order, a driven clock and a sink that queues thread messages for the
// handlers.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/tests/ParkFixture.h"
#include "console/shell/AppServices.h"
#include "console/shell/FrameTimers.h"
#include "console/shell/tests/ShellFixture.h"
#include "platform/text/Text.h"

namespace shelltest {

using Calls = std::vector<std::string>;

// Lift 40 becomes "40" and a null lift "none", so doubles can record calls that carry no lift
// without checking first.
inline std::string Id(const CLift* lift) { return lift ? std::to_string(lift->IdDB) : std::string("none"); }

// Sleep returns at once after moving the steady time, so code that waits in steps runs through
// without real delay. The local date stays where the test put it, whatever is slept.
class DrivenClock : public vexo::ShellClock {
 public:
  std::chrono::milliseconds Steady() const override { return now; }
  vexo::OleDate LocalNow() const override { return local; }
  void Sleep(std::chrono::milliseconds time) override {
    // Counted before the hook runs, so onSleep gets 1 for the first sleep. The hook also sees the
    // time already moved: a first sleep of 500 ms from the start value shows 1,000,500 ms.
    ++sleeps;
    now += time;
    if (onSleep) onSleep(sleeps);
  }

  // Starts well above zero, so a stored time of 0, such as TestRemote's default lastSend, lies
  // 1,000 seconds in the past.
  std::chrono::milliseconds now{1'000'000};
  vexo::OleDate local = vexo::OleDate::FromParts(2024, 3, 5, 7, 8, 9);  // a Tuesday
  std::function<void(int)> onSleep;
  std::atomic<int> sleeps{0};
};

// An alarm list that behaves as the console's: sorted by IdDB, a call kept by a plain drop.
class TestAlarmList : public vexo::IAlarmList {
 public:
  explicit TestAlarmList(Calls& calls) : m_calls(calls) {}
  // Compares addresses, not IdDB, so two lift objects with the same id count as different entries.
  int Find(const CLift& lift) const override {
    const auto it = std::find(lifts.begin(), lifts.end(), &lift);
    return it == lifts.end() ? kNotFound : static_cast<int>(it - lifts.begin());
  }
  void Add(CLift& lift) override {
    // Recorded before the duplicate check, so a second Add of the same lift still shows in the
    // call list although the alarm list stays unchanged.
    m_calls.push_back("add " + Id(&lift));
    if (Find(lift) != kNotFound) return;
    // upper_bound finds the first entry with a larger IdDB, which keeps the order without a later
    // sort: adding 40 to 39 and 41 puts it at position 1. An entry with an equal id goes after
    // those already there.
    lifts.insert(std::upper_bound(lifts.begin(), lifts.end(), &lift,
                                  [](const CLift* a, const CLift* b) { return a->IdDB < b->IdDB; }),
                 &lift);
  }
  bool Drop(CLift& lift, bool force) override {
    m_calls.push_back((force ? "force drop " : "drop ") + Id(&lift));
    // A plain drop of a lift whose alarm kind is 1 answers false and leaves the list as it is,
    // unless the address is kIntercomOnly. With force the test is skipped. The attempt is recorded
    // either way.
    if (!force && lift.GetAlarmKind() == 1 && lift.Addr != CDev::kIntercomOnly) return false;
    if (Find(lift) != kNotFound) lifts.erase(lifts.begin() + Find(lift));
    // True also when the lift was not in the list, so the result tells that the drop was not
    // refused, not that something was removed.
    return true;
  }
  void Remove(CLift& lift) override {
    m_calls.push_back("remove " + Id(&lift));
    if (Find(lift) != kNotFound) lifts.erase(lifts.begin() + Find(lift));
  }
  void RemoveAt(std::size_t position) override {
    // The id is read before the erase, while the position still refers to this lift. The position
    // must be below GetCount, as neither this method nor GetAt checks it. The word "leave" sets
    // removal by position apart from Remove.
    m_calls.push_back("leave " + Id(lifts[position]));
    lifts.erase(lifts.begin() + static_cast<std::ptrdiff_t>(position));
  }
  void Recheck() override { m_calls.push_back("recheck"); }
  std::size_t GetCount() const override { return lifts.size(); }
  CLift* GetAt(std::size_t position) const override { return lifts[position]; }
  int GetBlink() const override { return blink; }
  void SetBlink(int phase) override { blink = phase; }

  std::vector<CLift*> lifts;
  int blink = 1;

 private:
  Calls& m_calls;
};

class TestRootOps : public vexo::IRootOps {
 public:
  explicit TestRootOps(Calls& calls) : m_calls(calls) {}
  bool Event(const CJourRecord& record) override {
    events.push_back(record);
    return true;
  }
  void RefreshLU(std::int32_t idDB) override {
    // The mutex covers only the refreshed ids, which is why this goes to a list of its own and not
    // to the unlocked call list. Read it through Refreshed, which copies under the same lock.
    std::lock_guard lock(m_mutex);
    refreshed.push_back(idDB);
  }
  void SaveLiftStatus() override { m_calls.push_back("save status"); }
  void LoadLiftStatus() override { m_calls.push_back("load status"); }
  void StatLUNode() override { m_calls.push_back("ping"); }
  void Rebuild() override { m_calls.push_back("rebuild"); }
  void SaveStructFile() override { m_calls.push_back("save structure"); }
  void SaveOnServer() override { m_calls.push_back("save on server"); }
  CPunct* GetCurrentPunct() const override { return current; }
  CLift* FindDevice(CPunct& point, int subNet, int slot, int addr) override {
    // The key includes the point's address, so the same subnet, slot and address can hold
    // different devices in two points. find is used because operator[] would add an empty entry
    // for each miss.
    const auto it = devices.find({&point, subNet, slot, addr});
    return it == devices.end() ? nullptr : it->second;
  }
  bool HasSlot(CPunct& point, int subNet, int slot, int addr) override {
    return FindDevice(point, subNet, slot, addr) != nullptr;
  }
  CSlot* FindRootSlot(int subNet, int slot, int addr) override {
    // Only one root slot can be set up: rootSlot is returned for exactly the triple in rootSlotAt,
    // and other triples give null.
    return std::make_tuple(subNet, slot, addr) == rootSlotAt ? rootSlot : nullptr;
  }
  std::vector<std::int32_t> Refreshed() {
    std::lock_guard lock(m_mutex);
    return refreshed;
  }

  std::vector<CJourRecord> events;
  CPunct* current = nullptr;
  std::map<std::tuple<CPunct*, int, int, int>, CLift*> devices;
  CSlot* rootSlot = nullptr;
  std::tuple<int, int, int> rootSlotAt{-1, -1, -1};

 private:
  Calls& m_calls;
  std::mutex m_mutex;
  std::vector<std::int32_t> refreshed;
};

// Stands for one control window. It keeps the lift as a pointer because ClearLift may take it
// away; calls recorded after that name the lift as "none".
class TestDrivLift : public vexo::IDrivLift {
 public:
  TestDrivLift(CLift& lift, Calls& calls, int result, std::function<void()> whileOpen)
      : m_lift(&lift), m_calls(calls), m_result(result), m_whileOpen(std::move(whileOpen)) {}
  int Run() override {
    m_calls.push_back("run " + Id(m_lift));
    // Runs after the "run" entry and before the result is returned, so a test can make things
    // happen while the window counts as open, and their calls follow "run" in the list.
    if (m_whileOpen) m_whileOpen();
    return m_result;
  }
  CLift* GetLift() const override { return m_lift; }
  void ClearLift() override { m_lift = nullptr; }
  void Post(std::uint32_t message, std::uintptr_t param) override {
    // A parameter is added only when it is not zero: message 32793 for lift 40 gives "post 40
    // 32793", and with parameter 7 "post 40 32793 7".
    m_calls.push_back("post " + Id(m_lift) + " " + std::to_string(message) +
                      (param ? " " + std::to_string(param) : std::string()));
  }
  void OnInfoLiftClosed() override { m_calls.push_back("info closed " + Id(m_lift)); }

 private:
  CLift* m_lift;
  Calls& m_calls;
  int m_result;
  std::function<void()> m_whileOpen;
};

class TestPanora : public vexo::IPanora {
 public:
  TestPanora(Calls& calls, bool maximised) : m_calls(calls), m_maximised(maximised) {}
  void AddLift(CLift& lift) override { m_calls.push_back("panel takes " + Id(&lift)); }
  bool IsMaximised() const override { return m_maximised; }
  void Restore() override { m_calls.push_back("panel restored"); }

 private:
  Calls& m_calls;
  bool m_maximised;
};

class TestNewError : public vexo::INewError {
 public:
  explicit TestNewError(Calls& calls) : m_calls(calls) {}
  void Activate() override { m_calls.push_back("faults window active"); }
  void Close() override { m_calls.push_back("faults window closed"); }

 private:
  Calls& m_calls;
};

class TestWindows : public vexo::IShellWindows {
 public:
  explicit TestWindows(Calls& calls) : m_calls(calls) {}
  std::unique_ptr<vexo::IDrivLift> CreateDrivLift(CLift& lift, bool newWindow) override {
    m_calls.push_back(std::string(newWindow ? "new " : "") + "control window " + Id(&lift));
    // The result and the hook are copied into the window here, so changing drivResult or whileOpen
    // later affects only windows created afterwards.
    return std::make_unique<TestDrivLift>(lift, m_calls, drivResult, whileOpen);
  }
  vexo::IPanora* CreatePanora(CLift& lift, bool extended, bool maximised) override {
    m_calls.push_back(std::string(extended ? "extended " : "") + "panel for " + Id(&lift) +
                      (maximised ? " maximised" : ""));
    panels.push_back(std::make_unique<TestPanora>(m_calls, false));
    // The caller gets a plain pointer while the vector keeps ownership. It stays valid when more
    // panels are added, since growth moves the owning pointers and not the panels.
    return panels.back().get();
  }
  vexo::INewError* CreateNewError() override {
    m_calls.push_back("faults window");
    newErrors.push_back(std::make_unique<TestNewError>(m_calls));
    return newErrors.back().get();
  }
  bool AskAdminPassword() override {
    m_calls.push_back("password");
    return passwordOk;
  }
  bool AskYesNo(const std::wstring& text) override {
    m_calls.push_back("ask " + vexo::ToUtf8(text));
    return answerYes;
  }
  void Warning(const std::wstring& text) override { m_calls.push_back("warning " + vexo::ToUtf8(text)); }
  void RunReconnect(const std::wstring& text) override {
    m_calls.push_back("reconnect " + vexo::ToUtf8(text));
  }

  int drivResult = 1;
  std::function<void()> whileOpen;
  bool passwordOk = true;
  bool answerYes = false;
  std::vector<std::unique_ptr<TestPanora>> panels;
  std::vector<std::unique_ptr<TestNewError>> newErrors;

 private:
  Calls& m_calls;
};

// The name leads each entry, so two views sharing one call list can be told apart, as in "block
// draw 40" and "street draw 40".
class TestView : public vexo::ILiftView {
 public:
  TestView(Calls& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
  void DrawLift(CLift* lift) override {
    m_calls.push_back(m_name + " draw " + Id(lift));
    // Runs after the draw is recorded, so calls made by the hook come after it in the list.
    if (onDraw) onDraw();
  }
  void DrawTabs() override { m_calls.push_back(m_name + " tabs"); }
  void Relayout() override { m_calls.push_back(m_name + " relayout"); }
  void RelayoutPainter() override { m_calls.push_back(m_name + " painter relayout"); }
  void InvertBlinking() override { m_calls.push_back(m_name + " blink"); }
  void SelectLift(CLift* lift) override { m_calls.push_back(m_name + " select " + Id(lift)); }
  CLift* GetCurrentLift() const override { return current; }
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    m_calls.push_back(m_name + " message " + std::to_string(message) + " " + std::to_string(wParam));
  }
  CLift* current = nullptr;
  std::function<void()> onDraw;

 private:
  Calls& m_calls;
  std::string m_name;
};

class TestJournalView : public vexo::IJournalView {
 public:
  explicit TestJournalView(Calls& calls) : m_calls(calls) {}
  void AppendNew() override { m_calls.push_back("journal view appends"); }

 private:
  Calls& m_calls;
};

class TestTreeView : public vexo::ITreeView {
 public:
  explicit TestTreeView(Calls& calls) : m_calls(calls) {}
  void SortStreets(CPunct& point) override { m_calls.push_back("tree sorts " + std::string(point.Name.Utf8())); }
  void UpdateLiftImage(CLift& lift) override { m_calls.push_back("tree image " + Id(&lift)); }

 private:
  Calls& m_calls;
};

class TestFrame : public vexo::IFrame {
 public:
  explicit TestFrame(Calls& calls) : m_calls(calls) {}
  void SetMenu(int menu) override { m_calls.push_back("menu " + std::to_string(menu)); }
  void SetSizingBorder(bool on) override { m_calls.push_back(on ? "border on" : "border off"); }
  void Disconnect() override { m_calls.push_back("disconnect"); }
  void StartWork() override { m_calls.push_back("start work"); }
  void ShowModeButtons(int mode) override { m_calls.push_back("buttons of mode " + std::to_string(mode)); }
  void PressButton(int command, bool pressed) override {
    m_calls.push_back("button " + std::to_string(command) + (pressed ? " pressed" : " up"));
  }
  void SavePlacement() override { m_calls.push_back("save placement"); }
  // Kept outside the call list, with only the latest text held, so clock updates do not disturb
  // comparisons of the recorded calls.
  void ShowClock(const std::wstring& text) override { clock = text; }
  void KillTimer(int timer) override { m_calls.push_back("kill timer " + std::to_string(timer)); }
  void CloseAllDocuments() override { m_calls.push_back("close all"); }
  void OpenDefaultViews() override { m_calls.push_back("default views"); }
  void CloseDocuments(int kind) override { m_calls.push_back("close kind " + std::to_string(kind)); }
  void OpenDocument(int kind) override { m_calls.push_back("open kind " + std::to_string(kind)); }
  void ShowDynamicsCommand() override { m_calls.push_back("dynamics command"); }
  void EndJournalPause() override { m_calls.push_back("end pause"); }
  std::wstring clock;

 private:
  Calls& m_calls;
};

class TestAlarmClock : public vexo::IAlarmClock {
 public:
  explicit TestAlarmClock(Calls& calls) : m_calls(calls) {}
  bool IsRunning() const override { return running; }
  void Stop() override {
    m_calls.push_back("alarm clock stop");
    running = false;
  }
  void Start() override {
    m_calls.push_back("alarm clock start");
    running = true;
  }
  bool running = false;

 private:
  Calls& m_calls;
};

class TestConsoleParts : public vexo::IConsoleParts {
 public:
  explicit TestConsoleParts(Calls& calls) : m_calls(calls) {}
  void Remind(int repeatClass, int soundNow) override {
    reminded.push_back(repeatClass);
    // A different value marks the test as failed but lets it go on, so the check applies to every
    // test that reaches Remind.
    EXPECT_EQ(soundNow, 13);
  }
  bool IsTalking() const override { return talking; }
  void RemoveDeadToolLinks() override { m_calls.push_back("tool links swept"); }
  void PostToolWindows(std::uint32_t message, CSlot*) override {
    m_calls.push_back("tool windows " + std::to_string(message));
  }
  std::vector<int> reminded;
  bool talking = false;

 private:
  Calls& m_calls;
};

// Error lines, plain lines and stop boxes all land in logged in the order they came, without a
// mark of which method wrote them. Notices are kept apart with their colour flag and duration.
class TestShell : public vexo::ConsoleShell {
 public:
  void PutErr(const std::wstring& text, std::uint32_t, bool) override { logged.push_back(text); }
  void Put(const std::wstring& text) override { logged.push_back(text); }
  void InfoMsg(const std::wstring& text, bool red, int seconds) override {
    notices.push_back({text, red, seconds});
  }
  std::wstring CloudHost() const override { return {}; }
  void SetServerAddress(const IPv4Bytes&) override {}
  void StopBox(const std::wstring& text) override { logged.push_back(text); }
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override { return {}; }
  bool NoShowEventFromDisable() const override { return false; }

  struct Notice {
    std::wstring text;
    bool red;
    int seconds;
  };
  std::vector<std::wstring> logged;
  std::vector<Notice> notices;
};

// SendEmpty only counts; it does not move lastSend, so a test that needs the send time to advance
// must set it itself.
class TestRemote : public vexo::IRemoteSender {
 public:
  int DroppedCount() const override { return dropped; }
  std::chrono::milliseconds LastSend() const override { return lastSend; }
  void SendEmpty() override { ++sent; }
  int dropped = 0;
  std::chrono::milliseconds lastSend{0};
  int sent = 0;
};

// Thread messages queued as the GUI thread's queue holds them, handed to the handlers on Pump.
class QueueSink : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({message, wParam, lParam});
  }
  std::vector<RecordingSink::Message> Take() {
    // The whole queue is copied and emptied under one lock, so a message posted from another
    // thread is either in this batch or left for the next.
    std::lock_guard lock(m_mutex);
    std::vector<RecordingSink::Message> out(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return out;
  }
  void Pump(vexo::AppServices& services) {
    // Take has released the mutex before the first handler runs, so a handler may post to this
    // sink without a deadlock. What it posts waits for the next Pump.
    for (const auto& m : Take()) services.OnThreadMessage(m.message, m.wParam, m.lParam);
  }

 private:
  std::mutex m_mutex;
  std::deque<RecordingSink::Message> m_queue;
};

// The small park (lift 40 in point "Центр", line controller 41 on subnet 100 slot 1) with every
// double wired; the block and street views are registered.
class DrainTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    vexo::testing::LoadPark(root);
    root.LiftIndex.Sort();
    lift = dynamic_cast<CLift*>(root.LiftIndex.Find(40));
    controller = dynamic_cast<CLift*>(root.LiftIndex.Find(41));
    // A failure here leaves SetUp at once and the test body is not run. TearDown still is, and its
    // resets do nothing on the pointers not yet filled.
    ASSERT_TRUE(lift && controller);
    point = dynamic_cast<CPunct*>(root.m_children[0]);
    north = dynamic_cast<CPunct*>(root.m_children[1]);
    controller->CDev::Slot = &slot;
    app = std::make_unique<CZarvoApp>(CZarvoApp::Options{m_dir, {}});
    app->m_jourFile.SetLiftIndex(&root.LiftIndex);
    vexo::ShellParts parts;
    parts.app = app.get();
    parts.root = &root;
    parts.rootOps = &rootOps;
    parts.alarms = &alarms;
    parts.windows = &windows;
    parts.frame = &frame;
    parts.alarmClock = &alarmClock;
    parts.console = &console;
    parts.shell = &shell;
    parts.sink = &sink;
    parts.clock = &clock;
    // Built after parts is complete. The parts are plain pointers to fixture members, so the
    // fixture keeps ownership and must outlive the services.
    services = std::make_unique<vexo::AppServices>(parts, vexo::ShellSettings{});
    services->Views().block = &block;
    services->Views().street = &street;
    // Work handed over by the timers is stored, not run; a test calls the entries of queuedWork
    // when it wants them to happen.
    timers = std::make_unique<vexo::FrameTimers>(
        *services, &remote, [this](std::function<void()> work) { queuedWork.push_back(std::move(work)); });
  }
  void TearDown() override {
    // Taken down in reverse order of building: the timers were given the services, and the
    // services were given the app. All three go while the doubles and the park still exist.
    timers.reset();
    services.reset();
    app.reset();
    ShellTest::TearDown();
  }

  // A control message for a lift with its payload.
  void PutControl(std::uint32_t kind, std::uint32_t id, std::vector<std::uint8_t> body) {
    CInpEvent e;
    e.Kind = kind;
    e.IdLift = id;
    // Param carries the payload length, so a body of three bytes gives 3. The body must fit into
    // e.Body, because the copy below goes by the body's own size.
    e.Param = static_cast<std::uint32_t>(body.size());
    std::copy(body.begin(), body.end(), e.Body.begin());
    // A full queue fails the test here, but the assertion returns only from this helper; the test
    // body carries on after the call.
    ASSERT_TRUE(app->m_inpEventQueue.Put(e));
  }
  void PutJournal(std::uint32_t id, std::uint32_t status, std::uint32_t flags, std::wstring text,
                  std::int64_t key, std::uint32_t origin = 0) {
    CInpEvent e;
    e.Key = key;
    e.IdLift = id;
    e.Status = status;
    e.Flags = flags;
    e.Text = std::move(text);
    e.Origin = origin;
    ASSERT_TRUE(app->m_inpEventQueue.Put(e));
  }
  void Tick() { timers->OnTimer(0); }
  // The calls since the last look, and none kept.
  Calls TakeCalls() {
    Calls out;
    // Swapping empties the same vector object the doubles refer to, so they go on recording into
    // it and the next TakeCalls starts from nothing.
    out.swap(calls);
    return out;
  }
  bool Called(const std::string& call) const {
    // Matches a whole entry, so "draw 40" does not find "block draw 40". The list is left as it
    // is, but calls already taken by TakeCalls are no longer found.
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  vexo::testing::WorkRoot root;
  CLift* lift = nullptr;
  CLift* controller = nullptr;
  CPunct* point = nullptr;
  CPunct* north = nullptr;
  CSlot slot;
  // Must stay declared before the doubles: they bind to it when constructed, and members are
  // destroyed in reverse order, so it also outlives them.
  Calls calls;
  DrivenClock clock;
  TestAlarmList alarms{calls};
  TestRootOps rootOps{calls};
  TestWindows windows{calls};
  TestFrame frame{calls};
  TestAlarmClock alarmClock{calls};
  TestConsoleParts console{calls};
  TestShell shell;
  TestRemote remote;
  QueueSink sink;
  TestView block{calls, "block"};
  TestView street{calls, "street"};
  TestTreeView tree{calls};        // registered by the tests that want it
  TestJournalView journal{calls};  // likewise
  std::unique_ptr<CZarvoApp> app;
  std::unique_ptr<vexo::AppServices> services;
  std::unique_ptr<vexo::FrameTimers> timers;
  std::vector<std::function<void()>> queuedWork;
};

}  // namespace shelltest
