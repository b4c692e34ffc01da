// The report dialogs' frame without windows: gathering and filters, the period, the saved fault
// choice, the heading and closing records read back as the generator reads them, the worker's
// loop with its progress, abort and failures, and the whole course from start to the formed
// report or the spreadsheet.
#include "reports/app/ReportFrame.h"

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/tests/ReportReader.h"
#include "console/config/tests/WorkbookReader.h"
#include "platform/testsupport/TempDir.h"
#include "reports/app/EventLiftStep.h"
#include "reports/app/ReportDialogLogic.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/data/DbState.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo::tavrin;
using tavrin_test::Ids;
using tavrin_test::ParkLift;
using vexo::OleDate;

OleDate At(int day, int hour = 0, int minute = 0, int second = 0) {
  return OleDate::FromParts(2026, 3, day, hour, minute, second);
}

// Binary mode keeps the bytes as stored, which matters because the data file is UTF-16 and one
// test compares it with a bare FF FE mark.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The data files go to a private folder of the test.
class RuntimeDir {
 public:
  // The variable is changed for the whole process, so this object has to exist before the code
  // under test asks for its runtime folder.
  RuntimeDir() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_old = old;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  }
  ~RuntimeDir() {
    // An empty m_old stands for no earlier value, so the variable is removed and not set to an
    // empty text.
    m_old.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
  }
  const vexo::test::TempDir& Dir() const { return m_dir; }

 private:
  // Constructed before the constructor's body, which needs its path, and destroyed after the
  // destructor's body has put the variable back.
  vexo::test::TempDir m_dir;
  std::string m_old;
};

// The rows are chosen for their differences: 12 has no owner and no brigadier, 13 has the owner's
// name in lower case, 14 has no electrician and stands under a second point. IdDB rises in tree
// order, so an expected id list also proves the order. The gathering, filter choice and course
// tests count on these values.
const std::vector<ParkLift> kPark = {
    {L"Центр", L"Ленина", L"1", L"Л1", L"00123", 11, L"ЖЭУ-1", L"Иванов", L"Петров"},
    {L"Центр", L"Ленина", L"1", L"Л2", L"00124", 12, L"", L"Иванов", L""},
    {L"Центр", L"Мира", L"3", L"Л1", L"00200", 13, L"жэу-1", L"Сидоров", L"Петров"},
    {L"Север", L"Лесная", L"5", L"Л1", L"00300", 14, L"ЖЭУ-1", L"", L"Козлов"},
};

// The filters are given as owner, electrician, brigadier, and an empty one lets every lift pass.
// With the electrician "Иванов" lifts 11 and 12 are taken; adding the brigadier "Петров" drops 12,
// whose brigadier is empty.
TEST(ReportGathering, TakesCheckedLiftsThatPassEveryFilterInTreeOrder) {
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, kPark);
  auto all = [](const CLiftB&) { return true; };
  struct Case {
    const char* name;
    LiftFilters filters;
    std::function<bool(const CLiftB&)> checked;
    GatherResult result;
    std::vector<std::int32_t> ids;
  } cases[] = {
      {"no filter", {L"", L"", L""}, all, GatherResult::Taken, {11, 12, 13, 14}},
      {"owner exact, case counts", {L"ЖЭУ-1", L"", L""}, all, GatherResult::Taken, {11, 14}},
      {"an empty owner passes no owner filter", {L"", L"Иванов", L""}, all, GatherResult::Taken, {11, 12}},
      {"brigadier and electrician together", {L"", L"Иванов", L"Петров"}, all, GatherResult::Taken, {11}},
      {"a filter nobody has", {L"", L"", L"Никто"}, all, GatherResult::NoLift, {}},
      {"unchecked lifts stay out",
       {L"", L"", L""},
       [](const CLiftB& l) { return l.IdDB % 2 == 0; },
       GatherResult::Taken,
       {12, 14}},
      {"nothing checked", {L"", L"", L""}, [](const CLiftB&) { return false; }, GatherResult::NoLift, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Gathered g = GatherLifts(root, c.checked, c.filters);
    EXPECT_EQ(g.result, c.result);
    // Checked for the refused cases too: a result of NoLift must come with an empty list.
    EXPECT_EQ(Ids(g.lifts), c.ids);
  }
  EXPECT_EQ(GatherMessage(GatherResult::NoLift), kStrNoLift);
  EXPECT_EQ(GatherMessage(GatherResult::TooMany), kStrTooManyLifts);
  EXPECT_EQ(GatherMessage(GatherResult::Taken), std::nullopt);

  // With no lifts the park text is a PULT element without children, so the walk has to cope with a
  // root that has no point at all.
  tavrin_test::ReportRoot empty;
  tavrin_test::LoadPark(empty, {});
  EXPECT_EQ(GatherLifts(empty, all, {}).result, GatherResult::NoLift) << "a park without a dispatch point";
}

