/*
 * Runs SDBConnect and SDBOper against a live PostgreSQL server: opening, refusing, reopening after
 * a loss, sharing one connection between threads, reading in blocks and binding text. The suite
 * creates its database, tables and roles once, and the tests just read them, so they don't depend
 * on each other's order. Most checks go through a small query class that counts its rows, while
 * the recording app holds the log lines that tell whether a reopen took place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "reports/data/SDBConnect.h"
#include "reports/data/SDBOper.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

bool OpenAs(SDBConnect& conn, const std::wstring& user, const std::wstring& password,
            const std::wstring& database = L"vexotest") {
  return conn.SetConnectParams(TheServer().Server(), user, password, L"Tavrin", L"pc\\me", database,
                               L"PostgreSQL Unicode");
}

bool OpenTest(SDBConnect& conn) { return OpenAs(conn, TheServer().Role(), TheServer().Password()); }

class Numbers : public SDBOper {
 public:
  explicit Numbers(SDBConnect* conn, std::wstring where = {}) : SDBOper(L"numbers", conn), m_where(std::move(where)) {
    m_n.InitLong(L"", L"n");
  }
  SDBColumn* Column(int i) override { return i == 0 ? &m_n : nullptr; }
  // An empty m_where adds no condition, so the query reads the whole table.
  void Where() override {
    if (!m_where.empty()) AddCondition().Add(m_where);
  }
  void OrderBy() override { Add(L" order by n"); }
  // Gives -1 when the select fails, which keeps a failure apart from an empty result. Reading to
  // the end also closes the cursor and so frees the connection.
  int CountRows() {
    int rows = 0;
    if (!Select()) return -1;
    while (Fetch()) ++rows;
    return rows;
  }
  SDBColumn m_n;
  std::wstring m_where;
};

class Connection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    ASSERT_TRUE(TheServer().Psql("create database vexotest owner vexo;"));
    // The sparse table has NULL at every third of its 600 rows: 200 NULLs and 400 values. With
    // standard_conforming_strings off, the server reads a backslash in an ordinary literal as an
    // escape; the setting belongs to the role, so it applies from login.
    ASSERT_TRUE(TheServer().Psql(
        "create table numbers(n integer); insert into numbers select generate_series(1, 1000);"
        "grant select on numbers to public;"
        "create table sparse(n integer);"
        "insert into sparse select case when g % 3 = 0 then null else g end from generate_series(1, 600) g;"
        "grant select on sparse to public;"
        "create role oddpw login password 'a;Uid=x}b{c=d';"
        "create role scsoff login password 'scsoff';"
        "alter role scsoff set standard_conforming_strings = off;",
        "vexotest"));
  }
  RecordingApp m_app{true};
};

}  // namespace

TEST_F(Connection, OpensLogsItsNameAndReadsRows) {
  // The trace level is global, so it is raised just around the open and the close and put back to
  // 0 after each.
  SqlTraceLevel = 1;
  SDBConnect conn(1);
  ASSERT_TRUE(OpenTest(conn));
  SqlTraceLevel = 0;
  // Taken while the connection is open, to find the same name in the close line later.
  const std::wstring digits = GuidToText(conn.Identity());
  EXPECT_NE(digits, L"01000000000000000000000000000000") << "a new identity at open";
  EXPECT_TRUE(m_app.Has(L"Open DBConnect " + digits));
  EXPECT_EQ(Narrow(conn.LogName()), Narrow(L"DBConnect " + digits + L":"));
  Numbers q(&conn);
  EXPECT_EQ(q.CountRows(), 1000);
  SqlTraceLevel = 1;
  conn.Close();
  SqlTraceLevel = 0;
  EXPECT_TRUE(m_app.Has(L"Close DBConnect " + digits));
  EXPECT_FALSE(conn.IsOpen());
  // No logged line may contain the password, the traced open included.
  for (const auto& line : m_app.Lines()) EXPECT_EQ(line.find(TheServer().Password()), std::wstring::npos);
}

TEST_F(Connection, RefusesWhatItCannotUse) {
  struct Case {
    const char* name;
    std::wstring user, password;
    // The reopen checks run just where reopens is true; false makes no claim about the log.
    bool opens, reopens;
  } cases[] = {
      {"password with ; } { =", L"oddpw", L"a;Uid=x}b{c=d", true, false},
      {"wrong password", TheServer().Role(), L"wrong", false, true},
      {"backslashes read as escapes", L"scsoff", L"scsoff", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_app.Clear();
    SDBConnect conn(0);
    // A failed first open reopens once; a reopen asked for inside it does nothing.
    int nested = -1;
    m_app.OnLine([&](const std::wstring& line) {
      if (line.rfind(L"Begin reopen", 0) == 0) nested = conn.Reopen();
    });
    EXPECT_EQ(OpenAs(conn, c.user, c.password), c.opens);
    // The callback refers to nested and conn, which end with this round, so it must be removed
    // first.
    m_app.OnLine(nullptr);
    EXPECT_EQ(conn.IsOpen(), c.opens);
    if (c.reopens) {
      EXPECT_EQ(nested, 0);
      EXPECT_EQ(m_app.Starting(L"Begin reopen DBConnect ").size(), 1u);
      EXPECT_EQ(m_app.Starting(L"End   reopen DBConnect ").size(), 1u);
      EXPECT_GE(m_app.Boxes(), 2) << "the attempt and the reopen each show their diagnostics";
    }
  }
}

TEST_F(Connection, ReopensAfterTheServerWasLost) {
  SDBConnect conn(0);
  ASSERT_TRUE(OpenTest(conn));
  const std::wstring digits = GuidToText(conn.Identity());
  Numbers q(&conn, L"n <= 3");
  ASSERT_EQ(q.CountRows(), 3);
  // Nothing tells conn about the restart; the next statement is what discovers it.
  ASSERT_TRUE(TheServer().Bounce());
  // Cleared so that the lines checked below can come just from the retry.
  m_app.Clear();
  EXPECT_EQ(q.CountRows(), 3) << "the lost statement runs once more on the reopened connection";
  EXPECT_TRUE(m_app.Has(L"Begin reopen DBConnect " + digits));
  EXPECT_TRUE(m_app.Has(L"End   reopen DBConnect " + digits + L" success"));
  EXPECT_TRUE(m_app.Has(L"Successful re-execution of SQL"));
  EXPECT_EQ(conn.Identity(), TextToGuid(digits)) << "the reopened connection keeps its name";
  EXPECT_EQ(q.CountRows(), 3);
}

// Unlike a connection lost under a statement, one closed beforehand gets no second run of the
// statement: the caller sees a failure, and the next call works.
TEST_F(Connection, AStatementOnAClosedConnectionStartsAReopen) {
  SDBConnect conn(0);
  ASSERT_TRUE(OpenTest(conn));
  conn.Close();
  Numbers q(&conn);
  EXPECT_FALSE(q.Select()) << "not retried";
  EXPECT_TRUE(conn.IsOpen()) << "but the connection opened again";
  EXPECT_EQ(m_app.Starting(L"End   reopen DBConnect ").size(), 1u);
  EXPECT_EQ(q.CountRows(), 1000);
}

TEST_F(Connection, ACursorHoldsTheConnectionUntilItCloses) {
  SDBConnect conn(0);
  ASSERT_TRUE(OpenTest(conn));
  // Tries the lock from another thread, because the owner can't test its own: a recursive mutex
  // would let it in, and a plain one makes the attempt undefined. The join comes before got is
  // read.
  auto freeElsewhere = [&] {
    bool got = false;
    std::thread([&] {
      if (conn.Lock().try_lock()) {
        got = true;
        conn.Lock().unlock();
      }
    }).join();
    return got;
  };
  Numbers q(&conn);
  ASSERT_TRUE(q.Select());
  EXPECT_FALSE(freeElsewhere()) << "open cursor";
  ASSERT_TRUE(q.Fetch());
  EXPECT_FALSE(freeElsewhere()) << "rows left";
  {
    Numbers idle(&conn);
    EXPECT_FALSE(idle.CancelSel()) << "an object without a cursor closes none";
  }
  // Starts at 1 for the row fetched above; the idle object's CancelSel must not have cost q the
  // other 999.
  int rows = 1;
  while (q.Fetch()) ++rows;
  EXPECT_EQ(rows, 1000);
  EXPECT_TRUE(freeElsewhere()) << "after the last row";
  ASSERT_TRUE(q.Select());
  q.CancelSel();
  EXPECT_TRUE(freeElsewhere()) << "after CancelSel";
  {
    Numbers bad(&conn, L"no_such_column = 1");
    EXPECT_FALSE(bad.Select());
    EXPECT_TRUE(freeElsewhere()) << "after a failed statement";
  }

  // Two threads on one connection each read every row of their own cursors.
  std::atomic<int> wrong{0};
  // The two limits differ, so rows or cursors mixed up between the threads would show as a wrong
  // count. Reading to the end lets go of the connection between rounds.
  auto reader = [&](int limit) {
    for (int round = 0; round < 20; ++round) {
      Numbers mine(&conn, L"n <= " + std::to_wstring(limit));
      if (mine.CountRows() != limit) ++wrong;
    }
  };
  std::thread a(reader, 300), b(reader, 700);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The driver hands the rows over a block at a time: each row comes once and in order across the
// blocks' edges, a NULL reads as empty between values, and a cursor given up with rows left
// leaves the connection's next statements whole.
TEST_F(Connection, RowsComeOnceAndInOrderAcrossTheDriversBlocks) {
  SDBConnect conn(0);
  ASSERT_TRUE(OpenTest(conn));
  Numbers sparse(&conn);
  sparse.m_tableName = L"sparse";
  ASSERT_TRUE(sparse.Select());
  std::vector<std::int32_t> values;
  int nulls = 0;
  // PostgreSQL sorts NULLs last in ascending order, so the 400 values come first and the 200 NULLs
  // after them.
  while (sparse.Fetch()) {
    // ODBC marks a NULL with the indicator -1; the value alone would not do, since a NULL reads as
    // 0.
    if (sparse.m_n.m_indicator != -1) {
      values.push_back(sparse.m_n.GetLong());
      continue;
    }
    ++nulls;
    EXPECT_EQ(sparse.m_n.GetLong(), 0);
  }
  std::vector<std::int32_t> expected;
  for (int n = 1; n <= 600; ++n)
    if (n % 3 != 0) expected.push_back(n);
  // Comparing whole lists catches a row lost, repeated or out of order at a block's edge, which a
  // count could miss.
  EXPECT_EQ(values, expected);
  EXPECT_EQ(nulls, 200);
  {
    // 500 rows match and three are read, 501 to 503; the object then goes out of scope with 497
    // left.
    Numbers early(&conn, L"n > 500");
    ASSERT_TRUE(early.Select());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(early.Fetch());
    EXPECT_EQ(early.m_n.GetLong(), 503);
  }
  Numbers after(&conn, L"n <= 2");
  EXPECT_EQ(after.CountRows(), 2);
  EXPECT_EQ(Numbers(&conn).CountRows(), 1000);
}

TEST_F(Connection, OutsideTextIsBoundNotPasted) {
  SDBConnect conn(0);
  ASSERT_TRUE(OpenTest(conn));
  // Compares n as text with the parameter. Pasted into the statement, the quote trick would make
  // the condition true for all 1000 rows; bound, it equals no number's text and finds none.
  struct ByText : Numbers {
    ByText(SDBConnect* c, std::wstring text) : Numbers(c), m_text(std::move(text)) {}
    void Where() override { AddCondition().Add(L"cast(n as varchar) = ").AddParam(m_text); }
    std::wstring m_text;
  };
  struct Case {
    const char* name;
    std::wstring text;
    int rows;
  } cases[] = {
      {"plain", L"42", 1},
      {"quote trick", L"1' or '1'='1", 0},
      {"backslash quote", L"1\\' or 1=1 --", 0},
      {"mark inside", L"?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByText q(&conn, c.text);
    EXPECT_EQ(q.CountRows(), c.rows);
    // The text must not appear in the statement. A lone ? does appear there, as the parameter
    // mark, so for that case the row count is the real check.
    EXPECT_EQ(q.m_sql.find(c.text), c.text == L"?" ? q.m_sql.find(L'?') : std::wstring::npos);
  }
}
