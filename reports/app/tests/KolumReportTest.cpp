// The generator run as Tavrin makes it, against the tool stand-in laid in as Kolum in a program
// tree whose paths hold blanks: its argument vector, the messages of each way it can go wrong and
// the files the opened document is given.
#include "reports/app/KolumReport.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/ReportData.h"
#include "platform/text/Text.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/tests/TavrinTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo::tavrin;


// Gives each test its own runtime folder and program tree, both with blanks in their paths, so an
// argument split or quoted wrongly shows up. The generator itself is not laid in by SetUp, because
// one case needs it absent.
class KolumReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_run = m_dir.Path() / "run time";
    fs::create_directories(m_run);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) m_oldRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
    m_tree = m_dir.Path() / "Program Files" / "VEXO";
    fs::create_directories(m_tree / "Zarvo" / "BLANK");
    fs::create_directories(m_tree / "Common");
    m_formPath = FormPath(m_tree / "Zarvo");
  }
  void TearDown() override {
    if (m_oldRuntime.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
  }
  // The stand-in as Kolum, answering with the code and the output.
  fs::path LayKolum(int code, const std::string& output) {
    // The reply file lies beside the copy and bears its name: the exit code on the first line, the
    // output text after it. The copy fails if a Kolum is already there, so a test that lays it in
    // twice must remove the old one first.
    const fs::path kolum = m_tree / "Common" / "Kolum";
    fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", kolum);
    std::ofstream(kolum.string() + ".reply", std::ios::binary) << code << "\n" << output;
    return kolum;
  }
  // The record holds one argument a line, so an argument with blanks stays whole. Reading ends at
  // the line that begins with "stdin ".
  std::vector<std::string> RecordedArgs() {
    std::istringstream in(tavrin_test::ReadFile(m_tree / "Common" / "Kolum.record"));
    std::vector<std::string> args;
    std::string line;
    std::getline(in, line);  // "args"
    while (std::getline(in, line) && line.rfind("stdin ", 0) != 0) args.push_back(line);
    return args;
  }

  // The callbacks capture the fixture, so the host must not outlive the test. Each box is kept
  // with its kind in front, which lets one list check kind, text and order.
  KolumHost Host() {
    KolumHost host;
    host.plainBox = [this](const std::wstring& t) { m_boxes.push_back(L"plain: " + t); };
    host.errorBox = [this](const std::wstring& t) { m_boxes.push_back(L"error: " + t); };
    // An empty result stands for the operator giving up. The program is killed and then waited
    // for, so it has ended before the test goes on.
    host.wait = [this](int pid) -> std::optional<vexo::ExitStatus> {
      if (m_giveUp) {
        vexo::KillProgram(pid);
        vexo::WaitForExit(pid, std::chrono::seconds(30));
        return std::nullopt;
      }
      return vexo::WaitForExit(pid, std::chrono::seconds(30));
    };
    // The output is read at once, because it is gone after the run if the document did not open.
    host.open = [this](const FormedFiles& files, const std::wstring& title) {
      m_opened = files;
      m_title = title;
      m_openedText = tavrin_test::ReadFile(files.output);
      return m_openSucceeds;
    };
    return host;
  }

  tavrin_test::TempDir m_dir;
  fs::path m_run, m_tree;
  std::wstring m_formPath;
  std::string m_oldRuntime;
  std::vector<std::wstring> m_boxes;
  std::optional<FormedFiles> m_opened;
  std::wstring m_title;
  std::string m_openedText;
  bool m_openSucceeds = true, m_giveUp = false;
};

TEST_F(KolumReportTest, KolumGetsOneArgumentPerSwitchAndItsOutputOpens) {
  LayKolum(0, "formed");
  CReportData data;
  // Six characters, which the size check at the end counts as two bytes each after the two-byte
  // mark: 14 bytes.
  data.PutText(L"&1;x\r\n");
  // Makes sure the data file really lies under the folder with a blank; without it the argument
  // check would prove less.
  ASSERT_NE(data.Path().string().find("run time"), std::string::npos);
  KolumReport run(m_formPath, kCommonFileName, Host());
  EXPECT_TRUE(run.RunKolum(data, L"StatLift", L"Статистика работы приводов лифтов"));
  EXPECT_TRUE(m_boxes.empty());
  ASSERT_TRUE(m_opened);
  EXPECT_EQ(m_openedText, "formed");
  EXPECT_EQ(m_opened->data, data.Path());
  EXPECT_EQ(m_opened->form, L"StatLift");
  EXPECT_EQ(m_opened->output.parent_path(), data.Path().parent_path());
  EXPECT_EQ(m_opened->output.filename().string().rfind("TBL", 0), 0u);
  EXPECT_EQ(m_title, L"Статистика работы приводов лифтов");
  // Switch and value share one element without quotes, even where the path holds a blank.
  const std::vector<std::string> want = {"-o" + m_opened->output.string(), "-i" + data.Path().string(),
                                         "-p" + vexo::ToUtf8(m_formPath), "-bStatLift", "-w", "-fParDisp.Dat"};
  EXPECT_EQ(RecordedArgs(), want);
  // Kolum read a closed file: everything written reached it.
  EXPECT_EQ(tavrin_test::ReadFile(data.Path()).size(), 2u + 2 * 6);
}

