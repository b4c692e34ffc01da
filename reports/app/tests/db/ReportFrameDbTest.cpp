// The report frame's worker over the journal's own selections on the test server: the start
// state and the period rows of each lift reach the records as the bare selection fetches them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/config/tests/ReportReader.h"
#include "platform/process/PipedChild.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "reports/app/EventLiftStep.h"
#include "reports/app/ReportDialogLogic.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/data/EventSelections.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SelectionFixture.h"

namespace {

using namespace vexo::tavrin;
using reports_test::TheServer;

// Each event one record: its name.
struct NameRules : IEventRules {
  // The output is held by reference, so it has to outlive these rules.
  explicit NameRules(ReportOutput& out) : out(out) {}
  void Begin(CLiftB&, const vexo::OleDate&) override {}
  // Field 1 takes the number that NextRecord gives and field 2 the row's name. RecordNames later
  // picks the names out of field 2 again, so the two have to agree on that number.
  void Row(const Journal::EventA& row) override {
    out.WriteRecord({{1, std::to_wstring(out.NextRecord(0))}, {2, row.Name}});
  }
  void End(bool) override {}
  ReportOutput& out;
};

// The report under test. It owns the selections and the rules that MakeStep hands to the step as
// references, so they live on after MakeStep returns. A second MakeStep call replaces both, and a
// step from an earlier call must not be used after that.
struct JournalMember : IReportMember {
  explicit JournalMember(SDBConnect& connection) : connection(connection) {}
  SheetHeading Sheet() override { return {}; }
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override {
    selections = std::make_unique<JournalEventSelections<CPril2Frs, CPril2Msg>>(&connection);
    rules = std::make_unique<NameRules>(output);
    return std::make_unique<EventLiftStep>(*selections, *rules, period.start, period.InclusiveEnd());
  }
  std::wstring Form() const override { return L"Pril2"; }
  std::wstring Title() const override { return L"Pril2"; }
  SDBConnect& connection;
  std::unique_ptr<IEventSelections> selections;
  std::unique_ptr<NameRules> rules;
};

// Takes the place of the forming program: the data file is copied as it stands into bytes, which
// the tests parse after the run, and true reports the forming as done.
struct Formed : IFormedReport {
  std::string bytes;
  bool RunKolum(CReportData& data, const std::wstring&, const std::wstring&) override {
    std::ifstream in(data.Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
  }
};

// The bare selections' event names of a lift, from its start state to the end day's last second.
std::vector<std::wstring> BareNames(SDBConnect& connection, std::int32_t lift, const vexo::OleDate& from,
                                    const vexo::OleDate& to) {
  CPril2Frs frs(&connection);
  Pril2FrsParams p;
  p.start = from;
  p.lift = lift;
  // The range begins at what PeriodFrom makes of the SelectMax result and the period's start, not
  // simply at the period's start, so the start state's own rows are among the expected names.
  const vexo::OleDate rangeStart = PeriodFrom(frs.SelectMax(p), from);
  CPril2Msg msg(&connection);
  std::vector<std::wstring> names;
  // The end has to be a midnight: 0.999988425925926 of a day is 86399/86400, so 12 March 00:00:00
  // becomes 12 March 23:59:59. A failed select yields one telltale name instead of an empty list,
  // which could pass for a lift without events.
  if (!msg.Select(rangeStart, vexo::OleDate(to.Value() + 0.999988425925926), lift)) return {L"select failed"};
  while (msg.Fetch()) {
    std::wstring n = msg.Name;
    // Trailing blanks are cut: in "abc  " the last other character is at 2, so everything from 3
    // on goes. For a name of blanks alone npos + 1 wraps to 0 and the name becomes empty.
    names.push_back(n.erase(n.find_last_not_of(L' ') + 1));
  }
  return names;
}

// The names in record order. Breaks and items without field 2 are passed over, so a closing item
// that carries only totals adds no name.
std::vector<std::wstring> RecordNames(const std::string& bytes) {
  std::vector<std::wstring> names;
  for (const auto& item : configtest::ReadReport(bytes).items)
    if (!item.isBreak && item.fields.count(2)) names.push_back(item.fields.at(2).at(0));
  return names;
}

// Reads until the child's output ends and calls End only then; a child that writes more than the
// pipe holds would otherwise block on its write.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  vexo::PipedChild child(program, args);
  std::string out;
  char buffer[4096];
  while (const std::size_t n = child.Read(buffer, sizeof buffer)) out.append(buffer, n);
  child.End();
  return out;
}

// One report over a journal database: its connection, the worker's run and what it formed.
struct JournalRun {
  // The body runs after all members are built, so the connection and the temporary directory are
  // ready here. The variable it sets is process-wide and points to the directory of the latest
  // JournalRun.
  explicit JournalRun(const wchar_t* database) {
    EXPECT_TRUE(first.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                       L"Tavrin", L"pc", database, L"PostgreSQL Unicode"));
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  }
  // Runs one report to its end and returns the notices of Done, which is called only after the
  // sink has seen the worker finish. A refused start also returns an empty list, so it is recorded
  // as a failure here; callers that expect no notices would otherwise pass.
  std::vector<ReportNotice> Run(CRootB& root, const vexo::OleDate& from, const vexo::OleDate& to) {
    // The logic stays a member after the run because the tests still read its Outcome and
    // GetPeriod.
    logic = std::make_unique<ReportDialogLogic>(member, ReportFrameEnv{&root, &formed, &sink, nullptr});
    if (const auto refused =
            logic->Start({[](const CLiftB&) { return true; }, {L"", L"", L""}, from, to, false})) {
      ADD_FAILURE() << vexo::ToUtf8(refused->text);
      return {};
    }
    EXPECT_TRUE(sink.WaitDone());
    return logic->Done();
  }
  // The order of the members matters: the report member refers to the connection, and the logic
  // refers to the report member, the formed report and the sink. Being last, the logic is
  // destroyed first, while all of these still exist.
  reports_test::RecordingApp app{true};
  SDBConnect first{0};
  vexo::test::TempDir dir;
  tavrin_test::WaitingSink sink;
  Formed formed;
  JournalMember member{first};
  std::unique_ptr<ReportDialogLogic> logic;
};

