/*
 * Checks the lookups that turn device type, controller, terminal and chip codes into display
 * texts. The tests walk tables or ranges of codes and trace the current one, so a failing code is
 * named while the remaining ones still run. Expected texts are literals or numbered texts fetched
 * through Pinned, and a code without a name has to come back as its number.
 */
#include "common/link/netdoc/DevTypes.h"

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/testsupport/PinnedTexts.h"

TEST(DevTypeName, FollowsTheTypeTable) {
  struct Case {
    const char* name;
    int type, model, term;
    std::wstring want;
  };
  // The double space before (96) is the separator added by DevTypeName plus the leading space that
  // ControllerName puts before a bare number. Types 3, 15 and 20 give just the two numbers, type
  // and model.
  const Case cases[] = {
      {"plain type", 4, 0, 0, vexo::test::Pinned(41009)},
      {"type 8 low models", 8, 6, 0, vexo::test::Pinned(41002)},
      {"type 8 middle models", 8, 7, 0, vexo::test::Pinned(41003)},
      {"type 8 model 0", 8, 0, 0, vexo::test::Pinned(41004)},
      {"type 8 model 10", 8, 10, 0, vexo::test::Pinned(41004)},
      {"type 10 model 3", 10, 3, 0, vexo::test::Pinned(41007)},
      {"type 10 other", 10, 2, 0, vexo::test::Pinned(41008)},
      {"controller without name", 11, 96, 0, vexo::test::Pinned(41040) + L"  (96)"},
      {"fixed controller text", 12, 130, 0, vexo::test::Pinned(41071) + L" KONEL"},
      {"controller from table", 14, 31, 0, vexo::test::Pinned(41242) + L" МППЛ2"},
      {"controller past the table", 11, 132, 0, vexo::test::Pinned(41040) + L"  (132)"},
      {"negative controller", 11, -1, 0, vexo::test::Pinned(41040) + L"  (-1)"},
      {"terminal with name", 13, 0, 2, vexo::test::Pinned(43006)},
      {"terminal without name", 13, 0, 40, L"ТерминалV7 (40)"},
      {"unknown type 3", 3, 7, 0, L"(3) (7)"},
      {"unknown type 20", 20, 0, 0, L"(20) (0)"},
      {"type 15", 15, 1, 0, L"(15) (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DevTypeName(c.type, c.model, c.term), c.want);
    // The overload that takes a device must read the same three codes from its fields.
    CDev dev;
    dev.Type = c.type;
    dev.Model = c.model;
    dev.TermCode = c.term;
    EXPECT_EQ(DevTypeName(dev), c.want);
  }
}

TEST(ControllerName, EveryNamedCodeHasItsText) {
  struct Case {
    int code;
    std::wstring want;
  };
  const Case cases[] = {{0, L"Загрузчик"},  {4, L"ОТИС"},           {31, L"МППЛ2"},    {32, L"VEGA"},
                        {75, L"PDAHL"},     {95, L"УКЛ-40Р"},       {97, L"DIGILIFT"}, {109, L"THYSSEN GEC"},
                        {129, L"ЭМУЛЯТОР"}, {131, L"THYSSEN H300"}, {96, L" (96)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ControllerName(c.code), c.want);
  }
  for (int code = 0; code < 132; ++code) {
    SCOPED_TRACE(code);
    const std::wstring name = ControllerName(code);
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(name.starts_with(L"S4"));  // a missing table entry would read S41xxx
    // 96 is the one code below 132 that may come back as a number.
    if (code != 96) {
      EXPECT_NE(name, L" (" + std::to_wstring(code) + L")");
    }
  }
}

TEST(TermDevName, NamesCodesTwoToThirtySeven) {
  bool found = false;
  for (int code = 2; code <= 37; ++code) {
    SCOPED_TRACE(code);
    const std::wstring name = TermDevName(code, found);
    EXPECT_TRUE(found);
    EXPECT_FALSE(name.starts_with(L"S4"));
  }
  // found is still true from code 37 here, so the false below shows that a miss clears it.
  EXPECT_EQ(TermDevName(1, found), L" (1)");
  EXPECT_FALSE(found);
  EXPECT_EQ(TermDevName(38, found), L" (38)");
  EXPECT_FALSE(found);
}

TEST(ChipNames, NamedCodesAndNumbersForTheRest) {
  struct Case {
    int code;
    std::wstring chip, codec;
  };
  // Chips are named up to code 2, codecs up to code 4. Numbers come back bare, without the
  // brackets of the other lookups.
  const Case cases[] = {{0, L"AT89S8252", L"-"}, {1, L"uPSD", L"CMX"},    {2, L"CM3", L"CT8022"},
                        {3, L"3", L"STM32F103"}, {4, L"4", L"STM32F405"}, {5, L"5", L"5"},
                        {-1, L"-1", L"-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ChipNameByCode(c.code), c.chip);
    EXPECT_EQ(CodecChipNameByCode(c.code), c.codec);
  }
}
