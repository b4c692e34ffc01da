/*
 * Tests the model that holds the NVRAM image being edited, the one read and the defaults. The
 * tests write these images directly or through SetByte and then check field values, button states,
 * warnings and log lines through the recording view and log. Free-standing tests of the log texts
 * close the set. The fixture gives each test a fresh model, so no state carries over.
 */
#include "nvram/NvramModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/link/lu/DevValues.h"
#include "nvram/tests/NvramDoubles.h"

namespace vexo::nvram::test {
namespace {

class Model : public ::testing::Test {
 public:
  RecordingView view;
  RecordingLog log;
  NvramModel model{view, log};
};

TEST_F(Model, FieldIdsMapToTheirByteAndMask) {
  struct Case {
    std::int32_t id;
    FieldPos want;
  };
  // Ids 19 to 66 and 99 to 194 name single bits, eight to a byte; 208 to 247 and 248 to 255 name
  // nibbles, the low one first. So 66 is 47 past 19, which is bit 7 of byte 18 + 5.
  const Case cases[] = {{19, {18, 0x01}},  {66, {23, 0x80}},  {99, {28, 0x01}},  {194, {39, 0x80}},
                        {208, {44, 0x0F}}, {247, {63, 0xF0}}, {248, {40, 0x0F}}, {255, {43, 0xF0}},
                        {27, {19, 0x01}},  {232, {56, 0x0F}}, {239, {59, 0xF0}}, {209, {44, 0xF0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(model.GetFieldPos(c.id), c.want);
  }
  for (const std::int32_t id : {18, 67, 98, 195, 207, 256, 0, -1}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(model.GetFieldPos(id), std::exception);
  }
  // 48 and 96 bits plus 40 and 8 nibbles make 192.
  EXPECT_EQ(model.m_fieldMap.size(), 192u);
}

TEST_F(Model, FieldsAndDefaultsReadShiftedDown) {
  model.m_image[43] = 0xA5;
  model.m_image[23] = 0x80;
  model.m_imageDefault[43] = 0x3C;
  EXPECT_EQ(model.GetField(255), 0xA);
  EXPECT_EQ(model.GetField(254), 0x5);
  EXPECT_EQ(model.GetField(66), 1);
  EXPECT_EQ(model.GetField(65), 0);
  // Some defaults have come, but they are not valid yet.
  model.m_defaultKnown.fill(true);
  // -1 can't be confused with a field value, as a nibble ends at 15.
  EXPECT_EQ(model.GetDefaultField(255), -1);
  EXPECT_EQ(model.GetDefaultField(19), -1);
  EXPECT_TRUE(model.MatchesDefault(0x00, 0xFF, 0xFF));
  model.m_bDefaultsValid = true;
  EXPECT_EQ(model.GetDefaultField(255), 0x3);
  EXPECT_EQ(model.GetDefaultField(254), 0xC);
  // The bytes differ only in 0x10, so they match under mask 0x0F and not under 0xF0.
  EXPECT_TRUE(model.MatchesDefault(0x0F, 0x1F, 0x0F));
  EXPECT_FALSE(model.MatchesDefault(0x0F, 0x1F, 0xF0));
}

TEST_F(Model, SetByteKeepsTheButtonsTrue) {
  using B = RecordingView::Buttons;
  model.m_imageRead[3] = 7;
  model.m_image = model.m_imageRead;
  model.m_imageDefault = model.m_imageRead;
  model.SetByte(3, 8);
  EXPECT_EQ(view.buttons, (B{true, true, true}));
  model.SetByte(3, 7);  // undone
  EXPECT_EQ(view.buttons, (B{false, false, false}));
  // Byte 17 counts for SAVE and DEFAULT, never for TO_DEFAULT_VALUE.
  model.SetByte(17, 0x55);
  EXPECT_EQ(view.buttons, (B{true, true, false}));
  // Changing the image directly updates no button; the SetByte after it writes the value already
  // there just to have them worked out again.
  model.m_imageRead[17] = 0x55;
  model.SetByte(4, 0);
  EXPECT_EQ(view.buttons, (B{false, false, false}));
  model.m_imageDefault[60] = 1;
  model.SetByte(4, 0);
  EXPECT_EQ(view.buttons, (B{false, false, true}));
  // One for each of the five SetByte calls, including those that changed nothing.
  EXPECT_EQ(view.invalidated, 5);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Model, TheTableSwitchAndTheTimerGuard) {
  model.SetByte(17, 0x55);
  model.SetByte(17, 0x54);
  model.SetByte(17, 0);
  model.SetByte(16, 0x55);
  // Only the three writes to byte 17 reach the table switch, and only 0x55 turns it on.
  EXPECT_EQ(view.table, (std::vector<bool>{true, false, false}));
  for (const std::size_t i : {55, 56, 57, 58, 59, 60}) model.SetByte(i, static_cast<std::uint8_t>(i));
  EXPECT_EQ(view.boxes,
            (std::vector<std::wstring>{
                L"Попытка несанкционированной записи 56", L"Попытка несанкционированной записи 57",
                L"Попытка несанкционированной записи 58", L"Попытка несанкционированной записи 59"}));
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"Attempt write to 56", L"Attempt write to 57",
                                                  L"Attempt write to 58", L"Attempt write to 59"}));
  for (std::size_t i = 55; i <= 60; ++i) EXPECT_EQ(model.m_image[i], i);  // stored all the same
}

TEST_F(Model, BitsAndNibbles) {
  std::uint8_t b = 0x5A;
  // Only the low four bits of the value are used: 0x1F puts F into the high nibble.
  NvramModel::SetHighNibble(b, 0x1F);
  EXPECT_EQ(b, 0xFA);
  NvramModel::SetLowNibble(b, 0x13);
  EXPECT_EQ(b, 0xF3);
  NvramModel::SetBit(b, 7, false);
  NvramModel::SetBit(b, 2, true);
  // 0xF3 without bit 7 is 0x73, and bit 2 makes it 0x77.
  EXPECT_EQ(b, 0x77);
  std::array<bool, 8> flags{};
  NvramModel::ByteToBits(0x81, flags);
  EXPECT_EQ(flags, (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
}

TEST_F(Model, TheReadImageComesFromTheWordsLowByteFirst) {
  CDevValues values;
  // Word n has n as its low byte and n + 0x40 as its high one, so word 31 lands as 31 in byte 62
  // and 0x5F in byte 63.
  for (std::size_t n = 0; n < 32; ++n) values.Set(n, static_cast<std::uint16_t>(0x100 * (n + 0x40) + n));
  model.m_image[5] = 0xEE;
  model.LoadReadImage(values);
  EXPECT_EQ(model.m_imageRead[0], 0);
  EXPECT_EQ(model.m_imageRead[1], 0x40);
  EXPECT_EQ(model.m_imageRead[62], 31);
  EXPECT_EQ(model.m_imageRead[63], 0x5F);
  EXPECT_EQ(model.m_image, model.m_imageRead);
}

TEST(NvramImage, TextsForTheLog) {
  NvramImage a{}, b{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<std::uint8_t>(i * 5);
  b[1] = 0;
  b[63] = 0;
  const std::wstring text = ImageToText(a);
  EXPECT_EQ(text.substr(0, 13), L"\n 00  05  0A ");
  // A leading newline, four characters for each byte and a newline after each row of 16.
  EXPECT_EQ(text.size(), 1 + 64 * 4 + 4u);
  EXPECT_EQ(text.substr(1 + 16 * 4, 1), L"\n");
  const std::wstring diff = ImageDiffText(a, b);
  // The star marks a differing byte, and the value shown is the first image's.
  EXPECT_EQ(diff.substr(0, 13), L"\n 00 *05  0A ");
  EXPECT_EQ(diff.substr(diff.size() - 5), L"*3B \n");
}

}  // namespace
}  // namespace vexo::nvram::test
