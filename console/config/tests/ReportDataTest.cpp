// The report data file for the print forms: its bytes, what the print-form generator reads from
// it, and its hand-over to Formex (the tool stand-in) in a program tree whose path has blanks.
#include "console/config/ReportData.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "console/shell/FormPath.h"
#include "platform/errors/SystemError.h"
#include "platform/testsupport/FileSizeLimit.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and the mark as stored, so the result compares byte for byte. A file
// that can't be opened reads as an empty string, which then fails any comparison that expects the
// mark.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes each 16-bit unit low byte first and adds no mark, so callers put kMark in front. U+0414
// gives 14 04; a character beyond 16 bits takes two units, so U+1F6D7 gives 3D D8 D7 DE.
std::string Utf16Le(std::wstring_view text) {
  std::string bytes;
  for (char16_t u : vexo::ToUtf16(text)) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}
const std::string kMark = "\xFF\xFE";

// True when this process has no child at all: nothing was started.
bool NoChild() {
  int status = 0;
  // With WNOHANG a running child gives 0 and a finished one gives its id and is reaped here; only
  // -1 with ECHILD means there is none. A child left over from earlier code would make this false
  // too.
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// "&1=a|b &2=c / $1=x / > / $18=y": the document fields, then the records and break marks.
std::string Dump(const configtest::Report& r) {
  // The map yields fields by rising number, not in file order, and several values of one field are
  // joined with '|'.
  const auto fields = [](char marker, const configtest::ReportFields& f) {
    std::string out;
    for (const auto& [n, values] : f) {
      out += (out.empty() ? "" : " ") + std::string(1, marker) + std::to_string(n) + "=";
      for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + vexo::ToUtf8(values[i]);
    }
    return out;
  };
  std::string out = fields('&', r.document);
  // The separator depends on what is already in the output, so a report with an empty document
  // part starts straight with its first item, as in "$1=a / $1=b".
  for (const auto& item : r.items)
    out += (out.empty() ? "" : " / ") + (item.isBreak ? std::string(">") : fields('$', item.fields));
  return out;
}

// The user's private folder under a runtime folder of the test, and a program tree in a folder
// whose path holds blanks.
class ReportDataTest : public ::testing::Test {
 public:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may not survive the setenv below.
    m_oldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
    fs::create_directories(m_dir / "run");
    ::setenv("XDG_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
    // The blank in "Program Files" is what shows whether a path is handed over as one argument.
    m_program = m_dir / "Program Files" / "VEXO" / "Zarvo";
    fs::create_directories(m_program);
    SetFormFiles(m_program);
  }
  void TearDown() override {
    if (m_oldRuntime) {
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    // These globals outlive the fixture, so without clearing them the next test would see paths
    // into this test's tree.
    g_strFormPath.clear();
    g_strCommonFile.clear();
  }
  // copy_file without an overwrite option throws when the target exists, so a test that lays the
  // tool twice at one place has to remove the first copy.
  void LayFormex(const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", at);
  }
  // SetUp makes only "run"; the folder below it is left to the code under test, or to a case that
  // puts a link there.
  fs::path Private() const { return m_dir / "run" / "VEXO"; }

  vexo::test::TempDir m_dir;
  fs::path m_program;
  // No value means the variable was not set at all, which TearDown restores by unsetting it rather
  // than by setting it empty.
  std::optional<std::string> m_oldRuntime;
};

TEST_F(ReportDataTest, TheFileHoldsTheMarkThenEachWriteInUtf16WithoutATerminator) {
  struct Case {
    const char* name;
    std::function<void(CReportData&)> write;
    std::wstring text;
  };
  const Case cases[] = {
      {"fresh", [](CReportData&) {}, L""},
      {"-5", [](CReportData& w) { w.PutNum(-5); }, L"-5"},
      {"0", [](CReportData& w) { w.PutNum(0); }, L"0"},
      {"lowest", [](CReportData& w) { w.PutNum(INT_MIN); }, L"-2147483648"},
      {"chained", [](CReportData& w) { w.PutText(L"$3;").PutNum(12).PutText(L"@\r\n"); }, L"$3;12@\r\n"},
      {"beyond 16 bits", [](CReportData& w) { w.PutText(L"Лифт \U0001F6D7"); }, L"Лифт \U0001F6D7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReportData w;
    c.write(w);
    // An empty path means that no file was made, so the checks below would have nothing to read.
    ASSERT_FALSE(w.Path().empty());
    // The file is read while the writer still exists, so the text has to be in the file after each
    // write and not only after a close.
    EXPECT_EQ(ReadAll(w.Path()), kMark + Utf16Le(c.text));
    EXPECT_EQ(w.Path().parent_path(), Private());
    // The number appears in upper-case hexadecimal without padding: 26 would give LBT1A.tmp.
    EXPECT_EQ(w.Path().filename().string(), "LBT" + vexo::ToUtf8(vexo::Format(L"%X", w.Number())) + ".tmp");
    EXPECT_NE(w.Number(), 0u);
    EXPECT_TRUE(w.ErrorText().empty());
  }
  struct stat st {};
  ASSERT_EQ(::stat(Private().c_str(), &st), 0);
  // The mask drops the file type bits; what is left must give the owner full access and nobody
  // else any.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ReportReader, ReadsPartsTagsEscapesBreaksAndRepeatedFields) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string want;
  };
  // Wanted texts are in the form of Dump. In "&1;a   \r\nb\r\n" the first line end trims "a   " to
  // "a" and adds one blank, "b" follows, and the blank of the last line end is trimmed at the end
  // of the part: "a b". In "$0= &3;d" the blank is the line end after the preceding record, and
  // "&" is plain text because only "$" tags a record's fields.
  const Case cases[] = {
      {"a tag needs its ';'", L"&1;a &12 b", "&1=a &12 b"},
      {"CR LF before a tag vanishes", L"&1;a\r\n&2;b\r\n", "&1=a &2=b"},
      {"a line break reads as one blank", L"&1;a   \r\nb\r\n", "&1=a b"},
      {"'\\' makes the next character data", L"&1;\\&2;x\\\\y\\\r\nz", "&1=&2;x\\y\nz"},
      {"'$' inside a line of the document is text", L"&1;a$1;b\r\n$1;c@", "&1=a$1;b / $1=c"},
      {"the first line with '$' ends the document", L"&1;a\r\n&2;b\r\n$2;c@\r\n&3;d@", "&1=a &2=b / $2=c / $0= &3;d"},
      {"'@' ends a record anywhere", L"$1;a@$1;b@", "$1=a / $1=b"},
      {"a record left open is ignored", L"$1;a@\r\n$1;b$2;c", "$1=a"},
      {"a field tagged again keeps both", L"&1;a\r\n&1;b\r\n&2;\r\n&2;c\r\n", "&1=a|b &2=c"},
      {"text before the first tag is field 0", L"intro\r\n&1;a\r\n$x@", "&0=intro &1=a / $0=$x"},
      {"numbers with zeros, and none", L"&007;x\r\n&;y", "&0=y &7=x"},
      {"break marks between records", L"$1;a@\r\n>\r\n$18;t@\r\n", "$1=a / > / $18=t"},
      {"'>' inside a line is text", L"$1;a>b@", "$1=a>b"},
      {"every record starts empty", L"$1;a$2;b@\r\n$2;c@", "$1=a $2=b / $2=c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the mark the reader would take the bytes for Windows-1251.
    EXPECT_EQ(Dump(configtest::ReadReport(kMark + Utf16Le(c.text))), c.want);
  }
}

// Tags, record ends and break marks go through PutText, names through PutValue. Only PutValue may
// make markup characters read as text; a name passed to PutText would be read as tags or would end
// its record early.
TEST_F(ReportDataTest, NamesWithMarkupCharactersReadBackAsTheyStand) {
  // Apart from the plain first name, each holds something the reader acts on: a record end, a tag,
  // the escape character itself, also as the last character, a break mark at the start, or line
  // ends followed by markup.
  const std::wstring names[] = {L"Лесная", L"Дом@5", L"A&1;B", L"$2;x", L"C:\\x\\", L">корпус", L"a\n>b\n$1;c@"};
  CReportData w;
  w.PutText(L"&1;").PutText(L"01.03.2026 00:00:00").PutText(L"\r\n");
  w.PutText(L"&3;").PutValue(L"Парк @ & $ \\").PutText(L"\r\n");
  int n = 0;
  for (const std::wstring& name : names) {
    w.PutText(L"$1;").PutNum(++n).PutText(L"$2;").PutValue(name).PutText(L"@\r\n");
    w.PutText(L">\r\n");
    // The name stands at the start of a line with no tag before it. There an unescaped ">" would
    // read as a break mark, and the text itself lands in field 0.
    w.PutValue(name).PutText(L"$18;").PutNum(n).PutText(L"@\r\n");
  }
  // No "@" follows, so the reader drops this record and the item count below stays at three for
  // each name: 21 for seven names.
  w.PutText(L"$1;").PutNum(++n).PutText(L"$2;").PutValue(L"оборвано");  // the report was stopped here
  const configtest::Report r = configtest::ReadReport(ReadAll(w.Path()));
  EXPECT_EQ(r.document.at(1), std::vector<std::wstring>{L"01.03.2026 00:00:00"});
  EXPECT_EQ(r.document.at(3), std::vector<std::wstring>{L"Парк @ & $ \\"});
  ASSERT_EQ(r.items.size(), 3 * std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(vexo::ToUtf8(names[i]));
    // A line break in a name reads as a blank, as any value's does.
    std::wstring want = names[i];
    for (auto& c : want)
      if (c == L'\n') c = L' ';
    // Name i owns the items 3i, 3i + 1 and 3i + 2: its record, the break mark and the total. For i
    // = 2 these are items 6, 7 and 8.
    const auto& first = r.items[3 * i];
    EXPECT_FALSE(first.isBreak);
    EXPECT_EQ(first.fields.at(1), std::vector<std::wstring>{std::to_wstring(i + 1)});
    EXPECT_EQ(first.fields.at(2), std::vector<std::wstring>{want});
    EXPECT_TRUE(r.items[3 * i + 1].isBreak);
    const auto& total = r.items[3 * i + 2];
    // A value at the start of a line, after the break mark's line end, which reads as a blank.
    EXPECT_EQ(total.fields.at(0), std::vector<std::wstring>{L" " + want});
    EXPECT_EQ(total.fields.at(18), std::vector<std::wstring>{std::to_wstring(i + 1)});
  }
}

TEST_F(ReportDataTest, RunHandsBothFilesAndThePathToFormexEachAsOneArgument) {
  struct Case {
    const char* name;
    fs::path formex;  // relative to the program folder
  };
  // The cases take the first, second and last folder of the search list checked at the end of the
  // test. Each copy is removed after its round, so the next round can only find its own.
  const Case cases[] = {{"the forms' folder first", "BLANK/Formex"},
                        {"the upper Common", "../Common/Formex"},
                        {"the own Tools", "Tools/Formex"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resolves the "..", so the upper Common becomes a plain path beside the program folder and
    // matches the form in which the search list names it.
    const fs::path formex = (m_program / c.formex).lexically_normal();
    LayFormex(formex);
    CReportData w;
    w.PutText(L"&1;").PutValue(L"Парк");
    const fs::path in = w.Path();
    // The output name differs from the input name only in its first three letters: LBT1A.tmp goes
    // with TBL1A.tmp in the same folder.
    const fs::path out = in.parent_path() / ("TBL" + in.filename().string().substr(3));
    ASSERT_TRUE(w.Run()) << vexo::ToUtf8(w.ErrorText());
    int status = 0;
    // Run leaves the child to be waited for. Waiting here makes sure the stub has finished its
    // record before it is read, and leaves no child behind for a later NoChild.
    ASSERT_GT(::waitpid(-1, &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The stub lists one argument per line, so a path split at its blank would show as an extra
    // line. The whole search list is a single -p argument, and the fds line allows the child just
    // the three standard descriptors, not the report file.
    EXPECT_EQ(ReadAll(formex.string() + ".record"),
              "args\n-o" + out.string() + "\n-i" + in.string() + "\n-p" + vexo::ToUtf8(g_strFormPath) +
                  "\n-bStatLift\n-fParDisp.Dat\n-w\n-d\nstdin 0\n\nfds 0 1 2 \n");
    EXPECT_EQ(ReadAll(in), kMark + Utf16Le(L"&1;Парк")) << "closed whole before the hand-over";
    EXPECT_TRUE(fs::is_regular_file(out)) << "the output name is taken";
    fs::remove(formex);
    fs::remove(formex.string() + ".record");
  }
  const std::string root = (m_dir / "Program Files" / "VEXO").string();
  // The order is the search order: the program's own BLANK, then the upper and the own Common,
  // then the upper and the own Tools.
  EXPECT_EQ(vexo::ToUtf8(g_strFormPath), root + "/Zarvo/BLANK;" + root + "/Common;" + root + "/Zarvo/Common;" +
                                             root + "/Tools;" + root + "/Zarvo/Tools");
}

TEST_F(ReportDataTest, RunWithoutAFileOrFormexStartsNothing) {
  struct Case {
    const char* name;
    std::function<void(ReportDataTest&)> setUp;
    bool file;
  };
  const Case cases[] = {
      {"no Formex", [](ReportDataTest&) {}, true},
      {"Formex not executable",
       [](ReportDataTest& t) {
         t.LayFormex(t.m_program / "Tools" / "Formex");
         // Takes away the execute right, so the file is found by name but can't be started.
         fs::permissions(t.m_program / "Tools" / "Formex", fs::perms::owner_read | fs::perms::owner_write);
       },
       true},
      {"a relative search path",
       [](ReportDataTest& t) {
         t.LayFormex(t.m_program / "Tools" / "Formex");
         fs::current_path(t.m_program);
         // The current folder is the program folder, so "Tools" would lead to a Formex that can be
         // started; Run has to refuse it nevertheless because the path is relative.
         g_strFormPath = L"Tools;.";
       },
       true},
      {"the private folder is another's link",
       [](ReportDataTest& t) {
         t.LayFormex(t.m_program / "Tools" / "Formex");
         fs::create_directories(t.m_dir / "elsewhere");
         // The link takes the place of the private folder, which must not exist at this point; the
         // clean-up of the round before removes it.
         fs::create_directory_symlink(t.m_dir / "elsewhere", t.Private());
       },
       false},
  };
  // The current folder belongs to the whole process and one case changes it, so it is kept here
  // for restoring after each round.
  const fs::path cwd = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    {
      // The inner block ends the writer's life before the folder of its file is removed below.
      CReportData w;
      w.PutText(L"&1;x");
      EXPECT_EQ(!w.Path().empty(), c.file);
      EXPECT_FALSE(w.Run());
      EXPECT_FALSE(w.ErrorText().empty());
      EXPECT_TRUE(NoChild());
      if (c.file) {
        EXPECT_EQ(ReadAll(w.Path()), kMark + Utf16Le(L"&1;x")) << "the file stays with what was written";
        // A refused run must not take the output name either.
        EXPECT_FALSE(fs::exists(Private() / ("TBL" + w.Path().filename().string().substr(3))));
      }
    }
    // Goes back first, since the folder removed below may be the current one. SetFormFiles then
    // replaces the relative search path of the case before.
    fs::current_path(cwd);
    SetFormFiles(m_program);
    fs::remove_all(m_program);
    fs::create_directories(m_program);
    // remove_all on a link removes the link and not its target, so "elsewhere" survives for the
    // check after the loop.
    fs::remove_all(Private());
  }
  EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere")) << "nothing was written through the link";
}

TEST_F(ReportDataTest, AFailedWriteIsKeptAndRunStartsNothing) {
  // A startable tool is in place, so the failed write is the only reason left for not starting it.
  LayFormex(m_program / "Tools" / "Formex");
  // The child's files may not grow past 64 bytes: the disk is full half-way through the report.
  const auto result = vexo::test::RunWithFileSizeLimit(64, [] {
    CReportData w;
    // The mark takes 2 bytes and each of the first records 7 characters, or 14 bytes. Four records
    // bring the file to 58 bytes and the fifth tag to 64, so the digit 4 is the first text that no
    // longer fits. The writes go on after that and must not hide the error.
    for (int i = 0; i < 40; ++i) w.PutText(L"$1;").PutNum(i).PutText(L"@\r\n");
    // Run comes first, so the text compared afterwards is still that of the failed write and not
    // one that Run put in its place.
    return !w.Run() && w.ErrorText() == vexo::SystemErrorText(EFBIG) && NoChild() &&
           fs::file_size(w.Path()) <= 64;
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);
  EXPECT_FALSE(fs::exists(m_program / "Tools" / "Formex.record"));
}

}  // namespace
