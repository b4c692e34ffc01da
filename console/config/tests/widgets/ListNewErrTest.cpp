// The list of the window of unviewed faults offscreen over a real alarm list with lifts of every
// kind and a slot entry: order, icons, the right-click menu, the exclusions and the double click.
#include "console/config/widgets/ListNewErr.h"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "common/link/netdoc/Slot.h"
#include "console/config/NewErrRows.h"
#include "console/model/RootB.h"

namespace {

// A root for the alarm list's AvtoCloseNewErr.
class QuietRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

// The hue is worked out from the resource number: 3 gives 111, and 10 gives 370 % 360 = 10.
// Numbers less than 360 apart get different hues, so a single sampled pixel is enough to compare
// two icons.
QPixmap Swatch(std::int32_t resource, QSize size) {
  QPixmap p(size);
  p.fill(QColor::fromHsv(static_cast<int>(resource * 37 % 360), 200, 220));
  return p;
}

// Writes each request down as text with the lift's IdDB, so a test checks both what the list asked
// for and in what order.
class Actions : public vexo::INewErrListActions {
 public:
  bool AutoClose() const override { return false; }
  void CancelOwner() override { calls.push_back("cancel"); }
  void BlinkViews(CLift& lift) override { calls.push_back("blink " + std::to_string(lift.IdDB)); }
  void RunDrivLift(CLift& lift) override { calls.push_back("control window " + std::to_string(lift.IdDB)); }
  void RedrawLift(CLift& lift) override { calls.push_back("redraw " + std::to_string(lift.IdDB)); }
  std::vector<std::string> calls;
};

class ListNewErrTest : public ::testing::Test {
 protected:
  // Index, kind and ids are tied together: lifts[k] has kind k and both ids 100 - k, so lifts[0]
  // is 100 and lifts[11] is 89. The tests state expected orders and restore changed lifts by this
  // rule. The slot entry comes last, as lifts[12] with id 7.
  ListNewErrTest() {
    // One lift of every stored kind, listed in the reverse of their kinds' order.
    for (int kind = 0; kind < 12; ++kind) {
      auto lift = std::make_unique<CLift>(nullptr);
      lift->IdDB = 100 - kind;
      lift->IDPro = 100 - kind;
      lift->Addr = 1;
      lift->m_alarmKind = kind;
      lifts.push_back(std::move(lift));
    }
    slot.Number = 4;
    slot.m_faults.m_count = 3;
    // Two bits are set at once, while the first test expects the row's text to name the emergency
    // power alone.
    slot.m_faults.m_flags[2] = 0x18;  // emergency power and battery
    auto entry = std::make_unique<CLift>(nullptr);
    entry->IdDB = 7;
    entry->Addr = CDev::kIntercomOnly;
    // The entry points at the fixture's own slot, so slot is declared before lifts and outlives
    // them.
    entry->CDev::Slot = &slot;
    lifts.push_back(std::move(entry));
  }
  // Detaches the window while the members still exist. The list is not deleted here: a test that
  // opens one deletes it itself or lets the close callback do so.
  ~ListNewErrTest() override { alarms.SetWindow(nullptr); }

  // Lifts added to alarms beforehand have their rows when this returns. Init comes before
  // SetWindow, so the list is set up by the time alarms can reach it.
  void Open(bool big = false) {
    list = new CListNewErr();
    list->resize(320, 420);
    list->Init(
        [this] {
          // Counted before the delete, so that nothing captured is used once the list is gone.
          ++closes;
          if (deleteOnClose) delete list.data();
        },
        alarms, big, Swatch, &actions);
    alarms.SetWindow(list);
    list->show();
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (int row = 0; row < list->topLevelItemCount(); ++row) ids.push_back(list->LiftAt(row)->IdDB);
    return ids;
  }
  // Sends a real right click to the middle of the row, so selection changes as it would for a
  // user. The handler only collects the texts in place of a popup, which would wait for input.
  QStringList MenuAt(int row) {
    QStringList texts;
    list->SetShowMenu([&](QMenu& menu, const QPoint&) {
      for (QAction* a : menu.actions()) texts << a->text();
    });
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rect.center());
    return texts;
  }

  // Declared before alarms, which is given its address. Tests switch AvtoCloseNewErr here and the
  // alarm list's root is this same object.
  QuietRoot root;
  CAlarmList alarms{AlarmListEnv{nullptr, nullptr, &root}};
  CSlot slot;
  std::vector<std::unique_ptr<CLift>> lifts;
  Actions actions;
  // Becomes null when the widget is deleted, which lets a test see that the close callback has
  // destroyed it.
  QPointer<CListNewErr> list;
  int closes = 0;
  bool deleteOnClose = false;
};

