/*
 * Carries out the console's operations by handing m_root.CallServer a method name and a lambda
 * that calls the server object. The lambda can run twice, so several of them reset their locals at
 * the start of each run. Answers are collected in locals and copied to the caller once the HRESULT
 * is known; which codes let them through differs between methods. The selections instead build a
 * CDispMsg, send it with CallAsync and parse the reply into a record count.
 */
#include "console/model/BusRoad.h"

#include <algorithm>

#include "console/model/Root.h"

namespace vexo {

namespace {

constexpr std::size_t kMaxEventFaultBytes = 100;

OleDate ValidDate(double value) { return OleDate(value); }

// Each lift command's method and its name in the failure text.
struct CommandMethod {
  const wchar_t* name;
  HRESULT (IVEXODsp::*call)(std::uint32_t);
};
// Pairs the text and the method pointer in one place, so a failure is logged under the method that
// was really called. RefreshLU shares the final return, which also gives a value outside the
// enumeration a callable method.
CommandMethod MethodOf(ServerRoad::LiftCommand command) {
  switch (command) {
    case ServerRoad::LiftCommand::GradOff:
      return {L"GradOff", &IVEXODsp::GradOff};
    case ServerRoad::LiftCommand::TestGGS:
      return {L"TestGGS", &IVEXODsp::TestGGS};
    case ServerRoad::LiftCommand::Suspend:
      return {L"Suspend", &IVEXODsp::Suspend};
    case ServerRoad::LiftCommand::CleanErr:
      return {L"CleanErr", &IVEXODsp::CleanErr};
    case ServerRoad::LiftCommand::RefreshLU:
      break;
  }
  return {L"RefreshLU", &IVEXODsp::RefreshLU};
}

}  // namespace

// Only S_OK counts as success here: S_FALSE, which is not negative and would pass a plain sign
// test, gives false.
bool BusRoad::OnGGS(std::uint32_t lift, std::uint32_t point) {
  return m_root.CallServer(L"OnGGS", false, [&](IVEXODsp& d) { return d.OnGGS(lift, point); }) == S_OK;
}

bool BusRoad::OffGGS(std::uint32_t lift) {
  return m_root.CallServer(L"OffGGS", false, [&](IVEXODsp& d) { return d.OffGGS(lift); }) == S_OK;
}

bool BusRoad::SubscripDial(std::uint32_t unit, std::uint32_t mode) {
  return m_root.CallServer(L"SubscripDial", false, [&](IVEXODsp& d) { return d.SubscripDial(unit, mode); }) ==
         S_OK;
}

bool BusRoad::GetStatusGroup(std::uint32_t group, std::uint32_t& status) {
  std::uint32_t got = 0;
  const HRESULT hr = m_root.CallServer(L"GetStatusGroup", false, [&](IVEXODsp& d) {
    // Cleared on each run, so that a second call does not start with what the first one left.
    got = 0;
    return d.GetStatusGroup(group, got);
  });
  // Written on failure too: the caller's old status is not kept, and it reads 0 unless the server
  // filled in a value.
  status = got;
  return hr == S_OK;
}

void BusRoad::OpenScanState(std::uint32_t lift) {
  m_root.CallServer(L"OpenScanState", false, [&](IVEXODsp& d) { return d.OpenScanState(lift); });
}

// The three outputs change together or not at all. A false result does not tell which: S_FALSE and
// E_FAIL fill them as well, any other failure leaves the caller's values alone.
bool BusRoad::NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                        std::uint32_t& value2) {
  std::uint32_t v1 = 0, v2 = 0;
  std::wstring t;
  const HRESULT hr =
      m_root.CallServer(L"NextState", false, [&](IVEXODsp& d) { return d.NextState(lift, v1, t, v2); });
  // The server's negative answer and its refusal still say something.
  if (hr == S_OK || hr == S_FALSE || hr == E_FAIL) {
    value1 = v1;
    text = t;
    value2 = v2;
  }
  return hr == S_OK;
}

bool BusRoad::StateCar(std::uint32_t lift, std::wstring& text, OleDate& date1, OleDate& date2) {
  std::wstring t;
  double d1 = 0.0, d2 = 0.0;
  const HRESULT hr =
      m_root.CallServer(L"StateCar", false, [&](IVEXODsp& d) { return d.StateCar(lift, t, d1, d2); });
  // The same rule as in NextState: the text and both dates are taken from a negative answer too.
  if (hr == S_OK || hr == S_FALSE || hr == E_FAIL) {
    text = t;
    date1 = ValidDate(d1);
    date2 = ValidDate(d2);
  }
  return hr == S_OK;
}

