#include "reports/data/IdleSelections.h"

#include "reports/data/SDBApp.h"

using query_detail::Bits;
using query_detail::Col;

namespace {

// The condition that the state's bit is clear in the first four bytes of Sost. SQL Server reads
// a byte string as a big-endian number; PostgreSQL has no such operator, so there the bytes are
// assembled one by one, whichever schema it holds.
void StateClear(TableB& t, std::uint32_t mask, bool cloud) {
  const SDBColumn& sost = *t.Find(L"Sost");
  if (TheSDBApp().m_bPostgreSQL) {
    t.Add(L" and(((").Add(sost.GetByteExpr(0)).Add(L"<<24)|(").Add(sost.GetByteExpr(1)).Add(L"<<16)|(");
    t.Add(sost.GetByteExpr(2)).Add(L"<<8)|").Add(sost.GetByteExpr(3)).Add(L")&").AddUInt32(mask).Add(L")=0");
    return;
  }
  t.Add(L" and(").Add(sost.Substring(1, 4)).Add(L"&");
  if (cloud) {
    t.AddUInt32(mask);
  } else {
    t.Add(std::to_wstring(mask));
  }
  t.Add(L")=0");
}

std::uint32_t FirstBytesMask(std::uint8_t state) { return EventStateMask(&state, 1).A; }

}  // namespace

void IdleFrsParams::Where(TableB& t, bool cloud) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataEvent")).Add(L"<").AddDate(start).Add(L" and ");
  Bits(t, 1, L"))=0) and ");
  Bits(t, 16, L"))<>0)");
  if (excludeKey) t.Add(L" and((").Add(Col(t, L"Flags")).Add(L"&(").AddInt(4).Add(L"))=0)");
  if (excludeCall) StateClear(t, FirstBytesMask(10), cloud);
  if (excludeStop) StateClear(t, FirstBytesMask(5), cloud);
  std::vector<std::uint8_t> ticked;
  for (std::size_t code = 0; code < states.size(); ++code)
    if (states[code]) ticked.push_back(static_cast<std::uint8_t>(code));
  query_detail::AddStates(t, ticked.data(), ticked.size());
}

void IdlePulseParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodEvent")).Add(L">").AddUInt64(key).Add(L" and ");
  t.Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataEvent")).Add(L"<=").AddDate(bound).Add(L" and ");
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 16, L"))<>0)");
  query_detail::AddStates(t, {state});
}

void StatDrivFrsParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L">").AddDate(query_detail::MonthBefore(start)).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L"<").AddDate(start);
}

void StatDrivSelectParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L" between ").AddDate(from).Add(L" and ").AddDate(to);
}

void StatDrivSelectParams::OrderBy(TableB& t) const { query_detail::AddOrder(t, {L"DataRec", L"CodRec"}); }

bool CIdlePulse::SelectFirst(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                             std::uint8_t state) {
  return SelectOne({key, bound, lift, state});
}

bool StatDrivSelect::Select(std::int32_t lift, const vexo::OleDate& from, const vexo::OleDate& to) {
  return SelectWith({lift, from, to});
}
