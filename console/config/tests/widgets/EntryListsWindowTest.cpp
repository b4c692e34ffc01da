// The outputs, extra inputs and service keys lists and the house address dialog as the operator
// uses them: rows, keys and mouse, the delete question, icons, the key sort and the console mode.
#include <filesystem>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "console/config/EntryLists.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/tests/FakeEntryEditors.h"
#include "console/config/widgets/EntryLists.h"
#include "console/config/widgets/SetSubnetUMOfHome.h"
#include "console/model/HomeB.h"
#include "console/model/Lift.h"

namespace {

using vexo::EntryEdit;
using vexo::test::FakeEntryEditors;

void Screenshot(QWidget& window, const char* name) {
  // Leaves the window shown, with its events processed, for whatever the test does next.
  window.show();
  QApplication::processEvents();
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

// A picture of its own colour for every icon resource.
QPixmap Picture(std::int32_t resource, QSize size) {
  QPixmap p(size);
  // 37 and 360 share no factor, so resources less than 360 apart get different hues; resource 10
  // gives 370 % 360 = 10.
  p.fill(QColor::fromHsv((resource * 37) % 360, 255, 255));
  return p;
}

QStringList Row(const QTableWidget& list, int row) {
  QStringList cells;
  // A missing item reads as an empty text, so an absent cell and an empty one compare equal.
  for (int c = 0; c < list.columnCount(); ++c)
    cells << (list.item(row, c) ? list.item(row, c)->text() : QString());
  return cells;
}

QPoint RowPoint(const QTableWidget& list, int row) {
  // The middle of the row's cell in column 1, in viewport coordinates, which is what the mouse
  // helpers need.
  return list.visualRect(list.model()->index(row, 1)).center();
}

void RightClick(QTableWidget& list, const QPoint& point) {
  // The context menu event is made by hand and sent to the viewport; it carries the point both in
  // viewport and in screen coordinates.
  QContextMenuEvent event(QContextMenuEvent::Mouse, point, list.viewport()->mapToGlobal(point));
  QApplication::sendEvent(list.viewport(), &event);
}

// The data is chosen for the tests below. The keys stand unsorted as 15, 3, 7, and two owners
// differ only in the case of the first letter. The inputs have numbers 32 and 33, which the list
// shows as 1 and 2. The first lift has a single output, so deleting it empties the table; the
// second lift has no tables and serves to count the changes of the whole house.
constexpr const wchar_t* kPark =
    L"<PULT Name=\"Парк\"><TabKey>"
    L"<Key Number=\"15\" Owner=\"яков\" Level=\"2\" Prefix=\"1\" Comm=\"\"/>"
    L"<Key Number=\"3\" Owner=\"Яков\" Level=\"1\" Prefix=\"4\" Comm=\"склад\"/>"
    L"<Key Number=\"7\" Owner=\"Борис\" Level=\"3\" Prefix=\"2\" Comm=\"\"/>"
    L"</TabKey>"
    L"<DISP Name=\"Д1\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
    L"<LIFT Name=\"п1\" IdDB=\"1\" SubNet=\"1\" UM=\"2\" Slot=\"1\" Addr=\"1\">"
    L"<TabOut><Out Number=\"1\" ShortOn=\"Свет\" LongOn=\"Свет включён\" InsLog=\"1\"/></TabOut>"
    L"<TabState><State Number=\"32\" ShortName=\"Дверь\" MesForLog=\"Дверь открыта\" GroupSost=\"3\" "
    L"InsLog=\"1\" Pulsar=\"0\"/>"
    L"<State Number=\"33\" ShortName=\"Люк\" MesForLog=\"Люк открыт\" GroupSost=\"5\" "
    L"Disabl=\"1\"/></TabState>"
    L"</LIFT><LIFT Name=\"п2\" IdDB=\"2\" SubNet=\"1\" UM=\"2\" Slot=\"2\" Addr=\"2\"/>"
    L"</HOME></STREET></DISP></PULT>";

// Loads the park anew for each test and records what a list would ask or show. The editors are
// scripted: a test queues functions that fill the entry as the operator would, and m_calls keeps
// the mode and address of each call.
class EntryListsWindow : public ::testing::Test {
 protected:
  void SetUp() override { m_park.Load(kPark); }
  CLift& Lift() { return m_park.Lift(m_park.Home(0, 0, 0), 0); }
  std::wstring Text() const { return m_park.Text(); }
  template <typename List>
  void Record(List& list) {
    // Each question is answered yes, so a deletion goes through and the test can compare the
    // question's text afterwards.
    list.SetAsk([this](const QString& text) {
      m_asked.push_back(text);
      return true;
    });
    // Takes the place of opening the menu, which would wait for the user; the commands' numbers
    // are kept in their order.
    list.SetShowMenu([this](QMenu& menu, const QPoint&) {
      for (QAction* a : menu.actions()) m_menu.push_back(a->data().toInt());
      ++m_menus;
    });
  }

  vexo::test::EntryTestPark m_park;
  FakeEntryEditors m_editors;
  QStringList m_asked;
  std::vector<int> m_menu;
  int m_menus = 0;
};

TEST_F(EntryListsWindow, InputsCountFromOneAndADeletedInputIsUndefined) {
  CListCustomSost dialog(Lift().TabState(), QString::fromStdWString(Lift().GetDisplayName()), m_editors,
                         Picture, false);
  CListSostCustom& list = dialog.List();
  Record(list);
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_EQ(Row(list, 0), (QStringList{"1", "Дверь", "Дверь открыта", "✔", "", ""}));
  EXPECT_EQ(Row(list, 1), (QStringList{"2", "Люк", "Люк открыт", "", "✔", "✔"}));
  // The first input has GroupSost 3 and so must carry picture 3. Copies of one icon share a cache
  // key, which makes this a comparison of the same picture.
  EXPECT_EQ(list.item(0, 0)->icon().cacheKey(), list.LevelIcons()[3].cacheKey());
  EXPECT_EQ(dialog.windowTitle().toStdWString(), Lift().GetDisplayName());
  Screenshot(dialog, "extra-inputs-list.png");

  list.selectRow(0);
  dialog.Button(CListCustomSost::kDelete)->click();
  ASSERT_EQ(m_asked.size(), 1);
  // The question uses the number on the screen, 1, and not the stored 32.
  EXPECT_EQ(m_asked[0], "Удалить описание пользовательского входа 1 ?");
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.item(0, 1)->text(), "Люк");
  ASSERT_NE(Lift().TabState().Find(32), nullptr) << "the entry stays in the table";
  // The entry is only marked as undefined, yet its text is gone from the written park and the
  // table counts as modified.
  EXPECT_FALSE(Lift().TabState().Find(32)->Defined);
  EXPECT_TRUE(Lift().TabState().m_modified);
  EXPECT_EQ(Text().find(L"Дверь"), std::wstring::npos);
  // Filling from the table again proves that the entry still kept there is skipped, and not just
  // that its row was removed.
  list.Fill();
  EXPECT_EQ(list.rowCount(), 1) << "no longer listed";
}

TEST_F(EntryListsWindow, PlainMarksShowX) {
  // The last argument selects the plain marks: X stands where the other tests expect ✔.
  CListCustomSost dialog(Lift().TabState(), "т", m_editors, Picture, true);
  EXPECT_EQ(Row(dialog.List(), 1), (QStringList{"2", "Люк", "Люк открыт", "", "X", "X"}));
}

TEST_F(EntryListsWindow, AChangedAlarmLevelChangesTheIconAtOnceButNotColumnZero) {
  CListCustomSost dialog(Lift().TabState(), "т", m_editors, Picture, false);
  CListSostCustom& list = dialog.List();
  // Three changes at once, to see which of them show immediately. By the numbering of the park's
  // inputs, 32 as 1, number 40 would be 9.
  m_editors.m_sost.push_back([](CStateB& s) {
    s.GroupSost = 7;
    s.Number = 40;
    s.ShortName = L"Дверь шахты";
  });
  list.selectRow(0);
  QTest::keyClick(&list, Qt::Key_Return);
  ASSERT_EQ(m_editors.m_calls.size(), 1u);
  EXPECT_EQ(m_editors.m_calls[0].mode, EntryEdit::Change);
  EXPECT_EQ(list.item(0, 0)->icon().cacheKey(), list.LevelIcons()[7].cacheKey());
  // Without this the check above could pass with one picture for both levels.
  EXPECT_NE(list.LevelIcons()[7].cacheKey(), list.LevelIcons()[3].cacheKey());
  EXPECT_EQ(list.item(0, 0)->text(), "1") << "column 0 waits for the next fill";
  EXPECT_EQ(list.item(0, 1)->text(), "Дверь шахты");
  EXPECT_NE(Text().find(L"Дверь шахты"), std::wstring::npos) << "the editor rewrote the element";
}

TEST_F(EntryListsWindow, ARightClickBesideTheRowsOpensNoMenuAndInsertStillInserts) {
  CListOut list;
  list.resize(700, 200);
  Record(list);
  list.Init(Lift().TabOut(), m_editors);
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(Row(list, 0), (QStringList{"1", "Свет", "Свет включён", "", "", "✔", ""}));
  // Three pixels above the lower edge, well under the single row; the next line makes sure that no
  // cell lies there.
  const QPoint below(30, list.viewport()->height() - 3);
  ASSERT_FALSE(list.indexAt(below).isValid());
  RightClick(list, below);
  EXPECT_EQ(m_menus, 0);
  RightClick(list, RowPoint(list, 0));
  EXPECT_EQ(m_menus, 1);
  // Only the click on the row opened a menu, so these three commands come from that one opening.
  EXPECT_EQ(m_menu, (std::vector<int>{150, 149, 151}));

  m_editors.m_out.push_back([](COutB& o) {
    o.Number = 2;
    o.ShortOn = L"Вент";
  });
  m_editors.m_out.push_back(nullptr);  // the second insert is cancelled
  // Insert has to work without a selected row, since a new entry does not depend on one.
  list.clearSelection();
  QTest::keyClick(&list, Qt::Key_Insert);
  ASSERT_EQ(m_editors.m_calls.size(), 1u);
  EXPECT_EQ(m_editors.m_calls[0].mode, EntryEdit::New);
  // The editor sees the entry before it is filled in; the number 2 is set by the queued function
  // afterwards.
  EXPECT_EQ(m_editors.m_calls[0].address, 0) << "a new output starts as number 0";
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.item(1, 1)->text(), "Вент");
  // The row refers to the table's own entry, not to a copy.
  EXPECT_EQ(list.EntryAt(1), Lift().TabOut().Find(2));
  QTest::keyClick(&list, Qt::Key_Insert);
  EXPECT_EQ(list.rowCount(), 2);
  EXPECT_EQ(Lift().TabOut().size(), 2u) << "a cancelled entry is discarded";
  Screenshot(list, "outputs-list.png");
}

