// The report document's file forms without a window: marked text in both encodings, its codes
// and the page set-up, rich text, and the objects the form path may supply.
#include "reports/app/ReportText.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "printforms/text/tests/StyledDump.h"
#include "reports/app/tests/TavrinTestSupport.h"

namespace {

namespace fs = std::filesystem;
using formex_test::Dump;
using vexo::tavrin::ReportText;

// Checks the conversion between a report's stored bytes and its styled document, first in memory
// and then through files. Most cases go through ReadMarkedText and compare the resulting text,
// formats, layout or reported problems; the round trips write the result and read it again. This
// helper builds the Unicode inputs, FF FE followed by each UTF-16 unit with its low byte first.
// Pictures are found through a lookup function passed to the reader, and the tests without
// pictures pass an empty one.
std::string Utf16File(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  for (char16_t u : vexo::ToUtf16(text)) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

TEST(ReportText, TheEncodingIsKeptFromReadingToStoring) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unicode;
    std::wstring text;
  };
  // Both CR LF and a bare LF become one "\r" in the plain text, and a last line without a line end
  // gets one too. In the case cut inside a unit the odd last byte is dropped.
  const Case cases[] = {
      {"ANSI without FF FE", vexo::ToAnsi(L"Отчёт по лифтам\r\nстрока 2\r\n"), false, L"Отчёт по лифтам\rстрока 2\r"},
      {"UTF-16 after FF FE", Utf16File(L"Отчёт \u20AC\nстрока 2\n"), true, L"Отчёт \u20AC\rстрока 2\r"},
      {"a last line without its line feed", vexo::ToAnsi(L"a\r\nb"), false, L"a\rb\r"},
      {"cut inside a UTF-16 unit", Utf16File(L"ab") + "c", true, L"ab\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportText read = vexo::tavrin::ReadMarkedText(c.bytes, {});
    EXPECT_EQ(read.unicode, c.unicode);
    EXPECT_EQ(read.doc.PlainText(), c.text);
    const std::string stored = vexo::tavrin::WriteMarkedText(read);
    EXPECT_EQ(stored.rfind("\xFF\xFE", 0) == 0, c.unicode);
    const ReportText back = vexo::tavrin::ReadMarkedText(stored, {});
    // The second reading is compared with the first, not the stored bytes with the input, since
    // storing may add codes and line ends that the input lacked.
    EXPECT_EQ(back, read);
  }
}

TEST(ReportText, CodesGiveFormatsAndPageSetUp) {
  struct Case {
    const char* name;
    std::wstring line;
    std::string want;
  };
  // The dump gives sizes in twentieths of a point, so 12 becomes 240 and the default 10 becomes
  // 200. An empty field in a code keeps the current value: "{{;12;1}}" stays in Arial.
  const Case cases[] = {
      {"size and bold only", L"{{Arial}}a{{;12;1}}b", "<Arial/200>a<Arial/240/e1>b|"},
      {"Wingdings alone switches to the symbol set", L"{{Wingdings}}J", "<Wingdings/200/cs2>J|"},
      {"a \">\" line keeps its codes as text", L">a{{;12;1}}b", "<Courier New/200>>a{{;12;1}}b|"},
      {"a code with a field that is no number is text", L"a{{;x1}}b", "<Courier New/200>a{{;x1}}b|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dump(vexo::tavrin::ReadMarkedText(vexo::ToAnsi(c.line), {}).doc), c.want);
  }

  // The first field, 1, turns A4 on its side; the margins follow in millimetres and are held in
  // hundredths, so 20 on the left becomes 2000.
  const ReportText set = vexo::tavrin::ReadMarkedText("{{*1;20;10;15;15;0;0}}x", {});
  EXPECT_TRUE(set.layout.landscape);
  EXPECT_EQ(set.layout.PaperWidth(), 29700);
  EXPECT_EQ(set.layout.PaperHeight(), 21000);
  EXPECT_EQ(set.layout.left, 2000);
  EXPECT_EQ(set.layout.right, 1000);
  EXPECT_EQ(set.layout.top, 1500);
  EXPECT_EQ(set.layout.bottom, 1500);
  EXPECT_EQ(set.layout.header, 0);
  EXPECT_EQ(set.layout.footer, 0);

  // Without a page set-up the document's own margins go before the first character; after "$" the
  // digits and "?" stay free of codes however they are formatted.
  ReportText doc;
  doc.unicode = false;
  CharFormat bold;
  bold.effects = kBold;
  // The bold begins inside the "$12?" mark. Its code is held back until after the "?", so the mark
  // stays in one piece and "x" is the first bold character.
  doc.doc.paras[0].runs = {StyledRun{L"$1", CharFormat{}, {}, {}}, StyledRun{L"2?x", bold, {}, {}}};
  EXPECT_EQ(vexo::tavrin::WriteMarkedText(doc), "{{*0;15;10;10;15;0;0}}{{Courier New;10;;;;1}}$12?{{;;1}}x");
}

TEST(ReportText, BadInputOpensAsTextAndIsNamed) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"an unclosed code", "ab{{Arial;12", L"ab12\r"},
      {"an unclosed object code", "a{{+pic", L"apic\r"},
      {"a page set-up that is no number", "{{*1;zz;1}}b", L"{{*1;zz;1}}b\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> problems;
    const ReportText read = vexo::tavrin::ReadMarkedText(c.bytes, {}, &problems);
    EXPECT_EQ(read.doc.PlainText(), c.text);
    // Exactly one problem per input, and reading still returns a document.
    EXPECT_EQ(problems.size(), 1u);
  }
}

