#pragma once
// The frame every report dialog of Tavrin runs in, without its windows: the lifts gathered from
// the park through the owner, electrician and brigadier filters, the period cut to whole days,
// the fault choice kept in the profile, the report's heading (document fields or spreadsheet
// head), the records and their counters, the closing record, and the worker that runs a report
// lift by lift on its own thread and tells the dialog through the message sink.
//
// Threads: the gathering, the heading, the closing and the worker's start and end on the GUI
// thread; the lift steps on the worker, which touches nothing of the dialog but the abort byte,
// the outputs handed to it and its outcome (read only after 32776 arrived and the thread ended).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/messages/MessageSink.h"
#include "platform/profile/AppProfile.h"
#include "platform/time/OleDate.h"

class CLiftB;
class CNodeB;
class CReportData;
class CRootB;
class ExcelCom;

namespace vexo::tavrin {

inline constexpr std::uint32_t kMsgReportProgress = 32775;  // wParam: the lift's position
inline constexpr std::uint32_t kMsgReportDone = 32776;
inline constexpr std::size_t kMaxReportLifts = 10000;
inline constexpr int kReportFaults = 43;  // fault bits 0 to 42

inline constexpr std::uint32_t kStrNoLift = 33374;        // "Не выбран ни один лифт"
inline constexpr std::uint32_t kStrTooManyLifts = 33509;  // "Выбрано слишком много лифтов"
inline constexpr std::uint32_t kStrNoFault = 33437;  // "Не выбрана несправность"
inline constexpr std::uint32_t kStrNoExcel = 33184;  // "Не удалось соединиться с Excel"
inline constexpr std::uint32_t kStrExcelFailed = 33185;  // "Ошибка при выводе в Excel"
inline constexpr std::uint32_t kStrNoWorker = 33513;  // "Не удалось запустить исполнение отчета"
inline constexpr std::uint32_t kStrEvery = 33130;         // "все"
inline constexpr std::uint32_t kStrMinutes = 33427;       // "%d мин."
inline constexpr std::uint32_t kStrHoursMinutes = 33428;  // "%d час. %d мин."
inline constexpr std::uint32_t kStrIncomplete = 33590;    // "Отчет неполный"

// ---- Lifts --------------------------------------------------------------------------------------

// Owner, electrician and brigadier; an empty text lets every lift pass, any other only a lift
// whose text equals it exactly, case included.
struct LiftFilters {
  std::wstring owner, mehan, brigadier;
  bool Pass(const CLiftB& lift) const;
};

// The filter boxes' entries: an empty one first, then every non-empty text of the root's lifts at
// its first occurrence, in the root's lift order.
struct FilterChoices {
  std::vector<std::wstring> owners, mehans, brigadiers;
};
FilterChoices CollectFilterChoices(CRootB& root);

enum class GatherResult { Taken, NoLift, TooMany };
struct Gathered {
  GatherResult result = GatherResult::NoLift;
  std::vector<CLiftB*> lifts;  // in tree order: points, streets, houses, lifts
};
// The checked lifts that pass the filters; a 10001st stops the gathering with TooMany.
Gathered GatherLifts(CRootB& root, const std::function<bool(const CLiftB&)>& checked,
                     const LiftFilters& filters);
// The message of a gathering that does not start the report; none for Taken.
std::optional<std::uint32_t> GatherMessage(GatherResult result);

// Every dispatch point, street, house and lift of the root in tree order, each with its depth
// (0 point ... 3 lift). The tree control and the gathering walk the same way.
void WalkPark(CRootB& root, const std::function<void(CNodeB& node, int depth)>& visit);

// ---- Period -------------------------------------------------------------------------------------

struct Period {
  OleDate start, end;  // both at 00:00:00 of their day
  // The end day's 23:59:59, the bound the selections take.
  OleDate InclusiveEnd() const;
};
// The calendar's range cut to whole days; the two days in either order.
Period CutPeriod(const OleDate& first, const OleDate& last);
// A calendar range grown from the anchor to the clicked day, never longer than maxDays.
std::pair<OleDate, OleDate> ExtendRange(const OleDate& anchor, const OleDate& clicked, int maxDays);

// ---- Fault choice -------------------------------------------------------------------------------

using FaultChoice = std::array<bool, kReportFaults>;
// States 2 to 9, 11 to 20, 24, 37, 38, 40, 41 and 42.
FaultChoice DefaultFaultChoice();
// "List1" bits 0..31 are states 0..31, "List2" bits 0..10 states 32..42.
std::pair<std::uint32_t, std::uint32_t> PackFaultChoice(const FaultChoice& choice);
FaultChoice UnpackFaultChoice(std::uint32_t list1, std::uint32_t list2);
// The saved choice of the report's section; both values missing or 0: the default choice.
FaultChoice LoadFaultChoice(const AppProfile& profile, const std::wstring& section);
bool SaveFaultChoice(AppProfile& profile, const std::wstring& section, const FaultChoice& choice);

// ---- Texts --------------------------------------------------------------------------------------

// "%d.%m.%Y", and "%d.%m.%Y %H:%M" as the records write dates.
std::wstring DayText(const OleDate& date);
std::wstring MinuteText(const OleDate& date);
// The whole minutes of a span of days: rounded to the second, half a second away from zero, then
// cut toward zero.
std::int32_t DurationMinutes(double days);
// "%d мин." below an hour, else "%d час. %d мин.".
std::wstring DurationText(std::int32_t minutes);
// The filter's text in a heading: "все" for none.
std::wstring FilterText(const std::wstring& filter);

// ---- Heading ------------------------------------------------------------------------------------

struct ReportHeading {
  Period period;
  std::wstring parkName;
  LiftFilters filters;
  // A member's own document fields after "&12;" ("&20;" per fault, "&4;" a count, ...).
  std::vector<std::pair<int, std::wstring>> fields;
};
// "&1;" "&2;" "&3;" "&10;" "&11;" "&12;" and the member's fields, each ended by CR LF.
void WriteDocumentFields(CReportData& file, const ReportHeading& heading);

struct SheetHeading {
  std::wstring title;
  std::vector<std::wstring> notes;          // one row each in column 1 (the chosen faults), then a gap
  std::vector<std::wstring> columns;        // the column header row from column 1
  std::vector<std::pair<int, int>> widths;  // column and width; none: 2 is 30, 3 and 4 are 15
};
// The spreadsheet's head from row 1; the row after it, where the records start. A failing cell
// throws ReportFailure.
int WriteSheetHeading(ExcelCom& book, const ReportHeading& heading, const SheetHeading& sheet);

// A failure that ends a report: the database's, the file's or the spreadsheet's own text.
class ReportFailure : public std::runtime_error {
 public:
  explicit ReportFailure(std::wstring text);
  const std::wstring& Text() const { return m_text; }

