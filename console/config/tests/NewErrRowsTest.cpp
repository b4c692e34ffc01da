// The rules of the unviewed-faults list without widgets: slot texts, the order, the menu, the
// exclusions and the double click against a real alarm list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/link/netdoc/Slot.h"
#include "console/config/NewErrRows.h"
#include "console/model/AlarmList.h"
#include "console/model/Lift.h"
#include "console/model/RootB.h"

namespace {

// A root for the alarm list's AvtoCloseNewErr.
class QuietRoot : public CRootB {
 public:
  // Does nothing, so a message the code under test sends goes nowhere and the tests need no
  // message box.
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

// Makes a lift with no owner. The kind drives the sort and the icon, and idPro ends up in the name
// the rows are sorted by. Addr 1 marks a unit, as opposed to the intercom-only address of a slot
// entry.
std::unique_ptr<CLift> MakeLift(int idDB, int kind, int idPro) {
  auto lift = std::make_unique<CLift>(nullptr);
  lift->IdDB = idDB;
  lift->m_alarmKind = kind;
  lift->IDPro = idPro;
  lift->Addr = 1;
  return lift;
}

// A line controller's slot standing in the list.
std::unique_ptr<CLift> MakeSlotEntry(int idDB, CSlot& slot) {
  // The entry keeps a bare pointer to the caller's slot, so the slot must outlive the entry. The
  // tests declare the slot first for that reason.
  auto lift = std::make_unique<CLift>(nullptr);
  lift->IdDB = idDB;
  lift->Addr = CDev::kIntercomOnly;
  lift->CDev::Slot = &slot;
  return lift;
}

// Faults are packed six to a byte. Fault 16 goes to byte 2, bit 4, and needs a count of at least
// 3; fault 24 goes to byte 4, bit 0, and needs 5. The max keeps a low fault set after a high one
// from shrinking the count.
void SetFault(CSlot& slot, int fault) {
  slot.m_faults.m_count =
      std::max<std::uint32_t>(slot.m_faults.m_count, static_cast<std::uint32_t>(fault / 6 + 1));
  slot.m_faults.m_flags[fault / 6] |= static_cast<std::uint8_t>(1u << (fault % 6));
}

constexpr int kLine = 3, k60V = 14, kEmergency = 15, kBattery = 16, kCodec = 24;

TEST(NewErrRows, ASlotNamesItsFirstFailingPartWithItsNumbers) {
  struct Row {
    const char* name;
    std::vector<int> faults;
    std::wstring text;
  };
  // The rows fix which fault wins when several are set: 60 V over all the others, emergency power
  // over battery, codec over battery, battery over line. The faults are listed out of that order
  // on purpose, so the order of setting can't decide.
  const std::vector<Row> rows = {
      {"nothing fails: the display name", {}, L""},
      {"line only", {kLine}, L"Неисправность ЛШ КЛШ в слоте 0:0:5"},
      {"battery and emergency power", {kBattery, kEmergency}, L"Аварийное питание в слоте 0:0:5"},
      {"codec before battery", {kBattery, kCodec}, L"Неисправен голосовой кодек в слоте 0:0:5"},
      {"battery before line", {kLine, kBattery}, L"Неисправен аккумулятор в слоте 0:0:5"},
      {"all: 60 V first",
       {kLine, kBattery, kCodec, kEmergency, k60V},
       L"Неисправен ист. 60В КЛШ в слоте 0:0:5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CSlot slot;
    // Only the slot number is set, which is why the expected texts read 0:0:5.
    slot.Number = 5;
    for (int f : r.faults) SetFault(slot, f);
    auto entry = MakeSlotEntry(9, slot);
    // An empty expected text stands for the entry's own display name, which is what a slot without
    // faults falls back to.
    EXPECT_EQ(vexo::NewErrRowText(*entry), r.text.empty() ? entry->GetDisplayName2() : r.text);
    // A failing slot is a fault of kind 12, a quiet one of kind 0.
    EXPECT_EQ(vexo::NewErrRowKind(entry.get()), r.faults.empty() ? 0 : CLift::kKindLineController);
  }
}

TEST(NewErrRows, EachKindHasTheSecondIconOfItsTriple) {
  EXPECT_EQ(vexo::NewErrKindIcon(1), 151);
  EXPECT_EQ(vexo::NewErrKindIcon(12), 287);
  EXPECT_EQ(vexo::NewErrKindIcon(13), CLift::kDefaultIcon);
  // The icon follows the kind, not the lift's family or its alarm column.
  auto lift = MakeLift(1, 8, 3);
  // Type and alarm column get values unlike kind 8, so an icon picked by either of them would not
  // pass for the kind's.
  lift->Typ = 1;
  lift->m_alarmColumn = 2;
  EXPECT_EQ(vexo::NewErrRowIcon(*lift), 159);
}

TEST(NewErrRows, RowsGoByKindThenByNameInCodeUnits) {
  // The call has the largest number, 50, and still has to come before both fires, since the kind
  // decides before the name does.
  auto fire10 = MakeLift(1, 2, 10), fire9 = MakeLift(2, 2, 9), call = MakeLift(3, 1, 50),
       idle = MakeLift(4, 0, 7);
  // The lift named 9 starts ahead of 10. The sort is stable, so a comparison that ignored names
  // would leave them this way round and fail. The null in the middle makes the comparison take a
  // missing lift on either side.
  std::vector<const CLift*> rows{fire9.get(), nullptr, fire10.get(), call.get(), idle.get()};
  std::stable_sort(rows.begin(), rows.end(), vexo::NewErrRowLess);
  // "10" comes before "9" as text; a row without a lift goes last.
  EXPECT_EQ(rows, (std::vector<const CLift*>{idle.get(), call.get(), fire10.get(), fire9.get(), nullptr}));
}

TEST(NewErrRows, TheMenuFollowsTheSelection) {
  using Items = std::vector<vexo::NewErrMenuItem>;
  struct Row {
    const char* name;
    int selected;
    bool hasLift;
    int rows;
    bool imageKnown;
    Items menu;
  };
  // The second and third items need more than one row in the list, and 34053 also needs a known
  // image. A selection of several rows gets a single item, whose second number differs from that
  // of the one-row item. No lift under the selection means no menu.
  const std::vector<Row> rows = {
      {"one row of one", 1, true, 1, true, {{34034, 34052}}},
      {"one row of three", 1, true, 3, true, {{34034, 34052}, {34053, 34053}, {34054, 34054}}},
      {"one row, image unknown", 1, true, 3, false, {{34034, 34052}, {34054, 34054}}},
      {"one row without a lift", 1, false, 3, true, {}},
      {"two rows", 2, true, 3, true, {{34034, 34034}}},
      {"two rows, first without a lift", 2, false, 3, true, {}},
      {"none", 0, false, 3, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vexo::NewErrMenu(r.selected, r.hasLift, r.rows, r.imageKnown), r.menu);
  }
}

// The window as both the alarm list and the commands see it.
class FakeList : public INewErrList, public vexo::INewErrListRows, public vexo::INewErrListActions {
 public:
  struct Row {
    CLift* lift;
    bool selected = false;
  };
  // INewErrList
  void UpdateLift(CLift& lift) override {
    // A lift already shown gets no second row, so adding the same lift again is harmless to the
    // row count.
    if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.lift == &lift; }))
      rows.push_back({&lift});
  }
  bool DeleteLift(const CLift& lift) override {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.lift == &lift; });
    if (it == rows.end()) return false;
    rows.erase(it);
    return true;
  }
  int GetItemCount() const override { return static_cast<int>(rows.size()); }
  // Only raises the flag and keeps the rows, so that a command still using the window afterwards
  // can be caught by touchedAfterClose.
  void Close() override { closed = true; }
  // INewErrListRows
  bool Gone() const override { return closed; }
  int RowCount() const override {
    touchedAfterClose |= closed;
    return static_cast<int>(rows.size());
  }
  // Throws on a row outside the list, so a wrong index fails the test at once.
  CLift* RowLift(int row) const override { return rows.at(static_cast<std::size_t>(row)).lift; }
  int RowImage(int row) const override {
    // The kind serves as the image number, so rows of one kind share an image. A row without a
    // lift gives -1.
    const CLift* lift = RowLift(row);
    return lift ? lift->GetAlarmKind() : -1;
  }
  int FirstSelected() const override {
    touchedAfterClose |= closed;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].selected) return static_cast<int>(i);
    return -1;
  }
  void DeleteRow(int row) override {
    touchedAfterClose |= closed;
    // The row must exist, as erase does not check it. The alarm list is not told.
    rows.erase(rows.begin() + row);
  }
  // INewErrListActions
  bool AutoClose() const override { return autoClose; }
  void CancelOwner() override { calls.push_back("cancel"); }
  void BlinkViews(CLift& lift) override { calls.push_back("blink " + std::to_string(lift.IdDB)); }
  void RunDrivLift(CLift& lift) override { calls.push_back("control window " + std::to_string(lift.IdDB)); }
  void RedrawLift(CLift& lift) override { calls.push_back("redraw " + std::to_string(lift.IdDB)); }

  std::vector<int> RowIds() const {
    std::vector<int> ids;
    for (const Row& r : rows) ids.push_back(r.lift ? r.lift->IdDB : -1);
    return ids;
  }
  std::vector<Row> rows;
  std::vector<std::string> calls;
  bool closed = false;
  bool autoClose = false;
  // Mutable because const queries such as RowCount set it too.
  mutable bool touchedAfterClose = false;
};

