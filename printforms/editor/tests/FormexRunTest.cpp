/*
 * Checks switch parsing, side names, generator runs, the object lookup and the document kinds. The
 * generator tests lay a stub program in a temporary folder, steer it through a file beside it and
 * compare the arguments it recorded or the message its run gives. Expected messages and kinds are
 * the Russian texts of the string tables, so those must be loadable when the tests run.
 */
#include "printforms/editor/FormexRun.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

// The rows also pin what stays at its default: ansi is expected true wherever neither -w nor -a is
// given, and the file name is empty when there are only switches.
TEST(ParseFormexSwitches, TakesTheLettersInEitherCaseAndTheFileName) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool generation, deleteAtExit, ansi;
    std::wstring output, form, file;
  };
  const Case cases[] = {
      {"a file name only", {L"/tmp/x.1"}, false, false, true, L"", L"", L"/tmp/x.1"},
      {"the console's start",
       {L"-o/tmp/TBL1.tmp", L"-i/tmp/LBT1.tmp", L"-p../Common", L"-bStatLift", L"-w", L"-d", L"-t"},
       true, true, true, L"/tmp/TBL1.tmp", L"StatLift", L""},
      {"upper case", {L"-OC:\\out.txt", L"-BForm", L"-A"}, true, false, false, L"C:\\out.txt", L"Form", L""},
      {"-d without generation is dropped", {L"-d", L"-r", L"a.tbl"}, false, false, true, L"", L"", L"a.tbl"},
      {"a value with blanks stays one value", {L"-o/tmp/a b.tmp"}, true, false, true, L"/tmp/a b.tmp", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ParseFormexSwitches(c.args);
    EXPECT_EQ(s.generation, c.generation);
    EXPECT_EQ(s.deleteAtExit, c.deleteAtExit);
    EXPECT_EQ(s.ansi, c.ansi);
    EXPECT_EQ(s.output, c.output);
    EXPECT_EQ(s.form, c.form);
    EXPECT_EQ(s.fileToOpen, c.file);
  }
  // These two flags have no column in the table above.
  EXPECT_TRUE(ParseFormexSwitches({L"-r"}).readOnly);
  EXPECT_TRUE(ParseFormexSwitches({L"-l"}).landscape);
}

