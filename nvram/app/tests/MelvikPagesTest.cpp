// Melvik's two setting pages on a model with given images, offscreen: the controls show what the
// page models hold, the user's clicks and keys reach the image, and each page leaves its picture
// in the build folder.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "nvram/MelvikTexts.h"
#include "nvram/app/ByteAreaPage.h"
#include "nvram/app/SpecialBitsPage.h"
#include "nvram/tests/NvramDoubles.h"

namespace vexo::nvram::test {
namespace {

// Takes the bare picture name and adds the build folder and the extension, so callers pass names
// such as "melvik_table_type16".
std::string Shot(const std::string& name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }
std::wstring W(const QString& s) { return s.toStdWString(); }
std::wstring Res(std::uint32_t id) { return GetResString(id, nullptr); }

// A model whose image as read, current image and defaults start alike.
struct ModelRig {
  // Bytes not listed stay 0, apart from byte 17, whose 0x55 makes ByteRig enable its table. The
  // list is applied last, so an entry for 17 would replace the 0x55.
  explicit ModelRig(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    NvramImage image{};
    image[17] = 0x55;
    for (auto [at, value] : bytes) image[at] = value;
    // With three equal copies nothing differs from the defaults at first. A test that wants a
    // highlight changes a byte of m_imageDefault afterwards.
    model.m_imageRead = model.m_image = model.m_imageDefault = image;
    model.m_bDefaultsValid = true;
  }
  RecordingView view;
  RecordingLog log;
  // Built from the view and the log, so it has to be declared after them: members are constructed
  // in declaration order.
  NvramModel model{view, log};
};

struct ByteRig : ModelRig {
  // The base is built first, so the model and its image exist when the page receives them. The
  // table then starts enabled or disabled by byte 17, as read from the image.
  ByteRig(int type, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes)
      : ModelRig(bytes), page({model, Res, type, [] { return std::optional<std::uint16_t>(0x0315); }, &listOpen}) {
    page.SetLabelTexts();
    page.show();
    page.Refresh(model.m_imageRead);
    page.EnableTable(model.m_imageRead[17] == 0x55);
  }
  // The cast gives null when the id belongs to another kind of control. The tests use the result
  // unchecked, so each id must be asked for through the accessor of its own kind.
  QComboBox* Combo(int id) { return qobject_cast<QComboBox*>(page.Control(id)); }
  QCheckBox* Check(int id) { return qobject_cast<QCheckBox*>(page.Control(id)); }
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(page.Control(id)); }
  QLabel* Label(int id) { return qobject_cast<QLabel*>(page.Control(id)); }
  // On the box itself: the text's far side is not the box.
  void Click(int id) { QTest::mouseClick(Check(id), Qt::LeftButton, {}, QPoint(6, Check(id)->height() / 2)); }
  // Qt emits activated for a choice by the user but not for setCurrentIndex, so the signal is sent
  // by hand to imitate one.
  void Choose(int id, int index) {
    Combo(id)->setCurrentIndex(index);
    emit Combo(id)->activated(index);
  }
  // The page holds this flag's address, so it is declared before the page and outlives it.
  bool listOpen = false;
  CByteAreaStructure page;
};

TEST(MelvikBytePage, EachUnitTypeShowsItsControlsAndStoredValues) {
  struct Case {
    int type;
    bool music, canPower, out1, userRows;
    int floors;  // items of the floors list
  };
  // Type 12 differs from 16 in the music box and the power list; type 10 also loses OUT1 and the
  // user rows, and has the short floors list.
  const Case cases[] = {{16, true, true, true, true, 64}, {12, false, false, true, true, 64},
                        {10, false, false, false, false, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Byte 2 is the OUT1 mode, 5 to 7 are the three user rows, 9 the floors, 11 the ABL value and
    // 12 the group number.
    ByteRig rig(c.type, {{2, 15}, {5, 120}, {6, 215}, {7, 230}, {9, 40}, {11, 255}, {12, 7}, {3, 2}});
    rig.model.m_imageDefault[9] = 12;  // the floors label shows on the highlight
    // The default was changed after the constructor's Refresh, so the page is asked to compare the
    // images again.
    rig.page.RefreshHighlights();
    // isVisible is true only if the parents are shown too, which is why the rig shows the page
    // before these checks.
    EXPECT_EQ(rig.Check(bp::kMusic)->isVisible(), c.music);
    EXPECT_EQ(rig.Combo(bp::kCanPower)->isVisible(), c.canPower);
    EXPECT_EQ(rig.Combo(bp::kOut1)->isVisible(), c.out1);
    EXPECT_EQ(rig.Combo(17236)->isVisible(), c.userRows);
    EXPECT_EQ(rig.Label(17312)->font().strikeOut(), c.type != 16);
    EXPECT_EQ(rig.Label(17190)->font().strikeOut(), c.type == 10);
    EXPECT_EQ(W(rig.Label(17190)->text()), L"3. Режим работы выхода OUT1");
    EXPECT_EQ(W(rig.Edit(bp::kVersion)->text()), L"2.1.3");
    // The floors: 40 is in the long list, appended on type 10.
    EXPECT_EQ(rig.Combo(bp::kFloors)->count(), c.floors + (c.type == 10 ? 1 : 0));
    EXPECT_EQ(rig.Combo(bp::kFloors)->currentData().toInt(), 40);
    EXPECT_EQ(W(rig.Combo(bp::kFloors)->currentText()), L"40");
    // OUT1 mode 15 is a type-16 item, elsewhere an appended number.
    EXPECT_EQ(W(rig.Combo(bp::kOut1)->currentText()), c.type == 16 ? L"Сигнал \"Аварийная блокировка\"" : L"15");
    // The item's data carries the stored byte whatever its text says. On type 10 the list is
    // hidden and still holds 15.
    EXPECT_EQ(rig.Combo(bp::kOut1)->currentData().toInt(), 15);
    // ABL 255 is the list's second "not changed".
    EXPECT_EQ(rig.Combo(bp::kAbl)->currentIndex(), rig.Combo(bp::kAbl)->count() - 1);
    EXPECT_FALSE(rig.Check(bp::kAblInverse)->isEnabled());
    // The table box in its large font.
    const QFontMetrics big(rig.Check(bp::kTable)->font());
    EXPECT_LE(big.height(), 20);
    EXPECT_GE(big.height(), 18);
    EXPECT_TRUE(rig.Check(bp::kTable)->isChecked());
    // A filled background is the sign of a highlight: label 17201 has it because 40 differs from
    // the default 12, while 17191 has no difference to show.
    EXPECT_TRUE(rig.Label(bp::kLegend)->autoFillBackground());
    EXPECT_TRUE(rig.Label(17201)->autoFillBackground());
    EXPECT_FALSE(rig.Label(17191)->autoFillBackground());
    if (c.userRows) {
      struct Row {
        int row;
        const wchar_t *kind, *value;
        bool inverse, inverseEnabled;
      };
      // One byte holds kind, number and inversion: 120 shows as input 20 inverted, 215 as an
      // output. 230 has no named item, so it appears as a bare number under the input kind with
      // the inverse box disabled.
      for (const Row& r : {Row{0, L"Вход", L"20. Неисправность УБ", true, true},
                           Row{1, L"Выход", L"215. Управление диспетчером USEROUT1", false, false},
                           Row{2, L"Вход", L"230", false, false}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(W(rig.Combo(bp::kKind[r.row])->currentText()), r.kind);
        EXPECT_EQ(W(rig.Combo(bp::kUserValue[r.row])->currentText()), r.value);
        EXPECT_EQ(rig.Check(bp::kUserInverse[r.row])->isChecked(), r.inverse);
        EXPECT_EQ(rig.Check(bp::kUserInverse[r.row])->isEnabled(), r.inverseEnabled);
        EXPECT_EQ(rig.Combo(bp::kKind[r.row])->isEnabled(), c.type == 16);
      }
      EXPECT_TRUE(rig.Check(bp::kGroupAuto)->isVisible());
    }
    EXPECT_TRUE(rig.page.grab().save(QString::fromStdString(Shot("melvik_bytes_type" + std::to_string(c.type)))));
    // Unlisted values such as 230 must survive being displayed, and filling the lists must not be
    // taken for a user's choice.
    EXPECT_TRUE(rig.model.m_image == rig.model.m_imageRead);  // showing stores nothing new
  }
}

TEST(MelvikBytePage, TheUsersClicksKeysAndListsReachTheImage) {
  ByteRig rig(16, {{5, 5}, {10, 5}, {12, 7}});
  // USER1 to the outputs and back.
  rig.Choose(bp::kKind[0], 1);
  // Changing the kind stores a value at once, here 210. Going back must give the earlier input 5
  // again.
  EXPECT_EQ(rig.model.m_image[5], 210);
  EXPECT_EQ(W(rig.Combo(bp::kUserValue[0])->currentText()), L"210. Управление диспетчером OUT1");
  rig.Choose(bp::kKind[0], 0);
  EXPECT_EQ(rig.model.m_image[5], 5);
  // A typed number above 255 is cut.
  rig.Edit(bp::kReserve14)->clear();
  QTest::keyClicks(rig.Edit(bp::kReserve14), "300");
  EXPECT_EQ(rig.model.m_image[14], 255);
  EXPECT_EQ(W(rig.Edit(bp::kReserve14)->text()), L"255");
  // The group number goes automatic and comes back.
  rig.Click(bp::kGroupAuto);
  // 255 stands for the automatic number, so the byte itself no longer holds the 7. The second
  // click must still bring it back.
  EXPECT_EQ(rig.model.m_image[12], 255);
  EXPECT_FALSE(rig.Edit(bp::kGroupEdit)->isEnabled());
  rig.Click(bp::kGroupAuto);
  EXPECT_EQ(rig.model.m_image[12], 7);
  EXPECT_EQ(W(rig.Edit(bp::kGroupEdit)->text()), L"7");
  // The loudspeaker test off stores 0.
  rig.Click(bp::kSpeakerTest);
  EXPECT_EQ(rig.model.m_image[10], 0);
  EXPECT_EQ(W(rig.Edit(bp::kSpeakerEdit)->text()), L"0");
  // An inverted check box shows a clear bit checked.
  EXPECT_TRUE(rig.Check(17177)->isChecked());
  // Byte 26 starts at 0, so the box starts checked; unchecking it sets bit 0x04 and checking it
  // clears the bit again.
  rig.Click(17177);
  EXPECT_EQ(rig.model.m_image[26], 0x04);
  rig.Click(17177);
  EXPECT_EQ(rig.model.m_image[26], 0x00);
  // The table box off makes the page read-only.
  rig.Click(bp::kTable);
  EXPECT_EQ(rig.model.m_image[17], 0);
  EXPECT_EQ(rig.view.table.back(), false);
  // The click is reported to the view, and the test makes the resulting call itself. The table box
  // stays enabled so the user can switch back, until DisableTableSwitch locks it as well.
  rig.page.EnableTable(false);
  EXPECT_FALSE(rig.Combo(bp::kReversals)->isEnabled());
  EXPECT_FALSE(rig.Check(17175)->isEnabled());
  EXPECT_TRUE(rig.Check(bp::kTable)->isEnabled());
  rig.page.DisableTableSwitch();
  EXPECT_FALSE(rig.Check(bp::kTable)->isEnabled());
}

TEST(MelvikBytePage, AHiddenPageStoresNothingAndKeysCloseNothing) {
  QDialog dialog;
  ModelRig models({{3, 2}});
  // The page is a child of the dialog but lives on the stack. Declared after the dialog, it is
  // destroyed first and leaves its parent; in the other order the dialog would delete it.
  CByteAreaStructure page({models.model, Res, 16, {}, nullptr}, &dialog);
  page.Refresh(models.model.m_imageRead);
  page.EnableTable(true);
  auto* reversals = qobject_cast<QComboBox*>(page.Control(bp::kReversals));
  // Not on screen: a change stores nothing.
  reversals->setCurrentIndex(5);
  emit reversals->activated(5);
  EXPECT_EQ(models.model.m_image[3], 2);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  reversals->setCurrentIndex(5);
  // The index may still be 5 from the hidden attempt, so activated is what brings the change.
  // Index 5 stores 6, one more than the index.
  emit reversals->activated(5);
  EXPECT_EQ(models.model.m_image[3], 6);
  auto* edit = qobject_cast<QLineEdit*>(page.Control(bp::kReserve15));
  edit->setFocus();
  // A QDialog closes on Escape and lets Return and Enter press its default button, so the page has
  // to keep these keys from reaching it.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(edit, key);
    EXPECT_TRUE(dialog.isVisible()) << key;
  }
  // Rejected is also 0, so this alone would not notice Escape; the visibility check in the loop
  // does.
  EXPECT_EQ(dialog.result(), 0);
}

TEST(MelvikBytePage, AnOpenListSetsTheFlagExceptTheDoorReversals) {
  ByteRig rig(16, {});
  for (int id : {bp::kOut1, bp::kFloors, bp::kKind[0], bp::kCanPower, 17246}) {
    SCOPED_TRACE(id);
    rig.Combo(id)->showPopup();
    EXPECT_TRUE(rig.listOpen);
    rig.Combo(id)->hidePopup();
    EXPECT_FALSE(rig.listOpen);
  }
  // The same steps as in the loop, but this list must leave the flag alone.
  rig.Combo(bp::kReversals)->showPopup();
  EXPECT_FALSE(rig.listOpen);
  rig.Combo(bp::kReversals)->hidePopup();
}

struct TableRig : ModelRig {
  // The callback appends to messages, which is declared before the page so that it exists for the
  // page's whole life.
  TableRig(int type, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes)
      : ModelRig(bytes),
        page({model, Res, [this](const std::wstring& m) { messages.push_back(m); }, type, false}) {
    page.show();
    page.Refresh(model.m_image);
    page.EnableTable(true);
  }
  QTableWidget& List() { return *page.List(); }
  // visualRect is in viewport coordinates, so clicks and grabs go to the viewport and not to the
  // table, whose headers would shift them.
  QPoint Centre(int row, int column) { return List().visualRect(List().model()->index(row, column)).center(); }
  void Click(int row, int column) { QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, Centre(row, column)); }
  // The cell's picture as drawn.
  QImage CellImage(int row, int column) {
    return List().viewport()->grab(List().visualRect(List().model()->index(row, column))).toImage();
  }
  std::vector<std::wstring> messages;
  SpecialBitVariablesCustom page;
};

// One exactly matching pixel is enough. Alpha is masked off, so only red, green and blue count.
bool HasColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

TEST(MelvikTablePage, TheTableShowsEveryStateWithItsHeaderAndColours) {
  for (int type : {10, 16}) {
    SCOPED_TRACE(type);
    // Bit 19 set in the image but not in the defaults; interval 208 at 1.
    TableRig rig(type, {{18, 0x01}, {44, 0x01}});
    // Byte 44 stays equal in the image and the defaults, so bit 19 is the one difference.
    rig.model.m_imageDefault[18] = 0;
    rig.page.Refresh(rig.model.m_image);
    EXPECT_EQ(rig.List().rowCount(), type == 10 ? 32 : 48);
    // A set bit has a tick and a space before its number, a clear one two spaces. A row without an
    // interval has an empty last cell.
    EXPECT_EQ(W(rig.List().item(0, 1)->text()), L"\u2714 19");
    EXPECT_EQ(W(rig.List().item(1, 1)->text()), L"  20");
    EXPECT_EQ(W(rig.List().item(8, 4)->text()), L"0.3 сек. 208");
    EXPECT_EQ(W(rig.List().item(0, 4)->text()), L"");
    EXPECT_EQ(W(rig.List().item(0, 0)->text()), L"1.   Режим ТО");
    EXPECT_EQ(W(rig.List().horizontalHeaderItem(3)->text()), L"Разрешение отключения электропитания");
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(rig.List().model());
    plain.setFont(rig.List().horizontalHeader()->font());
    // An ordinary header with the same model and font gives the base height. Multiplying first
    // matters in integers: 20 * 54 / 40 is 27, while 54 / 40 alone would be 1.
    EXPECT_EQ(rig.List().horizontalHeader()->height(), plain.sizeHint().height() * 54 / 40);
    EXPECT_EQ(rig.List().columnWidth(0), 257);
    // Even rows tinted, the differing bit in the highlight colour, the others not.
    EXPECT_TRUE(HasColour(rig.CellImage(0, 2), qRgb(232, 246, 255)));
    EXPECT_FALSE(HasColour(rig.CellImage(1, 2), qRgb(232, 246, 255)));
    EXPECT_TRUE(HasColour(rig.CellImage(0, 1), CDlgScrollable::kHighlight));
    EXPECT_FALSE(HasColour(rig.CellImage(1, 1), CDlgScrollable::kHighlight));
    // No Refresh follows, so the cell must look at this flag each time it is drawn.
    rig.model.m_bDefaultsValid = false;
    EXPECT_FALSE(HasColour(rig.CellImage(0, 1), CDlgScrollable::kHighlight));
    rig.model.m_bDefaultsValid = true;

    // The chooser of interval 208, opened from the pointer.
    QCursor::setPos(600, 500);
    rig.Click(8, 4);
    TimerListBox& chooser = rig.page.Chooser();
    ASSERT_TRUE(chooser.isVisible());
    // The chooser opens 70 to the left of the pointer and 124 above it: 600 - 70 = 530 and 500 -
    // 124 = 376.
    EXPECT_EQ(chooser.pos(), QPoint(530, 376));
    EXPECT_EQ(W(chooser.Address()->text()), L"208");
    EXPECT_EQ(chooser.List()->count(), 16);
    EXPECT_EQ(W(chooser.List()->item(0)->text()), L"0 сек. ");
    EXPECT_EQ(W(chooser.List()->item(1)->text()), L"0.3 сек. default");
    EXPECT_EQ(chooser.List()->selectedItems().size(), 1);
    EXPECT_TRUE(chooser.List()->item(1)->isSelected());
    // The page with its chooser over it, as the user sees them.
    QPixmap picture = rig.page.grab();
    QPixmap shot(picture.width() + 40, picture.height() + 60);
    shot.fill(Qt::darkGray);
    {
      // The inner block ends the painter before the pixmap is saved.
      QPainter painter(&shot);
      painter.drawPixmap(0, 0, picture);
      const QPoint at = rig.page.mapFromGlobal(chooser.pos());
      // Keeps the chooser inside the picture wherever it opened. std::clamp needs its upper bound
      // not below 0, so the shot must be at least as large as the chooser.
      painter.drawPixmap(std::clamp(at.x(), 0, shot.width() - chooser.width()),
                         std::clamp(at.y(), 0, shot.height() - chooser.height()), chooser.grab());
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(Shot("melvik_table_type" + std::to_string(type)))));
    chooser.hide();
  }
}

