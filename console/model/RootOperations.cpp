// The root's operations on the dispatch server: what is the same on both roads (the selection
// count, the record cache, the outputs' defaults, administrator mode) is done here once; the
// road of the connection does the rest.
#include "console/model/Root.h"

namespace {

// Non-negative ids keep their value; a negative one wraps, so -1 becomes 0xFFFFFFFF.
std::uint32_t Id(std::int32_t idDB) { return static_cast<std::uint32_t>(idDB); }

}  // namespace

// Chosen anew at each call from m_remote, so a change of that flag takes effect with the next
// operation.
vexo::ServerRoad& CRoot::Road() {
  if (m_remote) return m_remoteRoad;
  return m_busRoad;
}

bool CRoot::OnGGS(std::int32_t lift, std::uint32_t point) { return Road().OnGGS(Id(lift), point); }

bool CRoot::OffGGS(std::int32_t lift) { return Road().OffGGS(Id(lift)); }

bool CRoot::SubscripDial(std::int32_t unit, std::uint32_t mode) {
  return Road().SubscripDial(Id(unit), mode);
}

bool CRoot::GetStatusGroup(std::int32_t group, std::uint32_t& status) {
  // Cleared first, so a road that fails without writing does not leave the caller's old value
  // looking like an answer.
  status = 0;
  return Road().GetStatusGroup(Id(group), status);
}

void CRoot::OpenScanState(std::int32_t lift) { Road().OpenScanState(Id(lift)); }

bool CRoot::NextState(std::int32_t lift, std::uint32_t& value1, std::wstring& text, std::uint32_t& value2) {
  return Road().NextState(Id(lift), value1, text, value2);
}

bool CRoot::StateCar(std::int32_t lift, std::wstring& text, vexo::OleDate& date1, vexo::OleDate& date2) {
  // Null dates stand for no answer until the road fills them in; the text is left to the road.
  date1 = vexo::OleDate::Null();
  date2 = vexo::OleDate::Null();
  return Road().StateCar(Id(lift), text, date1, date2);
}

bool CRoot::MngOutput(std::int32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) {
  return Road().MngOutput(Id(lift), output, bytes);
}

// This and the next four operations share the road's Command and differ only in the code they
// pass.
bool CRoot::GradOff(std::int32_t lift) {
  return Road().Command(vexo::ServerRoad::LiftCommand::GradOff, Id(lift));
}

bool CRoot::TestGGS(std::int32_t lift) {
  return Road().Command(vexo::ServerRoad::LiftCommand::TestGGS, Id(lift));
}

bool CRoot::Suspend(std::int32_t lift) {
  return Road().Command(vexo::ServerRoad::LiftCommand::Suspend, Id(lift));
}

bool CRoot::RefreshLU(std::int32_t lift) {
  return Road().Command(vexo::ServerRoad::LiftCommand::RefreshLU, Id(lift));
}

bool CRoot::CleanErr(std::int32_t lift) {
  return Road().Command(vexo::ServerRoad::LiftCommand::CleanErr, Id(lift));
}

bool CRoot::StateOpenLog(std::uint32_t& count, const CDispMsg::OpenJour& selection) {
  count = 0;
  // The old selection is dropped before the new one is opened. If opening fails, the count stays 0
  // and EventLog refuses every index; the cache goes too, since its record numbers belong to the
  // old selection.
  m_selectionCount = 0;
  m_events.clear();
  if (!Road().StateOpenLog(selection, count)) return false;
  m_selectionCount = static_cast<std::int32_t>(count);
  return true;
}

// Serves a record from the cache when it can, and otherwise asks the road and stores the answer.
// The record is reset even when the index is refused, leaving only its number set and no lift.
bool CRoot::EventLog(std::uint32_t index, CJourRecord& record) {
  record.Init();
  record.Lift = nullptr;
  record.Number = index;
  // Indexes start at 1: with a count of 3, 1 to 3 pass while 0 and 4 are refused. A count above
  // 0x7FFFFFFF turns negative when stored and is refused as well.
  if (index < 1 || m_selectionCount < 0 || index > static_cast<std::uint32_t>(m_selectionCount)) return false;
  vexo::ServerRoad& road = Road();
  if (m_events.Find(record, LiftIndex)) return road.Usable(record);
  const auto answer = road.EventLog(index, record);
  // Nothing is cached for this answer, so a later call for the same index asks the road again.
  if (answer == vexo::ServerRoad::RecordAnswer::None) return false;
  // Set again because the road was free to overwrite the whole record, and the cache has to find
  // it under this index.
  record.Number = index;
  record.Resolve(LiftIndex);
  m_events.Insert(record, LiftIndex);
  // The record was cached whatever the answer, but only a real one counts as success here. Usable
  // is asked on each call, cached or not, so its verdict is not stored.
  return answer == vexo::ServerRoad::RecordAnswer::Record && road.Usable(record);
}

