/*
 * Drives a byte page without a window. The tests fill an image of unit bytes, set control states
 * by hand and send the command that a click or a selection would send, then check the controls and
 * the bytes in the model together. Show is the way in: it gives the model one image as read and as
 * current, builds a page on that model and shows the image. Setting a control's field changes no
 * byte until OnCommand follows, while SetEditText stores by itself. The page writes into m_image,
 * so each step can be checked there.
 */
#include "nvram/BytePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "nvram/MelvikTexts.h"
#include "nvram/tests/NvramDoubles.h"

namespace vexo::nvram::test {
namespace {

using bp::Note;

// Owns the recording doubles, the model and the page under test. Each test gets a new fixture, but
// several calls of Show within one test share the same model and log.
class BytePageTest : public ::testing::Test {
 public:
  // A page of the unit type showing the image, as read and current alike.
  BytePage& Show(int unitType, const NvramImage& image, bool tableOn = false) {
    // Both copies are set because the page also consults the read one: a click on a box of byte 13
    // takes the high nibble from it. A test that needs the two to differ changes m_image after
    // Show.
    model.m_imageRead = image;
    model.m_image = image;
    // The previous page is destroyed here, so a reference returned by an earlier Show dangles and
    // must not be used again. The resolver uses this fixture's log, which therefore has to outlive
    // the page.
    m_page = std::make_unique<BytePage>(
        BytePage::Parts{model, [this](std::uint32_t id) { return GetResString(id, &log); }, unitType});
    m_page->SetLabelTexts();
    m_page->ShowImage(image, 0x0233);
    // Switching the table on writes rows back to the model, so the image must already be in the
    // controls at this point.
    m_page->EnableTable(tableOn);
    return *m_page;
  }
  static std::wstring Shown(const BytePage& page, int id) {
    const BytePage::Control& c = page.At(id);
    if (c.selected < 0 || c.selected >= static_cast<int>(c.items.size())) return L"<none>";
    return c.items[static_cast<std::size_t>(c.selected)].text;
  }
  // Bytes that are not named stay zero. The tests often name byte 17 with 0x55, the value that
  // marks the table as on.
  static NvramImage With(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    NvramImage image{};
    for (const auto& [i, v] : bytes) image[i] = v;
    return image;
  }

  // The order of these fields matters. The model is built on view and log, so they come first, and
  // m_page comes last so that it is destroyed before the model it writes to.
  RecordingView view;
  RecordingLog log;
  NvramModel model{view, log};

