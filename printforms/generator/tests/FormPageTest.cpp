/*
 * Checks how a form page is found, parsed and walked. A test writes page files such as f.1 into a
 * temporary folder, takes a new KolumRun from NewRun, builds a FormPage on it and loads the page;
 * Walk then collects the lines handed out. No form lines are written here, so out.txt holds only
 * the reported errors, which CloseAndReadErrors returns. Load and NextLine also read and change
 * the run's field tables and counters, so those are set up or checked beside the page.
 */
#include "printforms/generator/FormPage.h"

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

using kolum_test::Enc;

struct Pages : vexo::test::TempDirTest {
  // The form name may carry a folder: "B/f" with page 1 is the file f.1 in folder B.
  void Page(int n, const std::wstring& text, Enc enc = Enc::kUtf16, const char* form = "f") {
    kolum_test::WriteText(temp / (std::string(form) + "." + std::to_string(n)), text, enc);
  }
  std::wstring Out() { return kolum_test::ReadUtf16(temp / "out.txt"); }
  // Destroys the run before it and starts out.txt afresh, since append is false. A FormPage works
  // on the run it was built with, so one built on the earlier run must not be used after this
  // call.
  KolumRun& NewRun() {
    run = std::make_unique<KolumRun>();
    run->programDir = temp.Path();
    run->runTime = 1709622489;  // 2024-03-05 07:08:09 UTC
    EXPECT_TRUE(run->output.Open(vexo::FromUtf8((temp / "out.txt").string()), false, false));
    return *run;
  }
  // Closing comes first, so that the text is in the file when it is read. It ends the run's
  // output, so it is called last.
  std::wstring CloseAndReadErrors() {
    run->output.Close();
    return Out();
  }
  // The first characters of the lines the walk hands out, at most 50 of them.
  static std::wstring Walk(FormPage& page, bool finishing) {
    std::wstring seen;
    // The cap lets a page that loops without end fail its comparison instead of hanging the test.
    for (int i = 0; i < 50; ++i) {
      const FormLine* line = page.NextLine(finishing);
      if (!line) break;
      seen += line->text[0];
    }
    return seen;
  }
  // Held by pointer because a KolumRun cannot be assigned afresh: its TblInput forbids copying.
  std::unique_ptr<KolumRun> run;
};