TEST(ReportGathering, TenThousandLiftsAreTheMost) {
  auto all = [](const CLiftB&) { return true; };
  // Both sides of the limit are tried. One lift too many empties the list altogether; it is not
  // cut to the first kMaxReportLifts.
  for (std::size_t n : {kMaxReportLifts, kMaxReportLifts + 1}) {
    SCOPED_TRACE(n);
    tavrin_test::ReportRoot root;
    tavrin_test::LoadPark(root, tavrin_test::ManyLifts(n));
    const Gathered g = GatherLifts(root, all, {});
    EXPECT_EQ(g.result, n == kMaxReportLifts ? GatherResult::Taken : GatherResult::TooMany);
    EXPECT_EQ(g.lifts.size(), n == kMaxReportLifts ? n : 0u);
  }
}

// The tree gives the owners "ЖЭУ-1", empty, "жэу-1" and "ЖЭУ-1" again. The repeat and the lift's
// empty value add nothing, while the lower-case spelling is an entry of its own, in line with the
// owner filter that tells case apart.
TEST(ReportGathering, FilterChoicesKeepFirstOccurrencesAfterAnEmptyEntry) {
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, kPark);
  const FilterChoices f = CollectFilterChoices(root);
  EXPECT_EQ(f.owners, (std::vector<std::wstring>{L"", L"ЖЭУ-1", L"жэу-1"}));
  EXPECT_EQ(f.mehans, (std::vector<std::wstring>{L"", L"Иванов", L"Сидоров"}));
  EXPECT_EQ(f.brigadiers, (std::vector<std::wstring>{L"", L"Петров", L"Козлов"}));
}