TEST(ReportFrameOnTheJournal, RecordsFollowTheSelectionsRows) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(reports_test::MakeJournalFixture("vexoframej"));
  JournalRun run(L"vexoframej");
  const vexo::OleDate from = reports_test::PeriodStart(), to = reports_test::PeriodEnd();
  const std::vector<std::wstring> bare = BareNames(run.first, 4, from, to);
  // Without this check two empty lists would compare equal and the test would prove nothing.
  ASSERT_FALSE(bare.empty());

  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, {{L"Д", L"Ул", L"1", L"Л4", L"4", 4, L"", L"", L""},
                               {L"Д", L"Ул", L"1", L"Л99", L"99", 99, L"", L"", L""}});
  EXPECT_TRUE(run.Run(root, from, to).empty());
  EXPECT_TRUE(run.logic->Outcome().Complete());
  EXPECT_EQ(RecordNames(run.formed.bytes), bare) << "lift 99 has no events";
  const configtest::Report r = configtest::ReadReport(run.formed.bytes);
  // Field 10 of the last item holds the number of records, as text: three names would give "3".
  EXPECT_EQ(r.items.back().fields.at(10), std::vector<std::wstring>{std::to_wstring(bare.size())});
}

TEST(ReportFrameOnTheJournal, ADatabaseFailureEndsTheReportWithTheServersText) {
  ASSERT_TRUE(TheServer().Started());
  JournalRun run(L"postgres");  // no journal tables
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, {{L"Д", L"Ул", L"1", L"Л4", L"4", 4, L"", L"", L""}});
  const auto notices = run.Run(root, reports_test::PeriodStart(), reports_test::PeriodEnd());
  ASSERT_EQ(notices.size(), 1u);
  // PostgreSQL folds unquoted names to lower case, so the missing table is looked for in the
  // notice as "events".
  EXPECT_NE(notices[0].text.find(L"events"), std::wstring::npos) << vexo::ToUtf8(notices[0].text);
  const configtest::Report r = configtest::ReadReport(run.formed.bytes);
  ASSERT_FALSE(r.items.empty());
  ASSERT_TRUE(r.items.back().fields.count(51));
  // With 0 as the start position rfind can match only at the very beginning, so this checks a
  // prefix and leaves the rest of the text open.
  EXPECT_EQ(r.items.back().fields.at(51).at(0).rfind(L"Отчет неполный: ", 0), 0u);
}

TEST(ReportFrameOnTheJournal, TheSimulatorsSeededJournalReachesTheRecords) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(reports_test::MakeJournalFixture("vexoframeseed"));
  JournalRun run(L"vexoframeseed");
  const std::string sim = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim";
  const std::string park = (run.dir / "park.xml").string();
  Output(sim, {"park", "--out", park, "--lifts", "40", "--streets", "2"});
  // The seed is made from the park file written just before, with the same number of lifts, so
  // that its events belong to lifts the report will find.
  const std::string sql = Output(sim, {"seed", "--park", park, "--lifts", "40", "--days", "2"});
  // Stops with a clear failure when the simulator printed no events, before anything is loaded.
  ASSERT_NE(sql.find("insert into Events"), std::string::npos);
  ASSERT_TRUE(TheServer().Psql(sql, "vexoframeseed"));

  std::ifstream in(park, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tavrin_test::ReportRoot root;
  root.XMLCreateDoc();
  root.XMLLoadText(vexo::FromUtf8(text));
  const vexo::OleDate today = vexo::OleDate::Now();
  EXPECT_TRUE(run.Run(root, vexo::OleDate(today.Value() - 2), today).empty());
  ASSERT_TRUE(run.logic->Outcome().Complete());

  std::vector<std::wstring> bare;
  // The bounds are taken from the logic and not from the two dates above, so the bare selections
  // cover the period the worker used.
  const Period& period = run.logic->GetPeriod();
  // The expected names are joined lift by lift in the order of GatherLifts. The comparison is by
  // position, so a different order of lifts in the report fails as well.
  for (const CLiftB* lift : GatherLifts(root, [](const CLiftB&) { return true; }, {}).lifts)
    for (auto& n : BareNames(run.first, lift->IdDB, period.start, period.end)) bare.push_back(n);
  EXPECT_GT(bare.size(), 10u) << "the seeded faults are the lifts' state records";
  EXPECT_EQ(RecordNames(run.formed.bytes), bare);
}

}  // namespace
