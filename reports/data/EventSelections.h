#pragma once
// The selections of the six event reports over Events: for each lift the time of the last event
// before the period that put it in the reported state (the Frs classes, one maximum), then the
// events from there to the period end (the Msg classes), and the electrician's fault count
// (CPril6Err, on the second connection, while the period cursor is open on the first). Built and
// used on the report's worker thread; dates are given in local time and stored in database time.
#include <cstdint>
#include <vector>

#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/QueryFrame.h"

// The parameters, each with the conditions it gives.
struct StartParams {
  vexo::OleDate start = vexo::OleDate::Null();
  std::int32_t lift = 0;
  static constexpr const wchar_t* kMax = L"DataEvent";
  static constexpr auto kField = &Journal::EventA::DataEvent;
  void ToDb() { start = ToDbTime(start); }
  void OrderBy(TableB&) const {}
};

struct PeriodParams {
  vexo::OleDate from = vexo::OleDate::Null();
  vexo::OleDate to = vexo::OleDate::Null();
  std::int32_t lift = 0;
  void ToDb() {
    from = ToDbTime(from);
    to = ToDbTime(to);
  }
  // CodLift "=" lift " and " DataEvent " between " from " and " to " and ".
  void Period(TableB& t) const;
  void OrderBy(TableB& t) const;
};

struct Pril1FrsParams : StartParams {
  std::uint8_t option = 0;
  void Where(TableB& t, bool cloud) const;
};
struct Pril2FrsParams : StartParams {
  void Where(TableB& t, bool cloud) const;
};
struct Pril3FrsParams : StartParams {
  void Where(TableB& t, bool cloud) const;
};
struct Pril4FrsParams : StartParams {
  std::int32_t state = 0;
  void Where(TableB& t, bool cloud) const;
};
struct Pril5FrsParams : StartParams {
  void Where(TableB& t, bool cloud) const;
};
struct Pril6FrsParams : StartParams {
  std::int32_t key = 0;
  void Where(TableB& t, bool cloud) const;
};

struct Pril1MsgParams : PeriodParams {
  std::uint8_t option = 0;
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"Sost", L"Flags", L"Num"}; }
  void Where(TableB& t, bool cloud) const;
};
// The lift's state records of the period.
struct StateRecordsParams : PeriodParams {
  void Where(TableB& t, bool cloud) const;
};
struct Pril2MsgParams : StateRecordsParams {
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"Sost", L"Num", L"Name", L"Flags"}; }
};
struct Pril5MsgParams : StateRecordsParams {
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"Sost", L"Flags"}; }
};
// The lift's service-key insertions of the period.
struct KeyRecordsParams : PeriodParams {
  void Where(TableB& t, bool cloud) const;
};
struct Pril3MsgParams : KeyRecordsParams {
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"Name", L"Flags"}; }
};
struct Pril6MsgParams : KeyRecordsParams {
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"KeySrv", L"Flags"}; }
};
struct Pril4MsgParams : PeriodParams {
  std::int32_t state = 0;
  static std::vector<const wchar_t*> Columns() { return {L"DataEvent", L"Name", L"Flags"}; }
  void Where(TableB& t, bool cloud) const;
};
struct Pril6ErrParams : PeriodParams {
  static std::vector<const wchar_t*> Columns() { return {}; }
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB&) const {}
};

template <class P>
using EventSelection = Selection<P, Journal::EventB, VEXOCloud::EventB>;

namespace VEXOCloud {
using CPril1Frs = Selection<Pril1FrsParams, EventB>;
using CPril2Frs = Selection<Pril2FrsParams, EventB>;
using CPril3Frs = Selection<Pril3FrsParams, EventB>;
using CPril4Frs = Selection<Pril4FrsParams, EventB>;
using CPril5Frs = Selection<Pril5FrsParams, EventB>;
using CPril6Frs = Selection<Pril6FrsParams, EventB>;
using CPril1Msg = Selection<Pril1MsgParams, EventB>;
using CPril2Msg = Selection<Pril2MsgParams, EventB>;
using CPril3Msg = Selection<Pril3MsgParams, EventB>;
using CPril4Msg = Selection<Pril4MsgParams, EventB>;
using CPril5Msg = Selection<Pril5MsgParams, EventB>;
using CPril6Msg = Selection<Pril6MsgParams, EventB>;
using CPril6Err = Selection<Pril6ErrParams, EventB>;
}  // namespace VEXOCloud

// The start-state selections: SelectMax with the period start gives the date of the last such
// event before it (the null date when there is none); PeriodFrom makes the period's first bound.
using CPril1Frs = EventSelection<Pril1FrsParams>;
using CPril2Frs = EventSelection<Pril2FrsParams>;
using CPril3Frs = EventSelection<Pril3FrsParams>;
using CPril4Frs = EventSelection<Pril4FrsParams>;
using CPril5Frs = EventSelection<Pril5FrsParams>;
using CPril6Frs = EventSelection<Pril6FrsParams>;

// A period selection that one setter serves: from, to, lift.
template <class P>
class PeriodSelection : public EventSelection<P> {
 public:
  using EventSelection<P>::EventSelection;
  using EventSelection<P>::Select;
  bool Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift) {
    P p;
    static_cast<PeriodParams&>(p) = {from, to, lift};
    return this->SelectWith(p);
  }
};

using CPril2Msg = PeriodSelection<Pril2MsgParams>;
using CPril3Msg = PeriodSelection<Pril3MsgParams>;
using CPril5Msg = PeriodSelection<Pril5MsgParams>;
using CPril6Msg = PeriodSelection<Pril6MsgParams>;

class CPril1Msg : public EventSelection<Pril1MsgParams> {
 public:
  using Selection::Select;
  using Selection::Selection;
  bool Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift, std::uint8_t option);
};

class CPril4Msg : public EventSelection<Pril4MsgParams> {
 public:
  using Selection::Select;
  using Selection::Selection;
  bool Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift, std::int32_t state);
};

// count(*) of the lift's fault records with the service key inserted; build it on the second
// connection.
class CPril6Err : public EventSelection<Pril6ErrParams> {
 public:
  explicit CPril6Err(SDBConnect* connection);
  // 0 when the selection fails or brings no row.
  std::int32_t SelectValue(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift);
  void GetRow() override {}

  SDBColumn m_count;
};
