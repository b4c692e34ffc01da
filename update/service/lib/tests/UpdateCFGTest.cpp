/*
 * Tests the updater's settings, held as attributes of one XML element, and the GUID helpers they
 * use. A text or file is loaded into the document and copied into the fields of CUpdateCFG;
 * XMLSave writes the fields back into the document, and XMLSaveFile puts that document on disk.
 * XMLCreate must come before these calls, and changed fields reach neither GetXML nor the file
 * before XMLSave.
 */
#include "update/service/lib/UpdateCFG.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo {
namespace {

// The form GuidToHex gives: 32 upper-case digits without braces or dashes.
constexpr wchar_t kGuidHex[] = L"0123456789ABCDEF00112233445566FF";

// Errors of the load pass through to the caller, which the test of bad texts needs.
std::unique_ptr<CUpdateCFG> Loaded(std::wstring_view text) {
  auto cfg = std::make_unique<CUpdateCFG>();
  cfg->XMLCreate();
  cfg->XMLLoadText(text);
  return cfg;
}

// Flags are true for any number but zero, so 2 and -1 count as set. A GUID needs exactly 32 hex
// digits; with one digit fewer or more, or with braces and dashes, it reads as all zeros and
// throws nothing.
TEST(UpdateCFG, ReadsTheAttributesByTheirRules) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::int32_t hour;
    const wchar_t* pathStruct;
    bool manualOnly, disableUpdate, useBeta;
    const wchar_t* guid;  // as GuidToHex gives it
  };
  const wchar_t* zero = L"00000000000000000000000000000000";
  const Case cases[] = {
      {"all of them",
       L"<Renovo HourStart=\" 5 \" PathStruct=\" http://h/s.xml \" ManualOnly=\"1\" DisableUpdate=\"2\""
       L" UseBeta=\"-1\" GUID=\"0123456789ABCDEF00112233445566FF\"/>",
       5, L"http://h/s.xml", true, true, true, kGuidHex},
      {"none: HourStart reads 0", L"<Renovo/>", 0, L"", false, false, false, zero},
      {"element name in another case", L"<?xml version=\"1.0\"?><rEnOvO HourStart=\"-1\" ManualOnly=\"0\"/>",
       -1, L"", false, false, false, zero},
      {"lower-case digits", L"<Renovo GUID=\"0123456789abcdef00112233445566ff\"/>", 0, L"", false, false,
       false, kGuidHex},
      {"braced and dashed", L"<Renovo GUID=\"{01234567-89AB-CDEF-0011-2233445566FF}\"/>", 0, L"", false,
       false, false, zero},
      {"31 digits", L"<Renovo GUID=\"0123456789ABCDEF00112233445566F\"/>", 0, L"", false, false, false, zero},
      {"33 digits", L"<Renovo GUID=\"0123456789ABCDEF00112233445566FF0\"/>", 0, L"", false, false, false,
       zero},
      {"not a digit", L"<Renovo GUID=\"0123456789ABCDEF00112233445566FG\"/>", 0, L"", false, false, false,
       zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cfg = Loaded(c.text);
    EXPECT_EQ(cfg->HourStart, c.hour);
    EXPECT_EQ(cfg->PathStruct, c.pathStruct);
    EXPECT_EQ(cfg->ManualOnly, c.manualOnly);
    EXPECT_EQ(cfg->DisableUpdate, c.disableUpdate);
    EXPECT_EQ(cfg->UseBeta, c.useBeta);
    EXPECT_EQ(GuidToHex(cfg->GUID), c.guid);
  }
}

// A foreign root resets HourStart to -1, not to the 0 that a missing attribute gives, and clears
// the flag, but the earlier NameSoft stays.
TEST(UpdateCFG, ARootOfAnotherNameGivesTheDefaultsAndKeepsTheTexts) {
  auto cfg = Loaded(L"<Renovo HourStart=\"3\" NameSoft=\"Zarvo\" UseBeta=\"1\"/>");
  cfg->XMLLoadText(L"<?xml version=\"1.0\"?><Other HourStart=\"4\"/>");
  EXPECT_EQ(cfg->HourStart, -1);
  EXPECT_FALSE(cfg->UseBeta);
  EXPECT_EQ(cfg->NameSoft, L"Zarvo");
}

// 2147483648 is one above the largest signed 32-bit number. In 1x the digit alone would convert,
// so the whole text has to be a number.
TEST(UpdateCFG, BadTextsThrowTheirErrors) {
  struct Case {
    const char* name;
    const wchar_t* text;
    const wchar_t* error;
  };
  const Case cases[] = {
      {"not well-formed", L"<Renovo HourStart=\"1\"", L"Error loadXML"},
      {"hour of letters", L"<Renovo HourStart=\"ab\"/>", L"Error read parameters HourStart elements Renovo"},
      {"hour beyond 32 bits", L"<Renovo HourStart=\"2147483648\"/>",
       L"Error read parameters HourStart elements Renovo"},
      {"flag with a tail", L"<Renovo UseBeta=\"1x\"/>", L"Error read parameters UseBeta elements Renovo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Loaded(c.text);
      ADD_FAILURE() << "no error";
    } catch (const ErrorUPD& e) {
      EXPECT_EQ(e.Text(), c.error);
      // These errors carry a code from the failed step, unlike the missing element further down,
      // which reports 0.
      EXPECT_NE(e.Code(), 0);
    }
  }
}

