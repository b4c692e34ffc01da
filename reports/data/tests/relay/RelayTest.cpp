// The relay end to end: the console's remote-link sender with the relay as its receive handler,
// over real UDP to peer_DispPeer, which runs each relayed statement through psql on the test
// PostgreSQL server; the rows must be those the local ODBC road reads from the same table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/RemoteSql.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/KindsTable.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/RelayRig.h"

using namespace std::chrono_literals;
using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

// One column of every kind, over the table "kinds", with a condition long enough, when asked,
// that the statement goes in several parts.
class Kinds : public reports_test::KindsColumns {
 public:
  explicit Kinds(SDBConnect* conn) : KindsColumns(conn, 600) {}
  void Where() override {
    AddCondition().Add(L"k.c_text <> ").AddParam(std::wstring(m_padding, L'я'));
  }
  void OrderBy() override { Add(L" order by k.id"); }

  // The row as one line of text.
  std::string Line() {
    const auto bin = m_col[6].GetBinary();
    std::string hex;
    for (auto b : bin) hex += vexo::ToUtf8(vexo::Format(L"%02X", unsigned(b)));
    const auto date = m_col[5].GetDate();
    return vexo::ToUtf8(m_col[0].GetText()) + "|" + std::to_string(m_col[1].GetLong()) + "|" +
           std::to_string(m_col[2].GetLong()) + "|" + std::to_string(m_col[3].GetDouble()) + "|" +
           std::to_string(m_col[4].GetBigInt()) + "|" +
           (date.IsNull() ? std::string("-") : vexo::ToUtf8(vexo::Format(L"%d %d %d %d", date.ToParts()->year,
                                                                          date.ToParts()->day, date.ToParts()->hour,
                                                                          date.ToParts()->second))) +
           "|" + hex;
  }

  std::size_t m_padding = 1;
};

// The rows of the selection, read over the road that RemoteMode chooses.
std::vector<std::string> Rows(Kinds& q) {
  ReDirectDB road(q, q);
  std::vector<std::string> out;
  if (!road.Select()) return {"select failed"};
  while (road.Fetch()) out.push_back(q.Line());
  road.CancelSel();
  return out;
}

struct Database {
  Database() {
    started = TheServer().Started() && TheServer().Psql("create database vexorelay owner vexo;");
    if (!started) return;
    started = conn.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin",
                                    L"pc", L"vexorelay", L"PostgreSQL Unicode");
    // 500 letters: the row goes in three answer parts.
    const std::wstring long_text(500, L'ж');
    SDBOper ddl(L"kinds", &conn);
    ddl.Add(L"create table kinds(id integer, c_text varchar(600), c_int integer, c_small smallint, "
            L"c_double double precision, c_big bigint, c_ts timestamp, c_bin bytea);"
            L"insert into kinds values (1, 'it''s Лифт №5', -2147483648, -32768, -1234.5, -9000000000000000000, "
            L"'2026-12-17 23:59:58', '\\x005c27ff');"
            L"insert into kinds values (2, '" + long_text + L"', 7, 1, 0.25, 5, '1753-01-01 00:00:01', '\\x');"
            L"insert into kinds(id, c_text) values (3, 'nulls');");
    started = started && ddl.Exec();
    // The peer reads the password from an owner-only file.
    folder = std::filesystem::temp_directory_path() / ("relay_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "password") << vexo::ToUtf8(TheServer().Password()) << "\n";
    ::chmod((folder / "password").c_str(), 0600);
  }
  ~Database() { std::filesystem::remove_all(folder); }
  bool started = false;
  SDBConnect conn{0};
  std::filesystem::path folder;
};

Database& TheDatabase() {
  static Database db;
  return db;
}

// The rig on the test server's relay database.
struct Rig : reports_test::RelayRig {
  explicit Rig(const std::vector<std::string>& knobs = {})
      : RelayRig("127.0.0.1:" + std::to_string(TheServer().Port()), (TheDatabase().folder / "password").string(),
                 "vexorelay", knobs) {}
};

}  // namespace

TEST(Relay, GivesTheRowsOfTheLocalRoad) {
  ASSERT_TRUE(TheDatabase().started);
  RecordingApp app(true);
  struct Case {
    const char* name;
    std::vector<std::string> knobs;
    std::size_t padding;  // of the condition's text: 300 letters send the statement in parts
  };
  const Case cases[] = {
      {"short statement", {}, 1},
      {"statement in parts", {}, 300},
      {"an answer part lost once", {"--sql-lose", "2"}, 1},
      {"the server still working", {"--sql-working", "3"}, 1},
  };
  Kinds local(&TheDatabase().conn);
  const auto want = Rows(local);
  ASSERT_EQ(want.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.knobs);
    ASSERT_TRUE(rig.up);
    SDBConnect remote(c.padding > 1 ? 1 : 0);  // never opened: only its number counts
    Kinds relayed(&remote);
    relayed.m_padding = c.padding;
    EXPECT_EQ(Rows(relayed), want);
  }
  EXPECT_EQ(app.Lines(), std::vector<std::wstring>{});
}

TEST(Relay, TheServersRefusalsFailTheCall) {
  ASSERT_TRUE(TheDatabase().started);
  struct Case {
    const char* name;
    std::vector<std::string> knobs;
    std::wstring logged;
  };
  const Case cases[] = {
      {"status 0", {"--sql-refuse", "нет доступа"}, L"CSendRemoteDisp::InitSel: нет доступа"},
      {"a malformed row", {"--sql-bad-row"}, L"SDBOper::AcceptRemoteSel - bad arguments: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(true);
    Rig rig(c.knobs);
    ASSERT_TRUE(rig.up);
    SDBConnect remote(0);
    Kinds relayed(&remote);
    const auto rows = Rows(relayed);
    EXPECT_TRUE(rows.empty() || rows == std::vector<std::string>{"select failed"});
    ASSERT_FALSE(app.Lines().empty());
    EXPECT_EQ(app.Lines()[0].substr(0, c.logged.size()), c.logged);
  }
}