// Only a dot in the last path component starts an extension: "/a.b/report" gets its suffix at the
// very end, and a backslash ends a folder just as a slash does.
TEST(SideNames, AddTheSuffixToTheNameBeforeItsExtension) {
  struct Case {
    std::wstring in, top, bottom;
  };
  const Case cases[] = {
      {L"/tmp/TBL1.tmp", L"/tmp/TBL1_top.tmp", L"/tmp/TBL1_bottom.tmp"},
      {L"StatLift", L"StatLift_top", L"StatLift_bottom"},
      {L"/a.b/report", L"/a.b/report_top", L"/a.b/report_bottom"},
      {L"C:\\f.x\\r.1", L"C:\\f.x\\r_top.1", L"C:\\f.x\\r_bottom.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.in));
    FormexSettings s;
    s.generation = true;
    // One value serves as both output and form, since the file names and the form names follow the
    // same suffix rule.
    s.output = c.in;
    s.form = c.in;
    // "other" must not show up in the result: in generation mode the opened file is ignored.
    EXPECT_EQ(TopFileName(s, L"other"), c.top);
    EXPECT_EQ(BottomFileName(s, L"other"), c.bottom);
    EXPECT_EQ(TopFormName(s), c.top);
    EXPECT_EQ(BottomFormName(s), c.bottom);
    s.generation = false;
    EXPECT_EQ(TopFileName(s, c.in), c.top);  // beside the opened file
  }
}

// Lay puts the stub in place, Settings makes switches that lead to it, and Record returns what it
// wrote down. Lay has to come before a run that should find a generator.
struct Generator : vexo::test::TempDirTest {
  void Lay(const std::string& how) {
    std::filesystem::create_directories(temp / "bin");
    // Overwriting lets a test lay the stub again over an earlier copy.
    std::filesystem::copy_file(FORMEX_STUB_KOLUM, temp / "bin" / "Kolum",
                               std::filesystem::copy_options::overwrite_existing);
    // The stub's orders for its next run; the tests use "exit 0", "exit 1" and "hang".
    std::ofstream(temp / "bin" / "Kolum.how") << how;
  }
  // Without a record file the result is an empty string, so a stub that never ran fails the
  // comparison.
  std::string Record() {
    std::ifstream in(temp / "bin" / "Kolum.record");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  FormexSettings Settings() {
    // The blank in the output and the "-oEvil" inside the form would turn into extra arguments if
    // the values were joined and split again. The stub is laid only in bin, the second folder of
    // the list, so the search has to go past the first.
    auto s = ParseFormexSwitches({L"-o" + (temp / "out put.tmp").wstring(), L"-i/tmp/in.tmp", L"-p../none;bin",
                                  L"-b -oEvil", L"-w"});
    return s;
  }
};

TEST_F(Generator, RunsKolumFromTheFolderListWithOneArgumentPerSwitch) {
  Lay("exit 0");
  const auto s = Settings();
  const auto run = RunGenerator(s, temp.Path(), s.output, s.form);
  EXPECT_EQ(run.result, GeneratorRun::Result::kDone);
  EXPECT_EQ(GeneratorMessage(run), std::nullopt);
  // One argument per line: the form keeps its leading blank and "-oEvil" on one line, and "-f"
  // stands bare because no common value was given.
  EXPECT_EQ(Record(), "-o" + (temp / "out put.tmp").string() + "\n-i/tmp/in.tmp\n-p../none;bin\n-b -oEvil\n-f\n-w\n");
}

TEST_F(Generator, FailuresGiveTheirMessages) {
  const auto s = Settings();
  const std::wstring kolum = (temp / "bin" / "Kolum").wstring();
  // In the message's command line only the arguments with blanks are quoted.
  const std::wstring line = L"\"-o" + (temp / "out put.tmp").wstring() +
                            L"\" -i/tmp/in.tmp -p../none;bin \"-b -oEvil\" -f -w";
  struct Case {
    const char* name;
    std::string how;  // empty: no Kolum laid
    // The hanging case gets 100 ms to stay quick; the others get a minute, so that a slow machine
    // does not turn them into timeouts.
    std::chrono::milliseconds deadline;
    GeneratorRun::Result result;
    std::wstring message;
  };
  const Case cases[] = {
      {"missing", "", std::chrono::seconds(60), GeneratorRun::Result::kMissing,
       L"Не найден генератор печатных форм KOLUM.EXE"},
      {"non-zero exit", "exit 1", std::chrono::seconds(60), GeneratorRun::Result::kFailed,
       L"Ошибка при формировании печатной формы " + kolum + L" " + line},
      {"hung past the deadline", "hang", std::chrono::milliseconds(100), GeneratorRun::Result::kFailed,
       L"Ошибка при формировании печатной формы " + kolum + L" " + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the stub and its orders from the case before; without this the missing case could
    // find a leftover program.
    std::filesystem::remove_all(temp / "bin");
    if (!c.how.empty()) Lay(c.how);
    const auto run = RunGenerator(s, temp.Path(), s.output, s.form, c.deadline);
    EXPECT_EQ(run.result, c.result);
    // A run without a message compares as "none", so a mismatch shows as text instead of throwing
    // on an empty optional.
    EXPECT_EQ(vexo::ToUtf8(GeneratorMessage(run).value_or(L"none")), vexo::ToUtf8(c.message));
  }
}

TEST(FolderObjectFinder, EmbedsOnlyBareNamesFoundOnTheList) {
  vexo::test::TempDir temp;
  std::filesystem::create_directories(temp / "forms");
  std::ofstream(temp / "forms" / "logo.png") << "x";
  std::ofstream(temp / "doc.png") << "x";
  FormexSettings s;
  // The folder "nothing" is not created, so the search has to go on to "forms".
  s.folders = L"nothing;forms";
  const auto onList = FolderObjectFinder(s, temp.Path(), temp / "elsewhere");
  EXPECT_EQ(onList(L"logo.png"), temp / "forms" / "logo.png");
  // The file exists in the program folder, but that folder itself is not on the list.
  EXPECT_EQ(onList(L"doc.png"), std::nullopt);
  EXPECT_EQ(onList((temp / "doc.png").wstring()), std::nullopt);
  // Seen from "forms" this path leads to an existing file, so the refusal comes from the rule on
  // names, not from a failed search.
  EXPECT_EQ(onList(L"../doc.png"), std::nullopt);
  // A backslash counts as a folder separator too, although POSIX allows it in a file name.
  EXPECT_EQ(onList(L"forms\\logo.png"), std::nullopt);
  // Default settings have no folder list, so the document's folder, the last argument, is searched
  // and the program folder plays no part.
  const auto beside = FolderObjectFinder(FormexSettings{}, temp / "elsewhere", temp.Path());
  EXPECT_EQ(beside(L"doc.png"), temp / "doc.png");
}

TEST(DocKinds, FiveKindsFirstThePageForm) {
  const auto kinds = DocKinds();
  ASSERT_EQ(kinds.size(), 5u);
  EXPECT_EQ(kinds[0].name, L"Blanc_1");
  EXPECT_EQ(kinds[0].extension, L".1");
  // The last kind comes from text 10132, the end of the range DocKinds walks through.
  EXPECT_EQ(kinds[4].filter, L"Форматированный файл (*.rtf)");
  // The extension is matched in either case, and only the last one counts: "a.rtf.1" is not rich
  // text.
  EXPECT_TRUE(IsRichTextFile("a.RTF"));
  EXPECT_FALSE(IsRichTextFile("a.rtf.1"));
}

}  // namespace