TEST_F(KolumReportTest, EachWayItGoesWrongSaysSo) {
  const std::wstring failed = L"error: " + ResText(kStrFormFailed);
  struct Case {
    const char* name;
    bool kolum;
    int code;
    bool openSucceeds, giveUp;
    bool result;
    std::vector<std::wstring> boxes;  // "cmd" stands for the text 10133 with the command line
    bool opened;
  };
  // The result follows the opening and not the exit code: code 1 brings two boxes and still
  // returns true, while an output that does not open returns false after exit code 0.
  const Case cases[] = {
      {"no generator on the form path", false, 0, true, false, false,
       {L"plain: " + ResText(kStrNoKolum), failed}, false},
      {"a relative folder before the absolute ones is passed over", true, 0, true, false, true, {}, true},
      {"an exit code not 0 still opens the output", true, 1, true, false, true, {L"cmd", failed}, true},
      {"the output does not open", true, 0, false, false, false, {failed}, true},
      {"the operator gives the run up", true, 0, true, true, false, {failed}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a generator. Removing a file that is not there is no error, so the
    // first pass needs no check.
    fs::remove(m_tree / "Common" / "Kolum");
    const bool relative = std::string(c.name).find("relative") != std::string::npos;
    // With the current folder set to the tree, the entry Rel would lead to a working program. The
    // missing record checked at the end shows that it was not the one run.
    if (relative) {
      // A stand-in where the current folder finds it through the path's relative entry.
      fs::create_directories(m_tree / "Rel");
      fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", m_tree / "Rel" / "Kolum");
    }
    if (c.kolum) LayKolum(c.code, "Ошибка в форме");
    const fs::path cwd = fs::current_path();
    if (relative) fs::current_path(m_tree);
    m_boxes.clear();
    // The fixture lives through all the cases, so a document left from the one before would pass
    // for this one's.
    m_opened.reset();
    m_openSucceeds = c.openSucceeds;
    m_giveUp = c.giveUp;
    CReportData data;
    KolumReport run(relative ? L"Rel;" + m_formPath : m_formPath, L"", Host());
    EXPECT_EQ(run.RunKolum(data, L"Pril 1", L"Отчёт"), c.result);
    // Put back before the ASSERT below, which would leave the test with the current folder still
    // in the temporary tree.
    fs::current_path(cwd);
    EXPECT_EQ(m_opened.has_value(), c.opened);
    ASSERT_EQ(m_boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      // The command line holds file names that differ from run to run, so only its start and its
      // fixed last part are compared. There the argument with a blank is quoted and -w is not.
      if (c.boxes[i] != L"cmd") {
        EXPECT_EQ(m_boxes[i], c.boxes[i]);
        continue;
      }
      const std::wstring head = L"plain: " + ResText(kStrKolumFailed) + L"\"" + (m_tree / "Common" / "Kolum").wstring() + L"\" ";
      EXPECT_EQ(m_boxes[i].rfind(head, 0), 0u) << vexo::ToUtf8(m_boxes[i]);
      EXPECT_NE(m_boxes[i].find(L"\"-bPril 1\" -w"), std::wstring::npos);
    }
    // The data file stays for its owner; an output nobody opened is gone.
    EXPECT_TRUE(fs::exists(data.Path()));
    if (m_opened && !c.openSucceeds) EXPECT_FALSE(fs::exists(m_opened->output));
    // Five and not six, because the empty common file name leaves out the -f switch. A run given
    // up is not counted, as the program may be killed before it writes its record.
    if (c.kolum && !c.giveUp) EXPECT_EQ(RecordedArgs().size(), 5u);
    if (relative) EXPECT_FALSE(fs::exists(m_tree / "Rel" / "Kolum.record"));
  }
}

}  // namespace
