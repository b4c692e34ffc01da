// The idle-lift analysis over 10000 lifts and 31 days of fault events on a private PostgreSQL
// server, beside the bare forward fetch of the same events through the same selection.
#include <benchmark/benchmark.h>

#include <memory>

#include "reports/app/IdleReport.h"
#include "reports/app/ReportSources.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/SchemaSql.h"

namespace {

// A test database is filled once per process, and four benchmarks then query it lift by lift: the
// full analysis, the plain event fetch and two single selections. Each benchmark first builds its
// own Connections, which starts the server if need be, and gives up with an error when that fails.
// This set-up lies outside the timed loops. Lifts are numbered 101 to 10100 in the data and in
// every query, so the two must change together.
constexpr int kLifts = 10000;

// Each lift: fault 7 set at 10:00 and cleared at 11:00 of every day of March 2026.
reports_test::PgServer* Server() {
  // Starting and loading happen on the first call only, and the server lives until the process
  // ends. The object is returned even if it did not start, so callers have to check Started().
  static std::unique_ptr<reports_test::PgServer> server = [] {
    auto s = std::make_unique<reports_test::PgServer>();
    // An event's number is 1000000 + (l * 100 + d) * 2 + k, with k = 0 for the set and 1 for the
    // clear: lift 101 (l = 1) has 1000200 and 1000201 on the first day. The numbers stay unique
    // because d ends at 30, below 100.
    if (s->Started() && s->Psql("create database vexoidlebench owner vexo;"))
      s->Psql("set role vexo;" + reports_test::JournalSchemaSql() +
              "insert into Events select 1000000 + (l * 100 + d) * 2 + k, 100 + l, 0, "
              "timestamp '2026-03-01 10:00' + d * interval '1 day' + k * interval '1 hour', "
              "case when k = 0 then '\\x000200000000'::bytea else '\\x000000000000'::bytea end, 0, 0, "
              "case when k = 0 then 18 else 16 end, 145, 0, 'b' "
              "from generate_series(1, " + std::to_string(kLifts) + ") l, generate_series(0, 30) d, "
              "generate_series(0, 1) k; create index events_lift_date on Events (CodLift, DataEvent); "
              "vacuum analyze Events;",
              "vexoidlebench");
    return s;
  }();
  return server.get();
}

// Only one of these may exist at a time, since each points the global theSDBApp at its own member
// and its destructor clears that pointer.
struct Connections {
  SDBApp app;
  SDBConnect first{0}, second{1};
  bool ok = false;
  Connections() {
    app.m_bPostgreSQL = true;
    theSDBApp = &app;
    auto* s = Server();
    // Once ok is false the && skips the remaining SetConnectParams calls, so ok is true only if
    // the server runs and both connections succeeded.
    ok = s->Started();
    for (SDBConnect* c : {&first, &second})
      ok = ok && c->SetConnectParams(s->Server(), s->Role(), s->Password(), L"Tavrin", L"bench", L"vexoidlebench",
                                     L"PostgreSQL Unicode");
  }
  ~Connections() { theSDBApp = nullptr; }
};

struct Count : vexo::tavrin::IIdleOutput {
  int rows = 0;
  bool Row(const vexo::tavrin::IdleRow&, int, bool) override { return ++rows, true; }
};

void IdleAnalysis(benchmark::State& state) {
  Connections c;
  if (!c.ok) return state.SkipWithError("no server");
  using namespace vexo::tavrin;
  IdleSettings s;
  CheckIdlePeriod(vexo::OleDate::FromParts(2026, 3, 1), vexo::OleDate::FromParts(2026, 3, 31), s.period);
  s.faults[7] = true;
  s.least = 0;
  std::vector<IdleLift> lifts;
  for (int l = 1; l <= kLifts; ++l) lifts.push_back({100 + l, L"a"});
  for (auto _ : state) {
    // The event source is built anew in each iteration, so its construction is part of the
    // measured time.
    DbIdleEvents events(&c.first, &c.second, s.faults, {});
    Count out;
    IdleTotals totals;
    std::atomic<std::uint8_t> abort{0};
    RunIdle(lifts, s, events, out, totals, abort);
    // Expects one output row per lift and 60 * 10000 = 600,000 in the first total; anything else
    // turns the run into an error instead of a time.
    if (out.rows != kLifts || totals.minutes[0] != 60 * kLifts) state.SkipWithError("wrong totals");
  }
  state.SetItemsProcessed(state.iterations() * kLifts);
}

void BareFetch(benchmark::State& state) {
  Connections c;
  if (!c.ok) return state.SkipWithError("no server");
  // The end, 1 April 09:00, lies after the last event, 31 March 11:00, so the range covers every
  // loaded row.
  const vexo::OleDate from = vexo::OleDate::FromParts(2026, 3, 1), to = vexo::OleDate::FromParts(2026, 4, 1, 9);
  for (auto _ : state) {
    CIdleMsg q(&c.first);
    long n = 0;
    for (int l = 1; l <= kLifts; ++l)
      if (q.Select(from, to, 100 + l))
        while (q.Fetch()) ++n;
    // Two events on each of 31 days make 62 rows a lift, 620,000 in all.
    if (n != 62L * kLifts) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kLifts);
}

// The analysis's two other selections alone, one a lift: the start state on the first
// connection and the follow-up rows on the second.
void StartStates(benchmark::State& state) {
  Connections c;
  if (!c.ok) return state.SkipWithError("no server");
  IdleFrsParams p;
  // The earliest event is at 10:00 on this day, so the table holds nothing before this start.
  p.start = vexo::OleDate::FromParts(2026, 3, 1);
  p.states[7] = true;
  for (auto _ : state) {
    CIdleFrs q(&c.first);
    for (int l = 1; l <= kLifts; ++l) {
      p.lift = 100 + l;
      benchmark::DoNotOptimize(q.SelectMax(p));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLifts);
}

void PulseRows(benchmark::State& state) {
  Connections c;
  if (!c.ok) return state.SkipWithError("no server");
  const vexo::OleDate bound = vexo::OleDate::FromParts(2026, 4, 1, 9, 1);
  for (auto _ : state) {
    CIdlePulseRows q(&c.second);
    // The first argument is the number of the lift's clear event on 1 March (d = 0, k = 1),
    // 1000201 for l = 1. It follows the numbering formula of the load and has to change with it.
    for (int l = 1; l <= kLifts; ++l)
      if (!q.SelectAll(1000000 + (l * 100) * 2 + 1, bound, 100 + l, {7})) state.SkipWithError("select failed");
  }
  state.SetItemsProcessed(state.iterations() * kLifts);
}

}  // namespace

// One iteration already runs through all 10000 lifts. With the count fixed, the library does not
// call the function again to find a suitable one, which would connect anew each time.
BENCHMARK(IdleAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareFetch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StartStates)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PulseRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
