// The user lookups' statements: the name bound, never written into the text; the twin adds the
// team.
#include <gtest/gtest.h>

#include "reports/data/UserSelect.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;

namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace

TEST(UserLookups, NameIsBoundAndTheTwinAddsTheTeam) {
  RecordingApp app(true);
  struct Case {
    const char* name;
    bool cloud;
    std::wstring want;
  } cases[] = {
      // Every column, the password withheld.
      {"journal", false, L"select t.CodUser,t.CodUserSrc,t.Name,NULL,t.Comment,"},
      {"cloud twin", true, L"select t.CodUser,t.CodUserSrc,t.Name,NULL,t.Comment,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 72 comes back in the twin's text as t.CodTeam=72.
    FindUserByName find(nullptr, 72);
    find.SetName(L"O'Brien");
    // The name was set on the outer object alone, so the twin's case also checks that it reaches
    // m_cloud.
    SDBOper& chosen = c.cloud ? static_cast<SDBOper&>(find.m_cloud) : find;
    chosen.BuildSelect();
    EXPECT_EQ(Narrow(chosen.m_sql.substr(0, c.want.size())), Narrow(c.want));
    // One parameter in both cases: the team stands in the text as a number, so just the name takes
    // a mark.
    EXPECT_EQ(chosen.ParamCount(), 1u);
    const std::wstring tail = c.cloud ? L" from UserTeam t where t.Name=? and t.CodTeam=72"
                                      : L" from UserDisp t where t.Name=?";
    EXPECT_EQ(Narrow(chosen.m_sql.substr(chosen.m_sql.size() - tail.size())), Narrow(tail));
    // InlinedSql shows the bound value as a literal, where the quote must be doubled: O'Brien
    // gives N'O''Brien'.
    EXPECT_NE(chosen.InlinedSql().find(L"t.Name=N'O''Brien'"), std::wstring::npos) << Narrow(chosen.InlinedSql());
  }
  UserSelect list(nullptr, 72);
  list.BuildSelect();
  EXPECT_EQ(Narrow(list.m_sql), "select t.CodUser,t.Name from UserDisp t");
  // Without a name the plain list has no condition at all, but the twin must still keep to its
  // team.
  list.m_cloud.BuildSelect();
  EXPECT_EQ(Narrow(list.m_cloud.m_sql), "select t.CodUser,t.Name from UserTeam t where t.CodTeam=72");
}