TEST_F(ListNewErrTest, RowsGoByKindAndAKindChangeMovesARowWithItsText) {
  for (auto& lift : lifts) alarms.Add(*lift);
  Open();
  // Kinds 0 to 11 from the top, whatever the ids, and the slot entry below all the lifts.
  EXPECT_EQ(Ids(), (std::vector<int>{100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 7}));
  EXPECT_EQ(list->topLevelItem(12)->text(0), QStringLiteral("Аварийное питание в слоте 0:0:4"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("100"));
  EXPECT_EQ(list->IconSize(), 16);
  EXPECT_EQ(list->iconSize(), QSize(16, 16));
  const auto dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(list->grab().save(QString::fromStdString((dir / "ListNewErr.png").string())));
  // The fire lift (kind 2) turns idle: same text, the idle icon, its place among kind 0.
  CLift& fire = *lifts[2];
  const QString text = list->topLevelItem(2)->text(0);
  fire.IDPro = 1;  // its name changed meanwhile: the row keeps the old text
  fire.m_alarmKind = 0;
  alarms.Add(fire);
  // Among kind 0 it sorts by its new name "1", before "100".
  EXPECT_EQ(Ids(), (std::vector<int>{98, 100, 99, 97, 96, 95, 94, 93, 92, 91, 90, 89, 7}));
  EXPECT_EQ(list->topLevelItem(0)->text(0), text);
  EXPECT_EQ(list->ImageAt(0), 0);
  // Row 1 is lift 100, of kind 0 from the start, so its swatch serves as the reference for the
  // idle icon. Pixel (8, 8) lies in the middle of the 16 by 16 icon.
  EXPECT_EQ(list->topLevelItem(1)->icon(0).pixmap(16).toImage().pixelColor(8, 8),
            list->topLevelItem(0)->icon(0).pixmap(16).toImage().pixelColor(8, 8));
  delete list.data();
}

// A new row lands where a stable sort of the rows with it appended puts it; when a listed lift's
// kind changed without an update, the rows reach that order within the resort's second.
TEST_F(ListNewErrTest, ANewRowTakesThePlaceAWholeSortGivesIt) {
  struct Case {
    const char* name;
    int kind, idPro;
    int silentKindOf;  // the lift (by index) whose kind turns 11 unseen first; -1: none
  };
  // Names compare as text, so "1" comes before "100". The second case equals lifts[5] in kind and
  // name (5, "95") and must land below it, as a stable sort leaves an appended equal last.
  const Case cases[] = {
      {"among its kind", 5, 50, -1},
      {"after its equals", 5, 95, -1},
      {"first", 0, 1, -1},
      {"last of the lifts", 11, 999, -1},
      {"rows out of order", 3, 40, 4},
      {"out of order, equal", 11, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& lift : lifts) alarms.Add(*lift);
    Open();
    // Changed behind the list's back: without an Add the row stays where it was, and the rows are
    // out of order when the new lift arrives.
    if (c.silentKindOf >= 0) lifts[static_cast<std::size_t>(c.silentKindOf)]->m_alarmKind = 11;
    auto added = std::make_unique<CLift>(nullptr);
    added->IdDB = 500;
    added->IDPro = c.idPro;
    added->Addr = 1;
    added->m_alarmKind = c.kind;
    // The expected order is taken from the rows as shown, with the new lift appended. It has to be
    // read before Add, since a stable sort's treatment of equals depends on the starting order.
    std::vector<const CLift*> want;
    for (int row = 0; row < list->topLevelItemCount(); ++row) want.push_back(list->LiftAt(row));
    want.push_back(added.get());
    std::stable_sort(want.begin(), want.end(), vexo::NewErrRowLess);
    alarms.Add(*added);
    const auto rows = [&] {
      std::vector<const CLift*> got;
      for (int row = 0; row < list->topLevelItemCount(); ++row) got.push_back(list->LiftAt(row));
      return got;
    };
    // The late resort needs a running event loop, which qWaitFor provides. It returns as soon as
    // the order is right, and 30000 ms is only the upper limit. The other cases get no wait: their
    // row must be in place when Add returns.
    if (c.silentKindOf >= 0) EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == want; }, 30000));
    EXPECT_EQ(rows(), want);
    // The alarm list is emptied for the next case, and it must let go of the added lift before
    // that is destroyed at the end of this pass.
    alarms.SetWindow(nullptr);
    delete list.data();
    while (!alarms.Lifts().empty()) alarms.Remove(0);
    // The fixture gives each lift its index as kind, so the index restores it.
    if (c.silentKindOf >= 0) lifts[static_cast<std::size_t>(c.silentKindOf)]->m_alarmKind = c.silentKindOf;
  }
}

