#pragma once
// The selections of the idle and downtime reports: the idle report's state at the period start
// (CIdleFrs), its state records (CIdleMsg) and the question whether a state comes again within
// the minute (CIdlePulse, on the second connection while CIdleMsg's cursor is open on the first,
// or CIdlePulseRows, the lift's candidates of every such question at once, answered in memory);
// the drive counters' last record before the period (StatDrivFrs) and the records of the period
// (StatDrivSelect). Built and used on the report's worker thread; dates are given in local time
// and stored in database time.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "reports/data/EventSelections.h"

struct IdleFrsParams : StartParams {
  bool excludeKey = false;        // no idle while a service key is inserted
  bool excludeCall = false;       // nor while the dispatcher is called (state 10)
  bool excludeStop = false;       // nor while STOP is held in the car (state 5)
  std::array<bool, 43> states{};  // the idle states ticked, by code
  void Where(TableB& t, bool cloud) const;
};

struct IdleMsgParams : StateRecordsParams {
  static std::vector<const wchar_t*> Columns() {
    return {L"CodEvent", L"DataEvent", L"Sost", L"Num", L"Flags"};
  }
};

struct IdlePulseParams {
  std::uint64_t key = 0;  // the examined record's CodEvent
  vexo::OleDate bound = vexo::OleDate::Null();
  std::int32_t lift = 0;
  std::uint8_t state = 0;
  static std::vector<const wchar_t*> Columns() { return {}; }  // every column
  void ToDb() { bound = ToDbTime(bound); }
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB&) const {}
};

// CIdlePulse's conditions with the states ticked in place of one.
struct IdlePulseRowsParams {
  std::uint64_t key = 0;
  vexo::OleDate bound = vexo::OleDate::Null();
  std::int32_t lift = 0;
  std::vector<std::uint8_t> states;
  static std::vector<const wchar_t*> Columns() { return {L"CodEvent", L"DataEvent", L"Sost"}; }
  void ToDb() { bound = ToDbTime(bound); }
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB&) const {}
};

struct StatDrivFrsParams {
  vexo::OleDate start = vexo::OleDate::Null();
  std::int32_t lift = 0;
  static constexpr const wchar_t* kMax = L"DataRec";
  static constexpr auto kField = &Journal::StatDrivA::DataRec;
  void ToDb() { start = ToDbTime(start); }
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB&) const {}
};

struct StatDrivSelectParams {
  std::int32_t lift = 0;
  vexo::OleDate from = vexo::OleDate::Null();
  vexo::OleDate to = vexo::OleDate::Null();
  static std::vector<const wchar_t*> Columns() {
    return {L"DataRec", L"NumOnMain", L"TimOnMain", L"NumOnDoor", L"TimOnDoor"};
  }
  void ToDb() {
    from = ToDbTime(from);
    to = ToDbTime(to);
  }
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB& t) const;
};

namespace VEXOCloud {
using CIdleFrs = Selection<IdleFrsParams, EventB>;
using CIdleMsg = Selection<IdleMsgParams, EventB>;
using CIdlePulse = Selection<IdlePulseParams, EventB>;
using CIdlePulseRows = Selection<IdlePulseRowsParams, EventB>;
using StatDrivFrs = Selection<StatDrivFrsParams, StatDrivB>;
using StatDrivSelect = Selection<StatDrivSelectParams, StatDrivB>;
}  // namespace VEXOCloud

// SelectMax with the period start and the idle settings.
using CIdleFrs = EventSelection<IdleFrsParams>;
using CIdleMsg = PeriodSelection<IdleMsgParams>;

class CIdlePulse : public EventSelection<IdlePulseParams> {
 public:
  using Selection::Selection;
  // Whether a later state record of the state follows the examined one up to the bound; the row,
  // when one came, is in the row record.
  bool SelectFirst(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift, std::uint8_t state);
};

// A lift's rows for CIdlePulse's questions whose key is not below the key, whose bound is not
// after the bound and whose state is one of the states: one selection, then the answers from
// memory with the statement's own tests of key, date and Sost.
class CIdlePulseRows : public EventSelection<IdlePulseRowsParams> {
 public:
  using Selection::Selection;
  // Selects and keeps the rows; false when the selection failed, and then nothing is answered.
  bool SelectAll(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift, std::vector<std::uint8_t> states);
  // Keeps nothing.
  void Forget() { m_kept = false; }
  // SelectFirst's answer, or none when the question lies outside the kept rows.
  std::optional<bool> Answer(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                             std::uint8_t state) const;

 private:
  struct Row {
    std::int64_t key;
    double time;  // database time
    std::uint64_t states;  // bit n: Sost holds state n
  };
  std::vector<Row> m_rows;
  std::uint64_t m_states = 0;
  bool m_kept = false;
};

// SelectMax with the period start and the lift.
using StatDrivFrs = Selection<StatDrivFrsParams, Journal::StatDrivB, VEXOCloud::StatDrivB>;

class StatDrivSelect : public Selection<StatDrivSelectParams, Journal::StatDrivB, VEXOCloud::StatDrivB> {
 public:
  using Selection::Select;
  using Selection::Selection;
  bool Select(std::int32_t lift, const vexo::OleDate& from, const vexo::OleDate& to);
};
