/*
 * Drives the list of a lift's intercom devices through its menu, keys, mouse and the clipboard,
 * and checks each change in three places: the rows shown, the device table and the XML document
 * under it. The Lift helper builds these from a small XML text and wires the list to scripted
 * editors and a scripted answer to its questions. A test queues the answers first, then acts, and
 * finally compares Shown(), Elements() and the table. Rows stand in address order, while the
 * document keeps an order of its own, so the two are compared separately.
 */
#include "console/config/widgets/ListIntercom.h"

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "console/config/IntercomText.h"
#include "console/config/tests/FakeEntryEditors.h"
#include "console/model/TabTermDevB.h"
#include "console/model/tests/TestRoot.h"

namespace {

using vexo::EntryEdit;
using vexo::test::FakeEntryEditors;
using Rows = std::vector<QStringList>;
using Ids = std::vector<int>;  // 0: a separator

const QString kPasteClears = QStringLiteral(
    "Для вставки списка устройств необходимо очистить текущие устройства. Вы хотите очистить список?");

// One lift's table in its structure document, shown in a list as its dialog shows it.
class Lift {
 public:
  // The table is given its root before the document is loaded and reads its element only
  // afterwards. The list gets the table and editors through Attach() before Fill() makes the rows.
  explicit Lift(std::wstring_view tabDev = L"<TabDev/>") : m_table(&m_root) {
    m_root.Load(L"<PULT>" + std::wstring(tabDev) + L"</PULT>");
    m_table.XMLLoad(TestRoot::Child(m_root.m_element, L"TabDev"));
    m_list.setColumnCount(3);
    m_list.setHorizontalHeaderLabels({QString::fromStdWString(StrFromRes(kStrIntercomAddress)),
                                      QString::fromStdWString(StrFromRes(kStrIntercomShort)),
                                      QString::fromStdWString(StrFromRes(kStrIntercomFull))});
    m_list.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list.setColumnWidth(0, 50);
    m_list.setColumnWidth(1, 110);
    m_list.setColumnWidth(2, 260);
    m_list.resize(440, 200);
    m_list.Attach(m_table, m_editors);
    // Replaces the message box: each question is recorded and answered at once with m_answer, so a
    // test can prove both what was asked and that nothing was.
    m_list.SetAsk([this](const QString& text) {
      m_asked.push_back(text);
      return m_answer;
    });
    m_list.Fill();
  }
  // Reads the cells themselves, so a table that changed without its rows being rebuilt shows up as
  // a difference.
  Rows Shown() const {
    Rows rows;
    for (int r = 0; r < m_list.rowCount(); ++r)
      rows.push_back({m_list.item(r, 0)->text(), m_list.item(r, 1)->text(), m_list.item(r, 2)->text()});
    return rows;
  }
  // The devices' elements in the document: address, short, full, type.
  std::vector<std::wstring> Elements() const {
    // In document order, which need not be the order of the rows. A missing attribute and an empty
    // one both come out as nothing between the bars.
    std::vector<std::wstring> out;
    if (!m_table.m_element) return out;
    for (vexo::XmlNode c = m_table.m_element.FirstChild(); c; c = c.NextSibling())
      if (c.IsElement())
        out.push_back(c.GetAttribute(L"Address").value_or(L"") + L"|" +
                      c.GetAttribute(L"Short").value_or(L"") + L"|" + c.GetAttribute(L"Full").value_or(L"") +
                      L"|" + c.GetAttribute(L"Typ").value_or(L""));
    return out;
  }
  // Builds the menu without opening it, so no modal loop has to be ended. The number of each
  // command is kept in its action's data.
  Ids MenuAt(const QPoint& point) const {
    QMenu menu;
    m_list.BuildMenu(menu, point);
    Ids ids;
    for (QAction* a : menu.actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
  }
  // The row's middle column, in the viewport's coordinates, as the mouse events and BuildMenu()
  // are given them.
  QPoint RowPoint(int row) const { return m_list.visualRect(m_list.model()->index(row, 1)).center(); }
  // Lies under the rows only while they are few enough not to fill the list, which the constructor
  // makes 200 pixels high.
  QPoint BelowRows() const { return {20, m_list.viewport()->height() - 3}; }
  void Key(Qt::Key key) { QTest::keyClick(&m_list, key); }

  // The order matters: members are destroyed from the last to the first, so the list goes before
  // the editors and the table it was attached to, and the table before its root.
  TestRoot m_root;
  CTabTermDevB m_table;
  FakeEntryEditors m_editors;
  CListIntercom m_list;
  std::vector<QString> m_asked;
  bool m_answer = true;
};

// Address 12 stands before 3 on purpose, to show that the rows are sorted. Device 12 has neither
// full name nor type, device 3 has every attribute, so lost and defaulted values can be told
// apart.
const wchar_t kTwo[] =
    L"<TabDev><Dev Address=\"12\" Short=\"S2\"/><Dev Address=\"3\" Short=\"S\" Full=\"F\" "
    L"Typ=\"7\" Vers=\"1303\"/></TabDev>";

// The application's clipboard is shared by all tests here, so one that pastes has to fill it
// first, by this call or by the copy command.
void SetClipboard(const std::wstring& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdWString(text));
}
std::wstring Clipboard() { return QGuiApplication::clipboard()->text().toStdWString(); }

TEST(ListIntercom, MenusOfARowAndOfNoRow) {
  // The menu depends on two things, whether the list has rows and whether the point is on one, and
  // the three cases cover the combinations that can occur.
  Lift empty;
  Lift two(kTwo);
  struct Case {
    const char* name;
    Lift& lift;
    QPoint point;
    Ids want;
  };
  const Case cases[] = {
      {"empty list", empty, empty.BelowRows(), {34258, 0, 34379}},
      {"below the rows", two, two.BelowRows(), {34258, 0, 34378, 34379, 34380}},
      {"on a row", two, two.RowPoint(1), {34258, 34257, 34259, 0, 34378, 34379, 34380}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lift.MenuAt(c.point), c.want);
  }
}

// A right click selects the row under the pointer, and the menu's delete acts on it.
TEST(ListIntercom, RightClickOnARowDeletesThatRowAfterTheQuestion) {
  Lift lift(kTwo);
  lift.m_list.show();
  Ids shown;
  // Takes the place of showing the menu: it notes the entries and triggers the delete while the
  // menu still exists, as a user's click would.
  lift.m_list.SetShowMenu([&](QMenu& menu, const QPoint&) {
    for (QAction* a : menu.actions()) shown.push_back(a->isSeparator() ? 0 : a->data().toInt());
    for (QAction* a : menu.actions())
      if (a->data().toInt() == kStrIntercomDelete) a->trigger();
  });
  const QPoint at = lift.RowPoint(1);
  // The press and the menu event are two steps: the press selects the row, and the synthetic press
  // brings no context menu event, so that one is sent by hand.
  QTest::mousePress(lift.m_list.viewport(), Qt::RightButton, {}, at);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, lift.m_list.viewport()->mapToGlobal(at));
  QApplication::sendEvent(lift.m_list.viewport(), &menu);
  EXPECT_EQ(shown, (Ids{34258, 34257, 34259, 0, 34378, 34379, 34380}));
  // Row 1 is address 12, as the rows are sorted 3, 12; the number in the question proves which row
  // was taken.
  EXPECT_EQ(lift.m_asked,
            (std::vector<QString>{QStringLiteral("Удалить описание переговорного устройства 12 ?")}));
  EXPECT_EQ(lift.Shown(), (Rows{{"3", "S", "F"}}));
  // The device's element has to leave the document too, or it would be back at the next load.
  EXPECT_EQ(lift.Elements(), (std::vector<std::wstring>{L"3|S|F|7"}));
  EXPECT_TRUE(lift.m_table.m_modified);
}