// A listed lift whose kind or name changed with its update moves where a stable sort of the rows
// puts it, and a selected row stays selected and current.
TEST_F(ListNewErrTest, AnUpdatedRowTakesThePlaceAWholeSortGivesIt) {
  struct Case {
    const char* name;
    int index;  // the lift changed, by index
    int kind, idPro;
  };
  // In the tie cases the changed lift gets lifts[2]'s kind 2 and name "98". lifts[0] starts above
  // it and stays above; lifts[5] starts below and stays below. Kind 3 is held by no other lift, so
  // that row goes between the kinds 2 and 4.
  const Case cases[] = {
      {"up to the first kind", 9, 0, 100 - 9},
      {"down to the last kind", 0, 11, 100},
      // Kinds go in pairs (0, 0, 2, 2, ...); a name equal to lift 2's ties with it.
      {"tie from above goes before", 0, 2, 98},
      {"tie from below goes after", 5, 2, 98},
      {"new kind, name first", 5, 3, 1},
      {"among a kind, name last", 2, 6, 999},
      {"nothing changed", 4, 4, 100 - 4},
      {"name only", 6, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Integer division makes the pairs: 4 and 5 both give 4. This also undoes the kind changed by
    // the previous case.
    for (int i = 0; i < 12; ++i) lifts[static_cast<std::size_t>(i)]->m_alarmKind = i / 2 * 2;
    for (auto& lift : lifts) alarms.Add(*lift);
    Open();
    CLift& changed = *lifts[static_cast<std::size_t>(c.index)];
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      if (list->LiftAt(row) == &changed) list->setCurrentItem(list->topLevelItem(row));
    changed.m_alarmKind = c.kind;
    changed.IDPro = c.idPro;
    std::vector<const CLift*> want;
    for (int row = 0; row < list->topLevelItemCount(); ++row) want.push_back(list->LiftAt(row));
    std::stable_sort(want.begin(), want.end(), vexo::NewErrRowLess);
    // Adding a lift that is already listed updates its row and makes no second one, as the
    // comparison with want shows.
    alarms.Add(changed);
    std::vector<const CLift*> got;
    for (int row = 0; row < list->topLevelItemCount(); ++row) got.push_back(list->LiftAt(row));
    EXPECT_EQ(got, want);
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(list->LiftAt(list->indexOfTopLevelItem(selected[0])), &changed);
    EXPECT_EQ(list->currentItem(), selected[0]);
    alarms.SetWindow(nullptr);
    delete list.data();
    while (!alarms.Lifts().empty()) alarms.Remove(0);
    changed.IDPro = 100 - c.index;
  }
}

// A name that changed without an update of its row reaches the order within the resort's second
// after the next alarm.
TEST_F(ListNewErrTest, ANameChangedUnseenReachesTheOrderSoonAfterTheNextAlarm) {
  for (int i = 0; i < 12; ++i) lifts[static_cast<std::size_t>(i)]->m_alarmKind = i / 2 * 2;
  for (auto& lift : lifts) alarms.Add(*lift);
  Open();
  ASSERT_EQ(Ids()[0], 100);  // "100" before "99"
  lifts[0]->IDPro = 999;     // now after it, unseen
  // The update of another lift is what sets off the resort; lifts[0] itself is never reported.
  alarms.Add(*lifts[5]);
  std::vector<const CLift*> want;
  for (int row = 0; row < list->topLevelItemCount(); ++row) want.push_back(list->LiftAt(row));
  std::stable_sort(want.begin(), want.end(), vexo::NewErrRowLess);
  // Guards the test itself: "999" sorts after "99", so lifts[0] must leave the top row for the
  // wait below to prove anything.
  ASSERT_EQ(want[1], lifts[0].get());
  const auto rows = [&] {
    std::vector<const CLift*> got;
    for (int row = 0; row < list->topLevelItemCount(); ++row) got.push_back(list->LiftAt(row));
    return got;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == want; }, 30000));
  EXPECT_EQ(rows(), want);
  delete list.data();
}