 private:
  std::unique_ptr<BytePage> m_page;
};

TEST_F(BytePageTest, DisplayBytesShowTheirKindItemAndInverseBox) {
  // An inverted input is stored as its number plus 100: 120 is item 20 with the box ticked, 184 is
  // item 84 ticked, and 20 is item 20 unticked. A number without a text, such as 85 or 230, is
  // shown bare. The box can be used for 85 but not for 230, so the lack of a text is not what
  // disables it.
  const struct {
    std::uint8_t value;
    const wchar_t* kind;
    const wchar_t* item;
    bool checked, enabled;
  } cases[] = {
      {120, L"Вход", L"20. Неисправность УБ", true, true},
      {20, L"Вход", L"20. Неисправность УБ", false, true},
      {215, L"Выход", L"215. Управление диспетчером USEROUT1", false, false},
      {230, L"Вход", L"230", false, false},
      {0, L"Вход", L"Запрещение отображения входа", false, false},
      {200, L"Вход", L"Разрешить контроль исправности цепи вызовов", false, false},
      {85, L"Вход", L"85", false, true},
      {184, L"Вход", L"84. Открыто две двери шахты по УБ", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    // The table is on here, so a disabled inverse box is due to the byte's value and not to the
    // page being switched off.
    BytePage& page = Show(16, With({{5, c.value}}), true);
    EXPECT_EQ(Shown(page, bp::kKind[0]), c.kind);
    EXPECT_EQ(Shown(page, bp::kUserValue[0]), c.item);
    EXPECT_EQ(page.At(bp::kUserInverse[0]).checked, c.checked);
    EXPECT_EQ(page.At(bp::kUserInverse[0]).enabled, c.enabled);
    EXPECT_EQ(model.m_image[5], c.value) << "the table switch writes the row back unchanged";
  }
  EXPECT_TRUE(log.lines.empty()) << "every text is in the string table";

  // Byte 11 follows the same plus 100 rule, 133 being item 33 inverted, but position and byte
  // value part further on: 99 is at position 83 and 255 at position 84.
  const struct {
    std::uint8_t value;
    const wchar_t* item;
    int index;  // 255 and 0 share a text: the position tells them apart
    bool enabled;
  } abl[] = {{255, L"Не изменяет отображение состояния входа ABL", 84, false},
             {0, L"Не изменяет отображение состояния входа ABL", 0, false},
             {99, L"Разрешить контроль исправности цепи вызовов", 83, false},
             {133, L"33. Состояние USER1", 33, true}};
  for (const auto& c : abl) {
    SCOPED_TRACE(int(c.value));
    BytePage& page = Show(16, With({{11, c.value}}), true);
    EXPECT_EQ(Shown(page, bp::kAbl), c.item);
    EXPECT_EQ(page.At(bp::kAbl).selected, c.index);
    EXPECT_EQ(page.At(bp::kAblInverse).enabled, c.enabled);
  }
}

TEST_F(BytePageTest, SwitchingAUserRowsKindSwapsItsValueWithTheRemembered) {
  // Byte 5 is the first user row. It starts as input 5, and no output has been chosen for it yet.
  BytePage& page = Show(16, With({{5, 5}, {17, 0x55}}), true);
  page.At(bp::kKind[0]).selected = 1;  // "Выход", as the sorted combo lists it
  ASSERT_EQ(page.GetSelData(bp::kKind[0]), 1);
  page.OnCommand(bp::kKind[0], Note::kSelChange);
  // The row had no output before, so 210 is what it starts with for that kind. The displaced 5 is
  // remembered and comes back when the kind returns to input.
  EXPECT_EQ(Shown(page, bp::kUserValue[0]), L"210. Управление диспетчером OUT1");
  EXPECT_EQ(model.m_image[5], 210);
  page.At(bp::kKind[0]).selected = 0;
  page.OnCommand(bp::kKind[0], Note::kSelChange);
  EXPECT_EQ(Shown(page, bp::kUserValue[0]), L"5.   Дверь кабины открывается");
  EXPECT_EQ(model.m_image[5], 5);
  // A kind the list already has changes nothing.
  page.OnCommand(bp::kKind[0], Note::kSelChange);
  // A repeated selection must not swap again, or the remembered 210 would replace the 5.
  EXPECT_EQ(model.m_image[5], 5);
  // An inverse click on a row stores the inverted value.
  page.At(bp::kUserInverse[0]).checked = true;
  page.OnCommand(bp::kUserInverse[0], Note::kClicked);
  // 5 plus 100 is 105, the stored form of input 5 inverted.
  EXPECT_EQ(model.m_image[5], 105);
}

TEST_F(BytePageTest, GroupNumberAndLoudspeakerTest) {
  // Both 0 and 255 in byte 12 count as automatic, and the number field is locked for either.
  for (const std::uint8_t automatic : {0, 255}) {
    SCOPED_TRACE(int(automatic));
    BytePage& page = Show(16, With({{12, automatic}, {17, 0x55}}), true);
    EXPECT_TRUE(page.At(bp::kGroupAuto).checked);
    EXPECT_FALSE(page.At(bp::kGroupEdit).enabled);
  }
  BytePage& page = Show(16, With({{12, 7}, {10, 5}, {17, 0x55}}), true);
  EXPECT_FALSE(page.At(bp::kGroupAuto).checked);
  EXPECT_TRUE(page.At(bp::kGroupEdit).enabled);
  // Ticking the box stores 255 in place of the 7, and the locked field shows it. Unticking brings
  // the 7 back although the current image holds 255 by then, so the number cannot come from the
  // current byte.
  page.At(bp::kGroupAuto).checked = true;
  page.OnCommand(bp::kGroupAuto, Note::kClicked);
  EXPECT_EQ(model.m_image[12], 255);
  EXPECT_EQ(page.At(bp::kGroupEdit).text, L"255");
  EXPECT_FALSE(page.At(bp::kGroupEdit).enabled);
  page.At(bp::kGroupAuto).checked = false;
  page.OnCommand(bp::kGroupAuto, Note::kClicked);
  EXPECT_EQ(page.At(bp::kGroupEdit).text, L"7");
  EXPECT_EQ(model.m_image[12], 7);
  EXPECT_TRUE(page.At(bp::kGroupEdit).enabled);

  EXPECT_TRUE(page.At(bp::kSpeakerTest).checked);
  // Byte 10 holds 5, so the box starts ticked. Clearing it puts 0 in the field and the byte and
  // locks the field.
  page.At(bp::kSpeakerTest).checked = false;
  page.OnCommand(bp::kSpeakerTest, Note::kClicked);
  EXPECT_EQ(page.At(bp::kSpeakerEdit).text, L"0");
  EXPECT_EQ(model.m_image[10], 0);
  EXPECT_FALSE(page.At(bp::kSpeakerEdit).enabled);

  // With 255 in byte 10 a cleared box leaves 255 in place, where the 5 above became 0. This Show
  // also ends the life of the page used so far.
  BytePage& loud = Show(16, With({{10, 255}, {17, 0x55}}), true);
  loud.At(bp::kSpeakerTest).checked = false;
  loud.OnCommand(bp::kSpeakerTest, Note::kClicked);
  EXPECT_EQ(loud.At(bp::kSpeakerEdit).text, L"255");
  EXPECT_EQ(model.m_image[10], 255);

  // Typed numbers are capped at 255: 300 and the eleven-digit number, which does not fit in 32
  // bits, both store 255, and the field is rewritten to match. Text with no number in it stores 0
  // while the field keeps what was typed, so field and byte can differ there.
  const struct {
    const wchar_t* typed;
    std::uint8_t stored;
    const wchar_t* shown;
  } edits[] = {{L"300", 255, L"255"}, {L"12", 12, L"12"}, {L"abc", 0, L"abc"}, {L"", 0, L""}, {L"99999999999", 255, L"255"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(e.typed)));
    loud.SetEditText(bp::kReserve14, e.typed);
    EXPECT_EQ(model.m_image[14], e.stored);
    EXPECT_EQ(loud.At(bp::kReserve14).text, e.shown);
  }
}

TEST_F(BytePageTest, BitsOfBytes13_26And27) {
  // The unit read 0xA0 in byte 13; a file then loaded 0x50 into the current image.
  BytePage& page = Show(16, With({{13, 0xA1}, {17, 0x55}, {26, 0x04}, {27, 0x10}}), true);
  // Read and current now differ in the high nibble, 0xA against 0x5, and agree in the low one.
  // Ticking the box adds bit 1, so the low nibble goes from 1 to 3, and with the nibble that was
  // read the result is 0xA3 and not 0x53.
  model.m_image[13] = 0x51;
  page.At(bp::kCallTaken).checked = true;
  page.OnCommand(bp::kCallTaken, Note::kClicked);
  EXPECT_EQ(model.m_image[13], 0xA3) << "the high nibble is the one read";

  EXPECT_FALSE(page.At(17177).checked) << "17177 shows bit 2 of byte 26 inverted";
  EXPECT_TRUE(page.At(17178).checked);
  // This box is inverted as well: bit 3 is clear, so it starts ticked, and clearing it sets the
  // bit. 0x04 with 0x08 gives 0x0C.
  page.At(17178).checked = false;
  page.OnCommand(17178, Note::kClicked);
  EXPECT_EQ(model.m_image[26], 0x0C);
  // Together these three boxes set the low three bits of byte 27, which is the 0x07 in the sum
  // below.
  for (const int id : {17182, 17183, 17184}) {
    page.At(id).checked = true;
    page.OnCommand(id, Note::kClicked);
  }
  // Entry 1 of this list adds 0x20, so byte 27 ends as 0x37.
  page.At(17250).selected = 1;
  page.OnCommand(17250, Note::kSelChange);
  EXPECT_EQ(model.m_image[27], 0x10 | 0x07 | 0x20) << "bit 4 stays as it was";
  // Entry 1 here adds 0x10 to byte 26 and must keep the two bits already set: 0x0C becomes 0x1C.
  page.At(17243).selected = 1;
  page.OnCommand(17243, Note::kSelChange);
  EXPECT_EQ(model.m_image[26], 0x1C);
}

TEST_F(BytePageTest, UnitTypesShapeTheLists) {
  // On type 10 the value 40 must still be shown as a number, and the labels and controls listed
  // below are struck out or hidden.
  BytePage& ten = Show(10, With({{9, 40}, {2, 1}}));
  const BytePage::Control& floors = ten.At(bp::kFloors);
  EXPECT_EQ(floors.items.front().text, L"авто");
  EXPECT_EQ(floors.items[24].text, L"24");
  EXPECT_EQ(Shown(ten, bp::kFloors), L"40");
  for (const int id : {17190, 17312, 17193, 17195, 17197, 17199, 17203, 17206, 17207}) EXPECT_TRUE(ten.At(id).struck) << id;
  for (const int id : {17235, 17315, 17307, 17236, 17161, 17160, 17325, 17163, 17170, 17171, 17317, 17182, 17183})
    EXPECT_FALSE(ten.Visible(id)) << id;
  // Of the three neighbouring boxes 17182 to 17184, this one stays visible on type 10.
  EXPECT_TRUE(ten.Visible(17184));

  // The unit type decides which modes have a text: mode 5 is a bare 5 on type 14 but a named
  // signal on type 16. Where the CAN control is hidden, its label is struck out.
  const struct {
    int unitType;
    std::uint8_t mode;
    const wchar_t* shown;
    bool canShown, music;
  } out1[] = {{14, 5, L"5", false, false},
              {12, 2, L"Управление аварийным освещением кабины", false, false},
              {16, 15, L"Сигнал \"Аварийная блокировка\"", true, true},
              {16, 5, L"Управление диспетчером USEROUT1", true, true}};
  for (const auto& c : out1) {
    SCOPED_TRACE(testing::Message() << c.unitType << " " << int(c.mode));
    BytePage& page = Show(c.unitType, With({{2, c.mode}}));
    EXPECT_EQ(Shown(page, bp::kOut1), c.shown);
    EXPECT_EQ(page.Visible(bp::kCanPower), c.canShown);
    EXPECT_EQ(page.At(bp::kCanLabel).struck, !c.canShown);
    EXPECT_EQ(page.Visible(bp::kMusic), c.music);
  }
  BytePage& full = Show(16, With({{9, 40}}));
  EXPECT_EQ(full.At(bp::kFloors).items.back().text, L"63");
  EXPECT_EQ(Shown(full, bp::kFloors), L"40");
  // A number past the full list of 64 items is appended and selected.
  BytePage& past = Show(16, With({{9, 66}}));
  EXPECT_EQ(Shown(past, bp::kFloors), L"66");
  // GetSelData returns the item's value, not its position: positions 0 to 63 are taken, so 66
  // cannot be an index here.
  EXPECT_EQ(past.GetSelData(bp::kFloors), 66);
}

TEST_F(BytePageTest, TheTableBoxSwitchesThePage) {
  // Labels are left out of the check at the end, which concerns controls a user can operate.
  const auto interactive = [](int id) {
    static const std::set<int> labels = {17189, 17190, 17191, 17312, 17193, 17195, 17197, 17199, 17201, 17203, 17205,
                                         17206, 17207, 17208, 17209, 17210, 17247, 17251, 17249, 17297, 17316, 17244,
                                         17158};
    return !labels.contains(id);
  };
  for (const int type : {16, 14}) {
    SCOPED_TRACE(type);
    BytePage& page = Show(type, With({{17, 0x54}, {10, 3}, {5, 5}}));
    EXPECT_FALSE(page.At(bp::kTable).checked) << "only 0x55 is on";
    page.At(bp::kTable).checked = true;
    page.OnCommand(bp::kTable, Note::kClicked);
    EXPECT_EQ(model.m_image[17], 0x55);
    ASSERT_FALSE(view.table.empty());
    EXPECT_TRUE(view.table.back()) << "the model switches the table on";
    // The click only reaches the model, which tells the view. The view here just records that, so
    // the test makes the call that switches the page.
    page.EnableTable(true);
    EXPECT_TRUE(page.At(bp::kOut1).enabled);
    EXPECT_TRUE(page.At(bp::kSpeakerEdit).enabled);
    EXPECT_EQ(page.At(bp::kKind[0]).enabled, type == 16) << "a row's kind follows its byte but on type 16";
    page.At(bp::kTable).checked = false;
    page.OnCommand(bp::kTable, Note::kClicked);
    // Switching off stores 0; the earlier 0x54 does not come back.
    EXPECT_EQ(model.m_image[17], 0);
    EXPECT_FALSE(view.table.back());
    page.EnableTable(false);
    for (const auto& [id, control] : page.Controls()) {
      if (!interactive(id)) continue;
      // The table box has to stay usable, or the table could not be switched on again. The CAN
      // control is hidden on type 14, so its enabled state is not held to the rule there.
      const bool mayChange = id == bp::kTable || (id == bp::kCanPower && type != 16);
      EXPECT_EQ(control.enabled, mayChange) << id;
    }
  }
}

TEST_F(BytePageTest, HandlersOfHiddenControlsStoreNothing) {
  BytePage& page = Show(16, With({{3, 4}, {17, 0x55}}), true);
  // On a hidden page the commands still arrive, but neither the list nor the edit field may change
  // a byte.
  page.SetShown(false);
  page.At(bp::kReversals).selected = 7;
  page.OnCommand(bp::kReversals, Note::kSelChange);
  page.SetEditText(bp::kReserve15, L"9");
  EXPECT_EQ(model.m_image[3], 4);
  EXPECT_EQ(model.m_image[15], 0);
  page.SetShown(true);
  // The selection made while hidden is still in the control, so the same command now stores it.
  // Entry 7 stands for the value 8.
  page.OnCommand(bp::kReversals, Note::kSelChange);
  EXPECT_EQ(model.m_image[3], 8);
}

TEST_F(BytePageTest, HighlightAndVersion) {
  BytePage& page = Show(16, With({{13, 0x02}, {2, 1}}));
  EXPECT_EQ(page.At(bp::kVersion).text, L"5.1.2");
  // Byte 13 differs from its default in bit 0 alone, 0x02 against 0x03, and byte 2 is equal. So
  // the box of bit 0 is highlighted once the defaults are valid, while the box of bit 1 and the
  // label of byte 2 are not.
  model.m_imageDefault[13] = 0x03;
  model.m_imageDefault[2] = 1;
  EXPECT_FALSE(page.Highlighted(bp::kHorns)) << "not while the defaults are unknown";
  EXPECT_TRUE(page.Highlighted(bp::kLegend));
  model.m_bDefaultsValid = true;
  EXPECT_TRUE(page.Highlighted(bp::kHorns));
  EXPECT_FALSE(page.Highlighted(bp::kCallTaken));
  EXPECT_FALSE(page.Highlighted(bp::kOut1Label));
  EXPECT_EQ(FirmwareText(std::nullopt), L"?.?.?");
  EXPECT_EQ(page.At(17185).text, L"94. Поддержка УКСЛ диспетчерского комплекса \"Ювь\"");
}

TEST_F(BytePageTest, ExternalUkslOnTypeSixteenHoldsTheFourthRowAndOut1) {
  // Byte 8 is the fourth user row, counted from byte 5, and byte 2 is the mode of OUT1. Both are
  // given values so that a loss would show.
  BytePage& page = Show(16, With({{2, 4}, {8, 33}, {17, 0x55}}), true);
  page.At(bp::kUksl).checked = true;
  page.OnCommand(bp::kUksl, Note::kClicked);
  EXPECT_EQ(model.m_image[27], 0x08);
  EXPECT_EQ(Shown(page, 17239), L"Вход UKSL");
  EXPECT_EQ(Shown(page, bp::kOut1), L"Питание УКСЛ");
  EXPECT_FALSE(page.At(bp::kOut1).enabled);
  // Switching the table writes rows back, and the held row now shows an item that is not its byte.
  // It has to be skipped, or the 33 would be lost.
  page.EnableTable(false);
  page.EnableTable(true);
  EXPECT_EQ(model.m_image[8], 33) << "the held row keeps its byte through a table switch";
  EXPECT_EQ(model.m_image[2], 4);
  // The held lists carry their UKSL item once, however often the table is switched.
  for (int id : {17239, bp::kOut1}) {
    const auto& items = page.At(id).items;
    // The UKSL item is expected at the front, so its text is counted over the whole list; adding
    // it again on a table switch would give 2.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const ListItem& i) { return i.text == items.front().text; }), 1)
        << id;
  }
  // Clearing the box rebuilds both texts from bytes 8 and 2, which is why those bytes had to stay
  // untouched while held.
  page.At(bp::kUksl).checked = false;
  page.OnCommand(bp::kUksl, Note::kClicked);
  EXPECT_EQ(Shown(page, 17239), L"33. Состояние USER1");
  EXPECT_EQ(Shown(page, bp::kOut1), L"Управление диспетчером OUT4");
  EXPECT_TRUE(page.At(bp::kOut1).enabled);
  EXPECT_EQ(model.m_image[27], 0x00);
}

}  // namespace
}  // namespace vexo::nvram::test
