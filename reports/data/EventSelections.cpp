/*
 * Writes the conditions of the event reports' selections. The Frs conditions look before the
 * period start for the event that set the reported state, through Before or Month; the Msg and Err
 * ones take the period itself through Period. Each Where then adds its tests on Flags, Num, KeySrv
 * or the fault bits. The pieces are joined as plain text, so who writes the " and " between two of
 * them matters: Lift, Month and Before end with one, Period does not.
 */
#include "reports/data/EventSelections.h"

using query_detail::Bits;
using query_detail::Col;

namespace {

// CodLift "=" lift " and ", the first condition of every selection here.
void Lift(TableB& t, std::int32_t lift) {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
}

// The lift's events before the start, reaching back 30 days.
void Month(TableB& t, const StartParams& p) {
  Lift(t, p.lift);
  t.Add(Col(t, L"DataEvent")).Add(L">").AddDate(query_detail::MonthBefore(p.start)).Add(L" and ");
  // The start itself is excluded here, whereas Period includes both of its bounds.
  t.Add(Col(t, L"DataEvent")).Add(L"<").AddDate(p.start).Add(L" and ");
}

// Like Month but with no lower bound, so the state may have begun any time earlier.
void Before(TableB& t, const StartParams& p) {
  Lift(t, p.lift);
  t.Add(Col(t, L"DataEvent")).Add(L"<").AddDate(p.start).Add(L" and ");
}

}  // namespace

void PeriodParams::Period(TableB& t) const {
  Lift(t, lift);
  t.Add(Col(t, L"DataEvent")).Add(L" between ").AddDate(from).Add(L" and ").AddDate(to);
}

// CodEvent settles the order of events that share a time.
void PeriodParams::OrderBy(TableB& t) const { query_detail::AddOrder(t, {L"DataEvent", L"CodEvent"}); }

void Pril1FrsParams::Where(TableB& t, bool) const {
  Before(t, *this);
  // The last argument closes the test and so decides it: "=0" wants the bit clear, "<>0" wants it
  // set. It also carries the " and " when another condition follows.
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 16, L"))<>0) and ");
  // The option moves the boundary as well as the flag: Num 128 passes only without it.
  if (option) {
    Bits(t, 4, L"))=0)  and ").Add(Col(t, L"Num")).Add(L">").AddInt(128);
  } else {
    Bits(t, 2, L"))<>0)  and ").Add(Col(t, L"Num")).Add(L">=").AddInt(128);
  }
}

void Pril2FrsParams::Where(TableB& t, bool) const {
  Before(t, *this);
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 2, L"))<>0) and ");
  Bits(t, 16, L"))<>0)");
}

void Pril3FrsParams::Where(TableB& t, bool) const {
  // Stricter than KeyRecordsParams, which leaves bits 2 and 4 untested; the period selections
  // bring Flags along, so their reader can still tell the records apart.
  Month(t, *this);
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 2, L"))<>0) and ");
  Bits(t, 4, L"))<>0) and ").Add(Col(t, L"Num")).Add(L"=").AddInt(128);
}

void Pril4FrsParams::Where(TableB& t, bool) const {
  Month(t, *this);
  Bits(t, 2, L"))<>0) and ").Add(Col(t, L"Num")).Add(L"=").AddLong(state);
}

void Pril5FrsParams::Where(TableB& t, bool) const {
  Month(t, *this);
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 16, L"))<>0) and ");
  Bits(t, 4, L"))=0)");
  // Shaft entered, safety chain broken or shorted, the car moving unbidden.
  query_detail::AddStates(t, {14, 7, 9, 11});
}

void Pril6FrsParams::Where(TableB& t, bool) const {
  Month(t, *this);
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 2, L"))<>0) and ");
  Bits(t, 4, L"))<>0) and ").Add(Col(t, L"Num")).Add(L"=").AddInt(128).Add(L" and ");
  // A key of 0 is compared like any other number; it does not lift the condition.
  t.Add(Col(t, L"KeySrv")).Add(L"=").AddLong(key);
}

void Pril1MsgParams::Where(TableB& t, bool) const {
  Period(t);
  t.Add(L" and ");
  Bits(t, 1, L"))=0)  and ");
  // Bits 2 and 4, which Pril1FrsParams tests by option, are not tested here.
  Bits(t, 16, L"))<>0) and ").Add(Col(t, L"Num")).Add(option ? L">" : L">=").AddInt(128);
}

void StateRecordsParams::Where(TableB& t, bool) const {
  Period(t);
  t.Add(L" and ");
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 16, L"))<>0)");
}

void KeyRecordsParams::Where(TableB& t, bool) const {
  Period(t);
  t.Add(L" and ");
  Bits(t, 1, L"))=0)  and ").Add(Col(t, L"Num")).Add(L"=").AddInt(128);
}

void Pril4MsgParams::Where(TableB& t, bool) const {
  Period(t);
  t.Add(L" and ").Add(Col(t, L"Num")).Add(L"=").AddLong(state);
}

void Pril6ErrParams::Where(TableB& t, bool) const {
  Period(t);
  t.Add(L" and ");
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 2, L"))<>0) and ");
  Bits(t, 4, L"))<>0)");
  // The faults an electrician answers for: states 2 to 20 but the call, the special states, then
  // 24, 37 and 38.
  query_detail::AddStates(
      t, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 40, 41, 42, 24, 37, 38});
}

bool CPril1Msg::Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift,
                       std::uint8_t option) {
  // The inner braces fill the PeriodParams base, the value after them the derived struct's own
  // field.
  return SelectWith({{from, to, lift}, option});
}

bool CPril4Msg::Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift,
                       std::int32_t state) {
  return SelectWith({{from, to, lift}, state});
}

CPril6Err::CPril6Err(SDBConnect* connection) : Selection(connection) {
  m_count.InitLong(L"", L"count(*)");
  // Assigned rather than appended, so the count is the whole select list; no event column arrives,
  // which is why GetRow does nothing.
  m_selected = {&m_count};
}

std::int32_t CPril6Err::SelectValue(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift) {
  return SelectOne({{from, to, lift}}) ? m_count.GetLong() : 0;
}
