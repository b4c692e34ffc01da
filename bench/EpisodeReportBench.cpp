// The incident report's worker over a park of lifts with a month of events each, beside the bare
// fetch of the same selections through the same data access layer, on a private PostgreSQL server
// of its own. The resident-size growth of each run shows whether memory follows the lift count.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "console/config/ReportData.h"
#include "console/model/LiftB.h"
#include "reports/app/EpisodeWorkers.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/data/EventSelections.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/SchemaSql.h"

namespace {

using namespace vexo::tavrin;
using vexo::OleDate;

// With 31 days and four events a day this makes 10,000 x 31 x 4 = 1,240,000 rows in Events.
constexpr int kParkLifts = 10000;
constexpr int kDays = 31;

// Per lift and day two episodes of state 7: 09:00 to 09:30 and 14:00 to 14:40.
reports_test::PgServer* Server() {
  // Started on the first call and shared by both benchmarks, so the database is filled once. The
  // static keeps ownership; callers get a bare pointer and must not delete it.
  static std::unique_ptr<reports_test::PgServer> server = [] {
    auto s = std::make_unique<reports_test::PgServer>();
    if (s->Started()) {
      s->Psql("create database vexoepisodebench owner vexo;");
      // Lift l, day d and step k give the key l * 1000 + d * 4 + k. Lift 7, day 2, step 1 becomes
      // 7009 at 09:30 on 3 March. The day part reaches at most 30 * 4 + 3 = 123, so keys of
      // different lifts cannot meet as long as kDays stays at 250 or below. Even steps open an
      // episode and odd ones close it; k + 1 is used because SQL arrays count from 1.
      s->Psql(
          "set role vexo;" + reports_test::JournalSchemaSql() +
              "insert into Events (CodEvent, CodLift, CodUser, DataEvent, Sost, Tbl, KeySrv, Flags, Num, "
              "Icon, Name) "
              "select (l * 1000 + d * 4 + k)::bigint, l, 0, timestamp '2026-03-01' + (d || ' "
              "days')::interval + "
              "(array[interval '9 hours', interval '9 hours 30 minutes', interval '14 hours', "
              "interval '14 hours 40 minutes'])[k + 1], "
              "case when k % 2 = 0 then '\\x000200000000'::bytea else '\\x000000000000'::bytea end, 0, 0, "
              "case when k % 2 = 0 then 22 else 20 end, 145, 0, 'цепь' "
              "from generate_series(1, " +
              std::to_string(kParkLifts) + ") l, generate_series(0, " + std::to_string(kDays - 1) +
              ") d, generate_series(0, 3) k;"
              "create index on Events (CodLift); create index on Events (DataEvent, CodEvent); "
              "analyze Events;",
          "vexoepisodebench");
    }
    // Handed out even when the server did not start, which is why Connect asks Started before
    // anything else.
    return s;
  }();
  return server.get();
}

struct Park {
  explicit Park(int lifts) {
    tavrin_test::LoadPark(root, tavrin_test::ManyLifts(static_cast<std::size_t>(lifts)));
    // Nodes at depth 3 are taken to be lifts, and the static_cast relies on that without a check.
    // The list only points into root's tree, so it is valid no longer than root.
    WalkPark(root, [&](CNodeB& node, int depth) {
      if (depth == 3) list.push_back(static_cast<CLiftB*>(&node));
    });
  }
  tavrin_test::ReportRoot root;
  std::vector<CLiftB*> list;
};

// On Linux this is the process's peak resident size in kilobytes. It never falls, so a difference
// of two readings shows only growth beyond the highest point reached earlier.
long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const Period kMonth{OleDate::FromParts(2026, 3, 1), OleDate::FromParts(2026, 3, 31)};

bool Connect(SDBConnect& conn) {
  auto* s = Server();
  return s->Started() && conn.SetConnectParams(s->Server(), s->Role(), s->Password(), L"Tavrin", L"bench",
                                               L"vexoepisodebench", L"PostgreSQL Unicode");
}

void Pril1Worker(benchmark::State& state) {
  SDBApp app;
  app.m_bPostgreSQL = true;
  theSDBApp = &app;
  SDBConnect first(0), second(1);
  if (!Connect(first) || !Connect(second)) return state.SkipWithError("no server");
  Park park(static_cast<int>(state.range(0)));
  // Read after the park is built, so the tree's own memory stays out of the growth figure.
  const long before = MaxRssKb();
  std::int32_t records = 0;
  for (auto _ : state) {
    CReportData data;
    ReportOutput out(&data, nullptr);
    auto step = Pril1Step({&first, &second, kMonth, nullptr}, out, DefaultFaultChoice(), 10, false);
    // Stays zero for the whole run, so the step is never asked to stop.
    std::atomic<std::uint8_t> abort{0};
    for (std::size_t i = 0; i < park.list.size(); ++i) step->Lift(i, *park.list[i], abort);
    records = out.Records();
    // The data's file is removed after each iteration, so one run's output does not pile up on top
    // of another's.
    std::filesystem::remove(data.Path());
  }
  state.counters["records"] = records;
  state.counters["rss_growth_kb"] = static_cast<double>(MaxRssKb() - before);
  theSDBApp = nullptr;
}

void BareFetch(benchmark::State& state) {
  SDBApp app;
  app.m_bPostgreSQL = true;
  theSDBApp = &app;
  SDBConnect first(0);
  if (!Connect(first)) return state.SkipWithError("no server");
  Park park(static_cast<int>(state.range(0)));
  std::int64_t rows = 0;
  for (auto _ : state) {
    CPril1Frs frs(&first);
    CPril1Msg msg(&first);
    // Reset for each pass, so the counter gives the rows of one pass and not a sum over
    // iterations.
    rows = 0;
    for (CLiftB* lift : park.list) {
      CPril1Frs::Params p;
      p.option = 1;
      p.start = kMonth.start;
      p.lift = lift->IdDB;
      // Each lift costs two queries: SelectMax first, whose answer and the month's start give
      // PeriodFrom the beginning of the range, then the selection of the events themselves.
      const OleDate from = PeriodFrom(frs.SelectMax(p), kMonth.start);
      // OLE dates count in days, so 0.375 adds nine hours to the end of the period.
      if (msg.Select(from, OleDate(kMonth.InclusiveEnd().Value() + 0.375), lift->IdDB, 1))
        while (msg.Fetch()) ++rows;
      // Runs whether or not Select succeeded, so msg is released before the next lift uses it
      // again.
      msg.CancelSel();
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  theSDBApp = nullptr;
}

}  // namespace

// The table holds 10,000 lifts for both arguments; only the number of lifts asked for changes. The
// smaller run goes first, which matters for a peak that never falls.
BENCHMARK(BareFetch)->Arg(1000)->Arg(kParkLifts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Pril1Worker)->Arg(1000)->Arg(kParkLifts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
