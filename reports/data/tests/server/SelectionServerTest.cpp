// The report selections against the test server's fixture databases: what each finds at a
// period's edges, on the second connection while the first has a cursor open, on a domain
// connection, with outside texts, and with the databases' time shifted by a bias.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/link/disp/DispMsg.h"
#include "platform/text/Text.h"
#include "reports/data/EventSelect.h"
#include "reports/data/EventSelections.h"
#include "reports/data/IdleSelections.h"
#include "reports/data/SavedVoice.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SelectionFixture.h"

using namespace reports_test;

namespace {

std::string Narrow(const std::wstring& w) { return vexo::ToUtf8(w); }

// Holds two connections to each database, since several tests read a second selection while a
// cursor on the first connection is still open. Both connections of a pair see the same fixture
// rows.
class Selections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    ASSERT_TRUE(MakeJournalFixture("vexoselj"));
    ASSERT_TRUE(MakeCloudFixture("vexoselc"));
  }
  void SetUp() override {
    for (auto [conn, db] : {std::pair{&m_first, L"vexoselj"},
                            {&m_second, L"vexoselj"},
                            {&m_cloud, L"vexoselc"},
                            {&m_cloudSecond, L"vexoselc"}})
      ASSERT_TRUE(conn->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                         L"Tavrin", L"pc", db, L"PostgreSQL Unicode"));
  }
  // Both settings are global to the program. Resetting them here also covers a test that an
  // assertion ended early, so the next one starts on the journal with no time shift.
  void TearDown() override {
    ChosenUseDomain = false;
    CDispMsg::SetTimeShift(false, 0);
  }

  RecordingApp m_app{true};
  SDBConnect m_first{0}, m_second{1}, m_cloud{0}, m_cloudSecond{1};
};

// The name must be one of the cases', because the search result is dereferenced directly. The
// returned reference points into the vector and lasts only as long as it does.
const SelectionCase& Case(const std::vector<SelectionCase>& cases, const std::string& name) {
  return *std::find_if(cases.begin(), cases.end(), [&](const SelectionCase& c) { return c.name == name; });
}

std::string Day(int month, int day, const char* time = "00:00:00") {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "{ts '2026-%02d-%02d %s'}", month, day, time);
  return buffer;
}

// Lifts 1, 2, 3, 4, 7, 9, 10 in order.
std::vector<std::string> ByLift(std::vector<std::string> dates) {
  const int lifts[] = {1, 2, 3, 4, 7, 9, 10};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < dates.size(); ++i) out.push_back(std::to_string(lifts[i]) + ": " + dates[i]);
  return out;
}

// The caller passes the result of Select, which has already run when the body starts. A failed
// selection gives a line of its own, so it can't pass for a period without rows.
template <class Q>
std::vector<std::string> Names(Q& q, bool selected) {
  if (!selected) return {"select failed"};
  std::vector<std::string> out;
  while (q.Fetch()) out.push_back(Narrow(q.Name));
  return out;
}

template <class Q>
std::vector<std::string> Dates(Q& q, bool selected) {
  if (!selected) return {"select failed"};
  std::vector<std::string> out;
  while (q.Fetch()) out.push_back(vexo::ToUtf8(DateLiteral(q.DataEvent)));
  return out;
}

}  // namespace

