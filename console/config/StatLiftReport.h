#pragma once
// The drive statistics report without its window: for each chosen lift, the increments of the
// main and door drive counters between successive readings in the period, and a total per lift,
// written into the report's data file for the print form or into a spreadsheet. Run is the
// worker's body; its outputs are used by that one thread while it runs, the heads written before
// it starts by the GUI thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"

class CLift;
class CReportData;
class CRoot;
class CRootB;
class ExcelCom;

namespace vexo::statlift {

// Seconds as " 1ч  2м  5с", " 2м  5с" or " 7с"; minutes as " 1ч  1м" or "59м".
std::wstring FormatDurationSec(std::uint32_t seconds);
std::wstring FormatDurationMin(std::uint32_t minutes);

// One reading of a unit's counters: main drive starts and running seconds, door drive starts and
// running seconds, as the unit counted them since their last reset.
struct Reading {
  OleDate time;
  std::array<std::uint32_t, 4> counters{};
};

// The server's drive statistics of one lift at a time. May throw ErrorXML out of a failed call.
class IReadings {
 public:
  virtual ~IReadings() = default;
  // Opens the lift's selection for the period; false when it did not open.
  virtual bool Open(std::int32_t idDB, const OleDate& from, const OleDate& to, std::uint32_t& count) = 0;
  // The record at the index (from 1); false when it was not read.
  virtual bool Read(std::uint32_t index, Reading& reading) = 0;
};

// The root's selection of drive statistics.
class RootReadings : public IReadings {
 public:
  explicit RootReadings(CRoot& root) : m_root(root) {}
  bool Open(std::int32_t idDB, const OleDate& from, const OleDate& to, std::uint32_t& count) override;
  bool Read(std::uint32_t index, Reading& reading) override;

 private:
  CRoot& m_root;
  std::int32_t m_lift = 0;
};

// One measurement between two readings: the later reading's time, the interval and the four
// increments.
struct Row {
  OleDate time;
  std::uint32_t seconds = 0;
  std::array<std::uint32_t, 4> increments{};
};

struct Totals {
  std::uint32_t seconds = 0;
  std::array<std::uint32_t, 4> sums{};
};

// Whole minutes of an interval as the report shows them: (seconds + 5) / 60.
std::uint32_t Minutes(std::uint32_t seconds);

class IOutput {
 public:
  virtual ~IOutput() = default;
  virtual void Head(std::int32_t number, const std::wstring& address) = 0;
  virtual void Measured(const Row& row) = 0;
  // rows: whether a measurement row was written for the lift.
  virtual void Total(const Totals& totals, bool rows) = 0;
};

// The data file for the form "StatLift": the document part by WriteDocument, then per lift its
// head and rows ("$1;" "$2;" "$7;" "$8;" "$3;" to "$6;"), a break mark and its total ("$18;",
// "$13;" to "$16;").
class DataFileOutput : public IOutput {
 public:
  explicit DataFileOutput(CReportData& file) : m_file(file) {}
  void WriteDocument(const OleDate& from, const OleDate& to, const std::wstring& parkName);
  void Head(std::int32_t number, const std::wstring& address) override;
  void Measured(const Row& row) override;
  void Total(const Totals& totals, bool rows) override;

 private:
  // The interval's minutes and the four counts behind their tags, then the record's end.
  void PutCounts(const std::array<const wchar_t*, 5>& tags, std::uint32_t seconds,
                 const std::array<std::uint32_t, 4>& counts);
  CReportData& m_file;
};

// The spreadsheet: the title, the period and the column heads by WriteHead, then a lift's head
// and first measurement in one row, one row per further measurement and the total in the next.
class SheetOutput : public IOutput {
 public:
  explicit SheetOutput(ExcelCom& book) : m_book(book) {}
  void WriteHead(const OleDate& from, const OleDate& to);
  void Head(std::int32_t number, const std::wstring& address) override;
  void Measured(const Row& row) override;
  void Total(const Totals& totals, bool rows) override;

 private:
  // Columns 4 to 8 of the current row: the minutes and the four counts; then the next row.
  void PutCounts(std::uint32_t seconds, const std::array<std::uint32_t, 4>& counts);
  ExcelCom& m_book;
  int m_row = 1;
};

// A chosen lift as the worker needs it, taken from the tree before the worker starts.
struct LiftEntry {
  std::int32_t idDB = 0;
  std::wstring address, owner, mehan;
};

// Every lift of the park, in the root's index.
std::vector<CLift*> ParkLifts(CRootB& root);
// A lift as the report takes it: its IdDB, "street,house,lift", owner and electrician.
LiftEntry EntryOf(const CLift& lift);
// The filter list of a text of the lifts: an empty entry, then each text that is not empty once
// (case counts), sorted.
std::vector<std::wstring> FilterEntries(const std::vector<CLift*>& lifts, bool electrician);

struct Settings {
  std::wstring owner, mehan;  // empty: every one
  OleDate from, to;
};

enum class End { Done, Aborted };

struct Hooks {
  std::function<void(int begun)> progress;  // before each lift, 1, 2, 3 ...
  // A failed server call: its text; the report then ends as if aborted.
  std::function<void(const std::wstring& text)> failed;
};

// The report over the lifts in order: lifts outside the filters and lifts whose selection does
// not open leave nothing and take no running number. The abort flag is looked at before each
// lift and each record; an abort leaves the current lift without its total.
End RunReport(const std::vector<LiftEntry>& lifts, const Settings& settings, IReadings& readings, IOutput& output,
        const std::atomic<bool>& abort, const Hooks& hooks = {});

}  // namespace vexo::statlift