TEST_F(EntryListsWindow, DeletingALiftsLastOutputRemovesItsTable) {
  CListOut list;
  Record(list);
  list.Init(Lift().TabOut(), m_editors);
  ASSERT_NE(Text().find(L"<TabOut>"), std::wstring::npos);
  list.selectRow(0);
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(m_asked, (QStringList{"Удалить параметры одного выхода 1 ?"}));
  EXPECT_EQ(list.rowCount(), 0);
  // The search is for the bare name, so not even an empty TabOut element may remain.
  EXPECT_EQ(Text().find(L"TabOut"), std::wstring::npos) << "the lift's element has no output table left";
}

class KeysWindow : public EntryListsWindow {
 protected:
  // The key numbers from column 0 in the order of the rows, which is how the tests see a sort.
  QStringList Numbers(const CKey& list) const {
    QStringList n;
    for (int r = 0; r < list.rowCount(); ++r) n << list.item(r, 0)->text();
    return n;
  }
};

TEST_F(KeysWindow, OutsideTheEditingModeOnlySorting) {
  CListKey dialog(m_park.root.TabKey, m_editors, false);
  CKey& list = dialog.List();
  Record(list);
  // The buttons are only one way in. The keys, the double click and the right click below have to
  // be stopped separately.
  for (int id : {CListKey::kAdd, CListKey::kChange, CListKey::kDelete}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(dialog.Button(id)->isEnabled());
  }
  dialog.show();
  list.selectRow(0);
  QTest::keyClick(&list, Qt::Key_Insert);
  QTest::keyClick(&list, Qt::Key_Delete);
  QTest::keyClick(&list, Qt::Key_Return);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(list, 0));
  RightClick(list, RowPoint(list, 0));
  EXPECT_TRUE(m_editors.m_calls.empty());
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(m_menus, 0);
  EXPECT_EQ(m_park.root.TabKey.size(), 3u);
  // None of the attempts may have touched the table, not even its modified flag.
  EXPECT_FALSE(m_park.root.TabKey.m_modified);
  // A real click just inside the first header section, to show that sorting works from the header
  // also in this mode.
  QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(list.horizontalHeader()->sectionViewportPosition(0) + 5, 5));
  EXPECT_EQ(Numbers(list), (QStringList{"3", "7", "15"}));
}