TEST(ReportPeriod, WholeDaysWithAnInclusiveEnd) {
  // The hours are dropped before the days are compared: 14:30 to 8:01 of the same day runs
  // backwards by the clock but gives the single day 9.
  const Period one = CutPeriod(At(9, 14, 30), At(9, 8, 1));
  EXPECT_EQ(one.start, At(9));
  EXPECT_EQ(one.end, At(9));
  const auto end = one.InclusiveEnd().ToParts();
  ASSERT_TRUE(end);
  // Compared field by field, so a tiny rounding difference in the stored day fraction does not
  // decide the test.
  EXPECT_EQ((std::array{end->day, end->hour, end->minute, end->second}), (std::array{9, 23, 59, 59}));
  // Days given in the wrong order are swapped.
  const Period back = CutPeriod(At(20, 5), At(3, 23));
  EXPECT_EQ(back.start, At(3));
  EXPECT_EQ(back.end, At(20));

  struct Case {
    const char* name;
    OleDate anchor, clicked, from, to;
  } cases[] = {
      {"forward within the month", At(1), At(10, 12), At(1), At(10)},
      {"forward cut to 31 days", At(1), OleDate::FromParts(2026, 4, 15), At(1), At(31)},
      {"backward cut to 31 days", At(31), OleDate::FromParts(2026, 2, 1), At(1), At(31)},
      {"the same day", At(5, 3), At(5, 20), At(5), At(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of 31 counts both end days, and the anchor is the end that stays. From 1 March a
    // click on 15 April stops at 31 March; from 31 March a click on 1 February stops at 1 March.
    // The pair comes back in rising order whichever way the user dragged.
    const auto [from, to] = ExtendRange(c.anchor, c.clicked, 31);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}

TEST(ReportFaultChoice, SavedWordsOrTheDefault) {
  vexo::test::TempDir dir;
  const FaultChoice def = DefaultFaultChoice();
  std::vector<int> chosen;
  for (int s = 0; s < kReportFaults; ++s)
    if (def[s]) chosen.push_back(s);
  // Pins the default set. Among the states up to 42 it leaves out 0, 1, 10, 21 to 23, 25 to 36 and
  // 39.
  EXPECT_EQ(chosen, (std::vector<int>{2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 24, 37, 38, 40, 41, 42}));

  // The choice is saved as two decimal words of 32 bits: List1 holds states 0 to 31, List2 the
  // states from 32 on. So 1024, which is bit 10 of List2, means 32 + 10 = 42. Two zero words read
  // as the default, hence a choice with no state set does not survive a reload as such. A null
  // list here means that the key is not written at all.
  struct Case {
    const char* name;
    const wchar_t *list1, *list2;
    std::vector<int> states;  // empty: the default
  } cases[] = {
      {"state 0 alone", L"1", L"0", {0}},
      {"both 0", L"0", L"0", {}},
      {"nothing saved", nullptr, nullptr, {}},
      {"List2 bit 10 is state 42", L"0", L"1024", {42}},
      {"bit 31 and bit 0 of List2", L"2147483648", L"1", {31, 32}},
      {"not a number", L"x", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a profile file of its own so that no saved word leaks into the next. The
    // case's name becomes the file's name, so it must not hold a path separator.
    vexo::AppProfile profile(L"Tavrin", dir / (std::string(c.name) + ".txt"));
    if (c.list1) profile.WriteProfileString(L"Pril1", L"List1", c.list1);
    if (c.list2) profile.WriteProfileString(L"Pril1", L"List2", c.list2);
    FaultChoice want{};
    for (int s : c.states) want[s] = true;
    EXPECT_EQ(LoadFaultChoice(profile, L"Pril1"), c.states.empty() ? def : want);
  }

  vexo::AppProfile profile(L"Tavrin", dir / "saved.txt");
  FaultChoice mine{};
  mine[0] = mine[31] = mine[42] = true;
  ASSERT_TRUE(SaveFaultChoice(profile, L"Pril2", mine));
  // States 0 and 31 give 1 + 2147483648. The word has to be written as unsigned, since the top bit
  // would make a signed 32-bit number negative.
  EXPECT_EQ(profile.GetProfileString(L"Pril2", L"List1"), L"2147483649");
  EXPECT_EQ(profile.GetProfileString(L"Pril2", L"List2"), L"1024");
  EXPECT_EQ(LoadFaultChoice(profile, L"Pril2"), mine);
  EXPECT_EQ(LoadFaultChoice(profile, L"Pril1"), def) << "each report keeps its own section";
}

// The length is a fraction of a day, rounded to whole seconds first and then cut to whole minutes.
// So 59.6 s becomes 60 s and one minute, while 3599 s stays at 59 minutes. Hours are not gathered
// into days: 86525 s is 1442 minutes, shown as 24 hours and 2 minutes.
TEST(ReportTexts, DurationsInWholeMinutes) {
  struct Case {
    const char* name;
    double seconds;
    std::int32_t minutes;
    const wchar_t* text;
  } cases[] = {
      {"nothing", 0, 0, L"0 мин."},
      {"59.4 s", 59.4, 0, L"0 мин."},
      {"59.6 s rounds to a minute", 59.6, 1, L"1 мин."},
      {"59 min 59 s", 3599, 59, L"59 мин."},
      {"an hour", 3600, 60, L"1 час. 0 мин."},
      {"a day and a bit", 86400 + 125, 1442, L"24 час. 2 мин."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DurationMinutes(c.seconds / 86400.0), c.minutes);
    EXPECT_EQ(DurationText(c.minutes), c.text);
  }
  EXPECT_EQ(DayText(At(9, 23, 59)), L"09.03.2026");
  // The seconds are cut, not rounded: 7:05:59 stays 07:05.
  EXPECT_EQ(MinuteText(At(9, 7, 5, 59)), L"09.03.2026 07:05");
}

// ---- the worker's loop ----

struct ScriptedStep : ILiftStep {
  // Answers for one lift: true goes on, false ends the loop as an abort, and a thrown
  // ReportFailure ends it as a failure. The step itself ignores the abort byte, so a case that
  // sets the byte shows the loop's own check.
  std::function<bool(std::size_t, CLiftB&)> onLift;
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>&) override {
    return onLift(index, lift);
  }
};

TEST(ReportWorkerLoop, ProgressAbortAndFailure) {
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, tavrin_test::ManyLifts(4));
  const std::vector<CLiftB*> lifts = GatherLifts(root, [](const CLiftB&) { return true; }, {}).lifts;
  // One byte serves all the cases, because a case's lambda captures it by reference; it is cleared
  // before each run.
  std::atomic<std::uint8_t> abort{0};
  struct Case {
    const char* name;
    std::function<bool(std::size_t, CLiftB&)> onLift;
    int offset;
    std::vector<std::uintptr_t> progress;
    std::size_t begun;
    bool aborted;
    std::wstring failure;
  } cases[] = {
      {"every lift", [](std::size_t, CLiftB&) { return true; }, 0, {0, 1, 2, 3}, 4, false, L""},
      {"positions from 1", [](std::size_t, CLiftB&) { return true; }, 1, {1, 2, 3, 4}, 4, false, L""},
      {"a step stops for the abort", [](std::size_t i, CLiftB&) { return i != 1; }, 0, {0, 1}, 2, true, L""},
      {"the byte is read before a lift",
       [&](std::size_t i, CLiftB&) {
         // Set during lift 2, which still finishes. The loop then posts position 3, reads the byte
         // and stops, so four positions are posted but three lifts begun.
         if (i == 2) abort = 1;
         return true;
       },
       0,
       {0, 1, 2, 3},
       3,
       true,
       L""},
      {"a failure ends it with its own text",
       [](std::size_t i, CLiftB&) -> bool {
         // The lift that throws has already begun, so it counts: two begun, and the outcome is a
         // failure, not an abort.
         if (i == 1) throw ReportFailure(L"ERROR: canceling statement due to statement timeout");
         return true;
       },
       0,
       {0, 1},
       2,
       false,
       L"ERROR: canceling statement due to statement timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    abort = 0;
    tavrin_test::WaitingSink sink;
    // Runs on the test's own thread, so the sink's record is complete on return. The offset shifts
    // the posted positions only; the step still gets indexes from 0.
    const ReportOutcome out = RunReportLoop(
        lifts,
        [&] {
          auto step = std::make_unique<ScriptedStep>();
          step->onLift = c.onLift;
          return step;
        },
        abort, sink, c.offset);
    std::vector<std::uintptr_t> progress;
    for (const auto& [message, position] : sink.Posted()) {
      // The loop posts nothing but progress; the done message belongs to the thread around it.
      EXPECT_EQ(message, kMsgReportProgress);
      progress.push_back(position);
    }
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(out.liftsBegun, c.begun);
    EXPECT_EQ(out.aborted, c.aborted);
    EXPECT_EQ(out.failure, c.failure);
  }
}

TEST(ReportWorkerLoop, TheThreadPostsDoneAfterItsLastLift) {
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, tavrin_test::ManyLifts(3));
  tavrin_test::WaitingSink sink;
  std::vector<std::int32_t> seen;  // the worker's until Finish
  // Declared after the sink and the list it fills, so it is destroyed before them if an assertion
  // leaves the test early.
  ReportWorker worker;
  ASSERT_TRUE(worker.Start(
      GatherLifts(root, [](const CLiftB&) { return true; }, {}).lifts,
      [&] {
        auto step = std::make_unique<ScriptedStep>();
        step->onLift = [&](std::size_t, CLiftB& l) {
          seen.push_back(l.IdDB);
          return true;
        };
        return step;
      },
      sink));
  ASSERT_TRUE(sink.WaitDone());
  EXPECT_TRUE(worker.Finish().Complete());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(sink.Posted().back().first, kMsgReportDone);
  // Three progress messages and the done message.
  EXPECT_EQ(sink.Posted().size(), 4u);
}

// ---- the whole course ----

// Rows in memory per lift: each row one record of the minutes in its Num, written as
// "$1;" counter "$2;" address "$3;" duration.
struct MemorySelections : IEventSelections, IRowSource<Journal::EventA> {
  // Keyed by the lift's IdDB. A lift without an entry gets an empty list when Period looks it up,
  // so it simply has no rows.
  std::map<std::int32_t, std::vector<std::int32_t>> rows;
  std::map<std::int32_t, OleDate> startStates;
  // The IdDB whose query fails; 0 means none, as the test parks number their lifts from 1 or
  // higher.
  std::int32_t failAt = 0;
  std::vector<std::pair<OleDate, OleDate>> ranges;
  // Points into rows, where adding other lifts leaves it valid because map elements do not move.
  // It is null until the first Period, so Next must not be called earlier.
  std::vector<std::int32_t>* current = nullptr;
  std::size_t next = 0;

  OleDate StartState(std::int32_t lift, const OleDate&) override {
    auto it = startStates.find(lift);
    return it == startStates.end() ? OleDate::Null() : it->second;
  }
  IRowSource<Journal::EventA>& Period(std::int32_t lift, const OleDate& from, const OleDate& to) override {
    // Thrown before the range is recorded, so ranges lists just the queries that succeeded.
    if (lift == failAt) throw ReportFailure(L"ERROR: relation \"events\" does not exist");
    ranges.emplace_back(from, to);
    current = &rows[lift];
    next = 0;
    return *this;
  }
  bool Next(Journal::EventA& row) override {
    if (next >= current->size()) return false;
    row.Num = (*current)[next++];
    return true;
  }
};

struct MinutesRules : IEventRules {
  explicit MinutesRules(ReportOutput& out) : out(out) {}
  void Begin(CLiftB& l, const OleDate&) override { lift = &l; }
  void Row(const Journal::EventA& row) override {
    // Numbers the record and adds its minutes to the report's total, which is where the closing
    // record's count and sum come from. It has to be called once per record, for the sheet as well
    // as for the data file.
    const std::int32_t n = out.NextRecord(row.Num);
    if (out.ToSheet()) {
      // The minutes go in as a number, not as text, so that the sheet's cell stays numeric.
      out.WriteRow({n, lift->Name.Wide(), row.Num});
    } else {
      out.WriteRecord({{1, std::to_wstring(n)}, {2, lift->Name.Wide()}, {3, DurationText(row.Num)}});
    }
  }
  void End(bool) override {}
  ReportOutput& out;
  CLiftB* lift = nullptr;
};

struct TestMember : IReportMember {
  MemorySelections selections;
  std::optional<std::uint32_t> check;
  // Kept by the member because the step is handed a reference to the rules. Another MakeStep
  // replaces them, so the earlier step must be finished by then.
  std::unique_ptr<MinutesRules> rules;
  // An empty answer lets the report start; a string's number refuses it with that text.
  std::optional<std::uint32_t> CheckStart() override { return check; }
  std::vector<std::pair<int, std::wstring>> DocumentFields() override { return {{20, L"Нет связи"}}; }
  SheetHeading Sheet() override { return {L"Отчет", {L"Нет связи"}, {L"№ п/п", L"Адрес лифта", L"Минуты"}}; }
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override {
    rules = std::make_unique<MinutesRules>(output);
    // The inclusive end takes the last day up to 23:59:59; period.end alone is its midnight and
    // would lose that day's events.
    return std::make_unique<EventLiftStep>(selections, *rules, period.start, period.InclusiveEnd());
  }
  std::wstring Form() const override { return L"Pril1"; }
  std::wstring Title() const override { return L"Происшествия и неисправности на лифтах"; }
};

struct FormedRecorder : IFormedReport {
  struct Run {
    std::string bytes;
    std::wstring form, title;
  };
  std::vector<Run> runs;
  bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring& title) override {
    // The bytes are copied during the call, so the tests see what the form was given whatever
    // happens to the file later.
    runs.push_back({FileBytes(data.Path()), form, title});
    return true;
  }
};

struct Course {
  // First member, so the runtime folder is in place before logic makes its data file and goes away
  // after logic is destroyed.
  RuntimeDir runtime;
  tavrin_test::ReportRoot root;
  tavrin_test::WaitingSink sink;
  FormedRecorder formed;
  TestMember member;
  std::vector<fs::path> shown;
  // Last member, because it works with the ones above through references and pointers and must be
  // destroyed before them. The workbook maker captures this Course and records the shown path in
  // place of opening it.
  ReportDialogLogic logic{member, ReportFrameEnv{&root, &formed, &sink, [this] {
                                                   return std::make_unique<ExcelCom>(
                                                       runtime.Dir() / "Reports", [this](const fs::path& p) {
                                                         shown.push_back(p);
                                                         return true;
                                                       });
                                                 }}};
  explicit Course(const std::vector<ParkLift>& park = kPark) {
    tavrin_test::LoadPark(root, park, L"Парк №1");
  }

  ReportStart Every(bool excel = false) const {
    // The hours are there to be cut: the report must cover the whole of 9 and 10 March.
    return {[](const CLiftB&) { return true; }, {}, At(9, 10), At(10, 3), excel};
  }
  // Good for one run per Course. The sink keeps its messages, so a second wait would end at once
  // on the first run's done message. After a refusal no worker posts anything, so returning early
  // spares the sink's full time limit.
  std::vector<ReportNotice> Run(const ReportStart& start) {
    const auto notice = logic.Start(start);
    EXPECT_FALSE(notice) << (notice ? vexo::ToUtf8(notice->text) : "");
    if (notice) return {};
    EXPECT_TRUE(sink.WaitDone());
    return logic.Done();
  }
};

std::vector<std::wstring> V(std::initializer_list<const wchar_t*> values) {
  return {values.begin(), values.end()};
}

TEST(ReportCourse, RecordsThenTheClosingRecordReachTheForm) {
  Course c;
  // Lifts 12 and 14 have no rows, so they must be queried without leaving a record.
  c.member.selections.rows = {{11, {5, 70}}, {13, {1}}};
  c.member.selections.startStates[12] = At(8, 22);
  EXPECT_TRUE(c.Run(c.Every()).empty());
  ASSERT_EQ(c.formed.runs.size(), 1u);
  EXPECT_EQ(c.formed.runs[0].form, L"Pril1");
  EXPECT_EQ(c.formed.runs[0].title, L"Происшествия и неисправности на лифтах");
  const configtest::Report r = configtest::ReadReport(c.formed.runs[0].bytes);
  const std::map<int, std::vector<std::wstring>> document = {
      {1, V({L"09.03.2026"})}, {2, V({L"10.03.2026"})}, {3, V({L"Парк №1"})},   {10, V({L"все"})},
      {11, V({L"все"})},       {12, V({L"все"})},       {20, V({L"Нет связи"})}};
  // The whole map is compared, so an unexpected heading field fails as well. Fields 10 to 12 read
  // "все" because no filter was given.
  EXPECT_EQ(r.document, document);
  // Three records, the break and the closing record.
  ASSERT_EQ(r.items.size(), 5u);
  EXPECT_EQ(r.items[1].fields.at(3), V({L"1 час. 10 мин."}));
  // The numbering runs on across lifts: lift 13's only record is number 3.
  EXPECT_EQ(r.items[2].fields.at(1), V({L"3"}));
  EXPECT_TRUE(r.items[3].isBreak);
  EXPECT_EQ(r.items[4].fields.at(10), V({L"3"}));
  // 5 + 70 + 1 = 76 minutes.
  EXPECT_EQ(r.items[4].fields.at(50), V({L"1 час. 16 мин."}));
  EXPECT_EQ(r.items[4].fields.count(51), 0u) << "a whole report carries no mark";
  // The range runs from the start state's date where one came, to the end day's 23:59:59.
  const auto& ranges = c.member.selections.ranges;
  // One range per lift, in tree order, so index 1 is lift 12 with its start state.
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].first, At(9));
  EXPECT_EQ(ranges[1].first, At(8, 22));
  EXPECT_TRUE(SameDbTime(ranges[0].second, At(10, 23, 59, 59)));
}

