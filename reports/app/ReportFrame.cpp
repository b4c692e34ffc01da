/*
 * Holds the steps that lift reports share, from choosing the lifts to closing the output.
 * GatherLifts walks the park and keeps the checked lifts that pass the filters, CutPeriod fixes
 * the days, and the heading writers fill the data file or the sheet. ReportWorker then runs
 * RunReportLoop on its own thread, where a lift step writes through ReportOutput, which also
 * counts the records and minutes for the closing record. Failures inside the loop end up as text
 * in the outcome, which is to be read through Finish, after the thread has ended.
 */
#include "reports/app/ReportFrame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/model/LiftB.h"
#include "console/model/NodeB.h"
#include "console/model/RootB.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

namespace {

// 23:59:59 as a part of a day.
constexpr double kDayEnd = 0.999988425925926;

// The index follows the order of the lists in CollectFilterChoices: 0 owner, 1 mechanic, anything
// else brigadier. Change both together.
std::wstring LiftText(const CLiftB& lift, int which) {
  switch (which) {
    case 0:
      return lift.Owner.Wide();
    case 1:
      return lift.Refs().Mehan.Wide();
    default:
      return lift.Refs().ServBrig.Wide();
  }
}

// An empty filter lets any lift through, even one whose own text is empty; otherwise the whole
// text must be equal.
bool Matches(const std::wstring& filter, const CLiftB& lift, int which) {
  return filter.empty() || filter == LiftText(lift, which);
}

// A date that cannot be split into parts comes back unchanged.
OleDate Midnight(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts) return date;
  return OleDate::FromParts(parts->year, parts->month, parts->day);
}

void Cell(ExcelCom& book, int row, int column, const std::wstring& text) {
  if (!book.SetCellText(row, column, text)) throw ReportFailure(ResText(kStrExcelFailed));
}

}  // namespace

bool LiftFilters::Pass(const CLiftB& lift) const {
  return Matches(owner, lift, 0) && Matches(mehan, lift, 1) && Matches(brigadier, lift, 2);
}

FilterChoices CollectFilterChoices(CRootB& root) {
  FilterChoices choices;
  std::vector<std::wstring>* lists[] = {&choices.owners, &choices.mehans, &choices.brigadiers};
  // The leading empty entry is the choice "no filter", because Matches passes on an empty text.
  // The other entries follow in the order they are first met.
  for (auto* list : lists) list->push_back(std::wstring());
  for (CNodeB* node : root.LiftIndex) {
    const auto* lift = dynamic_cast<const CLiftB*>(node);
    if (!lift) continue;
    for (int which = 0; which < 3; ++which) {
      std::wstring text = LiftText(*lift, which);
      auto& list = *lists[which];
      if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
    }
  }
  return choices;
}

void WalkPark(CRootB& root, const std::function<void(CNodeB& node, int depth)>& visit) {
  // Only the four levels of the park: groups and tables hang elsewhere under the same nodes.
  static constexpr std::int32_t kLevels[] = {kTypePunct, kTypeStreet, kTypeHome, kTypeLift};
  // A std::function, because a plain lambda could not call itself by name.
  std::function<void(CNodeTreeB&, int)> walk = [&](CNodeTreeB& parent, int depth) {
    for (CNodeB* child : parent.m_children) {
      // A child of the wrong type for its level is skipped with its whole subtree, so a home
      // directly under the root is not reached.
      if (!child || child->GetType() != kLevels[depth]) continue;
      visit(*child, depth);
      if (depth < 3)
        if (auto* tree = dynamic_cast<CNodeTreeB*>(child)) walk(*tree, depth + 1);
    }
  };
  walk(root, 0);
}

Gathered GatherLifts(CRootB& root, const std::function<bool(const CLiftB&)>& checked,
                     const LiftFilters& filters) {
  Gathered gathered;
  bool tooMany = false;
  WalkPark(root, [&](CNodeB& node, int depth) {
    if (depth != 3 || tooMany) return;
    // Depth 3 is visited only for nodes of type kTypeLift, on which this static cast relies.
    auto& lift = static_cast<CLiftB&>(node);
    if (!checked(lift) || !filters.Pass(lift)) return;
    // Tested before adding, so exactly kMaxReportLifts lifts are still accepted and the next
    // matching one makes it too many. The list is then emptied rather than cut short.
    if (gathered.lifts.size() == kMaxReportLifts) {
      tooMany = true;
      return;
    }
    gathered.lifts.push_back(&lift);
  });
  if (tooMany) {
    gathered.result = GatherResult::TooMany;
    gathered.lifts.clear();
  } else {
    gathered.result = gathered.lifts.empty() ? GatherResult::NoLift : GatherResult::Taken;
  }
  return gathered;
}

