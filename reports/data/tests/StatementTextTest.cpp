/*
 * Checks the layer beneath the tables and reports: connection strings, the assembly of a select,
 * column values as literals, clean-up after a fetch, and a few name, log and time helpers. Most
 * tests run a table of cases, each opening a RecordingApp for its dialect before it builds any
 * text. Selects go through a small two-column statement whose hooks supply the condition and the
 * order, while the column tests fill buffers and indicators by hand, as a driver would. Expected
 * texts are compared whole wherever possible, so blanks and the order of clauses count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "reports/data/DbState.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/SDBOper.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;

namespace {

// Suits the ASCII texts compared here; a character beyond one byte would be cut.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A statement of two columns over a from-text, with an optional condition and order.
class TwoColumns : public SDBOper {
 public:
  explicit TwoColumns(std::wstring from, std::wstring where = {}, std::wstring order = {})
      : SDBOper(std::move(from), nullptr), m_where(std::move(where)), m_order(std::move(order)) {
    // With an empty alias the columns are written as plain a and b, which keeps the expected texts
    // short.
    m_a.InitLong(L"", L"a");
    m_b.InitLong(L"", L"b");
  }
  // The null after the second column marks the end of the list for whoever walks it.
  SDBColumn* Column(int i) override { return i == 0 ? &m_a : i == 1 ? &m_b : nullptr; }
  // AddCondition writes the joining word itself, so m_where holds the bare condition.
  void Where() override {
    if (!m_where.empty()) AddCondition().Add(m_where);
  }
  void OrderBy() override {
    if (!m_order.empty()) Add(L" order by ").Add(m_order);
  }

 private:
  SDBColumn m_a, m_b;
  std::wstring m_where, m_order;
};

}  // namespace

// In the PostgreSQL form the port follows the last colon, so fe80::1:7000 gives host fe80::1 and
// port 7000, and 5432 is used when there is none. A value containing ; or } goes into braces with
// } doubled; otherwise the password a;Uid=x} would end its item and add another user. In the SQL
// Server form an empty user means a Windows log-on, which drops the password too, and Network
// appears only beside the default driver.
TEST(SDBConnect, BuildsTheConnectionStringOfEitherDialect) {
  struct Case {
    const char* name;
    bool pg;
    std::wstring server, user, password, database, driver, want;
  } cases[] = {
      {"pg host and port", true, L"h:6543", L"u", L"p", L"d", L"PostgreSQL Unicode",
       L"Driver={PostgreSQL Unicode};Server=h;Port=6543;Database=d;Uid=u;Pwd=p;"},
      {"pg bare host", true, L"h", L"u", L"p", L"", L"PostgreSQL Unicode",
       L"Driver={PostgreSQL Unicode};Server=h;Port=5432;Uid=u;Pwd=p;"},
      {"two colons split at the last", true, L"fe80::1:7000", L"u", L"p", L"", L"PostgreSQL Unicode",
       L"Driver={PostgreSQL Unicode};Server=fe80::1;Port=7000;Uid=u;Pwd=p;"},
      {"password that would end the item", true, L"h", L"u", L"a;Uid=x}", L"", L"PostgreSQL Unicode",
       L"Driver={PostgreSQL Unicode};Server=h;Port=5432;Uid=u;Pwd={a;Uid=x}}};"},
      {"ms user", false, L"srv", L"sa", L"pw", L"", L"",
       L"AutoTranslate=no;Regional=no;Trusted_Connection=no;SERVER=srv;UID=sa;PWD=pw;APP=Tavrin;WSID=pc\\me;"
       L"DRIVER={SQL Server};Network=dbmssocn;"},
      {"ms windows log-on", false, L"srv:1433", L"", L"ignored", L"db", L"",
       L"AutoTranslate=no;Regional=no;Trusted_Connection=yes;SERVER=srv;APP=Tavrin;WSID=pc\\me;Database=db;"
       L"DRIVER={SQL Server};Network=dbmssocn;Port=1433;"},
      {"ms named driver", false, L"srv", L"sa", L"pw", L"", L"ODBC Driver 17",
       L"AutoTranslate=no;Regional=no;Trusted_Connection=no;SERVER=srv;UID=sa;PWD=pw;APP=Tavrin;WSID=pc\\me;"
       L"DRIVER={ODBC Driver 17};"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    EXPECT_EQ(Narrow(SDBConnect::ConnectString(
                  {c.server, c.user, c.password, L"Tavrin", L"pc\\me", c.database, c.driver})),
              Narrow(c.want));
  }
}

// The row limit sits in different places: top(1) directly after select on SQL Server, LIMIT 1
// behind the order on PostgreSQL. A limit of 0 writes neither. The NOLOCK hint belongs to SQL
// Server and must follow each table of a list, not just the last.
TEST(SDBOper, BuildsTheSelectOfEitherDialect) {
  struct Case {
    const char* name;
    bool pg;
    std::wstring from;
    int top;
    bool distinct;
    std::wstring want;
  } cases[] = {
      {"ms top and hint", false, L"X t", 1, false,
       L"select top(1) a,b from X t(NOLOCK) where a=1 order by b"},
      {"pg limit", true, L"X t", 1, false, L"select a,b from X t where a=1 order by b LIMIT 1"},
      {"ms two tables", false, L"X t,Y u", 0, true,
       L"select distinct a,b from X t(NOLOCK),Y u(NOLOCK) where a=1 order by b"},
      {"pg no hint", true, L"X t,Y u", 0, false, L"select a,b from X t,Y u where a=1 order by b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    TwoColumns q(c.from, L"a=1", L"b");
    q.m_top = c.top;
    q.m_distinct = c.distinct;
    q.BuildSelect();
    EXPECT_EQ(Narrow(q.m_sql), Narrow(c.want));
    EXPECT_FALSE(q.m_closed);
  }
}

// An order or limit in SQL applies to the union as a whole, so just the last statement may write
// them. The first one has an order and a limit of 5 of its own, and both must vanish in favour of
// the second's LIMIT 2.
TEST(SDBOper, UnionKeepsOnlyTheLastOrderAndItsParameters) {
  struct Case {
    const char* name;
    bool distinct;
    std::wstring want;
  } cases[] = {
      {"all", false, L"select a,b from X where a=? union all select a,b from Y where b=? order by b LIMIT 2"},
      {"distinct", true, L"select a,b from X where a=? union select a,b from Y where b=? order by b LIMIT 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(true);
    struct Param : TwoColumns {
      Param(std::wstring from, std::wstring value, std::wstring column)
          : TwoColumns(std::move(from), {}, L"b"), m_value(std::move(value)), m_column(std::move(column)) {}
      void Where() override { AddCondition().Add(m_column + L"=").AddParam(m_value); }
      std::wstring m_value, m_column;
    };
    // The second value is itself a question mark: filling in the literals must not mistake it for
    // a further parameter mark.
    Param first(L"X", L"it's", L"a"), second(L"Y", L"?", L"b");
    // Building the first statement follows this link and gathers the texts and parameters of both,
    // so the second object has to live as long as the first is used.
    first.m_next = &second;
    first.m_top = 5;
    second.m_top = 2;
    // The joining word is decided by the statement before it, here the first.
    first.m_unionDistinct = c.distinct;
    first.BuildSelect();
    EXPECT_EQ(Narrow(first.m_sql), Narrow(c.want));
    ASSERT_EQ(first.ParamCount(), 2u);
    // The relayed form: the values as literals, in the places of their own marks only.
    const std::wstring inlined = first.InlinedSql();
    EXPECT_NE(inlined.find(L"a=N'it''s' union"), std::wstring::npos) << Narrow(inlined);
    EXPECT_NE(inlined.find(L"b=N'?' order"), std::wstring::npos) << Narrow(inlined);
  }
}

TEST(SDBColumn, WritesEachKindAsALiteral) {
  struct Case {
    const char* name;
    bool pg;
    // For text and binary the size bounds the value; the scale sets the decimals of a double, so
    // 2.5 with scale 3 becomes 2.500.
    int type, size, scale;
    // Runs after Init, which resets the column; a value set earlier would be lost. For the
    // smallint, 0x18001 keeps its low 16 bits, 0x8001 = 32769, which as a signed number is
    // 32769-65536 = -32767.
    std::function<void(SDBColumn&)> set;
    std::wstring want;
  } cases[] = {
      {"text quotes doubled", true, 12, 20, 4, [](SDBColumn& c) { c.SetText(L"O'Neil's"); },
       L"N'O''Neil''s'"},
      {"int", true, 4, 1, 4, [](SDBColumn& c) { c.SetLong(-42); }, L"-42"},
      {"smallint low bits signed", true, 5, 1, 4, [](SDBColumn& c) { c.SetLong(0x18001); }, L"-32767"},
      {"double by scale", true, 8, 1, 3, [](SDBColumn& c) { c.SetDouble(2.5); }, L"2.500"},
      {"bigint", true, -5, 1, 4, [](SDBColumn& c) { c.SetBigInt(-5000000000LL); }, L"-5000000000"},
      {"binary pg", true, -2, 4, 4,
       [](SDBColumn& c) {
         const std::uint8_t b[] = {0x00, 0xAB, 0x10};
         c.SetBinary(b, 3);
       },
       L"'\\x00AB10'"},
      {"binary ms", false, -2, 4, 4,
       [](SDBColumn& c) {
         const std::uint8_t b[] = {0x00, 0xAB, 0x10};
         c.SetBinary(b, 3);
       },
       L"0x00AB10"},
      {"indicator past the buffer", false, -2, 2, 4,
       [](SDBColumn& c) {
         // The indicator claims 400 bytes while the buffer has 2. The literal must stop at the
         // buffer's end, or it would read beyond it.
         c.m_buffer = {1, 2};
         c.m_indicator = 400;
       },
       L"0x0102"},
      {"no date", true, 9, 1, 4, [](SDBColumn& c) { c.SetDate(vexo::OleDate::Null()); },
       L"{ts '1900-01-01 00:00:00'}"},
      {"date", true, 9, 1, 4, [](SDBColumn& c) { c.SetDate(vexo::OleDate::FromParts(2026, 3, 4, 5, 6, 7)); },
       L"{ts '2026-03-04 05:06:07'}"},
      {"year 1700", true, 9, 1, 4, [](SDBColumn& c) { c.SetDate(vexo::OleDate::FromParts(1700, 6, 1, 12)); },
       L"{ts '1753-01-01 00:00:00'}"},
      {"other kind", true, 99, 1, 4, [](SDBColumn&) {}, L"<?Value>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    SDBColumn col;
    // Dates need limits of their own: no date becomes 1900-01-01, and one before 1753, where SQL
    // Server's datetime begins, is raised to 1753-01-01.
    col.Init(L"t", L"v", c.type, c.size, c.scale);
    c.set(col);
    EXPECT_EQ(Narrow(col.Literal()), Narrow(c.want));
  }
  SDBOper oper(L"X", nullptr);
  // The statement's own date writer treats an invalid date as it does a missing one, with the same
  // 1900 value as a column.
  oper.AddDate(vexo::OleDate::Invalid()).Add(L",").AddDate(vexo::OleDate::FromParts(2001, 2, 3, 4, 5, 6));
  // 0xFFFFFFFF is 4294967295, beyond a signed 32-bit integer, hence the cast to bigint.
  oper.Add(L",").AddUInt32(0xFFFFFFFFu).Add(L",").AddUInt64(0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(Narrow(oper.m_sql),
            "{ts '1900-01-01 00:00:00'},{ts '2001-02-03 04:05:06'},cast(4294967295 as bigint),"
            "cast(18446744073709551615 as bigint)");
}

TEST(SDBColumn, NormalisesFetchedValues) {
  RecordingApp app(true);
  SDBColumn number;
  number.InitLong(L"t", L"n");
  number.SetLong(77);
  // An indicator of -1 is how ODBC reports NULL. The old 77 is still in the buffer, so AfterFetch
  // must clear it, or the previous row's number would show through.
  number.m_indicator = -1;
  number.AfterFetch();
  EXPECT_EQ(number.GetLong(), 0);
  // A fetched value is not an edit, so the change mark goes as well.
  EXPECT_EQ(number.m_flags & SDBColumn::kChanged, 0u);

  SDBColumn date;
  date.InitDate(L"t", L"d");
  EXPECT_TRUE(date.GetDate().IsNull()) << "a new date column holds no date";
  date.SetDate(vexo::OleDate::FromParts(2020, 1, 2));
  EXPECT_TRUE(date.m_flags & SDBColumn::kChanged);
  date.m_indicator = -1;
  date.AfterFetch();
  EXPECT_TRUE(date.GetDate().IsNull()) << "NULL reads as no date";
  // Month 0 cannot be a date. It must come out as Null, the state for no date, and not as Invalid.
  EXPECT_EQ(DateFromTimestamp(2020, 0, 1, 0, 0, 0).GetStatus(), vexo::OleDate::Status::Null);

  struct Case {
    const char* name;
    std::u16string stored;
    std::int64_t indicator;
    std::wstring want;
  } texts[] = {
      {"trailing blanks", u"ab  ", 8, L"ab"},
      {"inner blank kept", u"a b ", 8, L"a b"},
      {"indicator past the buffer", u"xyz ", 1000, L"xyz"},
      {"all blanks", u"    ", 8, L""},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.name);
    SDBColumn text;
    // Room for four characters of two bytes each, so a full indicator is 8. Each stored text has
    // exactly four units, and a longer one would overrun the buffer in the copy below.
    text.Init(L"", L"s", 12, 4, 4);
    std::memcpy(text.m_buffer.data(), c.stored.data(), c.stored.size() * 2);
    // 1000 is more than the 8 bytes there are, and the length has to be held to the buffer before
    // the trailing blanks are cut.
    text.m_indicator = c.indicator;
    text.AfterFetch();
    EXPECT_EQ(Narrow(text.GetText()), Narrow(c.want));
  }
}

TEST(SDBOper, NamesTablesColumnsAndForeignKeys) {
  RecordingApp app(false);
  SDBColumn col, ref;
  col.InitLong(L"VEXODISP.dbo.Events", L"CodLift");
  ref.InitInt(L"l", L"CodLift");
  EXPECT_EQ(Narrow(col.BareName()), "CodLift");
  // InitInt marks a column as key, whereas InitLong leaves the flags at 0.
  EXPECT_TRUE(ref.m_flags & SDBColumn::kKey);
  EXPECT_EQ(Narrow(col.LengthExpr()), "len(VEXODISP.dbo.Events.CodLift)");
  EXPECT_EQ(Narrow(ref.Substring(5, 4)), "substring(l.CodLift,5,4)");
  SDBOper oper(L"VEXODISP.dbo.Events", nullptr);
  EXPECT_EQ(Narrow(oper.BareTableName()), "Events");
  // The call fails for want of a connection, but the statement stays in m_sql and can be checked.
  // The constraint name joins the bare table and column names, since a dotted name would not do
  // there.
  EXPECT_FALSE(oper.AddForeignKey(col, L"VEXODISP.dbo.Lift", ref)) << "no connection";
  EXPECT_EQ(
      Narrow(oper.m_sql),
      "alter table VEXODISP.dbo.Events add constraint FK_Events_CodLift foreign key (CodLift) references "
      "VEXODISP.dbo.Lift(CodLift)");
  EXPECT_TRUE(app.Has(L"DBConnect not defined:"));
}

TEST(SDBApp, LogsALongTextInLinesOf110) {
  RecordingApp app(true);
  // 230 characters make two full lines and a rest of 10. The empty text after it must add no line,
  // or the count would be 4.
  LogLongText(std::wstring(230, L'x'));
  LogLongText(L"");
  const auto lines = app.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 110u);
  EXPECT_EQ(lines[1].size(), 110u);
  EXPECT_EQ(lines[2].size(), 10u);
}

TEST(SDBColumn, AnIntegerColumnIsNamedByItsAliasUnlessThereIsNone) {
  struct Case {
    const char* name;
    const wchar_t* alias;
    const wchar_t* column;
    const char* want;
  } cases[] = {
      {"table alias", L"t", L"CodLift", "t.CodLift"},
      {"no alias, an expression", L"", L"count(*)", "count(*)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDBColumn col;
    // Starts from leftover values, so the zeros expected below prove that InitLong resets a column
    // that was used before.
    col.m_flags = 77;
    col.m_indicator = 5;
    col.InitLong(c.alias, c.column);
    // With an empty alias no dot is put in front, which lets an expression such as count(*) stand
    // as a column.
    EXPECT_EQ(Narrow(col.m_name), c.want);
    EXPECT_EQ(col.m_sqlType, SDBColumn::kInteger);
    EXPECT_EQ(col.m_bufferLength, 4);
    EXPECT_EQ(col.m_buffer, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(col.m_scale, 4);
    EXPECT_EQ(col.m_flags, 0u) << "flags start afresh";
    EXPECT_EQ(col.m_indicator, 0);
  }
}

// The hour is cut, not rounded, so 23:59:59 is still 23. Midnight gives 0, which is why having no
// hour has to be reported as -1. A day number of 1e9 lies far past the year 9999, where OLE dates
// end.
TEST(DbTime, TheHourOfADate) {
  EXPECT_EQ(HourOf(vexo::OleDate::FromParts(2026, 3, 10, 23, 59, 59)), 23);
  EXPECT_EQ(HourOf(vexo::OleDate::FromParts(2026, 3, 10)), 0);
  EXPECT_EQ(HourOf(vexo::OleDate::Invalid()), -1);
  EXPECT_EQ(HourOf(vexo::OleDate::Null()), -1);
  EXPECT_EQ(HourOf(vexo::OleDate(1e9)), -1) << "past the calendar";
}
