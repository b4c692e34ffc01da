/*
 * Checks how data and common files turn into field values, and how a field table grows and
 * refuses. Most tests write small files into a temporary folder, call ReadDocumentFields and then,
 * where needed, ReadRowFields or ReadCommonFile on the same KolumRun, and look at the tables and
 * counters left in it. The order matters, because ReadRowFields goes on in the input that
 * ReadDocumentFields began.
 */
#include "printforms/generator/FieldReaders.h"

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

using kolum_test::Enc;

struct Run : vexo::test::TempDirTest {
  KolumRun run;
  void SetUp() override { run.programDir = temp.Path(); }
  void Input(const std::wstring& text, Enc enc = Enc::kUtf16) {
    kolum_test::WriteText(temp / "data.tbl", text, enc);
    run.settings.inputFile = vexo::FromUtf8((temp / "data.tbl").string());
  }
  std::wstring Row(int n) {
    run.rowTab.Select(n);
    return run.rowTab.Current() ? run.rowTab.Current()->value : L"<none>";
  }
  std::wstring Doc(int n) {
    run.docTab.Select(n);
    return run.docTab.Current() ? run.docTab.Current()->value : L"<none>";
  }
};

TEST_F(Run, RecordFieldsFromTags) {
  struct Case {
    const char* name;
    std::wstring data;
    int field;
    std::wstring want;
  };
  // The character \001 stands between the segments of a field: the second "$12;" puts "def" behind
  // "abc". Blanks before a line feed go with it, so "one  \ntwo" gives "one two", while a line
  // feed after a backslash is kept.
  const Case cases[] = {
      {"a repeated tag makes segments", L"$12;abc\n$12;def\n@\n", 12, L"abc\001def"},
      {"a line feed reads as one blank", L"$3;one  \ntwo\n@", 3, L"one two"},
      {"backslash keeps the next character", L"$3;a\\@b\\$c\\\\d\\\ne@", 3, L"a@b$c\\d\ne"},
      {"a tag without ';' stays text", L"$3;x$4y@", 3, L"x$4y"},
      {"an unregistered field loses its text", L"$3;a$9;zzz$3;b@", 3, L"a\001b"},
      {"text before the first tag goes to field 0", L">lead$3;x@", 0, L"lead"},
      {"a '>' inside a line is text", L"$3;a>b@", 3, L"a>b"},
      {"a big number is no field of ours", L"$99999999999;x$3;y@", 3, L"y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table, so that no field or text of the case before can show in this one.
    run.rowTab = FieldTab();
    // Field 9 is left out on purpose: its "zzz" must vanish. Field 4 is there to show that "$4"
    // without ';' stays text even for a registered field.
    for (int n : {0, 3, 4, 12}) run.rowTab.Create(n);
    Input(c.data);
    ASSERT_TRUE(ReadDocumentFields(run));
    ASSERT_TRUE(ReadRowFields(run));
    EXPECT_EQ(Row(c.field), c.want);
    EXPECT_EQ(run.recordInitialLength, run.rowTab.TotalRemaining());
  }
}

// Without field 0 the text "lead" has nowhere to go, and reading the record does not add the
// field.
TEST_F(Run, FieldZeroOnlyWhenRegistered) {
  run.rowTab.Create(3);
  Input(L">lead$3;x@");
  ASSERT_TRUE(ReadDocumentFields(run));
  ASSERT_TRUE(ReadRowFields(run));
  EXPECT_EQ(Row(0), L"<none>");
  EXPECT_EQ(Row(3), L"x");
}

TEST_F(Run, RecordsBreaksAndTheCutLastRecord) {
  run.rowTab.Create(3);
  // The two lines that begin with '>' stand between records and count as one break each, with or
  // without text behind the '>'. breakCount adds up over the reads, from 0 to 1 to 2.
  Input(L"&1;Head\n$3;first@\n>\n$3;second@\n>x\n$3;cut");
  ASSERT_TRUE(ReadDocumentFields(run));
  EXPECT_EQ(Doc(1), L"Head");
  ASSERT_TRUE(ReadRowFields(run));
  EXPECT_EQ(Row(3), L"first");
  EXPECT_EQ(run.breakCount, 0);
  ASSERT_TRUE(ReadRowFields(run));
  EXPECT_EQ(Row(3), L"second");
  EXPECT_EQ(run.breakCount, 1);
  // The length of "second" alone; the 5 of "first" is replaced, not added to.
  EXPECT_EQ(run.recordInitialLength, 6);
  EXPECT_FALSE(ReadRowFields(run)) << "a record without '@' is no record";
  EXPECT_EQ(run.breakCount, 2);
  EXPECT_EQ(Row(3), L"cut") << "its text stays for the closing page";
  EXPECT_EQ(run.recordInitialLength, 0);
}

TEST_F(Run, DocumentFieldsInEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ansi;
    std::wstring want1;
  };
  // "dropped" stands before the first tag and reaches no field, not even field 0. The line feed
  // inside field 1 becomes a blank, the one at its end disappears.
  const std::wstring text = L"dropped&1;Отчёт №5\nза март\n&2;5$ each\n$3;x@";
  // In the last case FE FF is not the FF FE that marks UTF-16, so both bytes are decoded with code
  // page 866.
  const Case cases[] = {
      {"UTF-16 with its mark", kolum_test::Encode(text, Enc::kUtf16), false, L"Отчёт №5 за март"},
      {"code page 866", kolum_test::Encode(text, Enc::kOem), false, L"Отчёт №5 за март"},
      {"Windows-1251 with -w", kolum_test::Encode(text, Enc::kAnsi), true, L"Отчёт №5 за март"},
      {"a big-endian mark is 8-bit text", "&1;\xFE\xFF", false, L"\x25A0\x00A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run.docTab = FieldTab();
    run.settings.ansi = c.ansi;
    kolum_test::WriteBytes(temp / "data.tbl", c.bytes);
    run.settings.inputFile = vexo::FromUtf8((temp / "data.tbl").string());
    ASSERT_TRUE(ReadDocumentFields(run));
    EXPECT_EQ(Doc(1), c.want1);
    EXPECT_EQ(Doc(0), L"<none>");
    // The big-endian case is 5 bytes long and has no field 2, so the check passes it by.
    if (c.bytes.size() > 10) {
      EXPECT_EQ(Doc(2), L"5$ each") << "'$' starts the records only at a line start";
    }
  }
}

TEST_F(Run, MissingInputIsRefused) {
  run.settings.inputFile = vexo::FromUtf8((temp / "none.tbl").string());
  EXPECT_FALSE(ReadDocumentFields(run));
  run.settings.inputFile = vexo::FromUtf8(temp.Path().string());
  EXPECT_FALSE(ReadDocumentFields(run)) << "a folder";
}

TEST_F(Run, CommonFileAddsFieldsAndTheFirstFolderWins) {
  Input(L"&1;from input\n@");
  kolum_test::WriteText(temp / "A" / "common.txt", L"skipped&1;A1\n&2;A2\n&3;A3 line  \nmore\n", Enc::kOem);
  kolum_test::WriteText(temp / "B" / "common.txt", L"&2;B2&4;B4 \\x");
  run.settings.commonFile = L"common.txt";
  // The files of both folders are read, not just the first one found: field 4 comes from B
  // although A has a file of that name. A value once set stays, so the input goes before A and A
  // before B.
  run.settings.folders = L"A;missing;" + vexo::FromUtf8((temp / "B").string());
  ASSERT_TRUE(ReadDocumentFields(run));
  ReadCommonFile(run);
  EXPECT_EQ(Doc(1), L"from input");
  EXPECT_EQ(Doc(2), L"A2");
  EXPECT_EQ(Doc(3), L"A3 line more");
  EXPECT_EQ(Doc(4), L"B4 \\x") << "no escape in the common file";
  EXPECT_EQ(Doc(0), L"<none>");
}

// The table starts with room for 100 fields and the 101st makes it 150. It ends at 65535 fields;
// when full it refuses a new number but still finds the ones it has.
TEST(FieldTab, GrowsBySteps_ThenRefuses) {
  FieldTab tab;
  EXPECT_EQ(tab.Capacity(), 100u);
  for (int n = 0; n < 100; ++n) ASSERT_EQ(tab.Create(n), FieldTab::Created::kInserted);
  EXPECT_EQ(tab.Capacity(), 100u);
  EXPECT_EQ(tab.Create(100), FieldTab::Created::kInserted);
  EXPECT_EQ(tab.Capacity(), 150u);
  for (int n = 101; n < 65535; ++n) ASSERT_EQ(tab.Create(n), FieldTab::Created::kInserted);
  EXPECT_EQ(tab.Count(), 65535u);
  EXPECT_EQ(tab.Create(70000), FieldTab::Created::kFull);
  EXPECT_EQ(tab.Create(5), FieldTab::Created::kExisting);
  EXPECT_TRUE(tab.Select(65534));
  EXPECT_FALSE(tab.Select(70000));
}

TEST_F(Run, AFullTableIsReportedOnceAndTheRestStaysReadable) {
  std::wstring data;
  // Fields 0 to 65534 fill the table. The five from 65535 to 65539 are refused, and only the first
  // of them is named in the report.
  for (int n = 0; n < 65540; ++n) data += L"&" + std::to_wstring(n) + L";v";
  Input(data);
  run.settings.outputFile = vexo::FromUtf8((temp / "out.txt").string());
  // Opened before the reading, since the report goes to the output as well as to the console.
  ASSERT_TRUE(run.output.Open(run.settings.outputFile, false, false));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ReadDocumentFields(run));
  const std::string console = testing::internal::GetCapturedStdout();
  run.output.Close();
  EXPECT_EQ(run.docTab.Count(), 65535u);
  EXPECT_EQ(Doc(65534), L"v");
  EXPECT_EQ(kolum_test::ReadUtf16(temp / "out.txt"), FormErrorText(13) + L"65535\r\n");
  EXPECT_NE(console.find("65535"), std::string::npos);
}

}  // namespace