// Selections without a limit, such as CPril2Frs, find lift 1's record of 7 February 23:59:59.
// Those limited to 30 days, such as CPril3Frs, count back from 10 March to 8 February, so they
// give null for lift 1 and still find lift 2's record at 00:00:01 on that day. CPril5Frs finds a
// record for lift 4 alone.
TEST_F(Selections, StartStatesFindTheLastEventBeforeThePeriod) {
  const std::string n = "null";
  // Lift 1's key records lie 30 days and 1 s before the start and at the start itself; lift 2's 1 s
  // inside the 30 days, lift 3's 1 s before the start.
  const std::map<std::string, std::vector<std::string>> want = {
      {"CPril1Frs with the option", ByLift({n, n, n, Day(3, 5), Day(3, 9), n, n})},
      {"CPril1Frs without the option",
       ByLift({Day(2, 7, "23:59:59"), Day(2, 8, "00:00:01"), Day(3, 9, "23:59:59"), Day(3, 8), n, n, n})},
      {"CPril2Frs",
       ByLift({Day(2, 7, "23:59:59"), Day(2, 8, "00:00:01"), Day(3, 9, "23:59:59"), Day(3, 8), n, n, n})},
      {"CPril3Frs", ByLift({n, Day(2, 8, "00:00:01"), Day(3, 9, "23:59:59"), Day(3, 8), n, n, n})},
      {"CPril4Frs", ByLift({n, Day(2, 8, "00:00:01"), Day(3, 9, "23:59:59"), Day(3, 8), n, n, n})},
      {"CPril5Frs", ByLift({n, n, n, Day(3, 5), n, n, n})},
      {"CPril6Frs", ByLift({n, Day(2, 8, "00:00:01"), Day(3, 9, "23:59:59"), Day(3, 8), n, n, n})},
      {"CIdleFrs with exclusions and a state", ByLift({n, n, n, Day(1, 29), Day(3, 7), n, n})},
      {"StatDrivFrs", ByLift({n, n, n, n, n, n, Day(2, 8, "00:00:01")})},
  };
  const auto cases = JournalSelectionCases();
  for (const auto& [name, rows] : want) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Case(cases, name).run(m_first, m_second, 0), rows);
  }
  EXPECT_EQ(m_app.Lines(), std::vector<std::wstring>{});
}

TEST_F(Selections, ANullMaximumStartsThePeriodAtItsStart) {
  CPril3Frs q(&m_first);
  CPril3Frs::Params p;
  p.start = PeriodStart();
  p.lift = 1;
  q.DataEvent = At(1, 1);
  const vexo::OleDate found = q.SelectMax(p);
  EXPECT_TRUE(found.IsNull());
  EXPECT_TRUE(q.DataEvent.IsNull()) << "the NULL maximum reads as the null date";
  EXPECT_EQ(PeriodFrom(found, PeriodStart()), PeriodStart());
  p.lift = 3;
  // Only a found date moves the start: lift 1 has none within the 30 days and keeps 10 March,
  // while lift 3 begins at its record one second earlier.
  EXPECT_EQ(PeriodFrom(q.SelectMax(p), PeriodStart()), At(3, 9, 23, 59, 59));
}

TEST_F(Selections, PeriodsIncludeBothBoundsInOrder) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> run;
    std::vector<std::string> want;
  };
  CPril1Msg pril1(&m_first);
  CPril2Msg pril2(&m_first);
  CPril3Msg pril3(&m_first);
  CPril4Msg pril4(&m_first);
  const vexo::OleDate s = PeriodStart(), e = PeriodEnd();
  // The 15 March record has state 0: option 1 leaves it out and option 0 brings it back. CPril3Msg
  // drops the operator's record that CPril4Msg returns for the same lift and period.
  const Case cases[] = {
      {"state records, the operator's left out",
       [&] { return Names(pril2, pril2.Select(s, e, 4)); },
       {"at start", "key in", "at end"}},
      {"with the option, no state 0",
       [&] { return Dates(pril1, pril1.Select(s, e, 4, 1)); },
       {Day(3, 10), Day(3, 20)}},
      {"without it, state 0 too",
       [&] { return Dates(pril1, pril1.Select(s, e, 4, 0)); },
       {Day(3, 10), Day(3, 15), Day(3, 20)}},
      {"key insertions", [&] { return Names(pril3, pril3.Select(s, e, 4)); }, {"key in"}},
      {"one state, the operator's too",
       [&] { return Names(pril4, pril4.Select(s, e, 4, 128)); },
       {"operator", "key in"}},
      {"the end before the start", [&] { return Names(pril2, pril2.Select(e, s, 4)); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.want);
  }
  // The rows carry the selected columns only; the state is decoded from Num.
  ASSERT_TRUE(pril2.Select(s, e, 4));
  ASSERT_TRUE(pril2.Fetch());
  EXPECT_EQ(pril2.StateIndex, 5u);
  EXPECT_EQ(pril2.CodEvent, 0) << "not selected";
  EXPECT_EQ(pril2.Sost.m_flags[0], 0x20);
  pril2.CancelSel();
}

