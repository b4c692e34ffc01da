/*
 * Keeps the selected journal events in a map by key, with their order in a separate list, and
 * hands them out as journal records by row number. SelectJournal fills it from the terms
 * JournalParams makes, reading through SelectedRows so that a database error becomes a
 * ReportFailure and not a short list.
 */
#include "reports/app/JournalDoc.h"

#include "console/model/JourRecord.h"
#include "console/model/RootB.h"
#include "reports/data/SDBApp.h"

namespace vexo::tavrin {

void CJournalDoc::Clear() {
  m_events.clear();
  m_order.clear();
}

void CJournalDoc::Append(IRowSource<Journal::EventA>& rows) {
  Journal::EventA row;
  while (rows.Next(row)) {
    // Asked before the assignment, which would itself create the key. A repeated event takes the
    // newer contents.
    const bool known = m_events.count(row.CodEvent) != 0;
    m_events[row.CodEvent] = row;
    if (!known) m_order.push_back(row.CodEvent);
  }
}

CJourRecord CJournalDoc::RecordOf(const Journal::EventA& e) {
  CJourRecord r;
  r.Key = e.CodEvent;
  r.IdLift = static_cast<std::uint32_t>(e.CodLift);
  r.Time = e.DataEvent;
  r.FaultBits = e.Sost;
  r.Flags = static_cast<std::uint32_t>(e.Flags);
  r.Status = static_cast<std::uint32_t>(e.Num);
  r.Class = static_cast<std::uint32_t>(e.Icon);
  r.Origin = static_cast<std::uint32_t>(e.Tbl);
  r.AuxNumber = static_cast<std::uint32_t>(e.KeySrv);
  r.Text = e.Name;
  // For a text of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  r.Text.erase(r.Text.find_last_not_of(L' ') + 1);
  return r;
}

bool CJournalDoc::Read(std::uint32_t number, CJourRecord& record) {
  if (number < 1 || number > m_order.size()) return false;
  const CJourRecord found = RecordOf(Event(m_order[number - 1]));
  record.Init();
  record.AssignResolve(found, m_root.LiftIndex);
  record.Number = number;
  return true;
}

EventSelectParams JournalParams(const CDispMsg::OpenJour& r, std::int32_t team) {
  EventSelectParams p;
  p.from = r.from;
  p.to = r.to;
  p.lift = static_cast<std::int32_t>(r.n1);
  p.flagSet = r.n2 & (kJourByOperator | kJourHasState | kJourState);
  p.flagValues = r.n3 & p.flagSet;
  // A negative b1 sets no state term.
  if (r.b1 >= 0) p.states = {r.b1};
  p.key = r.w1;
  p.owner = r.text1;
  p.mechanic = r.text2;
  p.text = r.text3.value_or(std::wstring());
  p.access = ~0u;
  p.team = team;
  return p;
}

namespace {

class SelectedRows final : public IRowSource<Journal::EventA> {
 public:
  explicit SelectedRows(EventSelect& q) : m_q(q), m_before(DbErrorsOfThisThread().count) {}
  bool Next(Journal::EventA& row) override {
    // Fetch returns false both at the end and on failure; only a changed error count tells them
    // apart.
    if (!m_q.Fetch()) {
      ThrowOnNew();
      return false;
    }
    row = static_cast<const Journal::EventA&>(m_q);
    return true;
  }
  void ThrowOnNew() const {
    if (DbErrorsOfThisThread().count != m_before) throw ReportFailure(DbErrorsOfThisThread().last);
  }

 private:
  EventSelect& m_q;
  std::uint64_t m_before;
};

}  // namespace

std::uint32_t SelectJournal(SDBConnect* connection, const EventSelectParams& params, CJournalDoc& doc) {
  doc.Clear();
  EventSelect q(connection, params);
  // Made before Select, so that the error count it remembers does not include an error from Select
  // itself.
  SelectedRows rows(q);
  if (!q.Select()) {
    rows.ThrowOnNew();
    throw ReportFailure(L"EventSelect");
  }
  doc.Append(rows);
  return doc.Count();
}

}  // namespace vexo::tavrin
