// The six reports' rules per lift: tables of event rows against the records read back from the
// data file as the print-form generator reads it, and a few spreadsheet rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/config/tests/ReportReader.h"
#include "console/config/tests/WorkbookReader.h"
#include "console/model/LiftB.h"
#include "console/model/tests/TestRoot.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "reports/app/EpisodeReports.h"
#include "reports/data/DbState.h"

using namespace vexo::tavrin;
using vexo::OleDate;

namespace {

namespace fs = std::filesystem;

OleDate At(int day, int hour = 0, int minute = 0, int second = 0) {
  return OleDate::FromParts(2026, 3, day, hour, minute, second);
}
// 10 March 00:00:00 to 12 March 23:59:59.
const ReportPeriod kPeriod{At(10), OleDate(At(12).Value() + 0.999988425925926)};

// A row with these states set in its fault bits; `code` gives the packed state of that state
// (else the row is no fault-bit event).
Journal::EventA Row(const OleDate& when, std::initializer_list<int> states, std::int32_t flags = 4,
                    int code = -1, const wchar_t* name = L"", std::int32_t key = 0) {
  Journal::EventA r;
  r.DataEvent = when;
  r.Sost.m_count = 8;
  r.Sost.m_extraCount = 2;
  // States go six to a byte: 7 is bit 1 of m_flags[1] (7 / 6 = 1, 7 % 6 = 1). 40, 41 and 42 have
  // fixed places in m_extra and must be caught first, or 40 would land in m_flags[6]. Setting bits
  // loses the list's order, so {11, 7, 14} and {7, 11, 14} give the same row.
  for (int s : states) {
    if (s == 40)
      r.Sost.m_extra[0] |= 1;
    else if (s == 41)
      r.Sost.m_extra[1] |= 0x10;
    else if (s == 42)
      r.Sost.m_extra[1] |= 0x20;
    else
      r.Sost.m_flags[s / 6] |= static_cast<std::uint8_t>(1u << (s % 6));
  }
  r.Flags = flags;
  // PackEventState's result is used unchecked, so `code` has to be one that can be packed. With
  // the default -1 StateIndex stays 0, so the index alone does not tell such a row from one of
  // code 0.
  r.Num = code >= 0 ? *PackEventState(static_cast<std::uint32_t>(code)) : 0;
  r.StateIndex = code >= 0 ? static_cast<std::uint32_t>(code) : 0;
  r.Name = name;
  r.KeySrv = key;
  return r;
}

// Hands the rows out once, in the order given and without sorting, which lets a test feed rows
// that go back in time. At the end Next leaves `row` as it was, so a rule must go by the result.
class Rows : public IEventRows {
 public:
  explicit Rows(std::vector<Journal::EventA> rows) : m_rows(std::move(rows)) {}
  bool Next(Journal::EventA& row) override {
    if (m_next >= m_rows.size()) return false;
    row = m_rows[m_next++];
    return true;
  }

