/*
 * Writes the conditions of the idle and drive-counter queries and runs the pulse question in two
 * forms. SelectWith converts the dates and copies the parameters into the journal and cloud
 * objects before selecting, so Where sees database time. CIdlePulse asks the database per
 * question; CIdlePulseRows selects once, then repeats PulseWhere's key, date and state tests in
 * memory, so those tests must change together.
 */
#include "reports/data/IdleSelections.h"

#include <algorithm>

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
    // Each byte is shifted to its big-endian place: 00 00 04 20 gives 1024 + 32 = 1056.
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

// StateClear looks only at the first four bytes, so the state must have its bit in A: a mask of 0
// would hold for every row.
std::uint32_t FirstBytesMask(std::uint8_t state) { return EventStateMask(&state, 1).A; }

// The key bound is exclusive, so the examined record cannot answer for itself; the date bound is
// inclusive.
void PulseWhere(TableB& t, std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                const std::uint8_t* states, std::size_t count) {
  t.AddCondition().Add(Col(t, L"CodEvent")).Add(L">").AddUInt64(key).Add(L" and ");
  t.Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataEvent")).Add(L"<=").AddDate(bound).Add(L" and ");
  Bits(t, 1, L"))=0)  and ");
  Bits(t, 16, L"))<>0)");
  query_detail::AddStates(t, states, count);
}

// A date as the statement compares it.
double ComparedTime(const vexo::OleDate& date) { return LiteralDate(date).Value(); }

}  // namespace

void IdleFrsParams::Where(TableB& t, bool cloud) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataEvent")).Add(L"<").AddDate(start).Add(L" and ");
  Bits(t, 1, L"))=0) and ");
  Bits(t, 16, L"))<>0)");
  if (excludeKey) t.Add(L" and((").Add(Col(t, L"Flags")).Add(L"&(").AddInt(4).Add(L"))=0)");
  if (excludeCall) StateClear(t, FirstBytesMask(10), cloud);
  if (excludeStop) StateClear(t, FirstBytesMask(5), cloud);
  // AddStates takes codes, not ticks: ticks at 3 and 7 become the list 3, 7.
  std::vector<std::uint8_t> ticked;
  for (std::size_t code = 0; code < states.size(); ++code)
    if (states[code]) ticked.push_back(static_cast<std::uint8_t>(code));
  query_detail::AddStates(t, ticked.data(), ticked.size());
}

void IdlePulseParams::Where(TableB& t, bool) const { PulseWhere(t, key, bound, lift, &state, 1); }

void IdlePulseRowsParams::Where(TableB& t, bool) const {
  PulseWhere(t, key, bound, lift, states.data(), states.size());
}

// Both bounds are exclusive: a start of 31 March looks back to 1 March. With no record in between,
// SelectMax returns the null date.
void StatDrivFrsParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L">").AddDate(query_detail::MonthBefore(start)).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L"<").AddDate(start);
}

// Both ends are included, so a record dated exactly at the start is found here and not by
// StatDrivFrs.
void StatDrivSelectParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift).Add(L" and ");
  t.Add(Col(t, L"DataRec")).Add(L" between ").AddDate(from).Add(L" and ").AddDate(to);
}

void StatDrivSelectParams::OrderBy(TableB& t) const { query_detail::AddOrder(t, {L"DataRec", L"CodRec"}); }

bool CIdlePulse::SelectFirst(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                             std::uint8_t state) {
  return SelectOne({key, bound, lift, state});
}

bool CIdlePulseRows::SelectAll(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                               std::vector<std::uint8_t> states) {
  // Cleared first, so that after a failed selection Answer declines.
  m_kept = false;
  m_rows.clear();
  m_states = 0;
  EventStateMasks masks[64];
  // States from 64 up do not fit the word and Answer declines them; 5 and 10 give 32 + 1024 =
  // 1056.
  for (std::uint8_t s : states) {
    if (s >= 64) continue;
    m_states |= std::uint64_t(1) << s;
    masks[s] = EventStateMask(&s, 1);
  }
  // A fetch that failed midway ends the rows like their end does: the failure count tells them apart.
  const std::uint64_t errors = DbErrorsOfThisThread().count;
  if (!SelectWith({key, bound, lift, std::move(states)})) return false;
  const SDBColumn& sost = *Find(L"Sost");
  while (Fetch()) {
    Row row{CodEvent, ComparedTime(DataEvent), 0};
    for (std::uint8_t s = 0; s < 64; ++s)
      if ((m_states >> s & 1) && SostHolds(sost.GetBinary(), masks[s])) row.states |= std::uint64_t(1) << s;
    m_rows.push_back(row);
  }
  CancelSel();
  // Compared after the close, so an error counted there also discards the rows.
  m_kept = DbErrorsOfThisThread().count == errors;
  return m_kept;
}

std::optional<bool> CIdlePulseRows::Answer(std::uint64_t key, const vexo::OleDate& bound, std::int32_t lift,
                                           std::uint8_t state) const {
  // Store has already converted m_p.bound, so the question's bound is converted before the two are
  // compared.
  const double last = ComparedTime(ToDbTime(bound));
  // Rows selected above key 100 can answer for 150 but not for 90, as 91 to 100 are absent. The
  // test for 64 precedes the shift, which is undefined from there up.
  if (!m_kept || lift != m_p.lift || key < m_p.key || last > ComparedTime(m_p.bound) || state >= 64 ||
      !(m_states >> state & 1))
    return std::nullopt;
  return std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& r) {
    return r.key > static_cast<std::int64_t>(key) && r.time <= last && (r.states >> state & 1);
  });
}

bool StatDrivSelect::Select(std::int32_t lift, const vexo::OleDate& from, const vexo::OleDate& to) {
  return SelectWith({lift, from, to});
}
