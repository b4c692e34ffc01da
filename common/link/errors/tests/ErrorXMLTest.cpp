#include "common/link/errors/ErrorXML.h"

#include <cstring>

#include <gtest/gtest.h>

#include "common/link/testsupport/PinnedTexts.h"
#include "platform/errors/SystemError.h"
#include "platform/resources/Resources.h"

TEST(StrFromRes, MissingNumberGivesSAndNumber) {
  EXPECT_EQ(StrFromRes(99999), L"S99999");
  EXPECT_EQ(StrFromRes(7), L"S7");
  EXPECT_EQ(StrFromRes(41074), L"%s элемента %s");
}

TEST(PinnedTexts, MatchTheStringTables) {
  for (const auto& [number, text] : vexo::test::kPinnedTexts) {
    SCOPED_TRACE(number);
    EXPECT_EQ(StrFromRes(number), text);
  }
}

TEST(StrFromRes, LanguageModuleComesFirst) {
  vexo::SetResourceModule(std::make_shared<vexo::StringTable>(vexo::StringTable{{41074, L"%s of %s"}}));
  EXPECT_EQ(StrFromRes(41074), L"%s of %s");
  // The module is shared by the whole process, so it is removed again; the check below proves that
  // the built-in text is back.
  vexo::SetResourceModule(nullptr);
  EXPECT_EQ(StrFromRes(41074), L"%s элемента %s");
}

TEST(FormatWinError, AppendsCodeAndSystemText) {
  EXPECT_EQ(FormatWinError(L"Open", 0), L"Open");
  const std::wstring got = FormatWinError(L"Open", 2);
  ASSERT_TRUE(got.starts_with(L"Open: 2 (0x2) - "));
  // The prefix "Open: 2 (0x2) - " is 16 characters long, so the rest is the system text alone.
  EXPECT_EQ(got.substr(16), L"No such file or directory");
  vexo::SetLastSystemError(vexo::kSystemErrorAccessDenied);
  EXPECT_TRUE(FormatWinError(L"", 0xFFFFFFFFu).starts_with(L": 13 (0xd) - "));
}

TEST(ErrorXML, TemplatesFillTextParameterAndElement) {
  const auto e = ErrorXML::FromTextParam(L"Ошибка при чтении", 5, L"LIFT", L"Ident");
  EXPECT_EQ(e.Text(), L"Ошибка при чтении параметра Ident элемента LIFT");
  EXPECT_EQ(e.Code(), 5u);
  EXPECT_EQ(ErrorXML::FromTextElement(L"Bad", 0, L"DISP").Text(), L"Bad элемента DISP");
  // A missing string still goes through the template, with S12345 in the text's place.
  EXPECT_EQ(ErrorXML::FromResElement(12345, 0, L"DISP").Text(), L"S12345 элемента DISP");
  EXPECT_EQ(ErrorXML::FromTextElement(std::wstring(300, L'x'), 0, L"E").Text().size(), 255u);
  const ErrorXML none;
  EXPECT_TRUE(none.Text().empty());
  EXPECT_EQ(none.Code(), 0u);
}