bool CRoot::CloseLog() {
  // Local state is cleared before the road is asked, so the selection is gone here even if closing
  // fails there.
  m_selectionCount = 0;
  m_events.clear();
  return Road().CloseLog();
}

bool CRoot::ParamStatist(std::int32_t lift, vexo::OleDate& date, double& value) {
  date = vexo::OleDate::Null();
  value = 0.0;
  return Road().ParamStatist(Id(lift), date, value);
}

// Common to statistics and check points: the member pointer names the operation and Road supplies
// the object. The count is the same m_selectionCount the journal uses, so opening one selection
// replaces the count of the other.
bool CRoot::OpenSelection(std::uint32_t& count,
                          bool (vexo::ServerRoad::*open)(const CDispMsg::OpenSel&, std::uint32_t&),
                          const CDispMsg::OpenSel& selection) {
  count = 0;
  m_selectionCount = 0;
  if (!(Road().*open)(selection, count)) return false;
  m_selectionCount = static_cast<std::int32_t>(count);
  return true;
}

bool CRoot::StateOpenStatist(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                             const vexo::OleDate& to) {
  return OpenSelection(count, &vexo::ServerRoad::StateOpenStatist, {Id(lift), from, to});
}

bool CRoot::GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, vexo::OleDate& date,
                        std::array<std::uint32_t, 4>& values) {
  // The index is passed on unchecked; unlike EventLog, this neither tests it against the selection
  // count nor caches the record.
  return Road().GetStatDriv(index, lift, value, date, values);
}

bool CRoot::CloseStatDriv() {
  m_selectionCount = 0;
  return Road().CloseStatDriv();
}

bool CRoot::StateOpenErr(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                         const vexo::OleDate& to) {
  return OpenSelection(count, &vexo::ServerRoad::StateOpenErr, {Id(lift), from, to});
}

bool CRoot::GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1,
                          std::uint32_t& value2, vexo::OleDate& date, std::uint32_t& count,
                          std::array<std::uint8_t, kCheckPointBytes>& bytes) {
  return Road().GetCheckPoint(index, lift, value1, value2, date, count, bytes);
}

bool CRoot::CloseCheckPoint() {
  m_selectionCount = 0;
  return Road().CloseCheckPoint();
}

bool CRoot::SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  return Road().SendMsg(Id(unit), value, bytes);
}

bool CRoot::SubscripMsg(std::int32_t unit, bool on) { return Road().SubscripMsg(Id(unit), on); }

bool CRoot::ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                       std::uint32_t& value) {
  value = 0;
  return Road().ChangeUser(user, extra, password, value);
}

// Stores the credentials on both roads, but only the remote link needs a new key. The team serves
// as SetKey's prefix, so an empty team selects the link's own key rule.
void CRoot::TakeUser(const std::wstring& user, const std::wstring& password) {
  m_userName = user;
  m_password = password;
  if (!m_remote) return;
  // The order matters: the key is made even when the link is stopped, and the keep-alive follows
  // only if that succeeded and the link runs.
  if (m_sender.SetKey(m_team, m_userName, m_systemKey + m_password, m_profileName) && m_sender.Running())
    m_sender.SendKeepAlive();
}

bool CRoot::SaveProfile(const std::wstring& number, const std::wstring& profile) {
  return Road().SaveProfile(number, profile);
}

void CRoot::StatLUNode() { Road().StatLUNode(); }

bool CRoot::Event(const CJourRecord& record) {
  // In administrator mode the event is not passed to the road, yet the caller is told it
  // succeeded.
  if (m_serverState.Administrator()) return true;
  return Road().Event(record);
}
