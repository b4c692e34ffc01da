#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/netdoc/Slot.h"
#include "console/model/AlarmList.h"
#include "console/model/Punct.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RecordingShell.h"

namespace {

using vexo::testing::LiftById;
using vexo::testing::LoadPark;
using vexo::testing::NetPark;
using vexo::testing::PointAt;
using vexo::testing::RecordingShell;
using vexo::testing::RecordingSink;
using vexo::testing::WorkRoot;

// Event times are held in days, so ages given in seconds are divided by this: 6.5 s is about
// 0.000075 of a day.
constexpr double kDay = 86400.0;
const vexo::OleDate kNow(45000.5);

// A window that keeps its rows and checks that the list holds the lock while it is touched.
class FakeWindow : public INewErrList {
 public:
  explicit FakeWindow(const RecordingShell& shell) : m_shell(shell) {}
  void UpdateLift(CLift& lift) override {
    EXPECT_TRUE(m_shell.held);
    ++updates;
    // A lift gets one row however often it is updated, while updates counts each call; comparing
    // the two tells a refresh from a new row.
    if (std::find(rows.begin(), rows.end(), &lift) == rows.end()) rows.push_back(&lift);
  }
  bool DeleteLift(const CLift& lift) override {
    EXPECT_TRUE(m_shell.held);
    // True only when a row was really erased, so a lift the window never showed gives false.
    return std::erase(rows, &lift) > 0;
  }
  int GetItemCount() const override { return static_cast<int>(rows.size()); }
  // Only counts the call and, unlike the two row methods, makes no demand on the lock.
  void Close() override { ++closed; }

  std::vector<const CLift*> rows;
  int updates = 0;
  int closed = 0;

 private:
  const RecordingShell& m_shell;
};

// Lifts 40 to 43 in the first point, 50 in the second; 43 stands for a line controller.
struct Alarms {
  WorkRoot root;
  RecordingShell shell;
  RecordingSink sink;
  vexo::OleDate now = kNow;
  // Stands after the members whose addresses it takes, so it is built after them and destroyed
  // before them. The clock lambda reads now through this, so the fixture must stay where it was
  // built.
  CAlarmList list{{&shell, &sink, &root, [this] { return now; }}};

  Alarms() {
    LoadPark(root, NetPark({{0, 1, 0, 1, 4, 0, 0, 41},
                            {0, 1, 0, 1, 2, 0, 0, 40},
                            {0, 1, 0, 1, 3, 0, 0, 42},
                            {0, 1, 0, 1, 32, 0, 0, 43},
                            {1, 1, 0, 2, 5, 0, 0, 50}},
                           2));
  }
  CLift& Lift(int id) { return *LiftById(root, id); }
  CLift& InAlarm(int id, int kind) {
    CLift& lift = Lift(id);
    // The kind goes in before Add, which decides by it whether the lift is listed.
    lift.m_alarmKind = kind;
    list.Add(lift);
    return lift;
  }
  std::vector<int> Listed() const {
    std::vector<int> ids;
    for (const CLift* l : list.Lifts()) ids.push_back(l->IdDB);
    return ids;
  }
};

}  // namespace

