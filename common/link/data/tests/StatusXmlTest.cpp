// The server's lift status text read into records, and the hexadecimal attribute texts.
#include <gtest/gtest.h>

#include "common/link/data/StatusXml.h"

namespace {

using vexo::HexToBytes;
using vexo::ParseStatusText;
using vexo::StatusBytes;

// Cuts the fixed block down to the bytes that were written, so the cases can compare both the
// count and the values at once.
std::vector<std::uint8_t> Hex(std::wstring_view text) {
  StatusBytes b{};
  const std::size_t n = HexToBytes(text, b);
  return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(HexToBytes, PairsAsPercentXReadsThemAndAtMost64Bytes) {
  struct Case {
    const char* name;
    std::wstring in;
    std::vector<std::uint8_t> want;
  };
  // A lone last digit is a number of its own, so "0C5" ends in 05 and not 50. "-1" reads as minus
  // one, whose low 8 bits are FF. 130 digits are 65 pairs, and the last pair is dropped at the
  // limit of 64.
  const Case cases[] = {
      {"empty", L"", {}},
      {"asymmetric pairs", L"0C05A1ff", {0x0C, 0x05, 0xA1, 0xFF}},
      {"a lone last character", L"0C5", {0x0C, 0x05}},
      {"a pair that does not read is 0", L"zz01", {0x00, 0x01}},
      {"digits up to the first that is not", L"5z", {0x05}},
      {"a blank before a digit", L" 7", {0x07}},
      {"a sign keeps the low 8 bits", L"-1", {0xFF}},
      {"130 digits stop after 64 bytes", std::wstring(130, L'1'), std::vector<std::uint8_t>(64, 0x11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.in), c.want);
  }
}

// Filled with EE first, because a block of zeros could not show whether the bytes after the count
// had been cleared.
TEST(HexToBytes, LeavesTheBytesPastTheCountAlone) {
  StatusBytes b;
  b.fill(0xEE);
  EXPECT_EQ(HexToBytes(L"0102", b), 2u);
  EXPECT_EQ(b[1], 0x02);
  EXPECT_EQ(b[2], 0xEE);
}

// Of the six lifts in the text two are expected. ID 9 sits inside another element and not directly
// under Status, the name "lift" differs in case, and a Lift with no ID is passed over without an
// error. Comments, processing instructions, loose text and a blank in the closing tag do no harm,
// and " 7 " reads as 7.
TEST(ParseStatusText, LiftsOfEveryStatusElementInOrder) {
  const auto r = ParseStatusText(
      L"<?xml version=\"1.0\"?><!-- c --><?pi x?>"
      L"<Status><Other><Lift ID=\"9\"/></Other><Lift ID=\"5\" Sost=\"0102\" Pic=\"0301\"/><lift "
      L"ID=\"6\"/><Lift/>text<Lift ID=\" 7 \" Typ=\"0C0500\" "
      L"Srv=\"\"/></Status >\r\n<!-- end --><?pi y?>\r\n");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.lifts.size(), 2u);
  EXPECT_EQ(r.lifts[0].id, 5);
  ASSERT_TRUE(r.lifts[0].sost && r.lifts[0].pic);
  EXPECT_EQ(r.lifts[0].sost->count, 2u);
  EXPECT_EQ(r.lifts[0].pic->bytes[0], 3);
  // An attribute that is not there stays empty, whereas the empty Srv of the second lift is there
  // with a count of 0; a caller can tell the two apart.
  EXPECT_FALSE(r.lifts[0].typ);
  EXPECT_FALSE(r.lifts[0].srv);
  EXPECT_EQ(r.lifts[1].id, 7);
  ASSERT_TRUE(r.lifts[1].typ && r.lifts[1].srv);
  EXPECT_EQ(r.lifts[1].typ->count, 3u);
  EXPECT_EQ(r.lifts[1].srv->count, 0u);
}

TEST(ParseStatusText, BadTextsGiveAnErrorAndKeepWhatCameBefore) {
  struct Case {
    const char* name;
    std::wstring text;
    std::size_t lifts;
    std::wstring error;
  };
  // Two kinds of failure. A text that is not one well-formed document gives no lifts at all, even
  // where a whole Status element came first. A bad ID stops the walk at that lift: with "1", "x1"
  // and "2" the first is kept and the third is never reached. 4294967296 is 2 to the power 32 and
  // needs 33 bits.
  const Case cases[] = {
      {"not XML", L"<Status><Lift ID=\"1\">", 0, L"Ошибка loadXML"},
      {"empty text", L"", 0, L"Ошибка loadXML"},
      {"an ID that is no number", L"<Status><Lift ID=\"1\"/><Lift ID=\"x1\"/><Lift ID=\"2\"/></Status>", 1,
       L"Ошибка при чтении параметра ID элемента Lift"},
      {"an ID past 32 bits", L"<Status><Lift ID=\"4294967296\"/></Status>", 0,
       L"Ошибка при чтении параметра ID элемента Lift"},
      // Not one document: nothing of it counts.
      {"content after the document", L"<Status><Lift ID=\"1\"/></Status><Status><Lift ID=\"2\"/></Status>", 0,
       L"Ошибка loadXML"},
      {"text after the document", L"<Status><Lift ID=\"1\"/></Status>junk", 0, L"Ошибка loadXML"},
      {"text after an empty document", L"<Status/>junk/>", 0, L"Ошибка loadXML"},
      {"text before the document", L"junk<Status><Lift ID=\"1\"/></Status>", 0, L"Ошибка loadXML"},
      {"text after a closing comment", L"<Status><Lift ID=\"1\"/></Status>x<!-- c -->", 0, L"Ошибка loadXML"},
      {"a lift after the document", L"<Status><Lift ID=\"1\"/></Status><Lift ID=\"2\"/>", 0, L"Ошибка loadXML"},
      {"no element at all", L"<?xml version=\"1.0\"?><!-- nothing -->", 0, L"Ошибка loadXML"},
      {"a document type with an entity",
       L"<?xml version=\"1.0\"?><!DOCTYPE Status [<!ENTITY e \"0301\">]><Status><Lift ID=\"1\" "
       L"Pic=\"&e;\"/></Status>",
       0, L"Ошибка loadXML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ParseStatusText(c.text);
    EXPECT_EQ(r.lifts.size(), c.lifts);
    // Has to hold before the error is dereferenced on the next line.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->Text(), c.error);
  }
}

}  // namespace