 private:
  std::vector<Journal::EventA> m_rows;
  std::size_t m_next = 0;
};

StateChoice Choice(std::initializer_list<int> states) {
  StateChoice c{};
  for (int s : states) c[static_cast<std::size_t>(s)] = true;
  return c;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The fields 3 on of each record, ";"-joined, a field's values "|"-joined; $1 and $2 are checked
// to be the counter and the address.
std::vector<std::string> Records(const configtest::Report& report, const std::wstring& address) {
  std::vector<std::string> out;
  int n = 0;
  for (const auto& item : report.items) {
    if (item.isBreak) {
      out.push_back(">");
      continue;
    }
    std::string line;
    for (const auto& [tag, values] : item.fields) {
      if (tag == 1) {
        // The numbers have to run 1, 2, 3 without a gap or repeat over the whole file. Only
        // records that carry field 1 move n, so breaks and the closing record do not disturb it.
        EXPECT_EQ(values, std::vector<std::wstring>{std::to_wstring(++n)});
        continue;
      }
      if (tag == 2 && !address.empty()) {
        EXPECT_EQ(values, std::vector<std::wstring>{address});
        continue;
      }
      line += (line.empty() ? "" : ";") + std::to_string(tag) + "=";
      for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "|" : "") + vexo::ToUtf8(values[i]);
    }
    out.push_back(line);
  }
  return out;
}

// One lift "1" at "Д,Ленина,5" whose state 5 is defined as disabled.
class EpisodeReports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv runs, because the pointer getenv returns may stop being
    // valid when the environment changes. TearDown has to put it back, as the environment belongs
    // to the whole test process.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_oldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    m_root.XMLCreateDoc();
    m_root.XMLLoadText(
        L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><PULT><DISP Name=\"Д\"><STREET Name=\"Ленина\">"
        L"<HOME Name=\"5\"><LIFT Name=\"1\"><TabState><State Number=\"5\" Disabl=\"1\"/></TabState></LIFT>"
        L"</HOME></STREET></DISP></PULT>");
    // The tree nests as the XML does: DISP, STREET, HOME, LIFT. at(0) throws when a level is
    // missing, and the address check then confirms that the casts reached the intended lift.
    // m_lift is a plain pointer into m_root's tree.
    auto* point = static_cast<CNodeTreeB*>(m_root.m_children.at(0));
    auto* street = static_cast<CNodeTreeB*>(point->m_children.at(0));
    auto* home = static_cast<CNodeTreeB*>(street->m_children.at(0));
    m_lift = static_cast<CLiftB*>(home->m_children.at(0));
    ASSERT_EQ(m_lift->GetAddress2(), L"Д,Ленина,5,1");
  }
  void TearDown() override {
    if (m_oldRuntime)
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  // Runs the rule into a fresh data file, closes it with the closing record and reads it back.
  template <class Rule>
  std::vector<std::string> Tbl(std::vector<Journal::EventA> rows, Rule rule) {
    CReportData data;
    EXPECT_FALSE(data.Path().empty());
    ReportOutput output(&data, nullptr);
    EpisodeOutput out(output);
    Rows source(std::move(rows));
    rule(source, out);
    WriteClosingRecord(data, output);
    const std::string bytes = ReadAll(data.Path());
    std::u16string units;
    // Starts at 2 to pass the byte order mark and joins two bytes to a unit, the low one first.
    // The casts to unsigned char keep a byte above 0x7F from spreading its sign into the high
    // half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    m_raw = vexo::FromUtf16(units);
    auto records = Records(configtest::ReadReport(bytes), m_lift->GetAddress2());
    // The closing record is told by its first field, 10, and is taken off together with the break
    // before it, so the cases list only the lift's own records. m_closing and m_raw are
    // overwritten by later calls, so a check after a loop sees the last case's.
    if (!records.empty() && records.back().rfind("10=", 0) == 0) {
      m_closing = records.back();
      records.pop_back();
      if (!records.empty() && records.back() == ">") records.pop_back();
    }
    return records;
  }

  vexo::test::TempDir m_dir;
  std::optional<std::string> m_oldRuntime;
  TestRoot m_root;
  CLiftB* m_lift = nullptr;
  std::string m_closing;
  std::wstring m_raw;  // the last file's text
};

struct RuleCase {
  const char* name;
  std::vector<Journal::EventA> rows;
  std::vector<std::string> want;
};

// States 0, 1 and 10 are left out, and the cases use them as states that start nothing. 5 is in
// although the fixture's lift disables it, so a case can show that a disabled state is not named
// as a cause.
const StateChoice kChosen =
    Choice({2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 24, 37, 38, 40, 41, 42});

}  // namespace

TEST(EpisodeTexts, DurationsAndDates) {
  struct Case {
    const char* name;
    OleDate from, to;
    std::int32_t minutes;
    const char* text;
  } cases[] = {
      {"none", At(10, 8), At(10, 8), 0, "0 мин."},
      {"no end", At(10, 8), OleDate::Invalid(), 0, "0 мин."},
      {"59.6 s round up to a minute", At(10, 8), OleDate(At(10, 8).Value() + 59.6 / 86400), 1, "1 мин."},
      {"59.4 s do not", At(10, 8), OleDate(At(10, 8).Value() + 59.4 / 86400), 0, "0 мин."},
      {"59 minutes 59 s", At(10, 8), At(10, 8, 59, 59), 59, "59 мин."},
      {"an hour", At(10, 8), At(10, 9), 60, "1 час. 0 мин."},
      {"two days and five minutes", At(10, 8), At(12, 8, 5), 2885, "48 час. 5 мин."},
  };
  // The length is rounded to whole seconds and then cut to whole minutes: 59.6 s becomes 60 s and
  // counts 1, while 59 min 59 s stays 59. Hours are not turned into days: 2885 = 48 * 60 + 5. An
  // end that is no date gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DurationMinutes(c.from, c.to), c.minutes);
    EXPECT_EQ(vexo::ToUtf8(DurationText(c.minutes)), c.text);
  }
  EXPECT_EQ(CellDate(At(9, 7, 5, 59)), L"09.03.2026 07:05:59");
  EXPECT_EQ(CellDate(OleDate::Invalid()), L"");
}