TEST(MelvikTablePage, ClicksToggleBitsAndTheChooserAppliesAnotherLine) {
  // Bits count from 19 at byte 18: 19 + 2 * 8 + 4 = 39, which is mask 0x10 of byte 20.
  TableRig rig(16, {{20, 0x10}});  // bit 39 set
  // A row is selected first so that the check for an empty selection proves the click cleared it.
  rig.List().selectRow(3);
  rig.Click(3, 1);
  EXPECT_EQ(rig.model.m_image[18], 0x08);
  EXPECT_TRUE(rig.List().selectedItems().isEmpty());
  rig.Click(3, 1);
  EXPECT_EQ(rig.model.m_image[18], 0x00);
  // State 29's user bit switches off the blocking of state 21.
  rig.Click(28, 1);
  EXPECT_EQ(rig.model.m_image[21], 0x10);
  EXPECT_EQ(rig.model.m_image[20], 0x00);
  // The whole list is compared, so the two plain toggles before must have reported nothing.
  EXPECT_EQ(rig.messages, std::vector<std::wstring>{L"Автоматическая блокировка УПЛ/УЛЖ отключена"});
  EXPECT_EQ(W(rig.List().item(20, 1)->text()), L"  39");
  // Column 0 and the rows without an interval change nothing.
  const NvramImage before = rig.model.m_image;
  rig.Click(2, 0);
  rig.Click(2, 4);
  EXPECT_FALSE(rig.page.Chooser().isVisible());
  EXPECT_EQ(rig.model.m_image, before);

  // Interval 210 (state 11): the tens list; the current line clicked again changes nothing.
  rig.Click(10, 4);
  TimerListBox& chooser = rig.page.Chooser();
  ASSERT_TRUE(chooser.isVisible());
  EXPECT_EQ(W(chooser.List()->item(15)->text()), L"250 сек. ");
  QListWidget& lines = *chooser.List();
  QTest::mouseClick(lines.viewport(), Qt::LeftButton, {}, lines.visualItemRect(lines.item(0)).center());
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(rig.model.m_image, before);
  rig.Click(10, 4);
  QTest::mouseClick(lines.viewport(), Qt::LeftButton, {}, lines.visualItemRect(lines.item(5)).center());
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(W(rig.List().item(10, 4)->text()), L"10 сек. 210");
  EXPECT_EQ(rig.model.m_image[45], 0x05);
  // The "X" closes it unchanged.
  rig.Click(11, 4);
  QTest::mouseClick(chooser.CloseButton(), Qt::LeftButton);
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(rig.model.m_image[45], 0x05);

  // With the table off a click only clears the selection.
  rig.page.EnableTable(false);
  rig.List().selectRow(3);
  rig.Click(3, 1);
  // The same click stored 0x08 while the table was on.
  EXPECT_EQ(rig.model.m_image[18], 0x00);
  EXPECT_TRUE(rig.List().selectedItems().isEmpty());
}

}  // namespace
}  // namespace vexo::nvram::test
