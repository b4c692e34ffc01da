// The idle and downtime reports against the test server's journal: one run of each over lifts
// whose fault events and drive statistics are added to the selections' fixture.
#include <gtest/gtest.h>

#include "reports/app/ReportSources.h"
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
    "(1106, 11, 0, '2026-03-12 23:00:00', '\\x000200000000', 0, 0, 18, 213, 0, 'no link');"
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