class NewErrExcludeTest : public ::testing::Test {
 protected:
  NewErrExcludeTest() {
    // The window is attached before the lifts are added, so its rows are made by the alarm list
    // itself through UpdateLift.
    alarms.SetWindow(&list);
    for (auto* lift : {fire1.get(), call2.get(), fire3.get(), info4.get(), fire5.get()}) alarms.Add(*lift);
  }
  std::vector<int> Listed() const {
    std::vector<int> ids;
    for (const CLift* lift : alarms.Lifts()) ids.push_back(lift->IdDB);
    return ids;
  }

  QuietRoot root;
  CAlarmList alarms{AlarmListEnv{nullptr, nullptr, &root}};
  FakeList list;
  std::unique_ptr<CLift> fire1 = MakeLift(1, 2, 1), call2 = MakeLift(2, 1, 2), fire3 = MakeLift(3, 2, 3),
                         info4 = MakeLift(4, 11, 4), fire5 = MakeLift(5, 2, 5);
};

TEST_F(NewErrExcludeTest, SimilarTakesExactlyTheRowsOfTheSameIcon) {
  ASSERT_EQ(list.RowIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  // The last argument is the image to match. It is 2 here, the kind of lifts 1, 3 and 5, so the
  // call (1) and the information (11) stay.
  vexo::NewErrExclude(vexo::kCmdExcludeSimilar, list, alarms, list, fire1->GetAlarmKind());
  EXPECT_EQ(list.RowIds(), (std::vector<int>{2, 4}));
  EXPECT_EQ(Listed(), (std::vector<int>{2, 4}));
  EXPECT_EQ(list.calls, (std::vector<std::string>{"redraw 1", "redraw 3", "redraw 5"}));
}

TEST_F(NewErrExcludeTest, ACallLosesItsRowButStaysListed) {
  list.rows[1].selected = true;  // the call
  list.rows[3].selected = true;  // the information
  // Nothing is redrawn for the call, because only the lift that leaves the alarm list is.
  vexo::NewErrExclude(vexo::kCmdExcludeSelected, list, alarms, list, -1);
  EXPECT_EQ(list.RowIds(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(list.calls, (std::vector<std::string>{"redraw 4"}));
  // A slot entry of kind 1 is no call of a unit: it goes.
  call2->Addr = CDev::kIntercomOnly;
  EXPECT_TRUE(vexo::NewErrExcludeLeavesAlarmList(*call2));
}

TEST_F(NewErrExcludeTest, AllWithAutoCloseStopsOnceTheWindowWent) {
  root.AvtoCloseNewErr = 1;
  vexo::NewErrExclude(vexo::kCmdExcludeAll, list, alarms, list, -1);
  // The call kept its place in the alarm list, so the list only closed with the last lift.
  EXPECT_TRUE(list.closed);
  // After the row of lift 5 goes the window is closed, and the loop must not ask it for another
  // row.
  EXPECT_FALSE(list.touchedAfterClose);
  EXPECT_EQ(Listed(), (std::vector<int>{2}));
  EXPECT_EQ(alarms.Window(), nullptr);
}

TEST_F(NewErrExcludeTest, SelectedAndSimilarWithAutoCloseStopOnceTheWindowWent) {
  root.AvtoCloseNewErr = 1;
  // The call would stay in the alarm list through an exclusion, so it is dropped beforehand to let
  // the final check expect an empty list.
  alarms.Drop(*call2, true);
  struct Row {
    const char* name;
    std::uint32_t command;
  };
  for (const Row r : {Row{"selected", vexo::kCmdExcludeSelected}, Row{"similar", vexo::kCmdExcludeSimilar}}) {
    SCOPED_TRACE(r.name);
    // With the information turned into kind 2 all four rows share image 2, and "similar" empties
    // the window just as "selected" does.
    info4->m_alarmKind = 2;
    // Closing detached the window and the exclusion emptied the alarm list, so each round attaches
    // and fills them anew.
    alarms.SetWindow(&list);
    list.closed = false;
    list.touchedAfterClose = false;
    for (auto* lift : {fire1.get(), fire3.get(), info4.get(), fire5.get()}) alarms.Add(*lift);
    for (auto& row : list.rows) row.selected = true;
    vexo::NewErrExclude(r.command, list, alarms, list, 2);
    EXPECT_TRUE(list.closed);
    EXPECT_FALSE(list.touchedAfterClose);
    EXPECT_TRUE(alarms.Lifts().empty());
  }
}

TEST_F(NewErrExcludeTest, ExcludingOnlyTheCallNeverClosesTheWindow) {
  root.AvtoCloseNewErr = 1;
  for (auto* lift : {fire1.get(), fire3.get(), info4.get(), fire5.get()}) alarms.Drop(*lift, true);
  ASSERT_EQ(list.RowIds(), (std::vector<int>{2}));
  list.rows[0].selected = true;
  vexo::NewErrExclude(vexo::kCmdExcludeSelected, list, alarms, list, -1);
  // The row is gone but nothing left the alarm list, and an empty window alone does not trigger
  // the automatic closing.
  EXPECT_TRUE(list.rows.empty());
  EXPECT_FALSE(list.closed);
  EXPECT_EQ(Listed(), (std::vector<int>{2}));
}

TEST_F(NewErrExcludeTest, DoubleClickActsOnTheFirstSelectedRow) {
  CSlot slot;
  SetFault(slot, kLine);
  auto entry = MakeSlotEntry(6, slot);
  alarms.Add(*entry);
  EXPECT_EQ(vexo::NewErrDoubleClick(list, alarms, list), vexo::NewErrClick::kDefault);
  // Rows 2 and 4 hold lifts 3 and 5. Both are selected, and only lift 3 may be acted on.
  list.rows[2].selected = true;
  list.rows[4].selected = true;
  EXPECT_EQ(vexo::NewErrDoubleClick(list, alarms, list), vexo::NewErrClick::kOpened);
  EXPECT_EQ(list.calls, (std::vector<std::string>{"blink 3", "control window 3"}));
  list.rows[2].selected = false;
  list.rows[4].selected = false;
  // Row 5 is the slot entry added above. It has no control window to open, so the double click
  // drops it from the alarm list.
  list.rows[5].selected = true;
  EXPECT_EQ(vexo::NewErrDoubleClick(list, alarms, list), vexo::NewErrClick::kDropped);
  EXPECT_EQ(alarms.Find(*entry), CAlarmList::kNotFound);
  // A row that lost its lift goes, and the window with it when it was the last.
  list.autoClose = true;
  list.rows = {{nullptr, true}};
  EXPECT_EQ(vexo::NewErrDoubleClick(list, alarms, list), vexo::NewErrClick::kClosed);
  EXPECT_EQ(list.calls.back(), "cancel");
}

}  // namespace