bool BusRoad::MngOutput(std::uint32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) {
  // The server method takes Bytes, not a span. The copy is made once outside the lambda, so a
  // second call sends the same data.
  const Bytes data(bytes.begin(), bytes.end());
  return m_root.CallServer(L"MngOutput", false,
                           [&](IVEXODsp& d) { return d.MngOutput(lift, output, data); }) == S_OK;
}

bool BusRoad::Command(LiftCommand command, std::uint32_t lift) {
  const CommandMethod method = MethodOf(command);
  return m_root.CallServer(method.name, false, [&](IVEXODsp& d) { return (d.*method.call)(lift); }) == S_OK;
}

// The steps run in order and stop at the first that fails: a request that could not be made is not
// sent, and a failed call is not parsed. The count is written only after all three succeed. The
// parser is a member pointer because each kind of selection has its own reply.
bool BusRoad::OpenSelection(bool made, CDispMsg& request, bool (CDispMsg::*parse)(CDispMsg::Opened&),
                            std::uint32_t& count) {
  CDispMsg reply;
  CDispMsg::Opened opened;
  if (!made || !m_root.CallAsync(request, reply) || !(reply.*parse)(opened)) return false;
  count = opened.count;
  return true;
}

bool BusRoad::StateOpenLog(const CDispMsg::OpenJour& selection, std::uint32_t& count) {
  CDispMsg request;
  const bool made = request.MakeOpenJour(selection);
  // The parser must match the Make function above, since OpenSelection cannot tell one kind of
  // reply from another.
  return OpenSelection(made, request, &CDispMsg::ParseJourOpened, count);
}

bool BusRoad::StateOpenStatist(const CDispMsg::OpenSel& selection, std::uint32_t& count) {
  CDispMsg request;
  const bool made = request.MakeOpenStatist(selection);
  return OpenSelection(made, request, &CDispMsg::ParseStatistOpened, count);
}

bool BusRoad::StateOpenErr(const CDispMsg::OpenSel& selection, std::uint32_t& count) {
  CDispMsg request;
  const bool made = request.MakeOpenErr(selection);
  return OpenSelection(made, request, &CDispMsg::ParseErrOpened, count);
}

// Gives three outcomes. A negative HRESULT is None and leaves the record untouched; S_OK is
// Record; any other code that is not negative, such as S_FALSE, is Refusal, with the record
// already filled from the answer.
ServerRoad::RecordAnswer BusRoad::EventLog(std::uint32_t index, CJourRecord& record) {
  IVEXODsp::LogRecord r;
  const HRESULT hr = m_root.CallServer(L"EventLog", false, [&](IVEXODsp& d) {
    // A fresh record for each run, so text or fault bytes of a first attempt cannot mix with the
    // second.
    r = IVEXODsp::LogRecord();
    return d.EventLog(index, r);
  });
  if (hr < 0) return RecordAnswer::None;
  record.Key = r.key;
  record.IdLift = r.lift;
  record.Time = ValidDate(r.date);
  record.FaultBits.Parse(r.faultBytes.data(), r.faultBytes.size());
  record.AuxByte = r.fields.AuxByte;
  record.AuxNumber = r.fields.AuxNumber;
  record.Flags = r.fields.Flags;
  record.Status = r.fields.Status;
  record.Class = r.fields.Class;
  record.Text = r.text;
  return hr == S_OK ? RecordAnswer::Record : RecordAnswer::Refusal;
}

bool BusRoad::CloseLog() {
  return m_root.CallServer(L"CloseLog", false, [](IVEXODsp& d) { return d.CloseLog(); }) == S_OK;
}

bool BusRoad::ParamStatist(std::uint32_t lift, OleDate& date, double& value) {
  CDispMsg request, reply;
  CDispMsg::StatParam p;
  if (!request.MakeStatParamReq(lift) || !m_root.CallAsync(request, reply) || !reply.ParseStatParam(p))
    return false;
  // As an OLE date 0.0 is a real day, 30 December 1899, so it has to be turned into Null
  // explicitly or it would be shown as that date.
  date = p.time.Value() == 0.0 ? OleDate::Null() : p.time;  // the server's "no date"
  value = p.value;
  return true;
}