TEST(AlarmList, OnlyCallsListsCallsAndFireAndOnlyRedrawsTheRest) {
  struct Case {
    const char* name;
    bool liftOnlyCall, consoleOnlyCalls;
    int kind;
    bool listed;
  };
  const Case cases[] = {
      {"lift: kind 7", true, false, 7, false}, {"lift: call", true, false, 1, true},
      {"lift: fire", true, false, 2, true},    {"console: kind 7", false, true, 7, false},
      {"console: call", false, true, 1, true}, {"neither: kind 7", false, false, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alarms a;
    a.shell.onlyCalls = c.consoleOnlyCalls;
    // The lift's own OnlyCall and the shell's onlyCalls are set apart in the cases: either one
    // alone keeps kind 7 off the list.
    a.Lift(40).OnlyCall = c.liftOnlyCall;
    CLift& lift = a.InAlarm(40, c.kind);
    EXPECT_EQ(a.list.Find(lift) != CAlarmList::kNotFound, c.listed);
    EXPECT_EQ(lift.m_alarmColumn, c.listed ? 1 : 0);
    // The lift is redrawn once even when it is not listed; only the tab redraw depends on listing.
    EXPECT_EQ(a.shell.redrawn, std::vector<CLift*>{&lift});
    EXPECT_EQ(a.shell.tabRedraws, c.listed ? 1 : 0);
  }
}

TEST(AlarmList, AddKeepsOrderFillsTheWindowOrAsksForIt) {
  Alarms a;
  a.InAlarm(42, 3);
  a.InAlarm(40, 3);
  a.InAlarm(41, 3);
  // Added as 42, 40, 41 and standing in the park as 41, 40, 42, so this order can come from
  // neither.
  EXPECT_EQ(a.Listed(), (std::vector<int>{40, 41, 42}));
  // No window and AvtoOpenNewErr off: nobody asks for it.
  EXPECT_TRUE(a.sink.posted.empty());
  // A line controller's channel asks for it.
  a.InAlarm(43, 12);
  ASSERT_EQ(a.sink.posted.size(), 1u);
  EXPECT_EQ(a.sink.posted[0].message, 0x804Eu);
  EXPECT_EQ(a.sink.posted[0].wParam, 0u);
  EXPECT_EQ(a.sink.posted[0].lParam, 0);
  a.root.AvtoOpenNewErr = 1;
  // With the root's setting on, an ordinary lift's fault posts the second request.
  a.InAlarm(50, 3);
  EXPECT_EQ(a.sink.posted.size(), 2u);

  // With the window a listed lift only has its row refreshed: no second element, no re-sort.
  FakeWindow window(a.shell);
  a.list.SetWindow(&window);
  const int redraws = static_cast<int>(a.shell.redrawn.size());
  a.InAlarm(41, 4);
  EXPECT_EQ(a.Listed(), (std::vector<int>{40, 41, 42, 43, 50}));
  EXPECT_EQ(window.updates, 1);
  // Five lifts are listed but only 41 has a row: SetWindow does not fill the window with what was
  // listed before.
  EXPECT_EQ(window.rows, std::vector<const CLift*>{&a.Lift(41)});
  EXPECT_EQ(static_cast<int>(a.shell.redrawn.size()), redraws);  // a refresh does not redraw the lift
  EXPECT_EQ(a.sink.posted.size(), 2u);
  EXPECT_FALSE(a.shell.held);

  // A lock the shell gave up skips the window, and the lift is listed all the same.
  a.list.Forget(a.Lift(40));
  a.shell.lockTaken = false;
  a.InAlarm(40, 3);
  EXPECT_EQ(window.updates, 1);
  EXPECT_NE(a.list.Find(a.Lift(40)), CAlarmList::kNotFound);
}

TEST(AlarmList, DropKeepsACallUnlessForcedOrALineController) {
  struct Case {
    const char* name;
    int id;
    int kind;
    bool force;
    bool result;
    bool stays;
  };
  const Case cases[] = {
      {"call stays", 40, 1, false, false, true},
      {"call forced", 40, 1, true, true, false},
      {"fault goes", 40, 3, false, true, false},
      {"controller's call goes", 43, 1, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alarms a;
    CLift& lift = a.InAlarm(c.id, c.kind);
    // Add leaves 1 here and so does a drop; zeroing it between them shows whether Drop wrote the
    // column.
    lift.m_alarmColumn = 0;
    a.shell.redrawn.clear();
    EXPECT_EQ(a.list.Drop(lift, c.force), c.result);
    EXPECT_EQ(a.list.Find(lift) != CAlarmList::kNotFound, c.stays);
    EXPECT_EQ(lift.m_alarmColumn, c.stays ? 0 : 1);
    EXPECT_EQ(a.shell.redrawn.size(), c.stays ? 0u : 1u);
  }
  Alarms a;
  EXPECT_TRUE(a.list.Drop(a.Lift(41), false));  // not listed
}

TEST(AlarmList, RecheckDropsEndedAlarmsByKindAndAge) {
  struct Case {
    const char* name;
    int id;
    int kind;
    double ageSeconds;
    bool stays;
  };
  // The pairs at 6.4 and 6.5 s close in on the age limit from both sides. A standing fault has no
  // such limit (600 s stays), and an ended one goes at age 0 unless it is a line controller's.
  const Case cases[] = {
      {"information 6.4 s", 40, 11, 6.4, true},
      {"information 6.5 s", 40, 11, 6.5, false},
      {"information 6 s", 40, 11, 6.0, true},
      {"information 30 s", 40, 11, 30, false},
      {"information from the future", 40, 11, -8, true},
      {"fault ended", 40, 0, 0, false},
      {"fault stands old", 40, 3, 600, true},
      {"controller quiet 6.4 s", 43, 0, 6.4, true},
      {"controller quiet 6.5 s", 43, 0, 6.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alarms a;
    CLift& lift = a.Lift(c.id);
    // Kind 0 means the alarm has ended, so the lift is listed as a fault first and set to 0 only
    // after Add.
    lift.m_alarmKind = c.kind == 0 ? 3 : c.kind;
    // A line controller's channel is in alarm while its slot reports a fault.
    CSlot slot;
    slot.m_faults.m_count = 4;
    // Bit 3 is the fourth flag, the last one within the count of 4.
    slot.m_faults.m_flags[0] = 1 << 3;
    if (lift.IsLineController()) lift.CDev::Slot = &slot;
    a.list.Add(lift);
    // A second, standing fault shows that Recheck removes the ended entry alone.
    a.InAlarm(41, 3);
    ASSERT_EQ(a.list.Lifts().size(), 2u);
    if (c.kind == 0) lift.m_alarmKind = 0;
    lift.SetLastEventTime(vexo::OleDate(kNow.Value() - c.ageSeconds / kDay));
    a.shell.redrawn.clear();
    a.list.Recheck();
    EXPECT_EQ(a.list.Find(lift) != CAlarmList::kNotFound, c.stays);
    EXPECT_NE(a.list.Find(a.Lift(41)), CAlarmList::kNotFound);
    EXPECT_EQ(a.shell.redrawn.size(), c.stays ? 0u : 1u);
    // The slot is declared after the fixture and so destroyed before it; the lift must not keep
    // its address.
    lift.CDev::Slot = nullptr;
  }
}

TEST(AlarmList, TheLastRowRemovedClosesTheWindowWhenTheRootSaysSo) {
  for (const int autoClose : {1, 0}) {
    SCOPED_TRACE(autoClose);
    Alarms a;
    a.root.AvtoCloseNewErr = autoClose;
    FakeWindow window(a.shell);
    a.list.SetWindow(&window);
    a.InAlarm(40, 3);
    a.InAlarm(41, 3);
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(a.list.Remove(0), 0u);
    EXPECT_EQ(window.closed, 0);
    // Lift 41 has moved up to index 0, so the same index removes the last row next.
    EXPECT_EQ(a.Listed(), std::vector<int>{41});
    a.list.Remove(0);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.closed, autoClose);
    // After closing, the list has let go of the window; with the setting off it keeps the empty
    // one.
    EXPECT_EQ(a.list.Window(), autoClose ? nullptr : &window);
  }
}

TEST(AlarmList, RemovePunctLiftsClearsThePointAndCollapsesItsItem) {
  for (const bool collapse : {true, false}) {
    SCOPED_TRACE(collapse);
    Alarms a;
    a.shell.collapseOnClear = collapse;
    CPunct& point = *PointAt(a.root, 0);
    // An arbitrary item number, recognised again in the shell's record of collapsed items.
    point.m_treeItem = 77;
    a.InAlarm(40, 3);
    a.InAlarm(50, 3);
    // Lift 50 of the other point is added between the two of this one and has to survive the
    // clearing.
    a.InAlarm(42, 3);
    a.list.RemovePunctLifts(point);
    EXPECT_EQ(a.Listed(), std::vector<int>{50});
    EXPECT_EQ(point.SpeakGDP, 0);
    EXPECT_EQ(PointAt(a.root, 1)->SpeakGDP, 1);
    EXPECT_EQ(a.shell.collapsed, collapse ? std::vector<std::uint32_t>{77} : std::vector<std::uint32_t>{});
  }
}

// As the structure closes, its lifts are freed before the slots' pseudo-lifts are forgotten: a
// lift leaves the list without the list reading any other entry (the sanitizer build reads the
// freed neighbour otherwise).
TEST(AlarmList, ALiftIsForgottenWithoutReadingTheOtherEntries) {
  // Without shell, sink and root the list still takes and forgets lifts; only the clock is given.
  CAlarmList list{{nullptr, nullptr, nullptr, [] { return kNow; }}};
  auto gone = std::make_unique<CLift>(nullptr);
  auto kept = std::make_unique<CLift>(nullptr);
  gone->IdDB = 1;
  kept->IdDB = 2;
  gone->m_alarmKind = kept->m_alarmKind = 3;
  list.Add(*gone);
  list.Add(*kept);
  const CLift* freed = gone.get();
  gone.reset();  // without a root the lift does not take itself out
  list.Forget(*kept);
  ASSERT_EQ(list.Lifts().size(), 1u);
  // Only the address is compared, as the entry still points at the freed lift and must not be
  // followed.
  EXPECT_EQ(list.Lifts()[0], freed);
}
