/*
 * Select turns its arguments into one parameter record and gives it to both the journal object and
 * its cloud twin, so either one builds its text from the same conditions. Where, FromClause and
 * OrderBy run later, when the statement is composed, and read only that record and the two tables'
 * columns.
 */
#include "reports/data/SavedVoice.h"

using query_detail::Col;

namespace {

// The tables' own texts: the query's FromClause is this join.
std::wstring Joined(TableB& header, TableB& user) {
  return header.TableB::FromClause() + L"," + user.TableB::FromClause();
}

}  // namespace

void SavedVoiceHdrParams::Where(TableB& t, TableB& user) const {
  t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(lift);
  // The comma join pairs every header with every user; this condition keeps the one pair that
  // belongs together. A header whose CodUser has no user row is not selected.
  t.Add(L" and ").Add(Col(t, L"CodUser")).Add(L"=").Add(Col(user, L"CodUser"));
  // Both ends of the period belong to it, as "between" is inclusive.
  t.Add(L" and ").Add(Col(t, L"DatBeg")).Add(L" between ").AddDate(from).Add(L" and ").AddDate(to);
  t.Add(L" and ").Add(Col(t, L"TotFrame")).Add(L">=").AddLong(frames);
}

namespace VEXOCloud {

CSavedVoiceHdr::CSavedVoiceHdr(SDBConnect* connection, ::CSavedVoiceHdr& journal)
    : CloudTwin(journal, connection, L"t"), m_user(connection, L"u") {}

std::wstring CSavedVoiceHdr::FromClause() { return Joined(*this, m_user); }
void CSavedVoiceHdr::Where() { m_p.Where(*this, m_user); }
void CSavedVoiceHdr::OrderBy() { query_detail::AddOrder(*this, {L"DatBeg", L"CodHdrVoice"}); }

}  // namespace VEXOCloud

CSavedVoiceHdr::CSavedVoiceHdr(SDBConnect* connection)
    : JournalQuery(m_cloud, connection, L"t"), m_cloud(connection, *this), m_user(connection, L"u") {
  SelectColumns(*this, {L"CodHdrVoice", L"CodLift", L"DatBeg", L"TotFrame", L"CodUser"});
  // This column is m_user's own, so the fetched name lands in that object's buffer; GetRow
  // therefore has to call m_user.GetRow too.
  m_selected.push_back(m_user.Find(L"Name"));
}

bool CSavedVoiceHdr::Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift,
                            std::int32_t seconds) {
  SavedVoiceHdrParams p;
  p.from = ToDbTime(from);
  p.to = ToDbTime(to);
  p.lift = lift;
  // The product needs 64 bits: 2147484 seconds in milliseconds already pass the 32-bit range. 5
  // seconds give 5000 / 120 = 41 frames.
  p.frames = static_cast<std::int32_t>(std::int64_t{seconds} * 1000 / kFrameMs);
  m_p = p;
  m_cloud.m_p = p;
  CancelSel();
  return Select();
}

std::wstring CSavedVoiceHdr::FromClause() { return Joined(*this, m_user); }
void CSavedVoiceHdr::Where() { m_p.Where(*this, m_user); }
void CSavedVoiceHdr::OrderBy() { query_detail::AddOrder(*this, {L"DatBeg", L"CodHdrVoice"}); }

void CSavedVoiceHdr::GetRow() {
  Journal::HdrVoiceB::GetRow();
  m_user.GetRow();
}

void SavedVoiceFrameParams::Where(TableB& t, bool) const {
  t.AddCondition().Add(Col(t, L"CodHdrVoice")).Add(L"=").AddLong(talk);
}

void SavedVoiceFrameParams::OrderBy(TableB& t) const { query_detail::AddOrder(t, {L"NumFrame"}); }

bool CSavedVoiceFrame::Select(std::int32_t talk) {
  SavedVoiceFrameParams p;
  p.talk = talk;
  return SelectWith(p);
}