TEST_F(Pages, LoadErrorsAreNumberedWithTheirDetail) {
  struct Case {
    const char* name;
    std::wstring page;
    int error;
    std::wstring detail;
  };
  // The block length is refused at 0 and 101, the repeat count at 0, 1001 or when missing. The
  // detail is the whole line with its line feed, except for the label errors, which give the bare
  // label. A lower case "repeat" is a keyword, as its error 1 shows, but the Russian word in lower
  // case is an unknown command.
  const Case cases[] = {
      {"block length 0", L">ПОВТОР 0:2\n", 1, L">ПОВТОР 0:2\n"},
      {"block length 101", L"A\n>repeat 101:2\n", 1, L">repeat 101:2\n"},
      {"repeat count 0", L">REPEAT 3:0\n", 2, L">REPEAT 3:0\n"},
      {"repeat count 1001", L">ПОВТОР 3:1001\n", 2, L">ПОВТОР 3:1001\n"},
      {"repeat count missing", L">ПОВТОР 3\n", 2, L">ПОВТОР 3\n"},
      {"a label twice", L">7\nA\n>7\n", 3, L"7"},
      {"a macro character for two fields", L">*=$5\n>*=$6\n", 4, L">*=$6\n"},
      {"a field with two macro characters", L">*=$5\n>+=$5\n", 4, L">+=$5\n"},
      {"a macro character in both tables", L">*=$5\n>*=&5\n", 4, L">*=&5\n"},
      {"the Russian keyword in lower case", L">повтор 3:2\n", 5, L">повтор 3:2\n"},
      {"an unknown command", L">что-то\n", 5, L">что-то\n"},
      {"a lone '>'", L">\n", 5, L">\n"},
      {"a missing label", L">1\n>ПЕРЕХОД 9\n", 6, L"9"},
      {"a field kind other than $ or &", L">1\n>ПЕРЕХОД 1 #4\n", 0, L">ПЕРЕХОД 1 #4\n"},
      {"a condition other than ^", L">1\n>jump to 1 $4x\n", 0, L">jump to 1 $4x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page(1, c.page);
    FormPage page(NewRun(), L"f");
    // The error also goes to the console; capturing keeps it out of the test's own output.
    testing::internal::CaptureStdout();
    const bool loaded = page.Load(1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    // A detail that is a whole line brings its own line feed, so such a text ends with "\n\r\n".
    EXPECT_EQ(CloseAndReadErrors(), FormErrorText(c.error) + c.detail + L"\r\n");
  }
}

TEST_F(Pages, ErrorsGoToTheConsoleInItsCharacterSet) {
  // LC_ALL belongs to the whole process and is put back at the end, or removed if it was not set.
  // The checks in the loop are EXPECT so that a failure cannot return before that.
  const auto old = vexo::EnvironmentValue("LC_ALL");
  Page(1, L">7\n>7\n");
  for (const char* locale : {"C.UTF-8", "ru_RU.CP866"}) {
    SCOPED_TRACE(locale);
    vexo::SetEnvironmentValue("LC_ALL", locale);
    FormPage page(NewRun(), L"f");
    testing::internal::CaptureStdout();
    const bool loaded = page.Load(1);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    const std::wstring want = FormErrorText(3) + L"7\n";
    // The same message is expected as UTF-8 under the first locale and in code page 866 under the
    // second. On the console it ends with a plain line feed, unlike in the output file.
    EXPECT_EQ(console, std::string(locale) == "C.UTF-8" ? vexo::ToUtf8(want) : vexo::ToOem(want));
  }
  if (old)
    vexo::SetEnvironmentValue("LC_ALL", *old);
  else
    vexo::RemoveEnvironmentValue("LC_ALL");
}

TEST_F(Pages, KeywordsInEverySpelling) {
  struct Case {
    const char* name;
    std::wstring command;
    Enc enc;
    int kind;
  };
  // The escaped spellings are the code page 866 bytes of the Russian keywords shown as
  // Windows-1251 characters: the first letter is byte 8F in 866, which reads as U+040F in 1251.
  const Case cases[] = {
      {"jump", L">ПЕРЕХОД 1", Enc::kUtf16, FormLine::kJump},
      {"jump in code page 866 read as 1251", L">\x040F\x2026\x0452\x2026\x2022\x040B\x201E 1", Enc::kUtf16,
       FormLine::kJump},
      {"jump in code page 866", L">ПЕРЕХОД 1", Enc::kOem, FormLine::kJump},
      {"jump to", L">jump to 1", Enc::kUtf16, FormLine::kJump},
      {"JUMP TO", L">JUMP TO 1", Enc::kUtf16, FormLine::kJump},
      {"Jump To", L">Jump To 1 &2^", Enc::kUtf16, FormLine::kJump},
      {"repeat", L">ПОВТОР 1:2", Enc::kUtf16, FormLine::kRepeat},
      {"repeat in code page 866 read as 1251", L">\x040F\x040B\x201A\x2019\x040B\x0452 1:2", Enc::kUtf16,
       FormLine::kRepeat},
      {"REPEAT", L">REPEAT 1:2", Enc::kUtf16, FormLine::kRepeat},
      {"macro", L">*=&3", Enc::kUtf16, FormLine::kMacro},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page(1, L">1\n" + c.command + L"\nA\n", c.enc);
    FormPage page(NewRun(), L"f");
    ASSERT_TRUE(page.Load(1)) << vexo::ToUtf8(CloseAndReadErrors());
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(page.Lines().size(), 3u);
    EXPECT_EQ(page.Lines()[1].kind, c.kind);
    if (c.kind == FormLine::kJump) {
      // After loading, number holds the index of the line to jump to and not the label 1 written
      // on the page.
      EXPECT_EQ(page.Lines()[1].number, 0) << "the label's line";
    }
  }
}

TEST_F(Pages, MacroCharactersHoldAcrossPages) {
  Page(1, L">*=$5\nA\n");
  Page(2, L">*=$5\n>*=$6\nB\n");
  FormPage page(NewRun(), L"f");
  ASSERT_TRUE(page.Load(1));
  // Replaces page 2 before it is loaded. Taken alone this page is valid, so the error can only
  // come from the '*' that page 1 gave to field 5.
  Page(2, L">*=$6\nB\n");
  testing::internal::CaptureStdout();
  const bool loaded = page.Load(2);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(CloseAndReadErrors(), FormErrorText(4) + L">*=$6\n\r\n");
}

TEST_F(Pages, TextLinesRegisterFieldsAndGiveDocumentFieldsTheirText) {
  // The tags cover "$", "$$" and "@@" for record fields and "&" slots with plain text, a date
  // code, an alignment sign and blanks only.
  Page(1, L"$3 x$$7 @@5\t&1Итого за @D? &2=abc? &4 ? &6@T$ &8@1 и @x?\n");
  KolumRun& r = NewRun();
  // Given a value beforehand to show that loading replaces it with the text of the slot.
  r.docTab.Create(1);
  r.docTab.Select(1);
  r.docTab.SetValue(L"old");
  FormPage page(r, L"f");
  ASSERT_TRUE(page.Load(1));
  // Field 0 is registered although no tag names it. Field 1 appears only as "&1", so it must stay
  // out of the record table.
  for (int n : {0, 3, 5, 7}) EXPECT_TRUE(r.rowTab.Select(n)) << n;
  EXPECT_FALSE(r.rowTab.Select(1));
  auto doc = [&](int n) { return r.docTab.Select(n) ? r.docTab.Current()->value : L"<none>"; };
  EXPECT_EQ(doc(1), L"05.03.2024");
  EXPECT_EQ(doc(2), L"abc");
  EXPECT_EQ(doc(4), L"");
  EXPECT_EQ(doc(6), L"05.03.2024 07:08");
  EXPECT_EQ(doc(8), L"x") << "@1 gives field 1's value, @x an empty text";
}

TEST_F(Pages, PagesAreFoundOnTheFolderListAgainstTheProgramFolder) {
  Page(1, L"first\n", Enc::kUtf16, "B/f");
  Page(1, L"second\n", Enc::kUtf16, "C/f");
  KolumRun& r = NewRun();
  // Folder A does not exist and is passed over. B is written the Windows way with a trailing
  // backslash, must still be found, and goes before C.
  r.settings.folders = L"A;.\\B\\;C";
  FormPage page(r, L"f");
  ASSERT_TRUE(page.Load(1));
  EXPECT_EQ(page.Lines()[0].text, L"first\n");
  EXPECT_FALSE(page.Load(2)) << "no page 2 anywhere";
  FormPage withExtension(r, L"f.txt");
  EXPECT_FALSE(withExtension.Load(1));
  // The page number stays -1 as long as no page has been loaded.
  EXPECT_EQ(withExtension.PageNumber(), -1);
}

TEST_F(Pages, ReloadingAPageRestartsItWithoutReadingItAgain) {
  Page(2, L"A\nB\n");
  FormPage page(NewRun(), L"f");
  ASSERT_TRUE(page.Load(2));
  // Moves the walk off the first line, so that the "AB" below proves a restart.
  EXPECT_EQ(page.NextLine(false)->text, L"A\n");
  // The file now differs from the loaded page; had the second Load read it, the walk would give
  // "c".
  Page(2, L"changed\n");
  ASSERT_TRUE(page.Load(2));
  EXPECT_EQ(Walk(page, false), L"AB");
}

TEST_F(Pages, WalkThroughRepeatsJumpsAndBreaks) {
  struct Case {
    const char* name;
    std::wstring page;
    std::wstring field4;  // record field 4's text
    int breaks;
    bool finishing;
    std::wstring want;
    int wantBreaksLeft;
    std::wstring errors;
  };
  const std::wstring e7 = FormErrorText(7) + L"\r\n", e8 = FormErrorText(8) + L"\r\n";
  // "ПОВТОР 3:2" hands out the next three text lines twice, then D. Labels and macro lines do not
  // count towards the block, so 2:3 covers A and B. A waiting break cuts the passes to one or
  // stops a plain jump, and is used up by it; a conditional jump leaves it at 1. A jump back that
  // takes nothing from the record is followed once and then left, which gives "AAB".
  const Case cases[] = {
      {"a block of 3 twice", L">ПОВТОР 3:2\nA\nB\nC\nD\n", L"", 0, false, L"ABCABCD", 0, L""},
      {"a break ends the pass", L">ПОВТОР 3:2\nA\nB\nC\nD\n", L"", 1, false, L"ABCD", 0, L""},
      {"labels and macros are skipped", L">ПОВТОР 2:3\nA\n>5\n>*=$9\nB\nC\n", L"", 0, false, L"ABABABC", 0,
       L""},
      {"too few lines for the block", L">ПОВТОР 3:2\nA\nB\n", L"", 0, false, L"AB", 0, e7},
      {"^ jumps when the field is used up", L">ПЕРЕХОД 7 $4^\nA\n>7\nB\n", L"", 0, false, L"B", 0, L""},
      {"^ goes on while it has text", L">ПЕРЕХОД 7 $4^\nA\n>7\nB\n", L"x", 0, false, L"AB", 0, L""},
      {"no ^ jumps while it has text", L">ПЕРЕХОД 7 $4\nA\n>7\nB\n", L"x", 0, false, L"B", 0, L""},
      {"a break stops one plain jump", L">ПЕРЕХОД 7\nA\n>7\nB\n", L"", 1, false, L"AB", 0, L""},
      {"conditional jumps ignore breaks", L">ПЕРЕХОД 7 $4\nA\n>7\nB\n", L"x", 1, false, L"B", 1, L""},
      {"$0: the record is untouched", L">ПЕРЕХОД 7 $0\nA\n>7\nB\n", L"x", 0, false, L"B", 0, L""},
      {"$0^: the record is untouched", L">ПЕРЕХОД 7 $0^\nA\n>7\nB\n", L"x", 0, false, L"AB", 0, L""},
      {"a loop without a text line", L">1\n>ПЕРЕХОД 1\n", L"x", 0, false, L"", 0, e8},
      {"finishing never jumps back", L">1\nA\n>ПЕРЕХОД 1\nB\n", L"x", 0, true, L"AB", 0, L""},
      {"finishing jumps forward", L">ПЕРЕХОД 1\nA\n>1\nB\n", L"", 0, true, L"B", 0, L""},
      {"finishing on a label and a jump back", L">1\n>ПЕРЕХОД 1\n", L"", 0, true, L"", 0, L""},
      {"a loop that consumes nothing is left", L">1\nA\n>ПЕРЕХОД 1 $4\nB\n", L"x", 0, false, L"AAB", 0, L""},
      {"and with no data left at all", L">1\nA\n>ПЕРЕХОД 1 $4^\nB\n", L"", 0, true, L"AAB", 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page(1, c.page);
    KolumRun& r = NewRun();
    FormPage page(r, L"f");
    // A page that does not name field 4 would not bring it into the table, and the value set below
    // needs it.
    r.rowTab.Create(4);
    ASSERT_TRUE(page.Load(1)) << vexo::ToUtf8(CloseAndReadErrors());
    r.rowTab.Select(4);
    r.rowTab.SetValue(c.field4);
    // Stands in for the data reading, which sets this length together with the record. The "$0"
    // conditions need it: a record is untouched while its remaining length equals the initial one.
    r.recordInitialLength = r.rowTab.TotalRemaining();
    // Set after loading and just before the walk, so that what is left afterwards shows which
    // commands used up a break.
    r.breakCount = c.breaks;
    testing::internal::CaptureStdout();
    const std::wstring walked = Walk(page, c.finishing);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(walked, c.want);
    EXPECT_EQ(r.breakCount, c.wantBreaksLeft);
    EXPECT_EQ(CloseAndReadErrors(), c.errors);
  }
}

}  // namespace