TEST(ReportCourse, AnEmptyOrBrokenRunStillFormsTheClosingRecord) {
  for (bool breakFirst : {false, true}) {
    SCOPED_TRACE(breakFirst ? "broken before the first lift" : "no record written");
    Course c;
    c.member.selections.rows = {{11, {5}}};
    if (breakFirst) {
      // Called on the worker's thread as it posts the first position. The abort byte is read after
      // that post and before the lift, so the row prepared for lift 11 is never reached.
      c.sink.onPost = [&](std::uint32_t message, std::uintptr_t) {
        if (message == kMsgReportProgress) c.logic.Abort();
      };
    } else {
      c.member.selections.rows.clear();
    }
    EXPECT_TRUE(c.Run(c.Every()).empty());
    EXPECT_EQ(c.logic.Outcome().aborted, breakFirst);
    ASSERT_EQ(c.formed.runs.size(), 1u);
    const configtest::Report r = configtest::ReadReport(c.formed.runs[0].bytes);
    EXPECT_EQ(r.document.at(3), V({L"Парк №1"}));
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_TRUE(r.items[0].isBreak);
    EXPECT_EQ(r.items[1].fields.at(10), V({L"0"}));
    EXPECT_EQ(r.items[1].fields.at(50), V({L"0 мин."}));
  }
}