// The key cursor stays open on one connection while the faults are counted on the other for each
// key record. In the journal the first key record has 0 faults before it and the second has 2,
// which is also the period's total. In the cloud the single fault comes after the key record, so
// the count of 0 there becomes 1 at the period's end.
TEST_F(Selections, TheFaultCountRunsOnTheSecondConnectionWhileThePeriodIsOpen) {
  struct Road {
    const char* name;
    bool domain;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> faultsBefore;  // up to each key record
    std::int32_t faults;
  };
  const Road roads[] = {{"journal", false, {77, 77}, {0, 2}, 2}, {"domain", true, {88}, {0}, 1}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    ChosenUseDomain = r.domain;
    CPril6Msg keys(r.domain ? &m_cloud : &m_first);
    CPril6Err faults(r.domain ? &m_cloudSecond : &m_second);
    ASSERT_TRUE(keys.Select(PeriodStart(), PeriodEnd(), 5));
    std::vector<std::int32_t> got, counted;
    while (keys.Fetch()) {
      got.push_back(keys.KeySrv);  // the twin's rows land in the journal object
      counted.push_back(faults.SelectValue(PeriodStart(), keys.DataEvent, 5));
    }
    EXPECT_EQ(got, r.keys);
    EXPECT_EQ(counted, r.faultsBefore) << "counted while the key cursor is open";
    EXPECT_EQ(faults.SelectValue(PeriodStart(), PeriodEnd(), 5), r.faults);
    EXPECT_EQ(faults.SelectValue(PeriodStart(), PeriodEnd(), 99), 0);
  }
  EXPECT_EQ(m_app.Lines(), std::vector<std::wstring>{});
  // This connection was not given its parameters, so the selection fails. Its 0 looks the same as
  // a period without faults, and only the app's lines tell the two apart.
  SDBConnect closed(1);
  CPril6Err failing(&closed);
  EXPECT_EQ(failing.SelectValue(PeriodStart(), PeriodEnd(), 5), 0) << "a failed selection counts nothing";
  EXPECT_FALSE(m_app.Lines().empty()) << "and says why";
}

TEST_F(Selections, ABiasShiftsNoSelection) {
  // Local times 3 hours ahead of the databases' time.
  for (const auto& c : JournalSelectionCases()) {
    SCOPED_TRACE(c.name);
    CDispMsg::SetTimeShift(false, 0);
    const auto plain = c.run(m_first, m_second, 0);
    // Without this check and the next, a selection that fails both times would compare as equal.
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(plain[0], "select failed");
    // A bias of -180 minutes and 0.125 of a day are the same 3 hours (3 / 24), so the shifted run
    // must cover the same records and give the same lines as the plain one.
    CDispMsg::SetTimeShift(true, -180);
    EXPECT_EQ(c.run(m_first, m_second, 0.125), plain);
  }
}

// The newest record before the start that isn't excluded wins. With the call of 9 March excluded,
// the key record of 8 March is next, and after that the stop of 7 March. Excluding the key alone
// changes nothing, because the call is newer, and excluding all three leaves the null date.
TEST_F(Selections, TheIdleStartSkipsTheExcludedStates) {
  struct Case {
    const char* name;
    bool key, call, stop;
    vexo::OleDate want;
  };
  const Case cases[] = {
      {"no exclusion", false, false, false, At(3, 9)},
      {"the dispatcher's call", false, true, false, At(3, 8)},
      {"the call and the key", true, true, false, At(3, 7)},
      {"the key alone", true, false, false, At(3, 9)},
      {"all three", true, true, true, vexo::OleDate::Null()},
  };
  CIdleFrs q(&m_first);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIdleFrs::Params p;
    p.start = PeriodStart();
    p.lift = 7;
    p.excludeKey = c.key;
    p.excludeCall = c.call;
    p.excludeStop = c.stop;
    EXPECT_EQ(q.SelectMax(p), c.want);
  }
}

