// The root's operations on the dispatch server, on both roads: a method of the server on this
// computer, or a message or a request on the remote link.
#include <algorithm>

#include "console/model/Root.h"
#include "platform/text/Text.h"

namespace {

using vexo::E_FAIL;
using vexo::HRESULT;
using vexo::S_OK;

// The remote link's message types of the operations that expect no answer.
constexpr std::uint8_t kMsgSubscripDial = 10, kMsgOpenScanState = 13, kMsgMngOutput = 19, kMsgGradOff = 20,
                       kMsgTestGGS = 21, kMsgSuspend = 22, kMsgCloseLog = 26, kMsgCloseStatDriv = 37,
                       kMsgCloseCheckPoint = 43, kMsgSendMsg = 44, kMsgSubscripMsg = 45, kMsgRefreshLU = 59;

constexpr int kInfoSeconds = 2;
constexpr int kInfoErrorSeconds = 600;
constexpr std::size_t kMaxEventFaultBytes = 100;

// A message of the type with one 32-bit value, or none.
CDispMsg OneValue(std::uint8_t type, std::uint32_t value, bool& made) {
  CDispMsg m;
  m.Begin(type);
  made = m.PutU32(value);
  return m;
}

// [32-bit id][byte][byte count][count bytes], as MngOutput and SendMsg carry their data.
CDispMsg IdByteData(std::uint8_t type, std::uint32_t id, std::uint8_t value,
                    std::span<const std::uint8_t> bytes, bool& made) {
  CDispMsg m;
  m.Begin(type);
  made = bytes.size() <= 0xFF && m.PutU32(id) && m.PutU8(value) &&
         m.PutU8(static_cast<std::uint8_t>(bytes.size())) && m.PutBytes(bytes);
  return m;
}

vexo::OleDate ValidDate(double value) { return vexo::OleDate(value); }

std::uint32_t Id(std::int32_t idDB) { return static_cast<std::uint32_t>(idDB); }

}  // namespace

bool CRoot::PutRemote(const CDispMsg& message, bool made) {
  if (!made) return false;
  RemoteSender().Put(message);
  return true;
}

void CRoot::LogRemoteFailure(const ErrorXML& error) { Shell().PutErr(error.Text(), error.Code(), false); }

bool CRoot::OnGGS(std::int32_t lift, std::uint32_t point) {
  if (m_remote) {
    // The remote link carries the voice itself: only the root's voice link changes.
    m_voicePoint = point;
    m_voiceGuid = vexo::CreateGuid().value_or(m_nullGuid);
    return false;
  }
  return CallServer(L"OnGGS", false, [&](IVEXODsp& d) { return d.OnGGS(Id(lift), point); }) == S_OK;
}

bool CRoot::OffGGS(std::int32_t lift) {
  if (m_remote) {
    m_voiceGuid = m_nullGuid;
    return false;
  }
  return CallServer(L"OffGGS", false, [&](IVEXODsp& d) { return d.OffGGS(Id(lift)); }) == S_OK;
}

bool CRoot::SubscripDial(std::int32_t unit, std::uint32_t mode) {
  if (m_remote) {
    CDispMsg m;
    m.Begin(kMsgSubscripDial);
    const bool made = m.PutU32(Id(unit)) && m.PutU8(mode == 0 ? 1 : 0);
    return PutRemote(m, made);
  }
  return CallServer(L"SubscripDial", false, [&](IVEXODsp& d) { return d.SubscripDial(Id(unit), mode); }) ==
         S_OK;
}

