// The installed Kolum run as a process, as Formex and the report client run it.
#include <ctime>

#include <gtest/gtest.h>

#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "printforms/generator/FormOutput.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

// Must stay above kKolum, which is built from it when the file's constants are initialised from
// top to bottom.
const std::string kTree = KOLUM_TREE;
const std::string kKolum = kTree + "/Common/Kolum";
// The tests decode the console text with FromUtf8, so the default environment asks for a UTF-8
// console.
const std::vector<std::pair<std::string, std::string>> kUtf8Console = {{"LC_ALL", "C.UTF-8"}};

// The local date as dd.mm.yyyy: ten characters and the closing null, which fit the buffer of 16.
std::wstring Today() {
  char text[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%d.%m.%Y", std::localtime(&now));
  return vexo::FromAnsi(text);
}

// The search resumes behind the inserted text. Otherwise replacing "\n" by "\r\n" would find the
// same line feed again and never end. An empty what must not be passed, as it matches everywhere
// and the loop would not stop.
std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
  for (auto at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

struct Kolum : vexo::test::TempDirTest {
  std::string Path(const char* name) { return (temp / name).string(); }
  vexo::test::ProgramResult Run(const std::vector<std::string>& args,
                                const std::vector<std::pair<std::string, std::string>>& env = kUtf8Console) {
    return vexo::test::RunProgram(kKolum, args, env);
  }
  std::wstring Out() { return kolum_test::ReadUtf16(temp / "out.tbl"); }
};

TEST_F(Kolum, FormsTheDriveStatisticsReportWithTheInstalledForm) {
  // The report carries the day's date. It is taken before the run and again after it, and both are
  // replaced, so a run across midnight still matches.
  const auto before = Today();
  const auto r = Run({"-o" + Path("out.tbl"), "-i" + std::string(VEXO_TEST_DATA) + "/statlift.tbl", "-p" + kTree + "/Common",
                      "-bStatLift", "-w"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  std::wstring got = ReplaceAll(ReplaceAll(Out(), before, L"<date>"), Today(), L"<date>");
  // The expected text is kept in UTF-8 with bare line feeds, while the output ends its lines with
  // a carriage return and line feed.
  const std::wstring want = ReplaceAll(
      vexo::FromUtf8(kolum_test::ReadBytes(std::string(VEXO_TEST_DATA) + "/statlift.golden.txt")), L"\n", L"\r\n");
  EXPECT_EQ(got, want);
}

TEST_F(Kolum, RunErrorsAndExitCodes) {
  kolum_test::WriteText(temp / "f.1", L"[$1  ?]\n");
  kolum_test::WriteText(temp / "g.1", L"[$1  ?]\n");
  kolum_test::WriteText(temp / "g.2", L"nothing taken\n");
  // The slot "$1  ?" is five characters wide, so the ten characters of the first record fill it
  // with "abcde" and need a following page for the rest. The second record fits.
  kolum_test::WriteText(temp / "data.tbl", L"&1;Head\n$1;abcdefghij@\n$1;xy@\n");
  const std::string in = "-i" + Path("data.tbl"), out = "-o" + Path("out.tbl"),
                    p = "-p" + temp.Path().string();
  // Error 9 is followed by the path of the input, so the expected text has to be built at run
  // time.
  const std::wstring e9 = FormErrorText(9) + vexo::FromUtf8(Path("none.tbl"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // The same message ends in a bare line feed on the console but in "\r\n" in the output file.
    std::wstring console;
    std::wstring output;  // "<none>" when no file may be made
  };
  const Case cases[] = {
      {"no output: the input is not read",
       {"-i" + Path("none.tbl"), "-bf", p},
       1,
       FormErrorText(10) + L"\n",
       L"<none>"},
      {"no input", {out, "-i" + Path("none.tbl"), "-bf", p}, 1, e9 + L"\n", e9 + L"\r\n"},
      {"no page 2 for an overflowing record",
       {out, in, "-bf", p},
       1,
       FormErrorText(11) + L"f.2\n",
       L"[abcde]\r\n" + FormErrorText(11) + L"f.2\r\n"},
      {"a following page that takes nothing",
       {out, in, "-Bg", p},
       0,
       L"",
       // The next record starts where the last one left: on the following page.
       L"[abcde]\r\nnothing taken\r\n" + FormErrorText(12) + L"\r\nnothing taken\r\nnothing taken\r\n" +
           FormErrorText(12) + L"\r\nnothing taken\r\n"},
      {"a form name with an extension",
       {out, in, "-bf.1", p},
       1,
       FormErrorText(11) + L"f.1.1\n",
       FormErrorText(11) + L"f.1.1\r\n"},
      {"switches in capitals, later ones win",
       {"-Ono", "-O" + Path("out.tbl"), "-I" + Path("data.tbl"), "-Bf", "-P" + temp.Path().string(),
        "ignored", "-x"},
       1,
       FormErrorText(11) + L"f.2\n",
       L"[abcde]\r\n" + FormErrorText(11) + L"f.2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(temp / "out.tbl");
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(vexo::FromUtf8(r.out), c.console);
    if (c.output == L"<none>")
      EXPECT_FALSE(std::filesystem::exists(temp / "out.tbl"));
    else
      EXPECT_EQ(Out(), c.output);
    // Four files are the test's own: f.1, g.1, g.2 and data.tbl. The output makes the fifth, so
    // one more means a leftover.
    EXPECT_EQ(temp.Count(), c.output == L"<none>" ? 4u : 5u) << "no temporary file is left";
  }
}

TEST_F(Kolum, AppendsWithoutASecondMarkAndReplacesWithout) {
  kolum_test::WriteText(temp / "f.1", L"&1 ?\n");
  kolum_test::WriteText(temp / "data.tbl", L"&1;new");
  // WriteText puts the UTF-16 mark in front, so the file to be appended to already has one.
  kolum_test::WriteText(temp / "out.tbl", L"old\r\n");
  const std::vector<std::string> args = {"-o" + Path("out.tbl"), "-i" + Path("data.tbl"), "-bf",
                                         "-p" + temp.Path().string()};
  // args itself stays without -a for the replacing run below.
  auto withA = args;
  withA.push_back("-a");
  ASSERT_EQ(Run(withA).exitCode, 0);
  // Raw bytes are compared, and Encode puts one mark in front of the whole text, so a second mark
  // before the appended part would fail. "new" is padded to "new " because "&1 ?" is four
  // characters wide.
  EXPECT_EQ(kolum_test::ReadBytes(temp / "out.tbl"),
            kolum_test::Encode(L"old\r\nnew \r\n", kolum_test::Enc::kUtf16));
  // This run relies on the file left by the appending one: nothing of "old" or the first "new" may
  // remain.
  ASSERT_EQ(Run(args).exitCode, 0);
  EXPECT_EQ(Out(), L"new \r\n");
  std::filesystem::remove(temp / "out.tbl");
  ASSERT_EQ(Run(withA).exitCode, 0);
  EXPECT_EQ(Out(), L"new \r\n") << "a file made by appending has its mark too";
}

TEST_F(Kolum, TheConsoleGetsTheTerminalsCharacterSet) {
  kolum_test::WriteText(temp / "f.1", L"Лифт &1 ?\n");
  kolum_test::WriteText(temp / "data.tbl", L"&1;№1");
  struct Case {
    const char* name;
    const char* output;
    std::vector<std::pair<std::string, std::string>> env;
    bool ansi;
    std::string want;
  };
  // "&1 ?" is four characters wide and "№1" fills two, which leaves two blanks before the line
  // end.
  const std::wstring line = L"Лифт №1  \r\n";
  // The console name is spelled in three ways of capitals. In the code page 866 case LC_ALL and
  // LC_CTYPE are empty, which counts as unset, so LANG decides.
  const Case cases[] = {
      {"UTF-8", "-oCON", {{"LC_ALL", "ru_RU.UTF-8"}}, false, vexo::ToUtf8(line)},
      {"code page 866",
       "-ocon",
       {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "ru_RU.CP866"}},
       false,
       vexo::ToOem(line)},
      {"Windows-1251 with -w", "-oCon", {{"LC_ALL", "C"}}, true, vexo::ToAnsi(line)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {c.output, "-i" + Path("data.tbl"), "-bf", "-p" + temp.Path().string()};
    if (c.ansi) args.push_back("-w");
    const auto r = Run(args, c.env);
    EXPECT_EQ(r.exitCode, 0);
    // Bytes are compared, with no UTF-16 mark in front: console output differs from the file form
    // in this too.
    EXPECT_EQ(r.out, c.want);
  }
}

}  // namespace
