// The idle and downtime reports against the test server's journal: one run of each over lifts
// whose fault events and drive statistics are added to the selections' fixture.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/Text.h"
#include "reports/app/ReportSources.h"
#include "reports/data/SDBApp.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SelectionFixture.h"

using namespace vexo::tavrin;
using reports_test::At;
using reports_test::TheServer;
using reports_test::RecordingApp;
using vexo::OleDate;

namespace {

// Lift 11: fault 7 set at 10:00, cleared at 10:05, set again 40 s later and cleared at 11:00 of
// 12 March, then the link lost at 23:00 while the fault is set from 22:00. Flags 18 carry the
// state "+", 16 the state "-"; Num 145 is fault 7, 213 fault 42; Sost holds fault 7 while set.
const char* kIdleRows =
    "insert into Events values "
    "(1101, 11, 0, '2026-03-12 10:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1102, 11, 0, '2026-03-12 10:05:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1103, 11, 0, '2026-03-12 10:05:40', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1104, 11, 0, '2026-03-12 11:00:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1105, 11, 0, '2026-03-12 22:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1106, 11, 0, '2026-03-12 23:00:00', '\\x000200000000', 0, 0, 18, 213, 0, 'no link'),"
    // lift 13: fault 7 from 10:00 to 11:00; the clear at 10:05 is followed by a record of a
    // greater key but an earlier date, a clear of fault 3 (Num 131) whose Sost still holds 7
    "(1301, 13, 0, '2026-03-12 10:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1302, 13, 0, '2026-03-12 10:05:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1303, 13, 0, '2026-03-12 09:30:00', '\\x000200000000', 0, 0, 16, 131, 0, '-3 late'),"
    "(1304, 13, 0, '2026-03-12 11:00:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    // lift 14, faults 7 and 9 chosen: the clear of 7 at 10:05 is followed within the minute by a
    // record holding 9 only, which ends it; 9 (Num 147) from 12:00 to 12:30, set again 20 s after
    // its clear at 12:05
    "(1401, 14, 0, '2026-03-12 10:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1402, 14, 0, '2026-03-12 10:05:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1403, 14, 0, '2026-03-12 10:05:30', '\\x000800000000', 0, 0, 16, 131, 0, '-3 with 9'),"
    "(1404, 14, 0, '2026-03-12 11:00:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1405, 14, 0, '2026-03-12 12:00:00', '\\x000800000000', 0, 0, 18, 147, 0, '+9'),"
    "(1406, 14, 0, '2026-03-12 12:05:00', '\\x000000000000', 0, 0, 16, 147, 0, '-9'),"
    "(1407, 14, 0, '2026-03-12 12:05:20', '\\x000800000000', 0, 0, 18, 147, 0, '+9'),"
    "(1408, 14, 0, '2026-03-12 12:30:00', '\\x000000000000', 0, 0, 16, 147, 0, '-9'),"
    // lift 15: fault 7 from 10:00 to 10:05 and from 11:00 to 11:30, set again 30 s after the clear
    // at 11:05, whose key is below the first clear's
    "(1510, 15, 0, '2026-03-12 10:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1590, 15, 0, '2026-03-12 10:05:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1520, 15, 0, '2026-03-12 11:00:00', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1530, 15, 0, '2026-03-12 11:05:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7'),"
    "(1531, 15, 0, '2026-03-12 11:05:30', '\\x000200000000', 0, 0, 18, 145, 0, '+7'),"
    "(1540, 15, 0, '2026-03-12 11:30:00', '\\x000000000000', 0, 0, 16, 145, 0, '-7');"
    // lift 12: the main drive stands from 06:00 to 18:00 of 11 March
    "insert into StatDriv values (11, 12, '2026-03-11 06:00:00', 5, 5, 0, 0),"
    "(12, 12, '2026-03-11 18:00:00', 5, 5, 0, 0), (13, 12, '2026-03-11 19:00:00', 6, 6, 0, 0);";

class ReportsOnTheServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    ASSERT_TRUE(reports_test::MakeJournalFixture("vexoidlej"));
    ASSERT_TRUE(TheServer().Psql(kIdleRows, "vexoidlej"));
  }
  void SetUp() override {
    for (SDBConnect* c : {&m_first, &m_second})
      ASSERT_TRUE(c->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin",
                                      L"pc", L"vexoidlej", L"PostgreSQL Unicode"));
  }
  RecordingApp m_app{true};
  SDBConnect m_first{0}, m_second{1};
};

