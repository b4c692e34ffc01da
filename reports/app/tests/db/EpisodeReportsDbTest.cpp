// The six reports against the test server: a journal seeded with a handful of events, each report
// run over three lifts into the data file and into the .xlsx, both read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/config/tests/ReportReader.h"
#include "console/config/tests/WorkbookReader.h"
#include "console/model/LiftB.h"
#include "console/model/tests/TestRoot.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/text/Text.h"
#include "reports/app/EpisodeWorkers.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SchemaSql.h"

using reports_test::TheServer;
using namespace vexo::tavrin;
using vexo::OleDate;

namespace {

namespace fs = std::filesystem;

// Flags 22: a state set (16 state record, 2, 4); 20: cleared; Num 145 state 7, 128 state 0.
const char* kEvents =
    "insert into SrvKey (CodKey, Level, Prefix, Number, Owner, Comm) values (1, 0, 0, 77, 'Петров', '');"
    "insert into Events (CodEvent, CodLift, CodUser, DataEvent, Sost, Tbl, KeySrv, Flags, Num, Icon, Name) "
    "values "
    "(1001, 1, 0, '2026-03-10 09:00:00', '\\x000200000000', 0, 0, 22, 145, 0, 'цепь'),"
    "(1002, 1, 0, '2026-03-10 09:30:00', '\\x000000000000', 0, 0, 20, 145, 0, 'цепь снята'),"
    "(1003, 1, 0, '2026-03-11 10:00:00', '\\x000200000000', 0, 0, 22, 145, 0, 'цепь'),"
    "(1004, 1, 0, '2026-03-11 10:20:00', '\\x000000000000', 0, 0, 20, 145, 0, 'цепь снята'),"
    "(1005, 1, 0, '2026-03-11 12:00:00', '\\x010000000000', 0, 77, 22, 128, 0, 'СК 77'),"
    "(1006, 1, 0, '2026-03-11 12:45:00', '\\x010200000000', 0, 77, 22, 145, 0, 'цепь'),"
    "(1007, 1, 0, '2026-03-11 13:00:00', '\\x010000000000', 0, 77, 20, 145, 0, 'цепь снята'),"
    "(1008, 1, 0, '2026-03-11 13:30:00', '\\x000000000000', 0, 77, 20, 128, 0, 'СК вынут'),"
    "(3001, 3, 0, '2026-03-05 08:00:00', '\\x000200000000', 0, 0, 22, 145, 0, 'цепь'),"
    "(3002, 3, 0, '2026-03-11 09:00:00', '\\x000000000000', 0, 0, 20, 145, 0, 'цепь снята');";

// Binary mode keeps the bytes as written, which the UTF-16 decoding in ToFile depends on. A file
// that cannot be opened gives an empty string, so the comparison that follows fails rather than
// this helper.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each record as "$N=value" joined by " ", break marks as ">".
std::vector<std::string> Items(const fs::path& file) {
  std::vector<std::string> out;
  // The loop runs over a member of a temporary; the range binding keeps the whole parsed report
  // alive until the loop ends.
  for (const auto& item : configtest::ReadReport(ReadAll(file)).items) {
    if (item.isBreak) {
      out.push_back(">");
      continue;
    }
    std::string line;
    // A tag that occurs several times in one record gives one "N=value" pair for each value. The
    // space goes in only when the line already has text, so a line neither starts nor ends with
    // one.
    for (const auto& [tag, values] : item.fields)
      for (const auto& v : values)
        line += (line.empty() ? "" : " ") + std::to_string(tag) + "=" + vexo::ToUtf8(v);
    out.push_back(line);
  }
  return out;
}

// The database is made once for the suite and the tests only read it. The connections, lift tree,
// period, log and abort byte belong to the fixture object, which gtest builds anew for each test,
// so a test may change them without restoring them.
class EpisodeReportsDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    ASSERT_TRUE(TheServer().Psql("create database vexoepisodes owner vexo;"));
    // The role is switched at the head of the same script, so the tables and rows that follow are
    // created as vexo, the owner of the database. Run as a separate call, the switch would end
    // with its own session.
    ASSERT_TRUE(
        TheServer().Psql("set role vexo;" + reports_test::JournalSchemaSql() + kEvents, "vexoepisodes"));
  }
  void SetUp() override {
    // The old value is kept as an optional because unset and empty differ: TearDown has to remove
    // the variable in the first case and write it back in the second.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_oldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    // Both connections lead to the same database and differ only in their number. A failed
    // assertion returns from SetUp at once, and the test body is then not run.
    for (SDBConnect* c : {&m_first, &m_second})
      ASSERT_TRUE(c->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                      L"Tavrin", L"pc", L"vexoepisodes", L"PostgreSQL Unicode"));
    m_root.XMLCreateDoc();
    // The IdDB values 1 to 3 are what ties these lifts to CodLift in kEvents. Lift 2 deliberately
    // matches no event there: it is the one lift the absence report has to list. The names Д,
    // Мира, 1 and the lift's own name come back joined by commas as the address in the expected
    // records.
    m_root.XMLLoadText(
        L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><PULT><DISP Name=\"Д\"><STREET Name=\"Мира\">"
        L"<HOME Name=\"1\"><LIFT Name=\"1\" IdDB=\"1\"/><LIFT Name=\"2\" IdDB=\"2\"/><LIFT Name=\"3\" "
        L"IdDB=\"3\"/>"
        L"</HOME></STREET></DISP></PULT>");
    // The path goes down by first children from the point to the street to the house, whose
    // children are the lifts. The casts are unchecked, so a change to the XML above that adds a
    // level or puts something other than a LIFT under HOME must be followed here.
    auto* point = static_cast<CNodeTreeB*>(m_root.m_children.at(0));
    auto* home =
        static_cast<CNodeTreeB*>(static_cast<CNodeTreeB*>(point->m_children.at(0))->m_children.at(0));
    for (auto* lift : home->m_children) m_lifts.push_back(static_cast<CLiftB*>(lift));
    ASSERT_EQ(m_lifts.size(), 3u);
    // The steps get both connections through these arguments; they are addresses of fixture
    // members, so no step may outlive the fixture.
    m_args.first = &m_first;
    m_args.second = &m_second;
    // The period begins at 10 March 00:00. The fault of lift 3 was set on 5 March at 08:00 and
    // cleared on 11 March at 09:00, so the state report cuts its start to the beginning of the
    // period: 24 + 9 = 33 hours.
    m_args.period = {OleDate::FromParts(2026, 3, 10), OleDate::FromParts(2026, 3, 12)};
    m_args.log = [this](const std::wstring& line) { m_log.push_back(line); };
  }
  void TearDown() override {
    // The environment belongs to the process, so without this the next test would inherit a path
    // into a temporary folder that goes away with this fixture.
    if (m_oldRuntime)
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  // The step over every lift, as the frame's loop runs it.
  void RunSteps(ILiftStep& step) {
    // EXPECT rather than ASSERT lets the remaining lifts run after one has failed, so the
    // comparison shows everything that was written.
    for (std::size_t i = 0; i < m_lifts.size(); ++i) EXPECT_TRUE(step.Lift(i, *m_lifts[i], m_abort));
  }
  // The report into a data file, its closing record written, read back; with a form, also
  // formed by Kolum with the form from resources/forms into m_formed.
  template <class Make>
  std::vector<std::string> ToFile(Make make, const std::string& form = {}) {
    // The output has a data file and no workbook. The step made in the call below is a temporary:
    // it lives through all the lifts and is destroyed before the closing record is written.
    CReportData data;
    ReportOutput out(&data, nullptr);
    RunSteps(*make(out));
    // This has to come after the last lift, since the count and the total time are known only
    // then. With no records at all the report still ends in a break mark and "10=0 50=0 мин.".
    WriteClosingRecord(data, out);
    if (!form.empty()) {
      const fs::path formed = m_dir.Path() / "formed.txt";
      // The generator is a separate program, so it reads the data through the file's path, and the
      // closing record must already be in it.
      const auto r = vexo::test::RunProgram(std::string(VEXO_BINARY_DIR) + "/printforms/generator/Kolum",
                                            {"-o" + formed.string(), "-i" + data.Path().string(),
                                             "-p" + std::string(VEXO_SOURCE_DIR) + "/resources/forms", "-b" + form, "-w"});
      EXPECT_EQ(r.exitCode, 0) << r.out;
      const std::string bytes = ReadAll(formed);
      // The text is UTF-16 with the low byte first, after a two-byte mark that the loop skips by
      // starting at 2. Bytes 12 04 become 0x0412, the letter В. The casts to unsigned char keep a
      // byte of 0x80 or above from spreading its sign into the upper half. The bound i + 1 < size
      // leaves out a lone last byte and makes an empty file give an empty text.
      std::u16string units;
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
      m_formed = vexo::FromUtf16(units);
    }
    return Items(data.Path());
  }
  // The same report into a workbook: column 1 and 6 of the rows from 5 on, "A|F".
  template <class Make>
  std::vector<std::string> ToBook(Make make) {
    // The callback receives the path of the finished book and merely answers yes, so nothing is
    // opened on the screen.
    ExcelCom book(m_dir.Path() / "books", [](const fs::path&) { return true; });
    EXPECT_TRUE(book.Open());
    // This is the reverse of ToFile: a workbook and no data file, with row 5 as the first to be
    // written. No closing record is written here, so the expected lists hold only the lifts' rows.
    ReportOutput out(nullptr, &book, 5);
    RunSteps(*make(out));
    EXPECT_TRUE(book.Show());
    const auto sheet = configtest::ReadWorkbook(book.Path());
    std::vector<std::string> rows;
    if (!sheet) return {"no workbook"};
    // After the steps Row() is the row the next record would take, so the loop ends before it; a
    // report without records gives an empty list.
    for (int r = 5; r < out.Row(); ++r) {
      std::string line;
      // All six columns go in, and a cell absent from the sheet counts as empty text. Each row
      // therefore has five bars, which is what lets the workbook test index its cells 4 and 5.
      for (int c = 1; c <= 6; ++c) {
        const std::string name = vexo::ToUtf8(ExcelCom::CellName(r, c));
        line += (c > 1 ? "|" : "") + (sheet->Has(name) ? sheet->At(name).value : std::string());
      }
      rows.push_back(line);
    }
    return rows;
  }

  // Members are built in this order and destroyed in reverse, so the recording application is
  // there before the connections and goes after them.
  reports_test::RecordingApp m_app{true};
  tavrin_test::TempDir m_dir;
  std::optional<std::string> m_oldRuntime;
  SDBConnect m_first{0}, m_second{1};
  TestRoot m_root;
  // Borrowed pointers into the tree under m_root, valid as long as that tree is not reloaded.
  std::vector<CLiftB*> m_lifts;
  EpisodeStepArgs m_args;
  // Filled only when ToFile is given a form; a call without one leaves the text of the previous
  // call here.
  std::wstring m_formed;
  std::atomic<std::uint8_t> m_abort{0};
  std::vector<std::wstring> m_log;
};