// The night rule looks at both ends of an episode. 23:30 to 06:00 is dropped, but an earlier start
// (22:50) or a later end (08:00) is enough to keep it.
TEST_F(EpisodeReports, Pril1EpisodesByTheNightRuleTheMinimumAndThePeriodsEdges) {
  struct Case {
    const char* name;
    // An episode has to be longer than this: with 10, ten minutes go and eleven stay. The length
    // measured is the one before the cut to the period: 9 March 22:30 to 10 March 00:20 lasts 110
    // minutes and passes a minimum of 30, though just 20 of them are reported.
    std::int32_t minimum;
    // Rows may lie on either side of the period. One before it tells what holds at the start, and
    // one after it can end an episode already open, but an episode whose first row is past the end
    // is not reported. One cleared exactly at the period's start leaves nothing either.
    std::vector<Journal::EventA> rows;
    // The causes come from the row that starts the episode. In the case with the disabled state,
    // 09:00 has only 0 and 1 and starts nothing, 10:00 starts with 7 and 9, 11:00 with 9 alone
    // keeps it open, and 12:00 with the unchosen 1 ends it after two hours.
    std::vector<std::string> want;
  } cases[] = {
      {"23:30 to 06:00 is a night's", 10, {Row(At(10, 23, 30), {7}), Row(At(11, 6), {})}, {}},
      {"22:50 to 06:00 is kept",
       10,
       {Row(At(10, 22, 50), {7}), Row(At(11, 6), {})},
       {"3=10.03.2026 22:50;4=11.03.2026 06:00;5=7 час. 10 мин.;6=Разрыв цепи безопасности"}},
      {"23:30 to 08:00 is kept",
       10,
       {Row(At(10, 23, 30), {7}), Row(At(11, 8), {})},
       {"3=10.03.2026 23:30;4=11.03.2026 08:00;5=8 час. 30 мин.;6=Разрыв цепи безопасности"}},
      {"minimum 0 keeps two minutes",
       0,
       {Row(At(10, 12), {7}), Row(At(10, 12, 2), {})},
       {"3=10.03.2026 12:00;4=10.03.2026 12:02;5=2 мин.;6=Разрыв цепи безопасности"}},
      {"the minimum drops as long", 10, {Row(At(10, 12), {7}), Row(At(10, 12, 10), {})}, {}},
      {"one minute more is kept",
       10,
       {Row(At(10, 12), {7}), Row(At(10, 12, 11), {})},
       {"3=10.03.2026 12:00;4=10.03.2026 12:11;5=11 мин.;6=Разрыв цепи безопасности"}},
      {"set before the period: reported from its start, the minimum on the raw 110 minutes",
       30,
       {Row(At(9, 22, 30), {7}), Row(At(10, 0, 20), {})},
       {"3=10.03.2026 00:00;4=10.03.2026 00:20;5=20 мин.;6=Разрыв цепи безопасности"}},
      {"still set at the end: reported to the end, raw 9 hours past it (no night, over the minimum)",
       60,
       {Row(At(12, 23), {7})},
       {"3=12.03.2026 23:00;4=12.03.2026 23:59;5=59 мин.;6=Разрыв цепи безопасности"}},
      {"cleared after the end: reported to the end",
       10,
       {Row(At(12, 20), {7}), Row(At(13, 2), {})},
       {"3=12.03.2026 20:00;4=12.03.2026 23:59;5=3 час. 59 мин.;6=Разрыв цепи безопасности"}},
      {"a row past the end ends the lift", 0, {Row(At(13, 1), {7}), Row(At(13, 2), {})}, {}},
      {"over before the period, or just at its start",
       0,
       {Row(At(9, 12), {7}), Row(At(9, 14), {}), Row(At(9, 22), {7}), Row(At(10), {})},
       {}},
      {"a state of another choice starts nothing, others go on the episode, disabled 5 is no cause",
       0,
       {Row(At(10, 9), {0, 1}), Row(At(10, 10), {5, 7, 9, 1}), Row(At(10, 11), {9}), Row(At(10, 12), {1})},
       {"3=10.03.2026 10:00;4=10.03.2026 12:00;5=2 час. 0 мин.;6=Разрыв цепи безопасности|КЗ цепи "
        "безопасности"}},
      {"two episodes in turn",
       0,
       {Row(At(10, 9), {40}), Row(At(10, 10), {}), Row(At(11, 9), {42}), Row(At(11, 9, 30), {})},
       {"3=10.03.2026 09:00;4=10.03.2026 10:00;5=1 час. 0 мин.;6=" + vexo::ToUtf8(CFaultBits::GetText(40)),
        "3=11.03.2026 09:00;4=11.03.2026 09:30;5=30 мин.;6=" + vexo::ToUtf8(CFaultBits::GetText(42))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Tbl(c.rows, [&](IEventRows& rows,
                        EpisodeOutput& out) { Pril1Lift(rows, *m_lift, kPeriod, kChosen, c.minimum, out); }),
        c.want);
  }
  EXPECT_EQ(m_closing, "10=2;50=1 час. 30 мин.") << "the last case's counter and total";
}

TEST_F(EpisodeReports, Pril1AbsenceListsLiftsThatNeverHadAChosenState) {
  // {""} stands for a listed lift, whose record has no field past the address, and {} for a lift
  // left out. A state set on the 8th and still set when the period starts keeps the lift out of
  // the list; one cleared on the 9th, or first set on the 13th, does not.
  const RuleCase cases[] = {
      {"no rows at all", {}, {""}},
      {"set before the start and never cleared", {Row(At(8), {7}), Row(At(11), {1})}, {}},
      {"set and cleared before the start", {Row(At(8), {7}), Row(At(9), {}), Row(At(11), {1})}, {""}},
      {"set within the period", {Row(At(9), {}), Row(At(11), {7}), Row(At(11, 1), {})}, {}},
      {"set past the end", {Row(At(13), {7})}, {""}},
      {"key inserted within the period (state 0 chosen)", {Row(At(11), {0}, 6, 0)}, {}},
      {"key taken out: state 0 no longer counts", {Row(At(11), {0}, 4, 0)}, {""}},
      {"after a key insertion a row of other flags keeps state 0",
       {Row(At(9), {0}, 6, 0), Row(At(11), {0}, 2, 1)},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tbl(c.rows,
                  [&](IEventRows& rows, EpisodeOutput& out) {
                    StateChoice chosen = kChosen;
                    // State 0 goes by the key flag and not by its bit alone: a row with flags 6
                    // makes it count, one with flags 4 does not, though both have the bit set.
                    chosen[0] = true;
                    Pril1AbsentLift(rows, *m_lift, kPeriod, chosen, out);
                  }),
              c.want);
  }
  EXPECT_EQ(m_closing, "10=0;50=0 мин.");
}

TEST_F(EpisodeReports, Pril4EpisodesOfTheChosenStateLongerThanTenMinutes) {
  // These rows carry no fault bits; flags and code decide. Flags 6 and 2 start or continue an
  // episode, 4 and 0 end it, so the value 2 is what matters. In the second case 09:00 starts
  // nothing, 09:01 starts and gives the text, 09:05 goes on, and 09:12 ends it after 11 minutes.
  const RuleCase cases[] = {
      {"exactly 10 minutes", {Row(At(10, 9), {}, 6, 0, L"ключ"), Row(At(10, 9, 10), {}, 4, 0)}, {}},
      {"11 minutes, with the starting row's text",
       {Row(At(10, 9), {}, 4, 0, L"не то"), Row(At(10, 9, 1), {}, 6, 0, L"ключ"),
        Row(At(10, 9, 5), {}, 2, 0, L"x"), Row(At(10, 9, 12), {}, 4, 0)},
       {"3=10.03.2026 09:01;4=10.03.2026 09:12;5=11 мин.;6=ключ"}},
      {"open at the end",
       {Row(At(12, 23), {}, 2, 0, L"ключ")},
       {"3=12.03.2026 23:00;4=12.03.2026 23:59;5=59 мин.;6=ключ"}},
      {"no night rule",
       {Row(At(10, 23, 30), {}, 2, 0, L"н"), Row(At(11, 6), {}, 0, 0)},
       {"3=10.03.2026 23:30;4=11.03.2026 06:00;5=6 час. 30 мин.;6=н"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Tbl(c.rows, [&](IEventRows& rows, EpisodeOutput& out) { Pril4Lift(rows, *m_lift, kPeriod, out); }),
        c.want);
  }
  // Checked on the raw text, since the parsed records do not show where lines end: fields 3 and 6
  // share a line, and 4 and 5 close the record on the next.
  EXPECT_NE(m_raw.find(L"$3;10.03.2026 23:30$6;н\r\n$4;11.03.2026 06:00$5;6 час. 30 мин.@\r\n"),
            std::wstring::npos)
      << vexo::ToUtf8(m_raw);
}

TEST_F(EpisodeReports, Pril5EpisodesOfTheFourSafetyStates) {
  // A start needs both flag 4 and one of 14, 7, 9 and 11. Once the episode is open, the 23:31 row
  // with flags 0 and state 14 neither ends it nor changes its causes; 06:00 ends it, as 8 is not
  // one of the four.
  const RuleCase cases[] = {
      {"flag 4 without the four states", {Row(At(10, 9), {8, 10}, 4), Row(At(10, 10), {}, 4)}, {}},
      {"one of the four without flag 4", {Row(At(10, 9), {7}, 0), Row(At(10, 10), {}, 4)}, {}},
      {"causes in the order 14, 7, 9, 11, no break after the duration; no minimum, no night rule",
       {Row(At(10, 23, 30), {11, 7, 14}, 4), Row(At(10, 23, 31), {14}, 0), Row(At(11, 6), {8}, 4)},
       {"3=10.03.2026 23:30;4=11.03.2026 06:00;5=6 час. 30 мин.;6=Проникновение в шахту|Разрыв цепи "
        "безопасности|Несанкционированое движение кабины"}},
      {"open at the end",
       {Row(At(12, 23, 58), {9}, 4)},
       {"3=12.03.2026 23:58;4=12.03.2026 23:59;5=1 мин.;6=КЗ цепи безопасности"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Tbl(c.rows, [&](IEventRows& rows, EpisodeOutput& out) { Pril5Lift(rows, *m_lift, kPeriod, out); }),
        c.want);
  }
  EXPECT_NE(m_raw.find(L"$5;1 мин.$6;КЗ цепи безопасности\r\n@\r\n"), std::wstring::npos)
      << vexo::ToUtf8(m_raw);
}

TEST(IncidentGroups, FindAddAndClear) {
  IncidentGroups g;
  EXPECT_EQ(g.Find(144), g.end());
  // Groups are kept by code, so 144 comes first although it is added second. Within 149 the
  // incidents are kept by start, 09:00 before 12:00, and the group's text stays that of the first
  // Add.
  g.Add(149, L"b", At(10, 12), At(10, 13));
  g.Add(144, L"a", At(10, 14), At(10, 15));
  g.Add(149, L"other text", At(10, 9), At(10, 10));
  g.Add(149, L"", OleDate(At(10, 9).Value() + 0.4 / 86400), At(10, 11));  // the same start
  ASSERT_EQ(g.Groups().size(), 2u);
  EXPECT_EQ(g.Groups()[0].code, 144);
  ASSERT_NE(g.Find(149), g.end());
  EXPECT_EQ(g.Find(149)->text, L"b");
  ASSERT_EQ(g.Find(149)->incidents.size(), 2u);
  EXPECT_EQ(g.Find(149)->incidents[0].start, At(10, 9));
  EXPECT_EQ(g.Find(149)->incidents[0].end, At(10, 10)) << "the first of one start stays";
  EXPECT_EQ(g.Find(150), g.end());
  g.Clear();
  EXPECT_TRUE(g.Groups().empty());
}

TEST_F(EpisodeReports, Pril2RepeatedIncidents) {
  // Codes 7 (packed 145) and 9 (147).
  auto fifteen = [](int day, int state, const wchar_t* text) {
    // The first argument is used as the hour of 10 March: fifteen(9, 7, ...) sets state 7 at 09:00
    // and clears it at 09:15. Fifteen minutes are enough for an incident to count; ten, as a case
    // below shows, are not.
    return std::vector<Journal::EventA>{Row(At(10, day), {state}, 4, state, text),
                                        Row(At(10, day, 15), {}, 4)};
  };
  auto join = [](std::initializer_list<std::vector<Journal::EventA>> parts) {
    std::vector<Journal::EventA> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    // kSame asks for the required number of incidents within one code, kAny over the lift's codes
    // together. The records come out by code and then by start, so under kAny code 7 at 11:00
    // precedes code 9 at 09:00.
    Repetition kind;
    std::vector<Journal::EventA> rows;
    // An incident shows the text of its code's first one, so "снова" does not appear. Two
    // incidents begun before the period are both moved to 10 March 00:00, fall together as one
    // start and leave one, short of the two required.
    std::vector<std::string> want;
  } cases[] = {
      {"same: two of one code",
       Repetition::kSame,
       join({fifteen(9, 7, L"цепь"), fifteen(11, 7, L"")}),
       {"3=10.03.2026 09:00;4=10.03.2026 09:15;5=15 мин.;6=цепь",
        "3=10.03.2026 11:00;4=10.03.2026 11:15;5=15 мин.;6=цепь"}},
      {"same: one each of two codes",
       Repetition::kSame,
       join({fifteen(9, 9, L"кз"), fifteen(11, 7, L"цепь")}),
       {}},
      {"any: one each of two codes, by code",
       Repetition::kAny,
       join({fifteen(9, 9, L"кз"), fifteen(11, 7, L"цепь")}),
       {"3=10.03.2026 11:00;4=10.03.2026 11:15;5=15 мин.;6=цепь",
        "3=10.03.2026 09:00;4=10.03.2026 09:15;5=15 мин.;6=кз"}},
      {"any: ten minutes neither written nor counted",
       Repetition::kAny,
       {Row(At(10, 9), {9}, 4, 9, L"кз"), Row(At(10, 9, 10), {}, 4), Row(At(10, 11), {7}, 4, 7, L"цепь"),
        Row(At(10, 11, 15), {}, 4)},
       {}},
      {"two begun before the period have one report start (rows as they come)",
       Repetition::kSame,
       {Row(At(8, 9), {7}, 4, 7, L"цепь"), Row(At(10, 1), {}, 4), Row(At(9, 9), {7}, 4, 7, L"цепь"),
        Row(At(10, 2), {}, 4)},
       {}},
      {"another chosen code or the same with the key flag go on; the same code without it ends",
       Repetition::kAny,
       {Row(At(10, 9), {7}, 4, 7, L"цепь"), Row(At(10, 9, 5), {9}, 4, 9), Row(At(10, 9, 6), {7}, 6, 7),
        Row(At(10, 9, 30), {7}, 4, 7), Row(At(11, 9), {7}, 4, 7, L"снова")},
       {"3=10.03.2026 09:00;4=10.03.2026 09:30;5=30 мин.;6=цепь",
        "3=11.03.2026 09:00;4=12.03.2026 23:59;5=38 час. 59 мин.;6=цепь"}},
      {"an unchosen state starts nothing",
       Repetition::kAny,
       join({fifteen(9, 10, L"вызов"), fifteen(11, 10, L"вызов")}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        Tbl(c.rows, [&](IEventRows& rows,
                        EpisodeOutput& out) { Pril2Lift(rows, *m_lift, kPeriod, kChosen, 2, c.kind, out); }),
        c.want);
  }
}

TEST_F(EpisodeReports, Pril3AndPril6KeyIntervals) {
  // Key 77's interval, ended by a row without the key flag of key 0; then key 78's.
  const std::vector<Journal::EventA> rows = {
      Row(At(9, 22), {0}, 6, 0, L"СК 77", 77), Row(At(10, 8), {0}, 4, 0, L"", 0),
      Row(At(10, 9), {0}, 6, 0, L"СК 78", 78), Row(At(10, 9, 30), {0}, 2, 0, L"", 78),
      Row(At(10, 10), {0}, 0, 0, L"", 78),     Row(At(11, 10), {0}, 6, 0, L"СК 77", 77),
      Row(At(11, 10, 5), {0}, 4, 0, L"", 78),  Row(At(12, 23), {0}, 6, 0, L"СК 77", 77),
  };
  // Pril3 has no minimum: five minutes are kept. The 09:30 row still has the key flag and goes on;
  // 10:00 with flags 0 ends key 78 after an hour. On the 11th a row of key 78 ends key 77's
  // interval, so the key number of the ending row need not match.
  EXPECT_EQ(Tbl(rows, [&](IEventRows& r, EpisodeOutput& out) { Pril3Lift(r, *m_lift, kPeriod, out); }),
            (std::vector<std::string>{"3=10.03.2026 00:00;4=10.03.2026 08:00;5=8 час. 0 мин.;6=СК 77",
                                      "3=10.03.2026 09:00;4=10.03.2026 10:00;5=1 час. 0 мин.;6=СК 78",
                                      "3=11.03.2026 10:00;4=11.03.2026 10:05;5=5 мин.;6=СК 77",
                                      "3=12.03.2026 23:00;4=12.03.2026 23:59;5=59 мин.;6=СК 77"}));
  std::vector<std::string> asked;
  EXPECT_EQ(Tbl(rows,
                [&](IEventRows& r, EpisodeOutput& out) {
                  Pril6Lift(
                      r, *m_lift, kPeriod, 77,
                      [&](const OleDate& from, const OleDate& to) {
                        // The size is read after the push, so the calls answer 2, 4 and 6, and
                        // field 7 shows which call belongs to which interval. The dates passed are
                        // already cut to the period, and key 78's interval brings no call.
                        asked.push_back(vexo::ToUtf8(MinuteText(from) + L"-" + MinuteText(to)));
                        return static_cast<std::int32_t>(asked.size() * 2);
                      },
                      out);
                }),
            (std::vector<std::string>{"3=10.03.2026 00:00;4=10.03.2026 08:00;5=8 час. 0 мин.;7=2",
                                      "3=11.03.2026 10:00;4=11.03.2026 10:05;5=5 мин.;7=4",
                                      "3=12.03.2026 23:00;4=12.03.2026 23:59;5=59 мин.;7=6"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"10.03.2026 00:00-10.03.2026 08:00",
                                             "11.03.2026 10:00-11.03.2026 10:05",
                                             "12.03.2026 23:00-12.03.2026 23:59"}));
  // 480 + 5 + 59 = 544 minutes.
  EXPECT_EQ(m_closing, "10=3;50=9 час. 4 мин.");
}

TEST(EpisodeTexts, Pril6TitleWithAndWithoutAnOwner) {
  EXPECT_EQ(Pril6Title(12, L"Петров"), L"Отчет донесение о работе электромеханика по лифтам СК 12 Петров");
  EXPECT_EQ(Pril6Title(99, L""), L"Отчет донесение о работе электромеханика по лифтам СК 99 ");
}

TEST_F(EpisodeReports, BadRowsArePassedOverWithALogLine) {
  std::vector<std::wstring> log;
  Journal::EventA outside = Row(At(10, 11), {7});
  outside.Num = 0xF7;  // no fault bit packs so
  // The row with the unknown Num is at 11:00, and yet 10:00 after it is accepted: a rejected row
  // does not become the time the next one is measured against. If it did, 10:00 would be logged as
  // out of order too, and the first episode would run on into the 11th.
  Rows rows({Row(At(10, 9), {7}), Row(OleDate::Null(), {}), Row(At(10, 8), {}), outside, Row(At(10, 10), {}),
             Row(At(11, 9), {9}, 4, 9, L"кз"), Row(At(11, 9, 30), {})});
  CheckedRows checked(rows, [&](const std::wstring& line) { log.push_back(line); });
  CReportData data;
  ReportOutput output(&data, nullptr);
  EpisodeOutput out(output);
  Pril1Lift(checked, *m_lift, kPeriod, kChosen, 10, out);
  EXPECT_EQ(out.Records(), 2) << "the report goes on past each";
  EXPECT_EQ(
      Records(configtest::ReadReport(ReadAll(data.Path())), L""),
      (std::vector<std::string>{
          "2=Д,Ленина,5,1;3=10.03.2026 09:00;4=10.03.2026 10:00;5=1 час. 0 мин.;6=Разрыв цепи безопасности",
          "2=Д,Ленина,5,1;3=11.03.2026 09:00;4=11.03.2026 09:30;5=30 мин.;6=КЗ цепи безопасности"}));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find(L"без даты"), std::wstring::npos);
  EXPECT_NE(log[1].find(L"не по порядку"), std::wstring::npos);
  EXPECT_NE(log[2].find(L"неизвестным"), std::wstring::npos);
  // A row that is no fault-bit event reads as state 43, whatever the record held before.
  Journal::EventA row;
  row.StateIndex = 7;
  Rows plain({Row(At(10), {}, 0)});
  // Nothing is logged for this row, so a null logger is enough. Row leaves StateIndex at 0 and the
  // record held 7, so the 43 can only come from CheckedRows.
  CheckedRows checkedPlain(plain, nullptr);
  ASSERT_TRUE(checkedPlain.Next(row));
  EXPECT_EQ(row.StateIndex, 43u);
}

TEST_F(EpisodeReports, SpreadsheetRowsAdvancePerCause) {
  ExcelCom book(m_dir.Path() / "x", [](const fs::path&) { return true; });
  ASSERT_TRUE(book.Open());
  // There is no data file, only the workbook, starting at row 10. One `out` serves the three rules
  // below, so the row, the counter and the total go on from one to the next.
  ReportOutput output(nullptr, &book, 10);
  EpisodeOutput out(output);
  Rows rows({Row(At(10, 9), {7, 9}), Row(At(10, 10), {}), Row(At(11, 9), {7}), Row(At(11, 9, 30), {})});
  Pril1Lift(rows, *m_lift, kPeriod, kChosen, 0, out);
  Rows safety({Row(At(10, 9), {11, 14}, 4), Row(At(10, 10), {}, 4)});
  Pril5Lift(safety, *m_lift, kPeriod, out);
  Rows keys({Row(At(10, 9), {0}, 6, 0, L"", 5), Row(At(10, 10), {0}, 4, 0)});
  Pril6Lift(
      keys, *m_lift, kPeriod, 5, [](const OleDate&, const OleDate&) { return 7; }, out);
  // Each cause takes a row: 2 + 1 for Pril1, 2 for Pril5 and 1 for Pril6 fill rows 10 to 15, which
  // leaves 16 as the next free one.
  EXPECT_EQ(out.Row(), 16);
  EXPECT_EQ(out.TotalMinutes(), 60 + 30 + 60 + 60);
  ASSERT_TRUE(book.Show());
  const auto sheet = configtest::ReadWorkbook(book.Path());
  ASSERT_TRUE(sheet);
  auto text = [&](const char* cell) { return sheet->At(cell).value; };
  EXPECT_EQ(text("A10"), "1");
  EXPECT_EQ(sheet->At("A10").type, "") << "a number";
  EXPECT_EQ(text("B10"), "Д,Ленина,5,1");
  EXPECT_EQ(text("E10"), "60");
  EXPECT_EQ(text("F10"), "Разрыв цепи безопасности");
  EXPECT_EQ(text("F11"), "КЗ цепи безопасности");
  EXPECT_FALSE(sheet->Has("A11"));
  EXPECT_EQ(text("A12"), "2");
  EXPECT_EQ(text("F12"), "Разрыв цепи безопасности");
  EXPECT_EQ(text("A13"), "3");
  EXPECT_EQ(text("F13"), "Проникновение в шахту");
  EXPECT_EQ(text("F14"), "Несанкционированое движение кабины");
  EXPECT_EQ(text("A15"), "4");
  // Pril6 uses the columns differently: its minutes are in D and its address in F, where Pril1 has
  // them in E and B. The start and end are only compared with each other, not with exact values.
  EXPECT_FALSE(text("B15").empty());
  EXPECT_NE(text("B15"), text("C15")) << "the key interval's start and end, then the count and the address";
  EXPECT_EQ(text("D15"), "60");
  EXPECT_EQ(text("E15"), "7");
  EXPECT_EQ(text("F15"), "Д,Ленина,5,1");
}