struct Rows : IIdleOutput {
  std::vector<IdleRow> rows;
  bool Row(const IdleRow& row, int, bool) override {
    rows.push_back(row);
    return true;
  }
};

struct Pieces : IDownOutput {
  std::vector<std::int32_t> minutes;
  bool LiftTotal(std::int32_t) override { return true; }
  bool Piece(const OleDate&, const OleDate&, std::int32_t m, std::int32_t, const std::wstring*) override {
    minutes.push_back(m);
    return true;
  }
  bool GrandTotal(std::int32_t) override { return true; }
};

}  // namespace

TEST_F(ReportsOnTheServer, IdleLiftFindsThePulsedEndAndTheLinkLoss) {
  IdleSettings s;
  ASSERT_EQ(CheckIdlePeriod(At(3, 12), At(3, 12), s.period), 0u);
  s.faults[7] = true;
  s.least = 0;
  DbIdleEvents events(&m_first, &m_second, s.faults, {});
  Rows out;
  IdleTotals totals;
  std::atomic<std::uint8_t> abort{0};
  const IdleResult r = RunIdle({{11, L"Л11"}}, s, events, out, totals, abort);
  EXPECT_EQ(r.end, IdleEnd::Done);
  EXPECT_TRUE(r.failure.empty());
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].counts[0], 2);
  EXPECT_EQ(out.rows[0].minutes[0], 60 + 60);
}

// The follow-up questions of a lift go out as one selection on the second connection, with the
// question's own conditions kept in memory; a candidate whose key lies below the first one's is
// asked alone.
TEST_F(ReportsOnTheServer, IdleLiftAsksOnceALiftWithTheQuestionsOwnConditions) {
  struct Case {
    const char* name;
    std::int32_t lift;
    std::vector<std::uint8_t> faults;
    std::int32_t count, minutes, statements;
  } cases[] = {
      {"the link loss and a pulse", 11, {7}, 2, 120, 1},
      {"a pulse of a greater key but an earlier date", 13, {7}, 1, 60, 1},
      {"another chosen fault's record is no pulse", 14, {7, 9}, 2, 5 + 30, 1},
      {"a candidate below the first key", 15, {7}, 2, 5 + 30, 3},
  };
  IdleSettings s;
  ASSERT_EQ(CheckIdlePeriod(At(3, 12), At(3, 12), s.period), 0u);
  s.least = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.faults = {};
    for (std::uint8_t f : c.faults) s.faults[f] = true;
    DbIdleEvents events(&m_first, &m_second, s.faults, {});
    Rows out;
    IdleTotals totals;
    std::atomic<std::uint8_t> abort{0};
    m_app.Clear();
    SqlTraceLevel = 1;
    const IdleResult r = RunIdle({{c.lift, L"Л"}}, s, events, out, totals, abort);
    SqlTraceLevel = 0;
    EXPECT_TRUE(r.failure.empty()) << vexo::ToUtf8(r.failure);
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0].counts[0], c.count);
    EXPECT_EQ(out.rows[0].minutes[0], c.minutes);
    const auto lines = m_app.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), m_second.LogName()), c.statements);
  }
}

TEST_F(ReportsOnTheServer, DownTimeFindsTheStandingDrive) {
  Pieces out;
  DownTimeRun run(MakeDownPeriod(At(3, 11), At(3, 11), At(3, 31)), NormaliseHours({8, 20, 1}), out);
  DbDriveRecords records(&m_first);
  std::atomic<std::uint8_t> abort{0};
  EXPECT_EQ(run.Run({{12, L"Л12"}, {9, L"Л9"}}, records, abort), DownEnd::Done);
  EXPECT_TRUE(run.Close());
  EXPECT_EQ(out.minutes, std::vector<std::int32_t>{600});
  EXPECT_TRUE(run.Failure().empty());
}