TEST(ListIntercom, CopyThenPasteIntoAnEmptyListGivesTheSameRowsWithoutAQuestion) {
  Lift from(kTwo);
  from.m_list.RunCommand(kStrIntercomCopy);
  // The lines follow the rows, not the document. An empty full name keeps its caret, so each line
  // still has three fields.
  EXPECT_EQ(Clipboard(), L"3^S^F\r\n12^S2^\r\n");
  Lift to;
  to.m_list.RunCommand(kStrIntercomPaste);
  EXPECT_TRUE(to.m_asked.empty());
  EXPECT_EQ(to.Shown(), (Rows{{"3", "S", "F"}, {"12", "S2", ""}}));
  // Type and version are not part of the copied text: device 3 had 7 and 1303 in the source and
  // gets -1 and 0 here.
  EXPECT_EQ(to.m_table.Find(3)->Typ, -1);
  EXPECT_EQ(to.m_table.Find(3)->Vers, 0);
  EXPECT_EQ(to.m_table.Find(12)->Typ, -1);
  EXPECT_EQ(to.Elements(), (std::vector<std::wstring>{L"3|S|F|-1", L"12|S2||-1"}));
  EXPECT_TRUE(to.m_table.IsModified());
}

TEST(ListIntercom, PasteOfTheseTextsIntoAnEmptyList) {
  struct Case {
    const char* name;
    std::wstring text;
    Rows want;
  };
  const Case cases[] = {
      {"two fields anywhere", L"1^a^b\r\n2^b\r\n3^c^d\r\n", {}},
      {"four fields anywhere", L"1^a^b\r\n2^b^c^d\r\n", {}},
      {"blank lines and LF alone", L"\r\n5^e^f\n\n\r\n6^g^h\r\n", {{"5", "e", "f"}, {"6", "g", "h"}}},
      {"no final line end", L"7^i^j", {{"7", "i", "j"}}},
      {"address with a blank and a letter", L" 12x^k^l\r\n", {{"12", "k", "l"}}},
      {"address of letters", L"abc^m^n\r\n", {{"0", "m", "n"}}},
      {"empty", L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lift lift;
    SetClipboard(c.text);
    lift.m_list.RunCommand(kStrIntercomPaste);
    EXPECT_EQ(lift.Shown(), c.want);
    // The table is compared as well as the rows, so a refused text cannot leave entries behind
    // that are merely not shown.
    EXPECT_EQ(lift.m_table.size(), c.want.size());
    EXPECT_TRUE(lift.m_asked.empty());
  }
}

// A caret in a short name goes out as it is and makes the text unreadable: the paste refuses it,
// even into a list that has rows, without a question.
TEST(ListIntercom, AShortNameWithACaretCopiesUnchangedAndDoesNotPasteBack) {
  Lift lift(L"<TabDev><Dev Address=\"4\" Short=\"a^b\" Full=\"c\"/></TabDev>");
  lift.m_list.RunCommand(kStrIntercomCopy);
  // The caret inside the name is not escaped, so the line reads as four fields where three are
  // needed.
  EXPECT_EQ(Clipboard(), L"4^a^b^c\r\n");
  lift.m_list.RunCommand(kStrIntercomPaste);
  EXPECT_TRUE(lift.m_asked.empty());
  EXPECT_EQ(lift.Shown(), (Rows{{"4", "a^b", "c"}}));
  EXPECT_FALSE(lift.m_table.IsModified());
}

TEST(ListIntercom, PasteIntoRowsAsksAndYesReplacesTheWholeTable) {
  Lift no(kTwo);
  no.m_answer = false;
  SetClipboard(L"5^x^y\r\n");
  no.m_list.RunCommand(kStrIntercomPaste);
  // The text is valid, so the question comes; answering no must leave rows, table and modified
  // flag as they were.
  EXPECT_EQ(no.m_asked, (std::vector<QString>{kPasteClears}));
  EXPECT_EQ(no.Shown(), (Rows{{"3", "S", "F"}, {"12", "S2", ""}}));
  EXPECT_FALSE(no.m_table.IsModified());

  Lift yes(kTwo);
  // Address 5 comes twice. The later line wins, so the list ends with 1 and 5, and the former
  // devices 3 and 12 are gone.
  SetClipboard(L"5^first^1\r\n1^z^\r\n5^second^2\r\n");
  yes.m_list.RunCommand(kStrIntercomPaste);
  EXPECT_EQ(yes.m_asked, (std::vector<QString>{kPasteClears}));
  EXPECT_EQ(yes.Shown(), (Rows{{"1", "z", ""}, {"5", "second", "2"}}));
  // One element per address: the replaced row's went with it.
  EXPECT_EQ(yes.Elements(), (std::vector<std::wstring>{L"1|z||-1", L"5|second|2|-1"}));
}

TEST(ListIntercom, ClearAsksAndEmptiesTableAndDocument) {
  Lift no(kTwo);
  no.m_answer = false;
  no.m_list.RunCommand(kStrIntercomClear);
  EXPECT_EQ(no.m_asked,
            (std::vector<QString>{QStringLiteral("Вы действительно хотите полностью очистить список?")}));
  EXPECT_EQ(no.m_table.size(), 2u);
  Lift yes(kTwo);
  yes.m_list.RunCommand(kStrIntercomClear);
  EXPECT_EQ(yes.m_list.rowCount(), 0);
  EXPECT_TRUE(yes.m_table.empty());
  EXPECT_TRUE(yes.Elements().empty());
  EXPECT_TRUE(yes.m_table.m_modified);
}

// Insert opens a new entry at 254; OK files it in address order, Cancel leaves nothing behind.
// Deleting the fresh entry names its address in the question.
TEST(ListIntercom, InsertKeyThenDeleteKeyOfTheFreshEntry) {
  Lift lift(kTwo);
  lift.m_list.show();
  // One answer is used per editor opened: no value is Cancel, a row is OK with these contents.
  lift.m_editors.m_intercom = {std::nullopt};
  lift.Key(Qt::Key_Insert);
  EXPECT_EQ(lift.m_table.size(), 2u);
  // The document is checked too, since an entry given up must not leave an empty element there.
  EXPECT_EQ(lift.Elements().size(), 2u);
  lift.m_editors.m_intercom = {IntercomRow{254, L"Н", L"Новое"}, IntercomRow{7, L"m", L""}};
  lift.Key(Qt::Key_Insert);
  lift.Key(Qt::Key_Insert);
  ASSERT_EQ(lift.m_editors.m_calls.size(), 3u);
  for (const auto& call : lift.m_editors.m_calls) {
    EXPECT_EQ(call.mode, EntryEdit::New);
    // Each new entry is offered 254, the last one too, although the entry before it has just taken
    // that address.
    EXPECT_EQ(call.address, 254);
  }
  EXPECT_EQ(lift.Shown(), (Rows{{"3", "S", "F"}, {"7", "m", ""}, {"12", "S2", ""}, {"254", "Н", "Новое"}}));
  EXPECT_EQ(lift.m_table.Find(254)->m_parent, &lift.m_table);

  // Row 3 is address 254, the last of 3, 7, 12, 254. The question is first answered no, then yes,
  // so it is recorded twice while only the second deletes.
  lift.m_list.selectRow(3);
  lift.m_answer = false;
  lift.Key(Qt::Key_Delete);
  EXPECT_EQ(lift.m_table.size(), 4u);
  lift.m_answer = true;
  lift.Key(Qt::Key_Delete);
  EXPECT_EQ(lift.m_asked,
            (std::vector<QString>(2, QStringLiteral("Удалить описание переговорного устройства 254 ?"))));
  EXPECT_EQ(lift.Shown(), (Rows{{"3", "S", "F"}, {"7", "m", ""}, {"12", "S2", ""}}));
  // Device 12 still has no type, since nobody edited it, while the inserted 7 was written with -1.
  EXPECT_EQ(lift.Elements(), (std::vector<std::wstring>{L"12|S2||", L"3|S|F|7", L"7|m||-1"}));
}

// Enter and a double click change the selected entry; a new address moves its row into order.
TEST(ListIntercom, EnterAndDoubleClickChangeTheSelectedEntry) {
  Lift lift(kTwo);
  lift.m_list.show();
  lift.Key(Qt::Key_Return);  // nothing selected: no editor
  EXPECT_TRUE(lift.m_editors.m_calls.empty());
  lift.m_list.selectRow(0);
  // The first answer changes address 3 to 20, the second cancels the double click's editor.
  lift.m_editors.m_intercom = {IntercomRow{20, L"S", L"F2"}, std::nullopt};
  lift.Key(Qt::Key_Return);
  // The changed entry moves behind 12, so the double click on row 1 below meets it at its new
  // place.
  EXPECT_EQ(lift.Shown(), (Rows{{"12", "S2", ""}, {"20", "S", "F2"}}));
  EXPECT_EQ(lift.m_table.Find(20)->Name, L"F2");
  // The entry is filed under its new address only; a leftover under 3 would make two devices of
  // one.
  EXPECT_EQ(lift.m_table.Find(3), nullptr);
  QTest::mouseDClick(lift.m_list.viewport(), Qt::LeftButton, {}, lift.RowPoint(1));
  ASSERT_EQ(lift.m_editors.m_calls.size(), 2u);
  EXPECT_EQ(lift.m_editors.m_calls[0].mode, EntryEdit::Change);
  // The editor is opened with the address from before the change: 3 the first time, 20 the second.
  EXPECT_EQ(lift.m_editors.m_calls[0].address, 3);
  EXPECT_EQ(lift.m_editors.m_calls[1].address, 20);
  EXPECT_EQ(lift.Shown(), (Rows{{"12", "S2", ""}, {"20", "S", "F2"}}));  // cancelled
}

// The cells of an unreported device stand on light yellow, as soon as the owner marks it.
TEST(ListIntercom, UnreportedDevicesOnLightYellow) {
  Lift lift(
      L"<TabDev><Dev Address=\"3\" Short=\"Кабина\" Full=\"Переговорное устройство кабины\"/>"
      L"<Dev Address=\"12\" Short=\"Приямок\" Full=\"Переговорное устройство приямка\"/>"
      L"<Dev Address=\"20\" Short=\"Крыша\" Full=\"Переговорное устройство на крыше кабины\"/></TabDev>");
  // The mark is set after the rows were filled, and only update() follows, so the colour must not
  // depend on a new Fill().
  lift.m_table.Find(12)->m_mark = kIntercomUnreported;
  lift.m_list.update();
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(lift.m_list.item(1, column)->background().color(), QColor(255, 255, 128));
    EXPECT_NE(lift.m_list.item(0, column)->background().color(), QColor(255, 255, 128));
  }
  lift.m_list.show();
  QApplication::processEvents();
  const QImage shot = lift.m_list.grab().toImage();
  const QRect cell = lift.m_list.visualRect(lift.m_list.model()->index(1, 2));
  // A point near the cell's upper right corner, clear of the left-aligned text, so the pixel is
  // pure background.
  const QPoint inViewport = cell.topLeft() + QPoint(cell.width() - 4, 3);
  // The picture is of the whole list with its header, while the cell is measured in the viewport,
  // so the point has to be mapped before it is looked up.
  const QPoint pixel = lift.m_list.viewport()->mapTo(&lift.m_list, inViewport);
  EXPECT_EQ(shot.pixelColor(pixel), QColor(255, 255, 128));
  const QRect other = lift.m_list.visualRect(lift.m_list.model()->index(0, 2));
  // The neighbouring row must differ, or a list painted yellow all over would pass.
  EXPECT_NE(shot.pixelColor(
                lift.m_list.viewport()->mapTo(&lift.m_list, other.topLeft() + QPoint(other.width() - 4, 3))),
            QColor(255, 255, 128));
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(shot.save(QString::fromStdString((dir / "intercom-list-unreported.png").string())));
}

}  // namespace