bool CRoot::GetStatusGroup(std::int32_t group, std::uint32_t& status) {
  status = 0;
  if (m_remote) {
    try {
      status = RemoteSender().GetGroupErr(Id(group));
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  }
  std::uint32_t got = 0;
  const HRESULT hr = CallServer(L"GetStatusGroup", false, [&](IVEXODsp& d) {
    got = 0;
    return d.GetStatusGroup(Id(group), got);
  });
  status = got;
  return hr == S_OK;
}

void CRoot::OpenScanState(std::int32_t lift) {
  if (m_remote) {
    bool made = false;
    const CDispMsg m = OneValue(kMsgOpenScanState, Id(lift), made);
    PutRemote(m, made);
    return;
  }
  CallServer(L"OpenScanState", false, [&](IVEXODsp& d) { return d.OpenScanState(Id(lift)); });
}

bool CRoot::NextState(std::int32_t lift, std::uint32_t& value1, std::wstring& text, std::uint32_t& value2) {
  if (m_remote) {
    try {
      CDispMsg::NextState s;
      const bool more = RemoteSender().NextState(Id(lift), s);
      value1 = s.b1;
      value2 = s.b2;
      text = s.text;
      return more;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  }
  std::uint32_t v1 = 0, v2 = 0;
  std::wstring t;
  const HRESULT hr =
      CallServer(L"NextState", false, [&](IVEXODsp& d) { return d.NextState(Id(lift), v1, t, v2); });
  // The server's negative answer and its refusal still say something.
  if (hr == S_OK || hr == vexo::S_FALSE || hr == E_FAIL) {
    value1 = v1;
    text = t;
    value2 = v2;
  }
  return hr == S_OK;
}

bool CRoot::StateCar(std::int32_t lift, std::wstring& text, vexo::OleDate& date1, vexo::OleDate& date2) {
  date1 = vexo::OleDate::Null();
  date2 = vexo::OleDate::Null();
  if (m_remote) {
    try {
      const CDispMsg::CarState s = RemoteSender().StateCar(Id(lift));
      text = s.text;
      date1 = s.time1;
      date2 = s.time2;
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  }
  std::wstring t;
  double d1 = 0.0, d2 = 0.0;
  const HRESULT hr =
      CallServer(L"StateCar", false, [&](IVEXODsp& d) { return d.StateCar(Id(lift), t, d1, d2); });
  if (hr == S_OK || hr == vexo::S_FALSE || hr == E_FAIL) {
    text = t;
    date1 = ValidDate(d1);
    date2 = ValidDate(d2);
  }
  return hr == S_OK;
}

bool CRoot::MngOutput(std::int32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) {
  if (m_remote) {
    bool made = false;
    const CDispMsg m = IdByteData(kMsgMngOutput, Id(lift), output, bytes, made);
    return PutRemote(m, made);
  }
  const vexo::Bytes data(bytes.begin(), bytes.end());
  return CallServer(L"MngOutput", false, [&](IVEXODsp& d) { return d.MngOutput(Id(lift), output, data); }) ==
         S_OK;
}

bool CRoot::LiftCommand(std::uint8_t type, const wchar_t* method,
                        vexo::HRESULT (IVEXODsp::*call)(std::uint32_t), std::int32_t lift) {
  if (m_remote) {
    bool made = false;
    const CDispMsg m = OneValue(type, Id(lift), made);
    return PutRemote(m, made);
  }
  return CallServer(method, false, [&](IVEXODsp& d) { return (d.*call)(Id(lift)); }) == S_OK;
}

bool CRoot::GradOff(std::int32_t lift) {
  return LiftCommand(kMsgGradOff, L"GradOff", &IVEXODsp::GradOff, lift);
}

bool CRoot::TestGGS(std::int32_t lift) {
  return LiftCommand(kMsgTestGGS, L"TestGGS", &IVEXODsp::TestGGS, lift);
}

bool CRoot::Suspend(std::int32_t lift) {
  return LiftCommand(kMsgSuspend, L"Suspend", &IVEXODsp::Suspend, lift);
}

bool CRoot::RefreshLU(std::int32_t lift) {
  return LiftCommand(kMsgRefreshLU, L"RefreshLU", &IVEXODsp::RefreshLU, lift);
}

bool CRoot::StateOpenLog(std::uint32_t& count, const CDispMsg::OpenJour& selection) {
  count = 0;
  m_selectionCount = 0;
  m_events.clear();
  if (m_remote) {
    try {
      count = RemoteSender().StateOpenLog(selection);
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  } else {
    CDispMsg request, reply;
    CDispMsg::Opened opened;
    if (!request.MakeOpenJour(selection) || !CallAsync(request, reply) || !reply.ParseJourOpened(opened))
      return false;
    count = opened.count;
  }
  m_selectionCount = static_cast<std::int32_t>(count);
  return true;
}

bool CRoot::EventLog(std::uint32_t index, CJourRecord& record) {
  record.Init();
  record.Lift = nullptr;
  record.Number = index;
  if (index < 1 || m_selectionCount < 0 || index > static_cast<std::uint32_t>(m_selectionCount)) return false;
  // A record of the remote link whose flags carry the top bit is one the server could not give.
  const auto usable = [this](const CJourRecord& r) { return !m_remote || (r.Flags & 0x80000000u) == 0; };
  if (m_events.Find(record, LiftIndex)) return usable(record);
  if (m_remote) {
    CDispMsg::Event e;
    try {
      e = RemoteSender().EventLog(index);
    } catch (const ErrorXML& err) {
      LogRemoteFailure(err);
      record.Init();
      record.Number = index;
      return false;
    }
    record.Key = static_cast<std::int64_t>(e.key);
    record.IdLift = e.lift;
    record.Time = e.time;
    if (e.faults.m_count <= CFaultBits::kMaxFlags) record.FaultBits = e.faults;
    record.Flags = e.n1;
    record.Origin = e.b1;
    record.Class = e.b2;
    record.Status = e.b3;
    record.AuxByte = e.b4;
    record.AuxNumber = e.w1;
    record.Text = e.text;
  } else {
    IVEXODsp::LogRecord r;
    const HRESULT hr = CallServer(L"EventLog", false, [&](IVEXODsp& d) {
      r = IVEXODsp::LogRecord();
      return d.EventLog(index, r);
    });
    if (hr < 0) return false;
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
    record.Number = index;
    record.Resolve(LiftIndex);
    m_events.Insert(record, LiftIndex);
    return hr == S_OK;
  }
  record.Resolve(LiftIndex);
  record.Number = index;
  m_events.Insert(record, LiftIndex);
  return usable(record);
}

bool CRoot::CloseLog() {
  m_selectionCount = 0;
  m_events.clear();
  if (m_remote) {
    CDispMsg m;
    m.Begin(kMsgCloseLog);
    return PutRemote(m, true);
  }
  return CallServer(L"CloseLog", false, [](IVEXODsp& d) { return d.CloseLog(); }) == S_OK;
}

bool CRoot::ParamStatist(std::int32_t lift, vexo::OleDate& date, double& value) {
  date = vexo::OleDate::Null();
  value = 0.0;
  if (m_remote) {
    try {
      const CDispMsg::StatParam p = RemoteSender().ParamStatist(Id(lift));
      date = p.time;
      value = p.value;
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  }
  CDispMsg request, reply;
  CDispMsg::StatParam p;
  if (!request.MakeStatParamReq(Id(lift)) || !CallAsync(request, reply) || !reply.ParseStatParam(p))
    return false;
  date = p.time.Value() == 0.0 ? vexo::OleDate::Null() : p.time;  // the server's "no date"
  value = p.value;
  return true;
}

bool CRoot::OpenSelection(std::uint32_t& count, const CDispMsg::OpenSel& selection, const Selection& kind) {
  count = 0;
  m_selectionCount = 0;
  if (m_remote) {
    try {
      count = (RemoteSender().*kind.remote)(selection.lift, selection.from, selection.to);
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  } else {
    CDispMsg request, reply;
    CDispMsg::Opened opened;
    if (!(request.*kind.make)(selection) || !CallAsync(request, reply) || !(reply.*kind.parse)(opened))
      return false;
    count = opened.count;
  }
  m_selectionCount = static_cast<std::int32_t>(count);
  return true;
}

bool CRoot::StateOpenStatist(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                             const vexo::OleDate& to) {
  return OpenSelection(
      count, {Id(lift), from, to},
      {&CSendDisp::StateOpenStatist, &CDispMsg::MakeOpenStatist, &CDispMsg::ParseStatistOpened});
}

bool CRoot::GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, vexo::OleDate& date,
                        std::array<std::uint32_t, 4>& values) {
  if (m_remote) {
    try {
      const CDispMsg::Statist s = RemoteSender().Statist(index, Id(lift));
      lift = static_cast<std::int32_t>(s.lift);
      value = s.n1;
      date = s.time;
      values = {s.n2, s.n3, s.n4, s.n5};
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      value = 0;
      date = vexo::OleDate::Null();
      values = {};
      return false;
    }
  }
  std::uint32_t id = Id(lift);
  IVEXODsp::StatDriv out;
  const HRESULT hr = CallServer(L"GetStatDriv", false, [&](IVEXODsp& d) {
    id = Id(lift);
    return d.GetStatDriv(index, id, out);
  });
  if (hr < 0) return false;
  lift = static_cast<std::int32_t>(id);
  value = out.value;
  date = ValidDate(out.date);
  values = out.values;
  return hr == S_OK;
}

bool CRoot::CloseStatDriv() {
  m_selectionCount = 0;
  if (m_remote) {
    CDispMsg m;
    m.Begin(kMsgCloseStatDriv);
    return PutRemote(m, true);
  }
  return CallServer(L"CloseStatDriv", false, [](IVEXODsp& d) { return d.CloseStatDriv(); }) == S_OK;
}

bool CRoot::StateOpenErr(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                         const vexo::OleDate& to) {
  return OpenSelection(count, {Id(lift), from, to},
                       {&CSendDisp::StateOpenErr, &CDispMsg::MakeOpenErr, &CDispMsg::ParseErrOpened});
}

bool CRoot::GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1,
                          std::uint32_t& value2, vexo::OleDate& date, std::uint32_t& count,
                          std::array<std::uint8_t, kCheckPointBytes>& bytes) {
  if (m_remote) {
    try {
      const CDispMsg::ErrRecord r = RemoteSender().Err(index, Id(lift), kCheckPointBytes);
      lift = static_cast<std::int32_t>(r.lift);
      value1 = r.n1;
      value2 = r.n2;
      date = r.time;
      count = static_cast<std::uint32_t>(r.bytes.size());
      std::copy(r.bytes.begin(), r.bytes.end(), bytes.begin());
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      count = 0;
      return false;
    }
  }
  std::uint32_t id = Id(lift);
  IVEXODsp::CheckPoint out;
  const HRESULT hr = CallServer(L"GetCheckPoint", true, [&](IVEXODsp& d) {
    id = Id(lift);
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
  std::copy(out.bytes.begin(), out.bytes.end(), bytes.begin());
  return hr == S_OK;
}

bool CRoot::CloseCheckPoint() {
  m_selectionCount = 0;
  if (m_remote) {
    CDispMsg m;
    m.Begin(kMsgCloseCheckPoint);
    return PutRemote(m, true);
  }
  return CallServer(L"CloseCheckPoint", true, [](IVEXODsp& d) { return d.CloseCheckPoint(); }) == S_OK;
}

bool CRoot::SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  if (m_remote) {
    bool made = false;
    const CDispMsg m = IdByteData(kMsgSendMsg, Id(unit), value, bytes, made);
    return PutRemote(m, made);
  }
  const vexo::Bytes data(bytes.begin(), bytes.end());
  return CallServer(L"SendMsg", true, [&](IVEXODsp& d) { return d.SendMsg(Id(unit), value, data); }) == S_OK;
}

bool CRoot::SubscripMsg(std::int32_t unit, bool on) {
  if (m_remote) {
    CDispMsg m;
    m.Begin(kMsgSubscripMsg);
    const bool made = m.PutU32(Id(unit)) && m.PutU8(on ? 1 : 0);
    return PutRemote(m, made);
  }
  return CallServer(L"SubscripMsg", true, [&](IVEXODsp& d) { return d.SubscripMsg(Id(unit), on ? 1 : 0); }) ==
         S_OK;
}

bool CRoot::ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                       std::uint32_t& value) {
  value = 0;
  if (m_remote) {
    try {
      value = RemoteSender().ChangeUser(m_team, user, extra, password);
      return true;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      return false;
    }
  }
  std::uint32_t got = 0;
  const HRESULT hr = CallServer(L"ChangeUser", true, [&](IVEXODsp& d) {
    got = 0;
    return d.ChangeUser(user, password, got);
  });
  value = got;
  return hr == S_OK;
}

bool CRoot::SaveProfile(const std::wstring& number, const std::wstring& profile) {
  if (m_remote) return SaveProfileRemote(number, profile);
  return CallServer(L"SaveProfile", true, [&](IVEXODsp& d) { return d.SaveProfile(number, profile); }) ==
         S_OK;
}

bool CRoot::SaveProfileRemote(const std::wstring& number, const std::wstring& profile) {
  const std::wstring start =
      L"Запущена передача информации о профиле на сервер, дождитесь сообщения о завершении передачи";
  Shell().Put(start);
  Shell().InfoMsg(start, false, kInfoSeconds);
  const auto id = static_cast<std::uint32_t>(std::wcstoul(number.c_str(), nullptr, 10));
  bool ok = false;
  if (m_dataPort != 0) {
    constexpr std::uint8_t kProfileKind = 3;
    ok = m_link.sendData ? m_link.sendData(id, profile) : m_sender.SendText(profile, kProfileKind, id);
  }
  if (!ok) {
    try {
      ok = RemoteSender().Profil(static_cast<std::uint8_t>(id), profile) == 0;
    } catch (const ErrorXML& e) {
      LogRemoteFailure(e);
      ok = false;
    }
  }
  if (ok) {
    const std::wstring done = L"Завершена передача информации";
    Shell().Put(done);
    Shell().InfoMsg(done, false, kInfoSeconds);
  } else {
    const std::wstring failed = L"Ошибка при передаче информации";
    Shell().Put(failed);
    Shell().InfoMsg(failed, true, kInfoErrorSeconds);
  }
  return true;
}

void CRoot::StatLUNode() {
  if (m_remote) return;
  std::array<std::uint32_t, 7> ignored{};
  CallServer(L"StatLUNode", true, [&](IVEXODsp& d) { return d.StatLUNode(0, 0, 0, ignored); });
}

bool CRoot::Event(const CJourRecord& record) {
  if (m_serverState.Administrator()) return true;
  std::uint8_t faults[kMaxEventFaultBytes];
  const std::size_t n = record.FaultBits.Export(faults, sizeof faults);
  if (m_remote) {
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
    return PutRemote(m, made);
  }
  const vexo::Bytes bytes(faults, faults + n);
  const vexo::EventFields fields{record.AuxByte, record.AuxNumber, record.Flags, record.Status, record.Class};
  return CallServer(L"Event", false, [&](IVEXODsp& d) {
           return d.Event(record.IdLift, record.Time.Value(), bytes, fields, record.Text);
         }) == S_OK;
}