// The index is the state number. State 7, the fault in kEvents, is chosen, while state 0, set with
// the service key, is not, so the key's own episode from 12:00 to 13:30 stays out of the reports
// that use this choice.
const StateChoice kDefault = [] {
  StateChoice c{};
  for (int s : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 24, 37, 38, 40, 41, 42})
    c[static_cast<std::size_t>(s)] = true;
  return c;
}();

// Tag 2 with the address of the lift. These are plain character pointers, which is why each use
// first wraps the literal before it in std::string: two pointers cannot be added.
const char* kA1 = "2=Д,Мира,1,1";
const char* kA3 = "2=Д,Мира,1,3";

}  // namespace

TEST_F(EpisodeReportsDb, EachReportThroughTheDataFile) {
  // CPril1 and CPril5 print this description of the state, whereas CPril2 and CPril4 print the
  // name stored with the event, "цепь".
  const std::string cause = "6=Разрыв цепи безопасности";
  struct Case {
    const char* name;
    // A factory rather than a ready step, because the output a step writes to exists only inside
    // ToFile.
    std::function<std::unique_ptr<ILiftStep>(ReportOutput&)> make;
    // The records in file order, then the break mark and the totals. For lift 1 the three episodes
    // last 30, 20 and 15 minutes, 65 together, hence "50=1 час. 5 мин."; CPril4 adds the 33 hours
    // of lift 3 and reaches 34 hours 5 minutes.
    std::vector<std::string> want;
    const char* form;
    const wchar_t* formedLine;  // a line of the formed report
  } cases[] = {
      {"CPril1",
       [&](ReportOutput& out) { return Pril1Step(m_args, out, kDefault, 10, false); },
       {std::string("1=1 ") + kA1 + " 3=10.03.2026 09:00 4=10.03.2026 09:30 5=30 мин. " + cause,
        std::string("1=2 ") + kA1 + " 3=11.03.2026 10:00 4=11.03.2026 10:20 5=20 мин. " + cause,
        std::string("1=3 ") + kA1 + " 3=11.03.2026 12:45 4=11.03.2026 13:00 5=15 мин. " + cause, ">",
        "10=3 50=1 час. 5 мин."},
       "Pril1",
       L"Всего:        3  общее время: 1 час. 5 мин."},
      {"CPril1, absence",
       [&](ReportOutput& out) { return Pril1Step(m_args, out, kDefault, 10, true); },
       {"1=1 2=Д,Мира,1,2", ">", "10=1 50=0 мин."},
       "Pril1NoErr",
       L"    1 Д,Мира,1,2"},
      {"CPril2, same, 2 times",
       [&](ReportOutput& out) { return Pril2Step(m_args, out, kDefault, 2, Repetition::kSame); },
       {std::string("1=1 ") + kA1 + " 3=10.03.2026 09:00 4=10.03.2026 09:30 5=30 мин. 6=цепь",
        std::string("1=2 ") + kA1 + " 3=11.03.2026 10:00 4=11.03.2026 10:20 5=20 мин. 6=цепь",
        std::string("1=3 ") + kA1 + " 3=11.03.2026 12:45 4=11.03.2026 13:00 5=15 мин. 6=цепь", ">",
        "10=3 50=1 час. 5 мин."},
       "Pril2",
       L"Всего:        3"},
      {"CPril3",
       [&](ReportOutput& out) { return Pril3Step(m_args, out); },
       {std::string("1=1 ") + kA1 + " 3=11.03.2026 12:00 4=11.03.2026 13:30 5=1 час. 30 мин. 6=СК 77", ">",
        "10=1 50=1 час. 30 мин."},
       "Pril3",
       L"Всего:        1  общее время: 1 час. 30 мин."},
      {"CPril4, state 7",
       [&](ReportOutput& out) { return Pril4Step(m_args, out, 145); },
       {std::string("1=1 ") + kA1 + " 3=10.03.2026 09:00 4=10.03.2026 09:30 5=30 мин. 6=цепь",
        std::string("1=2 ") + kA1 + " 3=11.03.2026 10:00 4=11.03.2026 10:20 5=20 мин. 6=цепь",
        std::string("1=3 ") + kA1 + " 3=11.03.2026 12:45 4=11.03.2026 13:00 5=15 мин. 6=цепь",
        std::string("1=4 ") + kA3 + " 3=10.03.2026 00:00 4=11.03.2026 09:00 5=33 час. 0 мин. 6=цепь", ">",
        "10=4 50=34 час. 5 мин."},
       "Pril4",
       L"Всего:        4"},
      {"CPril5",
       [&](ReportOutput& out) { return Pril5Step(m_args, out); },
       {std::string("1=1 ") + kA1 + " 3=10.03.2026 09:00 4=10.03.2026 09:30 5=30 мин. " + cause,
        std::string("1=2 ") + kA1 + " 3=11.03.2026 10:00 4=11.03.2026 10:20 5=20 мин. " + cause,
        std::string("1=3 ") + kA1 + " 3=11.03.2026 12:45 4=11.03.2026 13:00 5=15 мин. " + cause, ">",
        "10=3 50=1 час. 5 мин."},
       "Pril5",
       L"Всего:        3"},
      {"CPril6, key 77",
       [&](ReportOutput& out) { return Pril6Step(m_args, out, 77); },
       {std::string("1=1 ") + kA1 + " 3=11.03.2026 12:00 4=11.03.2026 13:30 5=1 час. 30 мин. 7=1", ">",
        "10=1 50=1 час. 30 мин."},
       "Pril6",
       L"Всего:        1"},
      {"CPril6, another key",
       [&](ReportOutput& out) { return Pril6Step(m_args, out, 78); },
       {">", "10=0 50=0 мин."},
       "Pril6",
       L"Всего:        0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the two checks matters: this call also fills m_formed, which the next line
    // searches.
    EXPECT_EQ(ToFile(c.make, c.form), c.want);
    EXPECT_NE(m_formed.find(c.formedLine), std::wstring::npos) << vexo::ToUtf8(m_formed);
  }
  // Checked once after all the cases, so a line logged by a step or by the database layer in any
  // of them fails the test.
  EXPECT_EQ(m_log, std::vector<std::wstring>{});
  EXPECT_EQ(m_app.Lines(), std::vector<std::wstring>{});
}

TEST_F(EpisodeReportsDb, EachReportThroughTheWorkbook) {
  const std::string a1 = "Д,Мира,1,1";
  const std::string cause = "Разрыв цепи безопасности";
  struct Case {
    const char* name;
    std::function<std::unique_ptr<ILiftStep>(ReportOutput&)> make;
    // Column 5 holds the duration as a plain number of minutes, not the worded text of the data
    // file: 1 hour 30 is 90, and the 33 hours of lift 3 are 33 * 60 = 1980. CPril2 asks for 3
    // repetitions here and lift 1 has exactly three, so the limit itself still counts.
    std::vector<std::string> want;  // columns 1, 2, 5, 6
  } cases[] = {
      {"CPril1",
       [&](ReportOutput& out) { return Pril1Step(m_args, out, kDefault, 10, false); },
       {"1|" + a1 + "|30|" + cause, "2|" + a1 + "|20|" + cause, "3|" + a1 + "|15|" + cause}},
      {"CPril1, absence",
       [&](ReportOutput& out) { return Pril1Step(m_args, out, kDefault, 10, true); },
       {"1|Д,Мира,1,2||"}},
      {"CPril2",
       [&](ReportOutput& out) { return Pril2Step(m_args, out, kDefault, 3, Repetition::kSame); },
       {"1|" + a1 + "|30|цепь", "2|" + a1 + "|20|цепь", "3|" + a1 + "|15|цепь"}},
      {"CPril3", [&](ReportOutput& out) { return Pril3Step(m_args, out); }, {"1|" + a1 + "|90|СК 77"}},
      {"CPril4",
       [&](ReportOutput& out) { return Pril4Step(m_args, out, 145); },
       {"1|" + a1 + "|30|цепь", "2|" + a1 + "|20|цепь", "3|" + a1 + "|15|цепь", "4|Д,Мира,1,3|1980|цепь"}},
      {"CPril5",
       [&](ReportOutput& out) { return Pril5Step(m_args, out); },
       {"1|" + a1 + "|30|" + cause, "2|" + a1 + "|20|" + cause, "3|" + a1 + "|15|" + cause}},
  };
  // Cuts a row at its bars and keeps the cells of columns 1, 2, 5 and 6, leaving out the two
  // times. The loop pushes the text before each bar and the line after it pushes what follows the
  // last one, so empty cells survive: the absence row ends in "||". The row must have six cells.
  auto pick = [](const std::string& row) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
      cells.push_back(row.substr(from, bar - from));
    cells.push_back(row.substr(from));
    return cells[0] + "|" + cells[1] + "|" + cells[4] + "|" + cells[5];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const auto& row : ToBook(c.make)) got.push_back(pick(row));
    EXPECT_EQ(got, c.want);
  }
  // CPril6: times in columns 2 and 3, the count in 5 and the address in 6.
  const auto rows = ToBook([&](ReportOutput& out) { return Pril6Step(m_args, out, 77); });
  // ASSERT, because the checks below index the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 2), "1|");
  // Reads across three neighbouring cells: 90 minutes in column 4, the count 1 in column 5, the
  // address in column 6.
  EXPECT_NE(rows[0].find("|90|1|" + a1), std::string::npos) << rows[0];
}