TEST_F(KeysWindow, RowsSortByTheClickedColumnAndTheTableKeepsItsOrder) {
  CListKey dialog(m_park.root.TabKey, m_editors, true);
  CKey& list = dialog.List();
  // The list starts in the order of the table; nothing is sorted before a column is chosen.
  EXPECT_EQ(Numbers(list), (QStringList{"15", "3", "7"})) << "table order";
  // The owner column takes what the others leave of the widest possible viewport, 325 pixels less.
  EXPECT_EQ(list.columnWidth(1), list.maximumViewportSize().width() - 325);
  EXPECT_GT(list.columnWidth(1), 0);
  struct Case {
    const char* name;
    int column;
    QStringList numbers;
  };
  const Case cases[] = {
      {"number", 0, {"3", "7", "15"}},
      {"owner: capitals before small letters", 1, {"7", "3", "15"}},
      {"level", 2, {"3", "15", "7"}},
      {"region", 3, {"15", "7", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases sort one list in turn, so each starts from the order that the case before it left.
    // The last one, by region, puts key 15 with prefix 1 in row 0, which the check after the loop
    // relies on.
    list.SortByColumn(c.column);
    EXPECT_EQ(Numbers(list), c.numbers);
  }
  EXPECT_EQ(m_park.root.TabKey.front()->Number, 15) << "only the rows move";
  EXPECT_EQ(Row(list, 0), (QStringList{"15", "яков", "2", "1", ""}));
  Screenshot(dialog, "service-keys.png");
}

TEST_F(KeysWindow, InsertedKeysGoToTheEndAndAChangedKeyIsWrittenToItsElement) {
  CListKey dialog(m_park.root.TabKey, m_editors, true);
  CKey& list = dialog.List();
  Record(list);
  // The list is sorted first so that the new keys 1 and 2 would move to the front if inserting
  // sorted again; they stay at the end.
  list.SortByColumn(0);
  const auto store = [](int number, const wchar_t* owner) {
    // Returning true tells the list that the editor stored something; the case below that returns
    // false leaves no new key.
    return [number, owner](CKeyB& k) {
      k.Number = number;
      k.Owner = owner;
      return true;
    };
  };
  m_editors.m_key.push_back(store(1, L"Анна"));
  m_editors.m_key.push_back(store(2, L"Вера"));
  dialog.Button(CListKey::kAdd)->click();
  dialog.Button(CListKey::kAdd)->click();
  EXPECT_EQ(Numbers(list), (QStringList{"3", "7", "15", "1", "2"}));
  EXPECT_EQ(m_park.root.TabKey.back()->Owner, L"Вера");
  EXPECT_NE(Text().find(L"Owner=\"Анна\""), std::wstring::npos);
  EXPECT_TRUE(m_park.root.TabKey.m_modified);

  m_editors.m_key.push_back(store(4, L"Глеб"));
  // Row 0 is key 3 after the sort. It becomes key 4 in the same row and keeps its level, prefix
  // and remark.
  list.selectRow(0);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(Row(list, 0), (QStringList{"4", "Глеб", "1", "4", "склад"}));
  EXPECT_NE(Text().find(L"Owner=\"Глеб\""), std::wstring::npos) << "the change reaches the element";
  // The search minds the case: key 15 still has its owner with a small letter, and that one does
  // not match.
  EXPECT_EQ(Text().find(L"Owner=\"Яков\""), std::wstring::npos);

  m_editors.m_key.push_back([](CKeyB&) { return false; });  // nothing changed
  dialog.Button(CListKey::kAdd)->click();
  EXPECT_EQ(list.rowCount(), 5);
  EXPECT_EQ(m_park.root.TabKey.size(), 5u);
}

TEST_F(KeysWindow, DeletingKey15AsksWithItsNumber) {
  CListKey dialog(m_park.root.TabKey, m_editors, true);
  CKey& list = dialog.List();
  Record(list);
  list.selectRow(0);
  dialog.Button(CListKey::kDelete)->click();
  EXPECT_EQ(m_asked, (QStringList{"Удалить описание сервисного ключа 15 ?"}));
  EXPECT_EQ(Numbers(list), (QStringList{"3", "7"}));
  // Unlike a deleted input, a deleted key leaves the table as well as the written park.
  EXPECT_EQ(m_park.root.TabKey.FindByNumber(15), nullptr);
  EXPECT_EQ(Text().find(L"Number=\"15\""), std::wstring::npos);
}

TEST(HouseAddressWindow, UntickingTheLineControllerClearsAndDisablesTheSlotBox) {
  vexo::test::EntryTestPark park;
  park.Load(kPark);
  vexo::testing::FakeBoxes boxes;
  SetSubnetUMOfHome dialog(park.root, park.Home(0, 0, 0), boxes);
  using D = vexo::HouseAddressDialog;
  EXPECT_EQ(dialog.Edit(D::kSubNet)->text(), "1");
  // Both fields start locked: the controller's opens with its tick box, and the slot's box can
  // only be used while that one is ticked.
  EXPECT_FALSE(dialog.Edit(D::kUm)->isEnabled());
  EXPECT_FALSE(dialog.Box(D::kChangeSlot)->isEnabled());
  dialog.show();
  dialog.Box(D::kChangeUm)->click();
  dialog.Box(D::kChangeSlot)->click();
  EXPECT_TRUE(dialog.Edit(D::kSlot)->isEnabled());
  Screenshot(dialog, "house-network-address.png");
  // The second click takes the tick away again, and the slot's box has to lose both its tick and
  // its use with it.
  dialog.Box(D::kChangeUm)->click();
  EXPECT_FALSE(dialog.Box(D::kChangeSlot)->isChecked());
  EXPECT_FALSE(dialog.Box(D::kChangeSlot)->isEnabled());
  EXPECT_FALSE(dialog.Edit(D::kSlot)->isEnabled());
  // Digits only in the subnet field; the slot check still runs on a disabled field.
  QTest::keyClicks(dialog.Edit(D::kSubNet), "x");
  EXPECT_EQ(dialog.Edit(D::kSubNet)->text(), "1");
  // 9 lies in the gap between 0..7 and 10..14. The text is set directly because the field is
  // disabled and would take no keys.
  dialog.Edit(D::kSlot)->setText("9");
  dialog.accept();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, L"Номер слота должен быть в диапазоне 0..7 или 10..14");
  // The refused value leaves the dialog open, so the same dialog can be corrected and accepted
  // below.
  EXPECT_TRUE(dialog.isVisible());
  dialog.Edit(D::kSlot)->setText("1");
  dialog.Edit(D::kSubNet)->setText("6");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  // Both lifts of the house are changed together, including the second one, whose subnet is
  // checked next.
  EXPECT_EQ(dialog.Result().changed.size(), 2u);
  EXPECT_EQ(park.Lift(park.Home(0, 0, 0), 1).SubNet, 6);
}

}  // namespace