// Record 602 lies at 10:01:00, so a bound of 10:01:00 finds it and one of 10:00:59 finds nothing.
// A search from 602 doesn't return 602 itself. Under the same bound state 5 gives 602 and state 10
// gives 603, so the state narrows the search as well as the time.
TEST_F(Selections, ThePulseFindsTheNextRecordUpToTheBound) {
  struct Case {
    const char* name;
    std::uint64_t key;
    vexo::OleDate bound;
    std::uint8_t state;
    std::int64_t want;  // 0: none
  };
  const Case cases[] = {
      {"a record exactly at the bound", 601, At(3, 12, 10, 1), 5, 602},
      {"the bound a second short", 601, At(3, 12, 10, 0, 59), 5, 0},
      {"never the examined record itself", 602, At(3, 12, 10, 1), 5, 0},
      {"another state between", 601, At(3, 12, 10, 1), 10, 603},
  };
  CIdlePulse q(&m_second);
  CIdleMsg open(&m_first);
  ASSERT_TRUE(open.Select(PeriodStart(), PeriodEnd(), 6));
  ASSERT_TRUE(open.Fetch());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a case without a match can't show the record found by an earlier case.
    q.CodEvent = 0;
    EXPECT_EQ(q.SelectFirst(c.key, c.bound, 6, c.state), c.want != 0);
    EXPECT_EQ(q.CodEvent, c.want);
  }
  EXPECT_EQ(open.CodEvent, 601);
  EXPECT_TRUE(open.Fetch()) << "the first connection's cursor stayed open";
  open.CancelSel();
}

TEST_F(Selections, DriveStatisticsIncludeBothBounds) {
  StatDrivSelect q(&m_first);
  ASSERT_TRUE(q.Select(9, PeriodStart(), PeriodEnd()));
  std::vector<std::int32_t> got;
  while (q.Fetch()) got.push_back(q.NumOnMain);
  EXPECT_EQ(got, (std::vector<std::int32_t>{20, 30, 40}));
}