std::optional<std::uint32_t> GatherMessage(GatherResult result) {
  switch (result) {
    case GatherResult::Taken:
      return std::nullopt;
    case GatherResult::TooMany:
      return kStrTooManyLifts;
    default:
      return kStrNoLift;
  }
}

// Gives 23:59:59 of the last day, provided that end lies at midnight, as CutPeriod leaves it.
OleDate Period::InclusiveEnd() const { return OleDate(end.Value() + kDayEnd); }

Period CutPeriod(const OleDate& first, const OleDate& last) {
  OleDate a = Midnight(first), b = Midnight(last);
  if (b.Value() < a.Value()) std::swap(a, b);
  return {a, b};
}

// The limit counts both end days: with maxDays 31 and the 1st as anchor, a later click reaches the
// 31st at most. The anchor stays an end of the range in either direction, and a limit below 1 acts
// as 1.
std::pair<OleDate, OleDate> ExtendRange(const OleDate& anchor, const OleDate& clicked, int maxDays) {
  const OleDate a = Midnight(anchor), c = Midnight(clicked);
  const double span = std::max(0, maxDays - 1);
  if (c.Value() >= a.Value()) return {a, OleDate(std::min(c.Value(), a.Value() + span))};
  return {OleDate(std::max(c.Value(), a.Value() - span)), a};
}

// Sets 8, 10 and 6 entries, 24 in all; LoadFaultChoice falls back on them.
FaultChoice DefaultFaultChoice() {
  FaultChoice choice{};
  for (int s = 2; s <= 9; ++s) choice[s] = true;
  for (int s = 11; s <= 20; ++s) choice[s] = true;
  for (int s : {24, 37, 38, 40, 41, 42}) choice[s] = true;
  return choice;
}

// Entry s below 32 is bit s of the first word, the rest go to bit s - 32 of the second: 2 adds 4
// to list1, 37 adds 32 to list2. UnpackFaultChoice must mirror this split.
std::pair<std::uint32_t, std::uint32_t> PackFaultChoice(const FaultChoice& choice) {
  std::uint32_t list1 = 0, list2 = 0;
  for (int s = 0; s < kReportFaults; ++s)
    if (choice[s]) (s < 32 ? list1 : list2) |= 1u << (s < 32 ? s : s - 32);
  return {list1, list2};
}

FaultChoice UnpackFaultChoice(std::uint32_t list1, std::uint32_t list2) {
  FaultChoice choice{};
  for (int s = 0; s < kReportFaults; ++s) choice[s] = ((s < 32 ? list1 >> s : list2 >> (s - 32)) & 1u) != 0;
  return choice;
}

FaultChoice LoadFaultChoice(const AppProfile& profile, const std::wstring& section) {
  // The profile keeps the two words as decimal texts; anything else reads as 0.
  auto read = [&](const wchar_t* entry) -> std::uint32_t {
    const std::wstring text = profile.GetProfileString(section, entry);
    try {
      std::size_t used = 0;
      const long long v = std::stoll(text, &used);
      // Trailing characters spoil the whole number, so "12x" reads as 0. The wide type is needed
      // because a word with bit 31 set exceeds a signed 32-bit value.
      return used == text.size() ? static_cast<std::uint32_t>(v) : 0;
    } catch (const std::exception&) {
      return 0;
    }
  };
  const std::uint32_t list1 = read(L"List1"), list2 = read(L"List2");
  // Two zero words stand for "nothing stored", so a choice saved with no entry set loads as the
  // default.
  if (list1 == 0 && list2 == 0) return DefaultFaultChoice();
  return UnpackFaultChoice(list1, list2);
}

bool SaveFaultChoice(AppProfile& profile, const std::wstring& section, const FaultChoice& choice) {
  const auto [list1, list2] = PackFaultChoice(choice);
  // When List1 cannot be written, List2 is not tried.
  return profile.WriteProfileString(section, L"List1", std::to_wstring(list1)) &&
         profile.WriteProfileString(section, L"List2", std::to_wstring(list2));
}