 private:
  std::wstring m_text;
};

// ---- Records ------------------------------------------------------------------------------------

// Where a running report writes: the data file or the spreadsheet, with the record counter, the
// total minutes and the next spreadsheet row. The worker's while it runs, the dialog's after.
class ReportOutput {
 public:
  ReportOutput(CReportData* file, ExcelCom* book, int firstRow = 1)
      : m_file(file), m_book(book), m_row(firstRow) {}

  bool ToSheet() const { return m_book != nullptr; }
  CReportData* File() const { return m_file; }
  ExcelCom* Book() const { return m_book; }

  // A new record: the counter goes up and is returned (its "$1;"); its minutes join the total.
  std::int32_t NextRecord(std::int32_t minutes);
  // One record of the data file: its fields, then "@" CR LF. Values are written as text, never
  // as markup.
  void WriteRecord(const std::vector<std::pair<int, std::wstring>>& fields);
  // Cells of the current row from column 1 (a number or a text each); then the next row.
  struct Cell {
    Cell(std::int32_t value) : number(value) {}           // NOLINT: a row reads as a list of values
    Cell(std::wstring value) : text(std::move(value)) {}  // NOLINT
    std::optional<std::int32_t> number;
    std::wstring text;
  };
  void WriteRow(const std::vector<Cell>& cells);
  void NextRow() { ++m_row; }

  std::int32_t Records() const { return m_records; }
  std::int32_t TotalMinutes() const { return m_minutes; }
  int Row() const { return m_row; }

 private:
  CReportData* m_file;
  ExcelCom* m_book;
  std::int32_t m_records = 0;
  std::int32_t m_minutes = 0;
  int m_row = 1;
};

// The closing record: ">" CR LF "$10;" the counter "$50;" the total, and when the report did not
// run to its end "$51;" "Отчет неполный" with the reason; then "@" CR LF.
void WriteClosingRecord(CReportData& file, const ReportOutput& output, const std::wstring& incomplete = {});
// The same mark in the spreadsheet's next row, coloured red.
void WriteSheetIncomplete(ExcelCom& book, int row, const std::wstring& reason);

// ---- Worker -------------------------------------------------------------------------------------

// What a report does for one lift: runs its selections and writes its records. It looks at the
// abort byte between fetches and returns false when it stopped for it; a failure throws
// (ReportFailure, or any std::exception).
class ILiftStep {
 public:
  virtual ~ILiftStep() = default;
  virtual bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) = 0;
};

// A sequence of rows of one lift, as a selection fetches them.
template <class Row>
class IRowSource {
 public:
  virtual ~IRowSource() = default;
  // The next row into `row`; false after the last.
  virtual bool Next(Row& row) = 0;
};

struct ReportOutcome {
  bool aborted = false;
  std::wstring failure;  // the failure's own text; empty when none came
  std::size_t liftsBegun = 0;
  bool Complete() const { return !aborted && failure.empty(); }
};

// The loop over the lifts: before each lift 32775 with its position (from 0, plus the offset),
// then the abort byte, then the step; a failure ends the loop with its text. The step is made on
// the loop's thread (selections belong to the thread that runs them).
ReportOutcome RunReportLoop(const std::vector<CLiftB*>& lifts,
                            const std::function<std::unique_ptr<ILiftStep>()>& makeStep,
                            const std::atomic<std::uint8_t>& abort, IMessageSink& sink,
                            int progressOffset = 0);

// One report's thread: the loop, then 32776. Abort sets the byte the steps read.
class ReportWorker {
 public:
  ReportWorker() = default;
  ReportWorker(const ReportWorker&) = delete;
  ReportWorker& operator=(const ReportWorker&) = delete;
  ~ReportWorker();

  // False when the thread could not be made (nothing runs then).
  bool Start(std::vector<CLiftB*> lifts, std::function<std::unique_ptr<ILiftStep>()> makeStep,
             IMessageSink& sink, int progressOffset = 0);
  void Abort() { m_abort.store(1); }
  bool Running() const { return m_thread.joinable(); }
  // After 32776: waits for the thread's last steps and gives its outcome.
  const ReportOutcome& Finish();
  const std::atomic<std::uint8_t>& AbortByte() const { return m_abort; }

 private:
  std::vector<CLiftB*> m_lifts;
  std::function<std::unique_ptr<ILiftStep>()> m_makeStep;
  ReportOutcome m_outcome;
  std::atomic<std::uint8_t> m_abort{0};
  std::jthread m_thread;  // last: joined before the rest goes
};

}  // namespace vexo::tavrin