// The lift goes both ways: its value is sent and the server's replaces it. The casts keep the
// bits, so -1 travels as 0xFFFFFFFF and comes back as -1. A code that is not negative but also not
// S_OK fills the outputs and still returns false.
bool BusRoad::GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, OleDate& date,
                          std::array<std::uint32_t, 4>& values) {
  std::uint32_t id = static_cast<std::uint32_t>(lift);
  IVEXODsp::StatDriv out;
  const HRESULT hr = m_root.CallServer(L"GetStatDriv", false, [&](IVEXODsp& d) {
    // The server may have overwritten id in a first run, so it is taken from the caller's lift
    // again.
    id = static_cast<std::uint32_t>(lift);
    return d.GetStatDriv(index, id, out);
  });
  if (hr < 0) return false;
  lift = static_cast<std::int32_t>(id);
  value = out.value;
  date = ValidDate(out.date);
  values = out.values;
  return hr == S_OK;
}

bool BusRoad::CloseStatDriv() {
  return m_root.CallServer(L"CloseStatDriv", false, [](IVEXODsp& d) { return d.CloseStatDriv(); }) == S_OK;
}

bool BusRoad::GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1,
                            std::uint32_t& value2, OleDate& date, std::uint32_t& count,
                            std::array<std::uint8_t, kCheckPointBytes>& bytes) {
  std::uint32_t id = static_cast<std::uint32_t>(lift);
  IVEXODsp::CheckPoint out;
  const HRESULT hr = m_root.CallServer(L"GetCheckPoint", true, [&](IVEXODsp& d) {
    id = static_cast<std::uint32_t>(lift);
    out = IVEXODsp::CheckPoint();
    return d.GetCheckPoint(index, id, out);
  });
  // More bytes than the caller's buffer holds is no answer at all.
  if (hr < 0 || out.bytes.size() > kCheckPointBytes) return false;
  lift = static_cast<std::int32_t>(id);
  value1 = out.value1;
  value2 = out.value2;
  date = ValidDate(out.date);
  count = static_cast<std::uint32_t>(out.bytes.size());
  // Only the first count bytes are written; those behind them keep what the caller's array held.
  std::copy(out.bytes.begin(), out.bytes.end(), bytes.begin());
  return hr == S_OK;
}

bool BusRoad::CloseCheckPoint() {
  return m_root.CallServer(L"CloseCheckPoint", true, [](IVEXODsp& d) { return d.CloseCheckPoint(); }) == S_OK;
}

bool BusRoad::SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  const Bytes data(bytes.begin(), bytes.end());
  return m_root.CallServer(L"SendMsg", true, [&](IVEXODsp& d) { return d.SendMsg(unit, value, data); }) ==
         S_OK;
}

bool BusRoad::SubscripMsg(std::uint32_t unit, bool on) {
  return m_root.CallServer(L"SubscripMsg", true,
                           [&](IVEXODsp& d) { return d.SubscripMsg(unit, on ? 1 : 0); }) == S_OK;
}

// The unnamed second text is not sent: the server gets the user and the password. The value is
// written on failure too, as in GetStatusGroup.
bool BusRoad::ChangeUser(const std::wstring& user, const std::wstring&, const std::wstring& password,
                         std::uint32_t& value) {
  std::uint32_t got = 0;
  const HRESULT hr = m_root.CallServer(L"ChangeUser", true, [&](IVEXODsp& d) {
    got = 0;
    return d.ChangeUser(user, password, got);
  });
  value = got;
  return hr == S_OK;
}

bool BusRoad::SaveProfile(const std::wstring& number, const std::wstring& profile) {
  return m_root.CallServer(L"SaveProfile", true,
                           [&](IVEXODsp& d) { return d.SaveProfile(number, profile); }) == S_OK;
}

// The call is made for its effect on the server alone: the seven numbers and the result are
// dropped.
void BusRoad::StatLUNode() {
  std::array<std::uint32_t, 7> ignored{};
  m_root.CallServer(L"StatLUNode", true, [&](IVEXODsp& d) { return d.StatLUNode(0, 0, 0, ignored); });
}

bool BusRoad::Event(const CJourRecord& record) {
  std::uint8_t faults[kMaxEventFaultBytes];
  // Export is given the buffer's size as its limit, and only the n bytes it reports are sent.
  const std::size_t n = record.FaultBits.Export(faults, sizeof faults);
  const Bytes bytes(faults, faults + n);
  // Filled by position, so the order here has to follow the declaration of EventFields.
  const EventFields fields{record.AuxByte, record.AuxNumber, record.Flags, record.Status, record.Class};
  return m_root.CallServer(L"Event", false, [&](IVEXODsp& d) {
    return d.Event(record.IdLift, record.Time.Value(), bytes, fields, record.Text);
  }) == S_OK;
}

}  // namespace vexo
