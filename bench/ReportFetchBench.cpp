// One million rows of a five-column table read through the report client's statement builder,
// beside psql copying the same table out, on a private PostgreSQL server of its own.
#include <benchmark/benchmark.h>

#include <memory>

#include "reports/data/SDBApp.h"
#include "bench/ReportRows.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/SDBOper.h"
#include "reports/data/testsupport/PgServer.h"

namespace {

constexpr int kRows = 1000000;

using Rows = BenchRows;

// Both benchmarks share the one server and table made on the first call. They call this before
// their timing loops, so building the table is not measured. A server that did not start is kept
// too, and each benchmark then skips.
reports_test::PgServer* Server() {
  static std::unique_ptr<reports_test::PgServer> server = [] {
    auto s = std::make_unique<reports_test::PgServer>();
    if (s->Started()) {
      s->Psql("create database vexobench owner vexo;");
      // Row g is computed from its number. The bigint cast is needed because the last row's
      // product, 1000000 * 1000003 = 1000003000000, does not fit 32 bits.
      s->Psql(
          "create table bench_rows(id integer, big bigint, real double precision, at timestamp, name varchar(32));"
          "insert into bench_rows select g, g * 1000003::bigint, g / 7.0, timestamp '2026-01-01' + g * interval '1 "
          "second', 'Лифт номер ' || g from generate_series(1, " +
              std::to_string(kRows) + ") g; grant select on bench_rows to vexo; vacuum analyze bench_rows;",
          "vexobench");
    }
    return s;
  }();
  return server.get();
}

void FetchThroughSDBOper(benchmark::State& state) {
  auto* server = Server();
  if (!server->Started()) return state.SkipWithError("no server");
  SDBApp app;
  app.m_bPostgreSQL = true;
  theSDBApp = &app;
  SDBConnect conn(0);
  if (!conn.SetConnectParams(server->Server(), server->Role(), server->Password(), L"Tavrin", L"bench", L"vexobench",
                             L"PostgreSQL Unicode"))
    return state.SkipWithError("no connection");
  // The row object is made anew in each pass, so setting up its columns counts in the time.
  for (auto _ : state) {
    Rows rows(&conn);
    int n = 0;
    if (rows.Select())
      while (rows.Fetch()) ++n;
    // A failed Select leaves n at 0, so this one check catches both a refused statement and a
    // short read.
    if (n != kRows) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  // The global points at a local of this function, so it is cleared before app goes out of scope.
  theSDBApp = nullptr;
}

void CopyThroughPsql(benchmark::State& state) {
  auto* server = Server();
  if (!server->Started()) return state.SkipWithError("no server");
  for (auto _ : state)
    if (!server->Psql("\\copy bench_rows to '/dev/null'", "vexobench")) state.SkipWithError("copy failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(FetchThroughSDBOper)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyThroughPsql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
