// Rows of a five-column table read through the SQL relay (the report client's link to
// peer_DispPeer, which runs the statement through psql), beside the local ODBC road on the same
// table of the same private PostgreSQL server.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/text/Text.h"
#include "reports/data/ReDirectDB.h"
#include "bench/ReportRows.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/RelayRig.h"

namespace {

// Both benchmarks read one generated table through the same ReadAll, so they differ only in how
// the connection is set up. The server, table and password file are made once, on the first call
// of TheBenchServer, and kept until the process exits. A pass counts as good only when it fetches
// exactly kRows rows.
constexpr int kRows = 20000;

using Rows = BenchRows;

struct Server {
  Server() {
    // Without a server the folder path stays empty and no table is made; both benchmarks test
    // Started() again before they use either.
    if (!pg.Started()) return;
    pg.Psql("create database vexobench owner vexo;");
    // The bigint cast widens the product before it can overflow: for g = 20000 it is
    // 20,000,060,000, beyond 32 bits. The row count comes from kRows, the number ReadAll's result
    // is checked against.
    pg.Psql("create table bench_rows(id integer, big bigint, real double precision, at timestamp, name varchar(32));"
            "insert into bench_rows select g, g * 1000003::bigint, g / 7.0, timestamp '2026-01-01' + g * interval '1 "
            "second', 'Лифт номер ' || g from generate_series(1, " +
                std::to_string(kRows) + ") g; grant select on bench_rows to vexo; vacuum analyze bench_rows;",
            "vexobench");
    folder = std::filesystem::temp_directory_path() / ("relay_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the password is on disk before
    // the mode is narrowed to the owner.
    std::ofstream(folder / "password") << vexo::ToUtf8(pg.Password()) << "\n";
    ::chmod((folder / "password").c_str(), 0600);
  }
  ~Server() { std::filesystem::remove_all(folder); }
  reports_test::PgServer pg;
  std::filesystem::path folder;
};

Server& TheBenchServer() {
  static Server s;
  return s;
}

int ReadAll(SDBConnect* conn) {
  Rows rows(conn);
  ReDirectDB road(rows, rows);
  int n = 0;
  if (road.Select())
    while (road.Fetch()) ++n;
  // This runs after a failed Select too. The count is then 0, which the callers report as missing
  // rows.
  road.CancelSel();
  return n;
}

void FetchLocally(benchmark::State& state) {
  auto& s = TheBenchServer();
  if (!s.pg.Started()) return state.SkipWithError("no server");
  reports_test::RecordingApp app(true);
  SDBConnect conn(0);
  if (!conn.SetConnectParams(s.pg.Server(), s.pg.Role(), s.pg.Password(), L"Tavrin", L"bench", L"vexobench",
                             L"PostgreSQL Unicode"))
    return state.SkipWithError("no connection");
  for (auto _ : state)
    if (ReadAll(&conn) != kRows) state.SkipWithError("rows missing");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void FetchThroughTheRelay(benchmark::State& state) {
  auto& s = TheBenchServer();
  if (!s.pg.Started()) return state.SkipWithError("no server");
  reports_test::RecordingApp app(true);
  reports_test::RelayRig rig("127.0.0.1:" + std::to_string(s.pg.Port()), (s.folder / "password").string(),
                             "vexobench");
  if (!rig.up) return state.SkipWithError("no relay");
  // No connection parameters are set here, unlike in the local run; the server's port, the
  // password file and the database go to the rig instead.
  SDBConnect remote(0);
  for (auto _ : state)
    if (ReadAll(&remote) != kRows) state.SkipWithError("rows missing");
  // Three passes of 20,000 rows make 60,000 items, shown as rows per second.
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(FetchLocally)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FetchThroughTheRelay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