std::wstring DayText(const OleDate& date) {
  const auto p = date.ToParts();
  return p ? Format(L"%02d.%02d.%04d", p->day, p->month, p->year) : std::wstring();
}

std::wstring MinuteText(const OleDate& date) {
  const auto p = date.ToParts();
  return p ? Format(L"%02d.%02d.%04d %02d:%02d", p->day, p->month, p->year, p->hour, p->minute)
           : std::wstring();
}

std::int32_t DurationMinutes(double days) {
  // Rounding to whole seconds first removes the error of the day fraction: ten minutes may come
  // out as 599.9999 seconds and would otherwise be cut to 9 minutes. The minutes themselves are
  // cut, so 119 seconds give 1.
  const double seconds = std::round(days * 86400.0);  // half a second away from zero
  return static_cast<std::int32_t>(std::trunc(seconds / 60.0));
}

// 59 uses the minutes text alone; 60 gives 1 and 0, 125 gives 2 and 5.
std::wstring DurationText(std::int32_t minutes) {
  const std::int32_t hours = minutes / 60;
  if (hours == 0) return Format(ResText(kStrMinutes), minutes);
  return Format(ResText(kStrHoursMinutes), hours, minutes % 60);
}

std::wstring FilterText(const std::wstring& filter) { return filter.empty() ? ResText(kStrEvery) : filter; }

void WriteDocumentFields(CReportData& file, const ReportHeading& heading) {
  auto field = [&](int tag, const std::wstring& value) {
    file.PutText(L"&").PutNum(tag).PutText(L";").PutValue(value).PutText(L"\r\n");
  };
  field(1, DayText(heading.period.start));
  field(2, DayText(heading.period.end));
  field(3, heading.parkName);
  field(10, FilterText(heading.filters.owner));
  field(11, FilterText(heading.filters.mehan));
  field(12, FilterText(heading.filters.brigadier));
  for (const auto& [tag, value] : heading.fields) field(tag, value);
}

// Returns the row where the records start. The title is in row 1, the dates in row 3 and the
// filters in rows 4 to 6. Without notes the column names stand in row 8 and the result is 10; two
// notes take rows 8 and 9, which moves the names to row 11 and the result to 13.
int WriteSheetHeading(ExcelCom& book, const ReportHeading& heading, const SheetHeading& sheet) {
  const std::vector<std::pair<int, int>> widths =
      sheet.widths.empty() ? std::vector<std::pair<int, int>>{{2, 30}, {3, 15}, {4, 15}} : sheet.widths;
  for (const auto& [column, width] : widths)
    if (!book.SetColumnWidth(column, width)) throw ReportFailure(ResText(kStrExcelFailed));
  int row = 1;
  Cell(book, row, 1, sheet.title);
  row += 2;
  Cell(book, row, 1, L"Интервал дат");
  Cell(book, row, 2, DayText(heading.period.start));
  Cell(book, row, 3, DayText(heading.period.end));
  ++row;
  const std::pair<const wchar_t*, const std::wstring*> filters[] = {
      {L"Владелец лифта", &heading.filters.owner},
      {L"Эл.механик", &heading.filters.mehan},
      {L"Бригадир", &heading.filters.brigadier}};
  for (const auto& [label, value] : filters) {
    Cell(book, row, 1, label);
    Cell(book, row, 2, FilterText(*value));
    ++row;
  }
  ++row;
  if (!sheet.notes.empty()) {
    for (const auto& note : sheet.notes) Cell(book, row++, 1, note);
    ++row;
  }
  for (std::size_t c = 0; c < sheet.columns.size(); ++c)
    Cell(book, row, static_cast<int>(c) + 1, sheet.columns[c]);
  return row + 2;
}

// The base is initialised before m_text, so the text is converted before it is moved away.
ReportFailure::ReportFailure(std::wstring text) : std::runtime_error(ToUtf8(text)), m_text(std::move(text)) {}

// Numbers run from 1, and the minutes go into the total that the closing record shows.
std::int32_t ReportOutput::NextRecord(std::int32_t minutes) {
  m_minutes += minutes;
  return ++m_records;
}

