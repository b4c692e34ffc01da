// The report selections' statement texts in both dialects, built without a server.
#include <gtest/gtest.h>

#include "reports/data/EventSelect.h"
#include "reports/data/EventSelections.h"
#include "reports/data/IdleSelections.h"
#include "reports/data/SDBApp.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;

namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The SQL Server names of the two databases while it lives.
struct DbNames {
  // Saves the names before changing them; the destructor puts them back, so the order in which
  // tests run does not matter.
  DbNames() : first(FirstDbName), second(SecondDbName) {
    FirstDbName = L"VEXODISP";
    SecondDbName = L"VEXOCLOUD";
  }
  ~DbNames() {
    FirstDbName = first;
    SecondDbName = second;
  }
  std::wstring first, second;
};

// Gives the relayed form, with literals in place of parameter marks, so one comparison covers both
// the statement and its values.
std::string Built(SDBOper& q) {
  q.BuildSelect();
  return Narrow(q.InlinedSql());
}

// With no time given, the date is midnight and appears as 00:00:00 in the expected texts.
const vexo::OleDate kStart = vexo::OleDate::FromParts(2026, 3, 10);

}  // namespace

TEST(SelectionText, StartStateOfTheFirstReportIsExact) {
  RecordingApp app(false);
  DbNames names;
  // The part common to both options. The match is exact, so the doubled blanks belong to it.
  const std::string head =
      " where t.CodLift=7 and t.DataEvent<{ts '2026-03-10 00:00:00'} and ((t.Flags&(1))=0)  and "
      "((t.Flags&(16))<>0) and ";
  struct Case {
    const char* name;
    // Num 128 is the fault bit with state 0, so >128 leaves that state out and >=128 lets it in.
    std::uint8_t option;
    std::string tail;
  } cases[] = {
      {"option set: no key inserted, no state 0", 1, "((t.Flags&(4))=0)  and t.Num>128"},
      {"option clear: the key state carried, state 0 too", 0, "((t.Flags&(2))<>0)  and t.Num>=128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPril1Frs q(nullptr);
    CPril1Frs::Params p;
    p.start = kStart;
    p.lift = 7;
    p.option = c.option;
    // One Store serves both objects: the journal query and its m_cloud must then differ in nothing
    // but the database name.
    q.Store(p);
    EXPECT_EQ(Built(q), "select max(t.DataEvent) from VEXODISP.dbo.Events t(NOLOCK)" + head + c.tail);
    EXPECT_EQ(Built(q.m_cloud),
              "select max(t.DataEvent) from VEXOCLOUD.dbo.Events t(NOLOCK)" + head + c.tail);
  }
}

TEST(SelectionText, IdleExclusionsInTheirThreeForms) {
  DbNames names;
  const std::string where =
      " where t.CodLift=3 and t.DataEvent<{ts '2026-03-10 00:00:00'} and ((t.Flags&(1))=0) and "
      "((t.Flags&(16))<>0)";
  const std::string key = " and((t.Flags&(4))=0)";
  // Joins the first four bytes, highest first, into the number that substring(t.Sost,1,4) stands
  // for on SQL Server, so the same masks serve both dialects.
  const auto pgBytes = [](const char* mask) {
    return std::string(
               " and(((cast(get_byte(t.Sost, 0) as bigint)<<24)|(cast(get_byte(t.Sost, 1) as bigint)<<16)|"
               "(cast(get_byte(t.Sost, 2) as bigint)<<8)|cast(get_byte(t.Sost, 3) as bigint))&cast(") +
           mask + " as bigint))=0";
  };
  struct Case {
    // The journal writes its masks bare, the cloud form wraps them in a cast to bigint, and
    // PostgreSQL reads byte by byte. The masks are single bits: 1048576 is bit 20 and 536870912 is
    // bit 29.
    const char* name;
    bool pg, cloud, exclude;
    std::string from, tail;
  } cases[] = {
      {"journal", false, false, true, "VEXODISP.dbo.Events t(NOLOCK)",
       key + " and(substring(t.Sost,1,4)&1048576)=0 and(substring(t.Sost,1,4)&536870912)=0"},
      {"cloud on SQL Server", false, true, true, "VEXOCLOUD.dbo.Events t(NOLOCK)",
       key + " and(substring(t.Sost,1,4)&cast(1048576 as bigint))=0 and(substring(t.Sost,1,4)&cast(536870912 "
             "as "
             "bigint))=0"},
      {"cloud on PostgreSQL", true, true, true, "Events t", key + pgBytes("1048576") + pgBytes("536870912")},
      {"no exclusion, no state", true, true, false, "Events t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    CIdleFrs q(nullptr);
    CIdleFrs::Params p;
    p.start = kStart;
    p.lift = 3;
    // The three exclusions are switched together, so the last case also proves that none of them
    // leaves a trace when off.
    p.excludeKey = p.excludeCall = p.excludeStop = c.exclude;
    q.Store(p);
    EXPECT_EQ(Built(c.cloud ? static_cast<SDBOper&>(q.m_cloud) : q),
              "select max(t.DataEvent) from " + c.from + where + c.tail);
  }
}

TEST(SelectionText, ThePulseComparesTheKeyAsABigint) {
  RecordingApp app(true);
  CIdlePulse q(nullptr);
  CIdlePulse::Params p;
  // Larger than 4294967295, so it does not fit 32 bits and needs the cast. The check ends at the
  // opening bracket of the state condition and leaves the rest of the text open.
  p.key = 12345678901ull;
  p.lift = 6;
  p.bound = kStart;
  p.state = 5;
  q.Store(p);
  EXPECT_NE(
      Built(q).find(" where t.CodEvent>cast(12345678901 as bigint) and t.CodLift=6 and t.DataEvent<={ts "
                    "'2026-03-10 00:00:00'} and ((t.Flags&(1))=0)  and ((t.Flags&(16))<>0) and ("),
      std::string::npos)
      << Built(q);
}

TEST(SelectionText, ThePrintJoinsTheTablesItNeeds) {
  RecordingApp app(true);
  struct Case {
    const char* name;
    // Lift 0 selects all lifts, and a name for each must then be joined: the journal manages with
    // Lift, the cloud also needs House, Street and Punct. A single lift needs none of these until
    // an owner is asked for, which brings in Lift.
    std::int32_t lift;
    std::wstring owner;
    std::string journal, cloud;
  } cases[] = {
      {"a lift", 8, L"", "Events t,UserDisp u", "Events t,UserTeam u"},
      {"a lift and its owner", 8, L"x", "Events t,Lift l,UserDisp u", "Events t,UserTeam u,Lift l"},
      {"every lift", 0, L"", "Events t,Lift l,UserDisp u",
       "Events t,Lift l,House h,Street s,Punct p,UserTeam u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventSelectParams p;
    p.lift = c.lift;
    p.owner = c.owner;
    EventSelect q(nullptr, p);
    EXPECT_EQ(Narrow(q.FromClause()), c.journal);
    EXPECT_EQ(Narrow(q.m_cloud.FromClause()), c.cloud);
    // 27 is the length of the expected beginning, so the user's name and the event key must stay
    // the first two columns.
    EXPECT_EQ(Built(q).substr(0, 27), "select u.Name,t.CodEvent,t.");
  }
}

TEST(SelectionText, OutsideTextsNeverBecomeStatementText) {
  RecordingApp app(true);
  EventSelectParams p;
  p.lift = 8;
  // Holds a quote, both LIKE wildcards and the escape sign itself. The final ! has to be doubled,
  // or it would escape the closing % of the pattern and turn that wildcard into a plain character.
  p.text = L"5'0%_!";
  p.mechanic = L"o'k";
  EventSelect q(nullptr, p);
  q.BuildSelect();
  EXPECT_EQ(q.ParamCount(), 2u);
  // The raw text must be missing from the statement, where a mark stands for it; the two values
  // travel as parameters.
  EXPECT_EQ(q.m_sql.find(L"5'0"), std::wstring::npos);
  // The relayed form carries them as literals with their quotes doubled.
  EXPECT_NE(q.InlinedSql().find(L" and t.Name like N'%5''0!%!_!!%' escape '!' and l.Mehan=N'o''k'"),
            std::wstring::npos)
      << Narrow(q.InlinedSql());
}