TEST(ReportText, FilesByTheirKindAndObjectsFromTheFormPathOnly) {
  tavrin_test::TempDir dir;
  const fs::path forms = dir.Path() / "Common";
  fs::create_directories(forms);
  std::ofstream(forms / "logo.png") << "x";
  std::ofstream(dir.Path() / "secret.png") << "x";
  // The list is split at ";", and the lookup must get past the relative entry to the absolute
  // folder after it.
  const auto find = vexo::tavrin::FormPathObjects(L"relative;" + forms.wstring());
  EXPECT_EQ(find(L"logo.png"), forms / "logo.png");
  // This file exists, so the refusal rests on its place outside the form folder; the next line
  // reaches for the same file by a step up.
  EXPECT_FALSE(find((dir.Path() / "secret.png").wstring()));
  EXPECT_FALSE(find(L"../secret.png"));
  EXPECT_FALSE(find(L"none.png"));

  const ReportText read = vexo::tavrin::ReadMarkedText("{{*1;20;10;15;15;0;0}}{{Arial;12;1}}a{{+logo.png}}b", find);
  for (const char* name : {"report.txt", "report.RTF"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir.Path() / name;
    ASSERT_TRUE(vexo::tavrin::StoreReportFile(file, read));
    std::ifstream in(file, std::ios::binary);
    std::string head(6, '\0');
    in.read(head.data(), 6);
    // The kind follows the extension whatever its case: "report.RTF" is stored as rich text, the
    // other as marked text.
    EXPECT_EQ(head == "{\\rtf1", std::string(name).ends_with("RTF"));
    const auto back = vexo::tavrin::LoadReportFile(file, find);
    ASSERT_TRUE(back);
    EXPECT_EQ(Dump(back->doc), Dump(read.doc));
    EXPECT_EQ(back->layout, read.layout);
  }
  EXPECT_FALSE(vexo::tavrin::LoadReportFile(dir.Path() / "none.txt", find));
  EXPECT_EQ(vexo::tavrin::TopFile("/t/TBL1A2.tmp"), fs::path("/t/TBL1A2_top.tmp"));
  EXPECT_EQ(vexo::tavrin::BottomFile("/t/TBL1A2.tmp"), fs::path("/t/TBL1A2_bottom.tmp"));
}

}  // namespace