void ReportOutput::WriteRecord(const std::vector<std::pair<int, std::wstring>>& fields) {
  if (!m_file) return;
  for (const auto& [tag, value] : fields) m_file->PutText(L"$").PutNum(tag).PutText(L";").PutValue(value);
  m_file->PutText(L"@\r\n");
}

// The row number advances only after the last cell is written; a failing cell throws and ends the
// run.
void ReportOutput::WriteRow(const std::vector<Cell>& cells) {
  if (!m_book) return;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const int column = static_cast<int>(c) + 1;
    const bool ok = cells[c].number ? m_book->SetCell(m_row, column, *cells[c].number)
                                    : m_book->SetCellText(m_row, column, cells[c].text);
    if (!ok) throw ReportFailure(ResText(kStrExcelFailed));
  }
  ++m_row;
}

// Three records of 125 minutes together give a ">" line, then $10 with 3 and $50 with the duration
// text; $51 is added just for an incomplete run.
void WriteClosingRecord(CReportData& file, const ReportOutput& output, const std::wstring& incomplete) {
  file.PutText(L">\r\n$10;")
      .PutNum(output.Records())
      .PutText(L"$50;")
      .PutText(DurationText(output.TotalMinutes()));
  if (!incomplete.empty()) file.PutText(L"$51;").PutValue(ResText(kStrIncomplete) + L": " + incomplete);
  file.PutText(L"@\r\n");
}

// Does not use the throwing Cell helper, because Done calls this outside its try block and a
// ReportFailure would escape.
void WriteSheetIncomplete(ExcelCom& book, int row, const std::wstring& reason) {
  book.SetCellText(row, 1, ResText(kStrIncomplete));
  book.SetCellText(row, 2, reason);
  book.FillRange(row, 3);
}

ReportOutcome RunReportLoop(const std::vector<CLiftB*>& lifts,
                            const std::function<std::unique_ptr<ILiftStep>()>& makeStep,
                            const std::atomic<std::uint8_t>& abort, IMessageSink& sink, int progressOffset) {
  ReportOutcome outcome;
  try {
    // Made inside the try, so a step that cannot be built is reported like a failing lift.
    const std::unique_ptr<ILiftStep> step = makeStep();
    for (std::size_t m = 0; m < lifts.size(); ++m) {
      // Posted before the abort test, so the last position shown may belong to a lift that was not
      // begun; liftsBegun counts just those handed to the step.
      sink.Post(kMsgReportProgress, m + static_cast<std::size_t>(progressOffset), 0);
      if (abort.load()) {
        outcome.aborted = true;
        break;
      }
      ++outcome.liftsBegun;
      if (!step->Lift(m, *lifts[m], abort)) {
        outcome.aborted = true;
        break;
      }
    }
  } catch (const ReportFailure& e) {
    // An empty failure means success to the callers, so an exception without text gets a standard
    // one.
    outcome.failure = e.Text().empty() ? ResText(kStrExcelFailed) : e.Text();
  } catch (const std::exception& e) {
    const std::wstring text = FromUtf8(e.what());
    outcome.failure = text.empty() ? ResText(kStrExcelFailed) : text;
  }
  return outcome;
}

ReportWorker::~ReportWorker() {
  m_abort.store(1);
  if (m_thread.joinable()) m_thread.join();
}

bool ReportWorker::Start(std::vector<CLiftB*> lifts, std::function<std::unique_ptr<ILiftStep>()> makeStep,
                         IMessageSink& sink, int progressOffset) {
  // The thread stays joinable after its work is done, so Finish must be called before another
  // Start.
  if (m_thread.joinable()) return false;
  m_lifts = std::move(lifts);
  m_makeStep = std::move(makeStep);
  m_outcome = {};
  m_abort.store(0);
  try {
    // The sink is held by reference and must outlive the thread.
    m_thread = std::jthread([this, &sink, progressOffset] {
      // The outcome is stored before the done message is posted, so a receiver that calls Finish
      // gets the full result.
      m_outcome = RunReportLoop(m_lifts, m_makeStep, m_abort, sink, progressOffset);
      sink.Post(kMsgReportDone, 0, 0);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// May be called again: a second call finds nothing to join and returns the same outcome, until the
// next Start clears it.
const ReportOutcome& ReportWorker::Finish() {
  if (m_thread.joinable()) m_thread.join();
  return m_outcome;
}

}  // namespace vexo::tavrin