TEST(ReportCourse, ADatabaseFailureIsShownWithItsTextAndMarksTheReport) {
  Course c;
  // Lift 11 is written before lift 12 fails. The report is still formed with that one record, and
  // the error's text appears both in the notice and in field 51 of the closing record.
  c.member.selections.rows = {{11, {5}}};
  c.member.selections.failAt = 12;
  const auto notices = c.Run(c.Every());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, L"ERROR: relation \"events\" does not exist");
  EXPECT_TRUE(notices[0].error);
  ASSERT_EQ(c.formed.runs.size(), 1u);
  EXPECT_EQ(c.formed.runs[0].title, L"Происшествия и неисправности на лифтах (Отчет неполный)");
  const configtest::Report r = configtest::ReadReport(c.formed.runs[0].bytes);
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_EQ(r.items[2].fields.at(10), V({L"1"}));
  EXPECT_EQ(r.items[2].fields.at(51), V({L"Отчет неполный: ERROR: relation \"events\" does not exist"}));
}

TEST(ReportCourse, TheSpreadsheetGetsTheHeadRowsAndTheMark) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "whole");
    Course c;
    c.member.selections.rows = {{11, {5, 70}}, {13, {1}}};
    // Records start in row 12. With lift 13 failing, rows 12 and 13 hold lift 11's two records,
    // row 14 stays empty and the mark stands in row 15. In the whole report the third record fills
    // row 14 and row 15 is empty.
    if (fail) c.member.selections.failAt = 13;
    const auto notices = c.Run(c.Every(true));
    EXPECT_EQ(notices.size(), fail ? 1u : 0u);
    EXPECT_TRUE(c.formed.runs.empty());
    ASSERT_EQ(c.shown.size(), 1u);
    const auto book = configtest::ReadWorkbook(c.shown[0]);
    ASSERT_TRUE(book);
    const std::pair<const char*, const char*> cells[] = {{"A1", "Отчет"},
                                                         {"A3", "Интервал дат"},
                                                         {"B3", "09.03.2026"},
                                                         {"C3", "10.03.2026"},
                                                         {"A4", "Владелец лифта"},
                                                         {"B4", "все"},
                                                         {"A5", "Эл.механик"},
                                                         {"A6", "Бригадир"},
                                                         {"A8", "Нет связи"},
                                                         {"A10", "№ п/п"},
                                                         {"C10", "Минуты"},
                                                         {"A12", "1"},
                                                         {"B12", "Л1"},
                                                         {"C13", "70"},
                                                         {"A14", fail ? "" : "3"}};
    for (const auto& [name, value] : cells) {
      SCOPED_TRACE(name);
      EXPECT_EQ(book->At(name).value, value);
    }
    EXPECT_EQ(book->At("C13").type, "") << "minutes are numbers";
    EXPECT_NEAR(book->widths.at(2), 30, 1);
    EXPECT_EQ(book->At("A15").value, fail ? "Отчет неполный" : "");
    EXPECT_EQ(book->At("B15").value, fail ? "ERROR: relation \"events\" does not exist" : "");
  }
}