TEST_F(EpisodeReportsDb, Pril6OwnerAnEndBeforeTheStartAndTheAbortByte) {
  EXPECT_EQ(KeyOwner(&m_first, 77, 0), L"Петров");
  EXPECT_EQ(KeyOwner(&m_first, 4242, 0), L"") << "no key of that number";
  // The start is now 12 March and the end 10 March. Key 77 has an episode between these dates, so
  // the empty report comes from the reversed order.
  std::swap(m_args.period.start, m_args.period.end);
  EXPECT_EQ(ToFile([&](ReportOutput& out) { return Pril6Step(m_args, out, 77); }),
            (std::vector<std::string>{">", "10=0 50=0 мин."}));
  // The period is put right again; otherwise the absence of records below would prove nothing
  // about the abort byte.
  std::swap(m_args.period.start, m_args.period.end);
  CReportData data;
  ReportOutput out(&data, nullptr);
  auto step = Pril1Step(m_args, out, kDefault, 10, false);
  // Set after the step is made: the step sees the byte through the reference passed to Lift. Lift
  // 1 has three episodes for this same report in the first test, so zero records means that the
  // stop came before any was written.
  m_abort = 1;
  EXPECT_FALSE(step->Lift(0, *m_lifts[0], m_abort)) << "stopped for the abort byte";
  EXPECT_EQ(out.Records(), 0);
}