// A special character must match only the record that contains it. Unescaped, a percent sign would
// match every text and an underscore any single character. The exclamation mark is the escape
// character, so it has to be escaped too, and it finds nothing here.
TEST_F(Selections, ThePrintMatchesOutsideTextsAsThemselves) {
  struct Case {
    const char* name;
    std::function<void(EventSelectParams&)> set;
    std::vector<std::int64_t> want;
  };
  // flagSet picks the bits to test and flagValues the values they must have. With 1 and 1 the lift
  // gives 801 and 806, with 1 and 0 the other five records, and together these are the seven of
  // the first case. With flagSet 0 and operator 1, only 806 drops out.
  const Case cases[] = {
      {"the lift, an inner join with the users", [](auto&) {}, {801, 802, 803, 804, 805, 806, 808}},
      {"a quote", [](auto& p) { p.text = L"'"; }, {801}},
      {"a percent sign", [](auto& p) { p.text = L"%"; }, {802}},
      {"an underscore", [](auto& p) { p.text = L"_"; }, {803}},
      {"a bracket", [](auto& p) { p.text = L"[x"; }, {806}},
      {"the escape itself", [](auto& p) { p.text = L"!"; }, {}},
      {"two states",
       [](auto& p) {
         p.states = {133, 1};
       },
       {808}},
      {"an operator without flag 1: lift records and his",
       [](auto& p) { p.oper = 1; },
       {801, 802, 803, 804, 805, 808}},
      {"the operator's records only", [](auto& p) { p.oper = 1, p.flagSet = 1, p.flagValues = 1; }, {801}},
      {"no operator's records", [](auto& p) { p.flagSet = 1; }, {802, 803, 804, 805, 808}},
      {"every operator's records", [](auto& p) { p.flagSet = 1, p.flagValues = 1; }, {801, 806}},
      {"a key number", [](auto& p) { p.key = 31; }, {808}},
      {"the owner with a quote",
       [](auto& p) { p.owner = L"ООО 'Лифт'"; },
       {801, 802, 803, 804, 805, 806, 808}},
      {"another owner", [](auto& p) { p.owner = L"ООО"; }, {}},
      {"every lift of the access mask",
       [](auto& p) { p.lift = 0, p.access = 1; },
       {801, 802, 803, 804, 805, 806, 808}},
      {"an access mask of no lift", [](auto& p) { p.lift = 0, p.access = 4; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventSelectParams p;
    p.from = PeriodStart();
    p.to = PeriodEnd();
    p.lift = 8;
    // Runs after the defaults, so a case can replace them, as the access mask cases do by setting
    // the lift to 0.
    c.set(p);
    EventSelect q(&m_first, p);
    ASSERT_TRUE(q.Select()) << Narrow(q.m_sql);
    std::vector<std::int64_t> got;
    while (q.Fetch()) {
      got.push_back(q.CodEvent);
      if (q.CodEvent == 801) {
        EXPECT_EQ(Narrow(q.m_user.Name), "oper");
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
  EXPECT_EQ(m_app.Lines(), std::vector<std::wstring>{});
}

// With lift 0 the team decides: team 7 gets 501 and 502, team 8 nothing. A lift given by number
// selects its own records, here 601.
TEST_F(Selections, TheCloudPrintAndKeyLookupKeepToTheTeam) {
  ChosenUseDomain = true;
  struct Case {
    const char* name;
    std::int32_t lift, team;
    std::vector<std::int64_t> want;
  };
  const Case cases[] = {
      {"every working lift of the team", 0, 7, {501, 502}},
      {"another team", 0, 8, {}},
      {"a lift given", 6, 7, {601}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventSelectParams p;
    p.from = PeriodStart();
    p.to = PeriodEnd();
    p.lift = c.lift;
    p.team = c.team;
    p.access = 1;
    EventSelect q(&m_cloud, p);
    ASSERT_TRUE(q.Select());
    std::vector<std::int64_t> got;
    while (q.Fetch()) got.push_back(q.CodEvent);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
  FindSrvKeyByNum cloudKey(&m_cloud, 7);
  ASSERT_TRUE(cloudKey.Find(77));
  EXPECT_EQ(Narrow(cloudKey.Owner), "Сидоров");
  // Key 78 isn't found in the cloud and the record keeps the owner of key 77, so a caller has to
  // go by the result of Find. The journal lookup below does find 78, which shows that the other
  // database answered.
  EXPECT_FALSE(cloudKey.Find(78));
  EXPECT_EQ(Narrow(cloudKey.Owner), "Сидоров") << "a key not found leaves the record";
  ChosenUseDomain = false;
  FindSrvKeyByNum key(&m_first, 7);
  ASSERT_TRUE(key.Find(78));
  EXPECT_EQ(Narrow(key.Owner), "Петров");
}

// The length in seconds is compared as frames: 10 s become 83, and talk 1 with exactly 83 frames
// is still listed. For 12 s the threshold lies above 83, so no talk is left, and for 0 s even the
// talks without frames appear.
TEST_F(Selections, TalksOfTheShortestLengthComeWithTheirFramesInOrder) {
  struct Case {
    const char* name;
    std::int32_t seconds;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {"10 s are 83 frames", 10, {1}},
      {"0 s lists every talk, of 0 frames too", 0, {1, 2, 4}},
      {"longer than any", 12, {}},
  };
  CSavedVoiceHdr talks(&m_first);
  CSavedVoiceFrame frames(&m_second);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(talks.Select(PeriodStart(), PeriodEnd(), 9, c.seconds));
    std::vector<std::int32_t> got;
    while (talks.Fetch()) {
      got.push_back(talks.CodHdrVoice);
      EXPECT_EQ(Narrow(talks.m_user.Name), talks.CodUser == 1 ? "oper" : "other");
      // The frames on the second connection while the header cursor stays open.
      ASSERT_TRUE(frames.Select(talks.CodHdrVoice));
      std::vector<int> numbers;
      while (frames.Fetch()) numbers.push_back(frames.Frame[0]);
      ASSERT_EQ(numbers.size(), talks.CodHdrVoice == 1 ? 83u : 0u);
      EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
    EXPECT_EQ(got, c.want);
  }
}