TEST(ReportCourse, OnlyAFormedReportKeepsItsDataFile) {
  struct Case {
    const char* name;
    bool start, excel;
    bool kept;
  } cases[] = {{"cancelled", false, false, false},
               {"to the spreadsheet", true, true, false},
               {"formed", true, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Course c;
    // A logic of its own, apart from the Course's, so the test can destroy it while the runtime
    // folder still stands. A missing file is then the logic's doing and not the folder's.
    auto logic = std::make_unique<ReportDialogLogic>(
        c.member, ReportFrameEnv{&c.root, &c.formed, &c.sink, [&] {
                                   return std::make_unique<ExcelCom>(c.runtime.Dir() / "Reports",
                                                                     [](const fs::path&) { return true; });
                                 }});
    // Taken now, because the path cannot be asked for once logic is gone.
    const fs::path file = logic->Data().Path();
    ASSERT_TRUE(fs::exists(file));
    if (k.start) {
      ASSERT_FALSE(logic->Start(c.Every(k.excel)));
      ASSERT_TRUE(c.sink.WaitDone());
      logic->Done();
    }
    // The file's fate shows at destruction: it stays if the report was formed, and goes after a
    // cancel or a spreadsheet.
    logic.reset();
    EXPECT_EQ(fs::exists(file), k.kept);
  }
}

TEST(ReportCourse, NothingStartsOnARefusal) {
  struct Case {
    const char* name;
    std::size_t lifts;
    std::optional<std::uint32_t> check;
    bool checked;
    const wchar_t* text;
  } cases[] = {
      {"a 10001st lift", kMaxReportLifts + 1, std::nullopt, true, L"Выбрано слишком много лифтов"},
      {"no lift checked", 3, std::nullopt, false, L"Не выбран ни один лифт"},
      {"the member's own check", 3, kStrNoFault, true, L"Не выбрана несправность"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Course c(tavrin_test::ManyLifts(k.lifts));
    c.member.check = k.check;
    ReportStart start = c.Every();
    start.checked = [&](const CLiftB&) { return k.checked; };
    const auto notice = c.logic.Start(start);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, k.text);
    EXPECT_FALSE(c.logic.Running());
    EXPECT_TRUE(c.sink.Posted().empty());
    // The data file exists from the start with just its UTF-16 mark, so these two bytes show that
    // the refusal came before any writing.
    EXPECT_EQ(FileBytes(c.logic.Data().Path()), "\xFF\xFE") << "no heading was written";
  }
  Course big(tavrin_test::ManyLifts(kMaxReportLifts));
  EXPECT_TRUE(big.Run(big.Every()).empty()) << "exactly 10000 lifts start";
  EXPECT_EQ(big.logic.LiftCount(), kMaxReportLifts);
}

}  // namespace
