/*
 * Checks the coded text in both directions and the bytes of the files that carry it. Rows give
 * input lines to Read, and Dump turns the resulting document into one string to compare, so a
 * failing row shows the whole document. The writer is tested on documents built by hand with Doc
 * and TextRun, then on one that came from the reader, where its output must read back equal.
 */
#include "printforms/text/CodedText.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "printforms/text/tests/StyledDump.h"

namespace {

using formex_test::Dump;

CodedDocument Read(const std::vector<std::wstring>& lines, CodeUse use = CodeUse::kAll) {
  // Answers from one fixed name without looking at the disk, so a row chooses between found and
  // not found by the name it uses.
  const ObjectFinder find = [](const std::wstring& name) -> std::optional<std::filesystem::path> {
    if (name == L"pic.png") return std::filesystem::path("/forms/pic.png");
    return std::nullopt;
  };
  return ReadCodedText(lines, PageLayout{}, find, use);
}

// Sizes are written in points and dumped in twips, so 12 becomes 240. The last bar stands before
// an empty paragraph that follows the last line, and that paragraph takes over the paragraph
// format: this is why [*3,567,20,-283,300] appears twice.
TEST(ReadCodedText, TakesTheCodesOfEachLine) {
  struct Case {
    const char* name;
    std::vector<std::wstring> lines;
    std::string want;
  };
  // Of the effects 1f only the low four bits stay, giving e15, and ff00 is dumped in decimal as
  // 65280. A paragraph code works on its whole line wherever it stands, while face, size and
  // effects count from the code onwards. A code cut off by the end of the line still applies the
  // fields closed by a semicolon: {{Arial;12 sets Arial and leaves 12 as text.
  const Case cases[] = {
      {"no codes", {L"abc"}, "<Courier New/200>abc|"},
      {"empty fields keep their value",
       {L"{{Arial;12}}ab{{;;3}}cd{{;14}}e"},
       "<Arial/240>ab<Arial/240/e3>cd<Arial/280/e3>e|"},
      {"formats carry over to the next line", {L"{{;;1}}a", L"b"}, "<Courier New/200/e1>a|<Courier New/200/e1>b|"},
      {"colour and effects are hexadecimal, other bits dropped",
       {L"{{;;1f;ff00}}x"},
       "<Courier New/200/e15/c65280>x|"},
      {"paragraph fields", {L"{{;;;;1;3;567;20;-283;300}}x"}, "[*3,567,20,-283,300]<Courier New/200>x|[*3,567,20,-283,300]"},
      {"a paragraph code anywhere in the line formats the line", {L"a{{;;;;;2}}b"}, "[2,0,0,0,0]<Courier New/200>ab|[2,0,0,0,0]"},
      {"Wingdings takes the symbol set", {L"{{wingdings}}a{{Arial}}b"}, "<wingdings/200/cs2>a<Arial/200>b|"},
      {"a command line is text", {L">{{Arial}}$1?"}, "<Courier New/200>>{{Arial}}$1?|"},
      {"an object found on the folders", {L"a{{+pic.png}}b"}, "<Courier New/200>a<obj pic.png found><Courier New/200>b|"},
      {"an object not found keeps its name", {L"{{+/etc/passwd}}"}, "<obj /etc/passwd>|"},
      {"an object without a name is text", {L"a{{+}}b{{;;1}}"}, "<Courier New/200>a}}b{{;;1}}|"},
      {"an unended code leaves its last field as text", {L"ab{{Arial;12"}, "<Courier New/200>ab<Arial/200>12|"},
      {"a single closing brace ends a code", {L"{{Arial}x"}, "<Arial/200>x|"},
      {"a face is cut at 31 characters",
       {L"{{" + std::wstring(40, L'F') + L"}}x"},
       "<" + std::string(31, 'F') + "/200>x|"},
      {"the page setup code is no text", {L"{{*1;20}}x"}, "<Courier New/200>x|"},
      {"a form feed line", {L"a", L"\f", L"b"}, "<Courier New/200>a|<Courier New/200>\f|<Courier New/200>b|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dump(Read(c.lines).doc), c.want);
  }
}

// A number field that cannot be read turns its whole code into text and adds a problem. Reading
// then goes on: after {{;;;xyz}} the code {{;12}} still sets 240.
TEST(ReadCodedText, ACodeThatIsNotWellFormedIsTextAndNamed) {
  struct Case {
    const char* name;
    std::wstring line;
    std::string want;
    std::size_t problems;
  };
  // A missing end is a problem too, but there the fields already closed have been used. The row
  // with blanks and a minus sign has none: its seventh field, -5, becomes the start indent, and
  // the alignment left empty is dumped as 1.
  const Case cases[] = {
      {"a size that is no number", L"a{{;zwölf;1}}b", "<Courier New/200>a{{;zwölf;1}}b|", 1},
      {"a colour that is no hexadecimal number", L"{{;;;xyz}}b{{;12}}c", "<Courier New/200>{{;;;xyz}}b<Courier New/240>c|", 1},
      {"a page setup field that is no number", L"{{*1;2o}}x", "<Courier New/200>{{*1;2o}}x|", 1},
      {"signs and blanks are numbers", L"{{; 12 ;;;;;-5}}x", "[1,-5,0,0,0]<Courier New/240>x|[1,-5,0,0,0]", 0},
      {"an unended code", L"ab{{Arial;12", "<Courier New/200>ab<Arial/200>12|", 1},
      {"an object code without its end", L"a{{+pic.png", "<Courier New/200>apic.png|", 1},
      {"a line cut inside a page setup code", L"{{*1;20", "<Courier New/200>20|", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = Read({c.line});
    EXPECT_EQ(Dump(read.doc), c.want);
    EXPECT_EQ(read.problems.size(), c.problems);
    // rfind from position 0 can match only at the start, so this is a prefix test; lines count
    // from one.
    if (!read.problems.empty()) EXPECT_EQ(read.problems[0].rfind(L"line 1: ", 0), 0u);
  }
  // The fields around the x are well formed, yet neither the orientation 1 nor the right margin 5
  // may reach the layout.
  const auto bad = Read({L"{{*1;x;5}}"});
  EXPECT_FALSE(bad.layoutGiven);
  EXPECT_EQ(bad.layout, PageLayout{});
}

TEST(ReadCodedText, PageSetupInMillimetresAndHeaderFooterFilesDropIt) {
  // Whole millimetres become hundredths, 20 giving 2000. The order is orientation, left, right,
  // top, bottom, header, footer.
  const auto doc = Read({L"{{*1;20;10;15;25;12;8}}x"});
  EXPECT_TRUE(doc.layoutGiven);
  PageLayout want;
  want.landscape = true;
  want.left = 2000, want.right = 1000, want.top = 1500, want.bottom = 2500, want.header = 1200, want.footer = 800;
  EXPECT_EQ(doc.layout, want);

  // Five empty fields leave the defaults, and only the sixth, the header height, is set.
  const auto partial = Read({L"{{*;;;;;7}}"});
  PageLayout onlyHeader;
  onlyHeader.header = 700;
  EXPECT_EQ(partial.layout, onlyHeader);

  // With kFormatsOnly the setup and the object vanish without leaving text, but the {{;;1}} after
  // them still makes b bold.
  const auto side = Read({L"{{*1;20;10;15;25;12;8}}a{{+pic.png}}{{;;1}}b"}, CodeUse::kFormatsOnly);
  EXPECT_FALSE(side.layoutGiven);
  EXPECT_EQ(side.layout, PageLayout{});
  EXPECT_EQ(Dump(side.doc), "<Courier New/200>a<Courier New/200/e1>b|");
}

// A document as the view would hand it over: runs of the given formats in one paragraph each.
StyledDoc Doc(const std::vector<std::vector<StyledRun>>& paras) {
  StyledDoc doc;
  // Cleared first so that the document has just the paragraphs given, whatever a new StyledDoc
  // starts with.
  doc.paras.clear();
  for (const auto& runs : paras) {
    StyledPara p;
    p.runs = runs;
    // An empty paragraph keeps the default end format.
    if (!runs.empty()) p.endFormat = runs.back().format;
    doc.paras.push_back(p);
  }
  return doc;
}

StyledRun TextRun(const std::wstring& text, std::uint32_t effects = 0) {
  StyledRun r;
  r.text = text;
  r.format.effects = effects;
  return r;
}

// A code must not split a piece of the form language, so a format change that falls inside one is
// held back to its end.
TEST(WriteCodedText, PutsCodesOnlyOutsideTheFormLanguage) {
  // The page setup of a default PageLayout, and below it the first code of a default format, whose
  // sixth field, 1, is the alignment.
  const std::wstring kSetup = L"{{*0;15;10;10;15;0;0}}";
  const std::wstring kFirst = L"{{Courier New;10;;;;1}}";
  StyledRun object;
  object.object = L"/some/folder/pic.png";
  struct Case {
    const char* name;
    StyledDoc doc;
    std::wstring want;
  };
  // In x$1 ab?c bold starts at a, inside the slot that ends with the question mark, so the code
  // appears only before c. A command line takes no code at all: with >P 1 first, page setup and
  // formats both move to the next line, where bold shows as effects 1.
  const Case cases[] = {
      {"plain new text: the page setup and one code", Doc({{TextRun(L"abc")}}), kSetup + kFirst + L"abc"},
      {"a change leaves the fields before it empty",
       Doc({{TextRun(L"a"), TextRun(L"b", kBold)}, {TextRun(L"c", kBold)}}),
       kSetup + kFirst + L"a{{;;1}}b\r\nc"},
      {"a change inside a slot waits for its end",
       Doc({{TextRun(L"x$1 "), TextRun(L"ab?c", kBold)}}),
       kSetup + kFirst + L"x$1 ab?{{;;1}}c"},
      {"a run of # and an @ form",
       Doc({{TextRun(L"#"), TextRun(L"##y@"), TextRun(L"D12z", kItalic)}}),
       kSetup + kFirst + L"###y@D12{{;;2}}z"},
      {"none in a command line, the next line takes it",
       Doc({{TextRun(L">P "), TextRun(L"1", kBold)}, {TextRun(L"n", kBold)}}),
       L">P 1\r\n" + kSetup + L"{{Courier New;10;1;;;1}}n"},
      {"an object by its bare name", Doc({{TextRun(L"a"), object}}), kSetup + kFirst + L"a{{+pic.png}}"},
      {"the last paragraph has no line end", Doc({{TextRun(L"a")}, {}}), kSetup + kFirst + L"a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::ToUtf8(WriteCodedText(c.doc, PageLayout{})), vexo::ToUtf8(c.want));
  }
}

// Split as the file reader splits.
std::vector<std::wstring> Lines(const std::wstring& text) { return DecodeTextFile(EncodeTextFile(text, true, true), true).lines; }

// The written text need not match the input lines, since the writer chooses its own codes. What
// counts is that reading it yields the same document and layout, and that writing those once more
// changes nothing.
TEST(WriteCodedText, WhatItWritesReadsBackTheSame) {
  const std::vector<std::wstring> lines = {
      L"{{*1;20;12;15;25;12;8}}{{Arial;12;5;ff;;3;567;10;-283;300}}Заголовок {{;14;;;;;;;;0}}отчёта",
      L">IF 1",
      L"{{Times New Roman;9;8;0;1;2;0;0;0}}$1  ?$2 ?#### @D",
      L"",
      L"{{;;;;0;1}}конец",
  };
  const auto first = Read(lines);
  const std::wstring written = WriteCodedText(first.doc, first.layout);
  const auto second = Read(Lines(written));
  // Dump leaves out endFormat and the format of an object, so the documents are compared whole as
  // well; the dump shows where they differ.
  EXPECT_EQ(Dump(second.doc), Dump(first.doc));
  EXPECT_EQ(second.doc, first.doc);
  EXPECT_EQ(second.layout, first.layout);
  EXPECT_EQ(WriteCodedText(second.doc, second.layout), written);
}

TEST(TextFile, EncodingRoundTripsAndLinesEndAtLineFeeds) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ansi;
    std::vector<std::wstring> lines;
    bool utf16;
  };
  // The first row gives its length because its bytes contain zeros, where a plain literal would
  // end. The rows without a mark pick the ANSI or the OEM page by the flag.
  const Case cases[] = {
      {"UTF-16 after its mark", std::string("\xFF\xFE\x1F\x04\n\x00\x61\x00", 8), false, {L"П", L"a"}, true},
      {"ANSI page", "\xCF\xF0\xE8\r\n\r\nb", true, {L"При", L"", L"b"}, false},
      {"OEM page", "\x8F\xE0\xA8\n", false, {L"При"}, false},
      {"a last line feed adds no line", "a\n", true, {L"a"}, false},
      {"empty", "", true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = DecodeTextFile(c.bytes, c.ansi);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.utf16, c.utf16);
    std::wstring text;
    // Each line gets an end here, the last one too, and the number of lines must not grow by it.
    for (const auto& l : got.lines) text += l + L"\r\n";
    EXPECT_EQ(DecodeTextFile(EncodeTextFile(text, got.utf16, c.ansi), c.ansi).lines, c.lines);
  }
  // Each page keeps its bytes: the same text is other bytes in the other page.
  EXPECT_EQ(EncodeTextFile(L"П", false, true), "\xCF");
  EXPECT_EQ(EncodeTextFile(L"П", false, false), "\x8F");
}

}  // namespace
