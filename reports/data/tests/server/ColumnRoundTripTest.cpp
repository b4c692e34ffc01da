/*
 * Writes one value of each column kind to a PostgreSQL table and reads it back, to check that the
 * literals a column produces and the values it fetches agree. Each case fills one row object,
 * inserts it as literal text, then selects it by id into a second object, so nothing can match
 * merely because it was left in memory. A last row holding nothing but its id shows what NULL
 * turns into. The database and the table must exist before the first case runs.
 */
#include <gtest/gtest.h>

#include "reports/data/SDBConnect.h"
#include "reports/data/SDBOper.h"
#include "reports/data/testsupport/KindsTable.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// One column of every kind, over the table "kinds".
class Kinds : public reports_test::KindsColumns {
 public:
  // The 20 equals the width of c_text in the create table statement below.
  explicit Kinds(SDBConnect* conn) : KindsColumns(conn, 20) {}
  void Where() override { AddCondition().Add(L"k.id = ").AddInt(m_id); }

  // The literals are appended by position, so the column list after id must keep the order of
  // m_col.
  std::wstring Insert(int id) {
    std::wstring sql = L"insert into kinds(id, c_text, c_int, c_small, c_double, c_big, c_ts, c_bin) values (" +
                       std::to_wstring(id);
    for (auto& c : m_col) sql += L"," + c.Literal();
    return sql + L")";
  }

  int m_id = 0;
};

}  // namespace

TEST(Columns, EveryKindRoundTripsThroughTheServer) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(TheServer().Psql("create database vexokinds owner vexo;"));
  RecordingApp app(true);
  SDBConnect conn(0);
  ASSERT_TRUE(conn.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin", L"pc",
                                    L"vexokinds", L"PostgreSQL Unicode"));
  {
    SDBOper ddl(L"kinds", &conn);
    ddl.Add(L"create table kinds(id integer, c_text varchar(20), c_int integer, c_small smallint, "
            L"c_double double precision, c_big bigint, c_ts timestamp, c_bin bytea)");
    ASSERT_TRUE(ddl.Exec());
    SDBOper nulls(L"kinds", &conn);
    // Every column but the id stays NULL here; the end of the test reads this row back.
    nulls.Add(L"insert into kinds(id) values (99)");
    ASSERT_TRUE(nulls.Exec());
  }
  // A case stores the first binaryLength bytes: six, one or none. The leading zero means a length
  // found by looking for a terminator would come out as 0.
  const std::uint8_t bytes[] = {0x00, 0x5C, 0x27, 0xFF, 0x01, 0x00};
  struct Case {
    const char* name;
    std::wstring text;
    // The first two cases take both ends of the 32-bit range; the lowest is written as -2147483647
    // - 1 because 2147483648 does not fit an int.
    std::int32_t number;
    std::int32_t small;
    double real;
    std::int64_t big;
    vexo::OleDate date;
    int binaryLength;
  } cases[] = {
      {"quotes and backslashes", L"it's \\' a \\\\ test", -2147483647 - 1, -32768, -1234.56789012, -9000000000000000000LL,
       vexo::OleDate::FromParts(2026, 12, 17, 23, 59, 58), 6},
      {"cyrillic and trailing blank", L"Лифт №5 ", 2147483647, 32767, 0.5, 9000000000000000000LL,
       vexo::OleDate::FromParts(1753, 1, 1, 0, 0, 1), 1},
      {"no date, empty text and bytes", L"", 0, 0, 0.0, 0, vexo::OleDate::Null(), 0},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kinds row(&conn);
    row.m_col[0].SetText(c.text);
    row.m_col[1].SetLong(c.number);
    row.m_col[2].SetLong(c.small);
    row.m_col[3].SetDouble(c.real);
    row.m_col[4].SetBigInt(c.big);
    row.m_col[5].SetDate(c.date);
    row.m_col[6].SetBinary(bytes, static_cast<std::size_t>(c.binaryLength));
    SDBOper insert(L"kinds", &conn);
    // The id goes up before use, so the cases take 1, 2 and 3, clear of row 99.
    insert.Add(row.Insert(++id));
    ASSERT_TRUE(insert.Exec()) << Narrow(insert.m_sql);

    Kinds back(&conn);
    back.m_id = id;
    ASSERT_TRUE(back.Select());
    ASSERT_TRUE(back.Fetch());
    // Text is expected back without its trailing blanks: the eight characters of the second case
    // return as seven.
    std::wstring trimmed = c.text;
    while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
    EXPECT_EQ(Narrow(back.m_col[0].GetText()), Narrow(trimmed));
    EXPECT_EQ(back.m_col[1].GetLong(), c.number);
    EXPECT_EQ(back.m_col[2].GetLong(), c.small);
    EXPECT_DOUBLE_EQ(back.m_col[3].GetDouble(), c.real);
    EXPECT_EQ(back.m_col[4].GetBigInt(), c.big);
    EXPECT_EQ(back.m_col[5].GetDate().IsNull(), c.date.IsNull());
    if (!c.date.IsNull()) {
      // ToParts is dereferenced, so a null date must not get here.
      EXPECT_EQ(*back.m_col[5].GetDate().ToParts(), *c.date.ToParts());
    }
    const auto got = back.m_col[6].GetBinary();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()),
              std::vector<std::uint8_t>(bytes, bytes + c.binaryLength));
    // The id matches one row, so a second fetch must find nothing.
    EXPECT_FALSE(back.Fetch());
    // The literals that went in read back the same.
    EXPECT_EQ(Narrow(back.m_col[0].Literal()), Narrow(TextLiteral(trimmed)));
    // Text was compared apart, against the trimmed value, because the literal of the row sent
    // still has its blank.
    for (int i = 1; i < 7; ++i) EXPECT_EQ(Narrow(back.m_col[i].Literal()), Narrow(row.m_col[i].Literal())) << i;
  }

  Kinds empty(&conn);
  empty.m_id = 99;
  for (auto& c : empty.m_col) c.SetLong(5);  // whatever a NULL must overwrite
  ASSERT_TRUE(empty.Select());
  ASSERT_TRUE(empty.Fetch());
  EXPECT_EQ(empty.m_col[1].GetLong(), 0);
  // A fetched NULL must clear the changed mark as well as the 5.
  EXPECT_EQ(empty.m_col[1].m_flags & SDBColumn::kChanged, 0u);
  EXPECT_EQ(empty.m_col[0].GetText(), L"");
  EXPECT_TRUE(empty.m_col[5].GetDate().IsNull());
  // A date that reads as null still gives a timestamp literal, not the word NULL.
  EXPECT_EQ(Narrow(empty.m_col[5].Literal()), "{ts '1900-01-01 00:00:00'}");
}
