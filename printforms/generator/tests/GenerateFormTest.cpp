/*
 * Checks the form generator by comparing its output text and exit code with expected ones.
 * Driver::Form writes pages and data into the test's temporary directory, runs GenerateForm within
 * the test process and reads the result back. The language library test instead starts the
 * installed program, with that directory as its program directory.
 */
#include "printforms/generator/GenerateForm.h"

#include <gtest/gtest.h>

#include "platform/resources/LangLib.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "platform/version/Version.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

struct Driver : vexo::test::TempDirTest {
  // The run over pages f.1 .. f.3 (empty texts: no such page) and the data; its output text.
  std::wstring Form(const std::wstring& data, const std::vector<std::wstring>& pages, int& code,
                    std::uint64_t limit = FormOutput::kDefaultLimit) {
    // pages[0] becomes f.1, so an empty text in the middle leaves a gap: with {"a", "", "c"} there
    // are f.1 and f.3 but no f.2.
    for (std::size_t n = 0; n < pages.size(); ++n)
      if (!pages[n].empty()) kolum_test::WriteText(temp / ("f." + std::to_string(n + 1)), pages[n]);
    kolum_test::WriteText(temp / "data.tbl", data);
    KolumRun run;
    run.programDir = temp.Path();
    run.settings = ParseKolumSwitches({L"-o" + vexo::FromUtf8((temp / "out.tbl").string()),
                                       L"-i" + vexo::FromUtf8((temp / "data.tbl").string()), L"-bf"});
    run.output.SetLimit(limit);
    // The capture must be ended by GetCapturedStdout before the next call, because gtest allows
    // one capture of stdout at a time.
    testing::internal::CaptureStdout();
    code = GenerateForm(run);
    testing::internal::GetCapturedStdout();
    return kolum_test::ReadUtf16(temp / "out.tbl");
  }
};

TEST_F(Driver, PagesAroundTheRecords) {
  struct Case {
    const char* name;
    std::wstring data;
    std::vector<std::wstring> pages;
    std::wstring want;
  };
  const Case cases[] = {
      {"no record: page 1 to its end, then page 3",
       L"&1;T\n",
       {L"head &1?\n>1\n$1?\n>ПЕРЕХОД 1\nend\n", L"", L"close\n"},
       L"head T  \r\n   \r\nend\r\nclose\r\n"},
      {"an empty record still emits a line",
       L"$1;@\n$1;ab@\n",
       {L"top\n>1\n[$1?]\n>ПЕРЕХОД 1\n"},
       L"top\r\n[ab ]\r\n"},
      {"a long record goes on on page 2",
       L"$1;abcdefgh@\n",
       {L"[$1 ?]\n", L"next [$1 ?]\n"},
       L"[abcd]\r\nnext [efgh]\r\n"},
      {"the cut last record is shown on the closing page",
       L"$1;ab@\n$1;cd",
       {L"[$1 ?]\n", L"", L"last [$1 ?]\n"},
       L"[ab  ]\r\nlast [cd  ]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Form skips empty texts and removes nothing, so an f.2 left from the case before would change
    // the next one.
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(temp / ("f." + std::to_string(n)));
    int code = -1;
    EXPECT_EQ(Form(c.data, c.pages, code), c.want);
    EXPECT_EQ(code, 0);
  }
}

TEST_F(Driver, AnOutputPastItsLimitEndsTheRun) {
  int code = -1;
  // One line is 16 characters and a line end, 18 units or 36 bytes in UTF-16; a thousand of them
  // go far past 200 bytes.
  const std::wstring out = Form(L"$1;x@\n", {L">ПОВТОР 1:1000\nline of the form\n"}, code, 200);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.substr(0, 18), L"line of the form\r\n");
  EXPECT_EQ(out.substr(out.size() - FormErrorText(14).size() - 2), FormErrorText(14) + L"\r\n");
  // The limit counts bytes, hence the doubled size. The error line may come on top of it.
  EXPECT_LE(out.size() * 2, 200u + 2 * (FormErrorText(14).size() + 2));
}

TEST_F(Driver, ALanguageLibraryAsNewAsTheProgramGivesTheTexts) {
  const auto own = vexo::ProgramVersion();
  struct Case {
    const char* name;
    int majorStep;
    bool taken;
  };
  const Case cases[] = {{"newer", 1, true}, {"the same", 0, true}, {"older", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = own;
    // The older case needs a program whose major version is at least 1, since 0 - 1 would wrap to
    // 65535 in 16 bits.
    version.major = static_cast<std::uint16_t>(version.major + c.majorStep);
    kolum_test::WriteBytes(temp / "Pelmora", vexo::WriteLangLib(version, {{11114, L"Нет выхода:"}}));
    const auto r =
        vexo::test::RunProgram(std::string(KOLUM_TREE) + "/Common/Kolum", {"-bf"},
                               {{"LC_ALL", "C.UTF-8"}, {"VEXO_PROGRAM_DIR", temp.Path().string()}});
    EXPECT_EQ(r.exitCode, 1);
    // An older library is passed over, and the program's own text 10 appears instead.
    EXPECT_EQ(r.out, c.taken ? "Нет выхода: \n" : vexo::ToUtf8(FormErrorText(10)) + "\n");
  }
}

}  // namespace
