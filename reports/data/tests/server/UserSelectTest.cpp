// The user lookups against the test server, on the journal and on the team's users in the cloud.
#include <gtest/gtest.h>

#include <set>

#include "reports/data/ReDirectDB.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/UserSelect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

// The rows go into databases that other suites fill as well, so the codes start at 501 and 601 and
// the cloud users belong to teams 71 and 72.
class Users : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    ASSERT_TRUE(TheServer().Psql(
        "insert into UserDisp (CodUser, CodUserSrc, Name) values (501, 0, 'Иванов'), (502, 0, 'O''Brien'),"
        "(503, 0, 'Петров');",
        "vexodisp"));
    ASSERT_TRUE(
        TheServer().Psql("insert into UserTeam (CodUser, CodUserSrc, CodTeam, Name) values "
                         "(601, 0, 71, 'Иванов'), (602, 0, 72, 'Иванов'), (603, 0, 72, 'Сидоров');",
                         "vexocloud"));
  }
  void SetUp() override {
    // On a domain connection the cloud twin runs locally on the second database.
    ChosenUseDomain = m_domain;
    ASSERT_TRUE(m_conn.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                        L"Tavrin", L"pc", m_domain ? L"vexocloud" : L"vexodisp",
                                        L"PostgreSQL Unicode"));
  }
  void TearDown() override { ChosenUseDomain = false; }
  // SetUp has already connected once before the test body, so the old connection is closed first.
  // m_domain must be set before SetUp runs again, because it decides both the global switch and
  // the database name.
  void Reopen(bool domain) {
    m_conn.Close();
    m_domain = domain;
    SetUp();
  }

  RecordingApp m_app{true};
  bool m_domain = false;
  SDBConnect m_conn{0};
};

}  // namespace

// A result of 0 stands for no match. Quotes count as part of the name: if one ended the literal,
// the condition in the fourth case would hold for every row and a code would come back. In the
// cloud the same name exists in teams 71 and 72, so the team decides between 601 and 602; the
// journal finds 503 although team 72 is passed.
TEST_F(Users, FindUserByNameGivesTheCodeOrZero) {
  struct Case {
    const char* name;
    bool domain;
    std::int32_t team;
    std::wstring user;
    std::int32_t want;
  } cases[] = {
      {"journal, Cyrillic name", false, 0, L"Иванов", 501},
      {"journal, quote in the name", false, 0, L"O'Brien", 502},
      {"journal, unknown", false, 0, L"Никто", 0},
      {"journal, a condition smuggled in", false, 0, L"x' or '1'='1", 0},
      {"journal ignores the team", false, 72, L"Петров", 503},
      {"cloud, the team's user", true, 72, L"Иванов", 602},
      {"cloud, the other team's user", true, 71, L"Иванов", 601},
      {"cloud, a name of another team only", true, 71, L"Сидоров", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(c.domain);
    EXPECT_EQ(FindUserCode(&m_conn, c.team, c.user), c.want);
  }
}

// The selection succeeds without a match; only Fetch says that there is no row, and it leaves the
// 77 in place. A caller must therefore go by Fetch and not by CodUser.
TEST_F(Users, FindUserByNameWithoutRowKeepsTheRecord) {
  FindUserByName find(&m_conn, 0);
  find.CodUser = 77;
  find.SetName(L"Никто");
  ASSERT_TRUE(find.Select());
  EXPECT_FALSE(find.Fetch());
  EXPECT_EQ(find.CodUser, 77);
}

TEST_F(Users, UserSelectListsTheJournalOrTheTeam) {
  struct Case {
    const char* name;
    bool domain;
    std::int32_t team;
    std::set<std::pair<std::int32_t, std::wstring>> want;
  } cases[] = {
      {"journal: every user", false, 72, {{501, L"Иванов"}, {502, L"O'Brien"}, {503, L"Петров"}}},
      {"cloud: the team's", true, 72, {{602, L"Иванов"}, {603, L"Сидоров"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(c.domain);
    UserSelect list(&m_conn, c.team);
    ASSERT_TRUE(list.Select());
    std::set<std::pair<std::int32_t, std::wstring>> got;
    // Codes below 500 are skipped because other suites add users to the same journal, such as code
    // 3.
    while (list.Fetch()) {
      // Only the code and the name are selected.
      if (list.CodUser >= 500) got.insert({list.CodUser, list.Name});
    }
    list.CancelSel();
    EXPECT_EQ(got, c.want);
  }
}