TEST(UpdateCFG, SavingWritesTheFieldsInOrderAndKeepsUnknownAttributes) {
  auto cfg = Loaded(L"<?xml version=\"1.0\"?><Renovo Extra=\"kept\" UseBeta=\"1\" HourStart=\"9\"/>");
  // Zero and false remove their attributes, while Extra, which has no field, stays in front. The
  // new attributes follow in the fixed order of the fields, not in the order they are set here.
  cfg->HourStart = 0;
  cfg->UseBeta = false;
  cfg->ManualOnly = true;
  cfg->NameSoft = L"Zarvo";
  HexToGuid(L"0123456789abcdef00112233445566ff", cfg->GUID);
  cfg->XMLSave();
  EXPECT_EQ(cfg->GetXML(),
            L"<?xml version=\"1.0\"?>\n<Renovo Extra=\"kept\" NameSoft=\"Zarvo\" ManualOnly=\"1\" "
            L"GUID=\"0123456789ABCDEF00112233445566FF\"/>");

  CUpdateCFG fresh;
  fresh.XMLCreate();
  // XMLAppend creates the element from the current fields. The default HourStart of -1 and the
  // zero GUID are written out; empty texts and false flags are left out.
  fresh.XMLAppend();
  EXPECT_EQ(fresh.GetXML(),
            L"<?xml version=\"1.0\"?>\n<Renovo HourStart=\"-1\" GUID=\"00000000000000000000000000000000\"/>");
  // HourStart 0 goes as a missing attribute, which reads back as 0.
  fresh.HourStart = 0;
  fresh.XMLSave();
  EXPECT_EQ(Loaded(fresh.GetXML())->HourStart, 0);
}

TEST(UpdateCFG, TheFileHasOneNodeALineUnderAUtf8DeclarationAndIsTheOwnersAlone) {
  test::TempDir dir;
  auto cfg = Loaded(L"<?xml version=\"1.0\"?><renovo NameSoft=\"Лифты\"><Note>a</Note><Empty/></renovo>");
  HexToGuid(kGuidHex, cfg->GUID);
  cfg->XMLSave();
  const auto path = dir / "Renovo.XML";
  // An old file readable by all does not pass that on to the new one.
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0644);
  // The saved file gets its own declaration and line breaks, but the root keeps its lower-case
  // spelling from the loaded text.
  cfg->XMLSaveFile(path);
  const std::string file = logtest::ReadFile(path);
  EXPECT_EQ(file, ToUtf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         L"<renovo NameSoft=\"Лифты\" GUID=\"0123456789ABCDEF00112233445566FF\">\n"
                         L"<Note>a</Note>\n<Empty/>\n</renovo>"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask leaves only the permission bits, without the file type. 0600 lets the owner read and
  // write and gives others nothing, although the old file had 0644.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The document itself is unchanged by the save.
  EXPECT_EQ(cfg->GetXML(),
            L"<?xml version=\"1.0\"?>\n<renovo NameSoft=\"Лифты\" "
            L"GUID=\"0123456789ABCDEF00112233445566FF\"><Note>a</Note><Empty/></renovo>");

  CUpdateCFG back;
  back.XMLCreate();
  back.XMLLoadFile(path);
  EXPECT_EQ(back.NameSoft, L"Лифты");
  EXPECT_EQ(GuidToHex(back.GUID), kGuidHex);
}

TEST(UpdateCFG, OperationsWithoutADocumentOrElementThrow) {
  CUpdateCFG cfg;
  // Before XMLCreate there is no document at all, so even a good text is refused.
  EXPECT_THROW(cfg.XMLLoadText(L"<Renovo/>"), ErrorUPD);
  EXPECT_THROW(cfg.GetXML(), ErrorUPD);
  try {
    cfg.XMLAppend();
    ADD_FAILURE();
  } catch (const ErrorUPD& e) {
    EXPECT_EQ(e.Text(), L"!m_XMLDOM");
  }
  cfg.XMLCreate();
  try {
    // Now a document exists but has no element to write into. No failed call lies behind this
    // error, hence the code 0.
    cfg.XMLSave();
    ADD_FAILURE();
  } catch (const ErrorUPD& e) {
    EXPECT_EQ(e.Text(), L"Error query of interface elements Renovo");
    EXPECT_EQ(e.Code(), 0);
  }
  test::TempDir dir;
  EXPECT_THROW(cfg.XMLLoadFile(dir / "missing.xml"), ErrorUPD);
}

TEST(Guid, CreatedGuidsAreFreshVersionFourValues) {
  Guid a, b;
  ASSERT_TRUE(CreateGuid(a));
  ASSERT_TRUE(CreateGuid(b));
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.IsZero());
  const std::wstring hex = GuidToHex(a);
  ASSERT_EQ(hex.size(), 32u);
  // Digit 13 of the text holds the version of a GUID, and 4 means it was made from random numbers.
  EXPECT_EQ(hex[12], L'4');
  Guid back;
  HexToGuid(hex, back);
  EXPECT_EQ(back, a);
  // The first field is kept little-endian, as the platform's GUID structure keeps it.
  HexToGuid(kGuidHex, back);
  EXPECT_EQ(back.bytes[0], 0x67);
  EXPECT_EQ(back.bytes[3], 0x01);
  // The second field is reversed as well: 89AB is stored as AB, 89, just as 01234567 is stored as
  // 67, 45, 23, 01.
  EXPECT_EQ(back.bytes[4], 0xAB);
  // From byte 8 on the bytes stand in the order of the text, from 00 to FF.
  EXPECT_EQ(back.bytes[8], 0x00);
  EXPECT_EQ(back.bytes[15], 0xFF);
}

}  // namespace
}  // namespace vexo::renovo
