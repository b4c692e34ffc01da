/*
 * Turns the root's server operations into traffic on the remote link. A command is built as a
 * CDispMsg and handed to the sender by Put, which reports nothing about how the server took it. A
 * question calls a request of the sender inside a try block: the answer is copied into the
 * caller's variables, while an ErrorXML goes to LogFailure and becomes false or
 * RecordAnswer::None, so it does not leave these methods. The sender, the voice target, the team
 * and the data port belong to the root and are read through m_root at each call.
 */
#include "console/model/RemoteRoad.h"

#include <algorithm>
#include <cwchar>

#include "console/model/Root.h"

namespace vexo {

namespace {

// The remote link's message types of the operations that expect no answer.
constexpr std::uint8_t kMsgSubscripDial = 10, kMsgCleanErr = 18, kMsgOpenScanState = 13, kMsgMngOutput = 19, kMsgGradOff = 20,
                       kMsgTestGGS = 21, kMsgSuspend = 22, kMsgCloseLog = 26, kMsgCloseStatDriv = 37,
                       kMsgCloseCheckPoint = 43, kMsgSendMsg = 44, kMsgSubscripMsg = 45, kMsgRefreshLU = 59;

constexpr int kInfoSeconds = 2;
constexpr int kInfoErrorSeconds = 600;
constexpr std::uint8_t kProfileKind = 3;

// The switch has no default, so a compiler can warn when LiftCommand gains a value. RefreshLU
// breaks out to the final return, which means a value without a case of its own would also be sent
// as kMsgRefreshLU.
std::uint8_t TypeOf(ServerRoad::LiftCommand command) {
  switch (command) {
    case ServerRoad::LiftCommand::GradOff:
      return kMsgGradOff;
    case ServerRoad::LiftCommand::TestGGS:
      return kMsgTestGGS;
    case ServerRoad::LiftCommand::Suspend:
      return kMsgSuspend;
    case ServerRoad::LiftCommand::CleanErr:
      return kMsgCleanErr;
    case ServerRoad::LiftCommand::RefreshLU:
      break;
  }
  return kMsgRefreshLU;
}

// A message of the type with one 32-bit value, or none.
CDispMsg OneValue(std::uint8_t type, std::uint32_t value, bool& made) {
  CDispMsg m;
  m.Begin(type);
  // The outcome of the build travels beside the message in made; pass both to Put, which drops a
  // message whose made is false.
  made = m.PutU32(value);
  return m;
}

// [32-bit id][byte][byte count][count bytes], as MngOutput and SendMsg carry their data.
CDispMsg IdByteData(std::uint8_t type, std::uint32_t id, std::uint8_t value,
                    std::span<const std::uint8_t> bytes, bool& made) {
  CDispMsg m;
  m.Begin(type);
  // The length is checked first because it travels in one byte: 255 bytes still fit, while 256
  // would be cast to a count of 0. The chain stops at the first part that fails, so made is true
  // only for a complete message. Three data bytes give the id, the value, a count of 3 and then
  // the three bytes.
  made = bytes.size() <= 0xFF && m.PutU32(id) && m.PutU8(value) &&
         m.PutU8(static_cast<std::uint8_t>(bytes.size())) && m.PutBytes(bytes);
  return m;
}

// A message of the type alone.
CDispMsg TypeOnly(std::uint8_t type) {
  CDispMsg m;
  m.Begin(type);
  return m;
}

}  // namespace

CSendDisp& RemoteRoad::Sender() { return m_root.RemoteSender(); }

// True means that the message was handed to the sender, not that the server received it or carried
// it out.
bool RemoteRoad::Put(const CDispMsg& message, bool made) {
  if (!made) return false;
  Sender().Put(message);
  return true;
}

void RemoteRoad::LogFailure(const ErrorXML& error) {
  m_root.Shell().PutErr(error.Text(), error.Code(), false);
}

bool RemoteRoad::OnGGS(std::uint32_t, std::uint32_t point) {
  // The remote link carries the voice itself: only the root's voice link changes.
  m_root.m_voicePoint = point;
  // When no GUID can be created the target falls back to m_nullGuid, the same value OffGGS sets.
  // The false below is returned in either case, so it does not tell whether the target changed.
  m_root.m_voiceGuid = CreateGuid().value_or(m_root.m_nullGuid);
  return false;
}

// Only the GUID is reset; m_voicePoint keeps the point of the last OnGGS.
bool RemoteRoad::OffGGS(std::uint32_t) {
  m_root.m_voiceGuid = m_root.m_nullGuid;
  return false;
}

bool RemoteRoad::SubscripDial(std::uint32_t unit, std::uint32_t mode) {
  CDispMsg m;
  m.Begin(kMsgSubscripDial);
  // The flag is the reverse of the argument: mode 0 is sent as 1 and every other mode as 0.
  // SubscripMsg, in contrast, sends its flag as given.
  const bool made = m.PutU32(unit) && m.PutU8(mode == 0 ? 1 : 0);
  return Put(m, made);
}

bool RemoteRoad::GetStatusGroup(std::uint32_t group, std::uint32_t& status) {
  try {
    status = Sender().GetGroupErr(group);
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

void RemoteRoad::OpenScanState(std::uint32_t lift) {
  bool made = false;
  const CDispMsg m = OneValue(kMsgOpenScanState, lift, made);
  // The operation has no result, so a message that could not be built is dropped here without a
  // trace.
  Put(m, made);
}

bool RemoteRoad::NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                           std::uint32_t& value2) {
  try {
    CDispMsg::NextState s;
    // The outputs are filled even when more is false. A caller therefore gets false both for an
    // answer with nothing after it and for a failed request; only the failure leaves its variables
    // untouched and writes to the log.
    const bool more = Sender().NextState(lift, s);
    value1 = s.b1;
    value2 = s.b2;
    text = s.text;
    return more;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

bool RemoteRoad::StateCar(std::uint32_t lift, std::wstring& text, OleDate& date1, OleDate& date2) {
  try {
    // The answer is complete before the first output is assigned, so a failed request leaves text
    // and both dates as they were.
    const CDispMsg::CarState s = Sender().StateCar(lift);
    text = s.text;
    date1 = s.time1;
    date2 = s.time2;
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

bool RemoteRoad::MngOutput(std::uint32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) {
  bool made = false;
  const CDispMsg m = IdByteData(kMsgMngOutput, lift, output, bytes, made);
  return Put(m, made);
}

bool RemoteRoad::Command(LiftCommand command, std::uint32_t lift) {
  bool made = false;
  const CDispMsg m = OneValue(TypeOf(command), lift, made);
  return Put(m, made);
}

bool RemoteRoad::StateOpenLog(const CDispMsg::OpenJour& selection, std::uint32_t& count) {
  try {
    count = Sender().StateOpenLog(selection);
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

// The member pointer chooses the request, so both selections share one way of passing the lift and
// period and of handling failure. On failure count keeps the caller's value.
bool RemoteRoad::OpenSelection(std::uint32_t (CSendDisp::*open)(std::uint32_t, const OleDate&,
                                                                const OleDate&),
                               const CDispMsg::OpenSel& selection, std::uint32_t& count) {
  try {
    count = (Sender().*open)(selection.lift, selection.from, selection.to);
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

bool RemoteRoad::StateOpenStatist(const CDispMsg::OpenSel& selection, std::uint32_t& count) {
  return OpenSelection(&CSendDisp::StateOpenStatist, selection, count);
}

bool RemoteRoad::StateOpenErr(const CDispMsg::OpenSel& selection, std::uint32_t& count) {
  return OpenSelection(&CSendDisp::StateOpenErr, selection, count);
}

ServerRoad::RecordAnswer RemoteRoad::EventLog(std::uint32_t index, CJourRecord& record) {
  // Declared outside the try so that the record is filled only after the request has succeeded; on
  // failure the caller's record is unchanged.
  CDispMsg::Event e;
  try {
    e = Sender().EventLog(index);
  } catch (const ErrorXML& err) {
    LogFailure(err);
    return RecordAnswer::None;
  }
  record.Key = static_cast<std::int64_t>(e.key);
  record.IdLift = e.lift;
  record.Time = e.time;
  // A fault set with a count above kMaxFlags is not taken over: the record then keeps the
  // FaultBits it came with, while its other fields below are still replaced.
  if (e.faults.m_count <= CFaultBits::kMaxFlags) record.FaultBits = e.faults;
  // The flags are copied with their top bit, which Usable tests later. RecordAnswer::Record
  // therefore means that an answer came, not that the record can be used.
  record.Flags = e.n1;
  record.Origin = e.b1;
  record.Class = e.b2;
  record.Status = e.b3;
  record.AuxByte = e.b4;
  record.AuxNumber = e.w1;
  record.Text = e.text;
  return RecordAnswer::Record;
}

bool RemoteRoad::CloseLog() { return Put(TypeOnly(kMsgCloseLog), true); }

bool RemoteRoad::ParamStatist(std::uint32_t lift, OleDate& date, double& value) {
  try {
    const CDispMsg::StatParam p = Sender().ParamStatist(lift);
    date = p.time;
    value = p.value;
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

bool RemoteRoad::GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, OleDate& date,
                             std::array<std::uint32_t, 4>& values) {
  try {
    // The lift is both input and output: the request carries the caller's value, and the lift
    // named in the answer replaces it.
    const CDispMsg::Statist s = Sender().Statist(index, static_cast<std::uint32_t>(lift));
    lift = static_cast<std::int32_t>(s.lift);
    value = s.n1;
    date = s.time;
    values = {s.n2, s.n3, s.n4, s.n5};
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    // Unlike most questions here, a failure clears the outputs, so figures of an earlier record
    // cannot be taken for this one. The lift keeps the value it was asked with.
    value = 0;
    date = OleDate::Null();
    values = {};
    return false;
  }
}

bool RemoteRoad::CloseStatDriv() { return Put(TypeOnly(kMsgCloseStatDriv), true); }

bool RemoteRoad::GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1,
                               std::uint32_t& value2, OleDate& date, std::uint32_t& count,
                               std::array<std::uint8_t, kCheckPointBytes>& bytes) {
  try {
    const CDispMsg::ErrRecord r = Sender().Err(index, static_cast<std::uint32_t>(lift), kCheckPointBytes);
    lift = static_cast<std::int32_t>(r.lift);
    value1 = r.n1;
    value2 = r.n2;
    date = r.time;
    // Only the first count bytes of the array come from this answer; anything after them is what
    // the caller had there. A failure sets count to 0 and leaves the other outputs alone.
    count = static_cast<std::uint32_t>(r.bytes.size());
    std::copy(r.bytes.begin(), r.bytes.end(), bytes.begin());
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    count = 0;
    return false;
  }
}

bool RemoteRoad::CloseCheckPoint() { return Put(TypeOnly(kMsgCloseCheckPoint), true); }

bool RemoteRoad::SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  bool made = false;
  const CDispMsg m = IdByteData(kMsgSendMsg, unit, value, bytes, made);
  return Put(m, made);
}

bool RemoteRoad::SubscripMsg(std::uint32_t unit, bool on) {
  CDispMsg m;
  m.Begin(kMsgSubscripMsg);
  const bool made = m.PutU32(unit) && m.PutU8(on ? 1 : 0);
  return Put(m, made);
}

bool RemoteRoad::ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                            std::uint32_t& value) {
  try {
    // Only the server is asked here. The root's own user name and password stay as they are, so
    // the caller has to switch them after success, which is what CRoot::TakeUser is for.
    value = Sender().ChangeUser(m_root.m_team, user, extra, password);
    return true;
  } catch (const ErrorXML& e) {
    LogFailure(e);
    return false;
  }
}

// Tries the data transfer first and falls back to an ordinary request. The result is true in every
// case: the operator learns the outcome from the log and the information message, so a caller must
// not read true as delivered.
bool RemoteRoad::SaveProfile(const std::wstring& number, const std::wstring& profile) {
  ConsoleShell& shell = m_root.Shell();
  const std::wstring start =
      L"Запущена передача информации о профиле на сервер, дождитесь сообщения о завершении передачи";
  shell.Put(start);
  shell.InfoMsg(start, false, kInfoSeconds);
  // Text that does not begin with a decimal number gives id 0 without an error.
  const auto id = static_cast<std::uint32_t>(std::wcstoul(number.c_str(), nullptr, 10));
  bool ok = false;
  // Data port 0 means no TCP transfer, so ok stays false and the request below does the work. With
  // a port, sendData replaces the sender's own transfer when it is set.
  if (m_root.m_dataPort != 0)
    ok = m_root.m_link.sendData ? m_root.m_link.sendData(id, profile)
                                : m_root.m_sender.SendText(profile, kProfileKind, id);
  if (!ok) {
    try {
      // An answer of 0 is the success; any other value, like an exception, leads to the error
      // message.
      ok = Sender().Profil(static_cast<std::uint8_t>(id), profile) == 0;
    } catch (const ErrorXML& e) {
      LogFailure(e);
      ok = false;
    }
  }
  if (ok) {
    const std::wstring done = L"Завершена передача информации";
    shell.Put(done);
    shell.InfoMsg(done, false, kInfoSeconds);
  } else {
    const std::wstring failed = L"Ошибка при передаче информации";
    shell.Put(failed);
    shell.InfoMsg(failed, true, kInfoErrorSeconds);
  }
  return true;
}

// The reverse of the mapping in EventLog, except that the record's Key and Origin are not sent:
// key and b1 stay as a new Event has them. Class, Status and AuxByte are narrowed to 8 bits and
// AuxNumber to 16.
bool RemoteRoad::Event(const CJourRecord& record) {
  CDispMsg::Event e;
  e.lift = record.IdLift;
  e.time = record.Time;
  e.n1 = record.Flags;
  e.b2 = static_cast<std::uint8_t>(record.Class);
  e.b3 = static_cast<std::uint8_t>(record.Status);
  e.b4 = static_cast<std::uint8_t>(record.AuxByte);
  e.w1 = static_cast<std::uint16_t>(record.AuxNumber);
  e.faults = record.FaultBits;
  e.text = record.Text;
  CDispMsg m;
  const bool made = m.MakeEvent(e);
  return Put(m, made);
}

}  // namespace vexo