TEST_F(ListNewErrTest, BigPanelGivesBigIcons) {
  alarms.Add(*lifts[1]);
  Open(true);
  EXPECT_EQ(list->iconSize(), QSize(32, 32));
  // Asked for 64, the icon still offers 32, so its picture was made at the big size.
  EXPECT_EQ(list->topLevelItem(0)->icon(0).actualSize(QSize(64, 64)), QSize(32, 32));
  delete list.data();
}

TEST_F(ListNewErrTest, TheMenuOfOneRowAndOfSeveral) {
  alarms.Add(*lifts[1]);
  Open();
  EXPECT_EQ(MenuAt(0), QStringList{QStringLiteral("Исключить выделенную неисправность из списка")});
  alarms.Add(*lifts[2]);
  alarms.Add(*lifts[3]);
  EXPECT_EQ(MenuAt(1), (QStringList{QStringLiteral("Исключить выделенную неисправность из списка"),
                                    QStringLiteral("Исключить выделенную и подобные неисправности из списка"),
                                    QStringLiteral("Исключить все неисправности из списка")}));
  // The right click on row 1 hit lifts[2], of kind 2, and the list remembers that icon for the
  // command that excludes similar rows.
  EXPECT_EQ(list->SimilarImage(), 2);
  list->selectAll();
  EXPECT_EQ(MenuAt(0), QStringList{QStringLiteral("Исключить выделенные неисправности из списка")});
  delete list.data();
}

TEST_F(ListNewErrTest, SimilarRemovesTheRowsOfTheRightClickedIcon) {
  // Three lifts now share kind 2, named "98", "96" and "94". By name they stand as 94, 96, 98
  // between kind 1 (99) and kind 3 (97).
  lifts[4]->m_alarmKind = 2;
  lifts[6]->m_alarmKind = 2;
  for (int i : {1, 2, 3, 4, 6}) alarms.Add(*lifts[static_cast<std::size_t>(i)]);
  Open();
  ASSERT_EQ(Ids(), (std::vector<int>{99, 94, 96, 98, 97}));
  // Needed before the command, because the right click sets which icon counts as similar.
  MenuAt(2);
  list->RunCommand(vexo::kCmdExcludeSimilar);
  EXPECT_EQ(Ids(), (std::vector<int>{99, 97}));
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"redraw 94", "redraw 96", "redraw 98"}));
  EXPECT_EQ(alarms.Lifts().size(), 2u);
  delete list.data();
}

TEST_F(ListNewErrTest, ACallsRowGoesButTheCallStaysAndTheWindowToo) {
  root.AvtoCloseNewErr = 1;
  alarms.Add(*lifts[1]);
  Open();
  MenuAt(0);
  list->RunCommand(vexo::kCmdExcludeSelected);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  // The call is still at index 0 of the alarm list although its row is gone. As that list is not
  // empty, the window stays open even with AvtoCloseNewErr set.
  EXPECT_EQ(alarms.Find(*lifts[1]), 0u);
  EXPECT_EQ(closes, 0);
  delete list.data();
}

TEST_F(ListNewErrTest, TheLastRowClosesTheWindowAndTheCommandStopsThere) {
  root.AvtoCloseNewErr = 1;
  deleteOnClose = true;  // the owner goes at once: nothing may touch the list afterwards
  for (int i : {2, 3, 4}) alarms.Add(*lifts[static_cast<std::size_t>(i)]);
  Open();
  // Removing the third lift empties the alarm list, and the close callback deletes the widget
  // while RunCommand is still on the stack.
  list->RunCommand(vexo::kCmdExcludeAll);
  EXPECT_TRUE(list.isNull());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(alarms.Lifts().empty());
  EXPECT_EQ(alarms.Window(), nullptr);
}

TEST_F(ListNewErrTest, DoubleClickOpensTheLiftOrDropsTheSlot) {
  alarms.Add(*lifts[3]);
  alarms.Add(*lifts[12]);
  Open();
  const QRect first = list->visualItemRect(list->topLevelItem(0));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(list->LastClick(), vexo::NewErrClick::kDefault);  // nothing selected yet
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(list->LastClick(), vexo::NewErrClick::kOpened);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"blink 97", "control window 97"}));
  const QRect second = list->visualItemRect(list->topLevelItem(1));
  // The slot entry has to be selected first, just like the lift above. Its double click opens
  // nothing and takes it out of both the rows and the alarm list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(list->LastClick(), vexo::NewErrClick::kDropped);
  EXPECT_EQ(Ids(), (std::vector<int>{97}));
  EXPECT_EQ(alarms.Find(*lifts[12]), CAlarmList::kNotFound);
  delete list.data();
}

}  // namespace
