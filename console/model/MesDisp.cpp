#include "console/model/MesDisp.h"

#include <algorithm>

#include "common/link/data/StatusXml.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/AlarmList.h"
#include "console/model/ConsoleShell.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"

namespace {

void Apply(CLift& lift, const vexo::LiftStatusXml& s, const vexo::RemoteLinkEnv& env) {
  if (s.sost) {
    lift.m_times[1] = env.now();
    lift.m_faults.Parse(s.sost->bytes.data(), s.sost->count);
    lift.m_stateBytes[CMesDisp::kStateReceived] = 1;
  }
  if (s.pic && s.pic->count >= 2) {
    lift.m_alarmKind = s.pic->bytes[0];
    lift.m_subState = s.pic->bytes[1];
    lift.m_phase = 1;
  }
  if (s.typ && s.typ->count >= 3) {
    const auto& b = s.typ->bytes;
    lift.Type = b[0];
    lift.CDev::Model = b[1];
    lift.Mode = b[2] & 3;
    lift.Bit1_5 = (b[2] >> 2) & 1;
    lift.Bit2_5 = (b[2] >> 3) & 1;
    lift.Bit2_2 = (b[2] >> 4) & 1;
    if (lift.CDev::Slot) lift.CDev::Slot->m_stateFlag = (b[2] >> 5) & 1;
    if (s.typ->count >= 5) lift.m_version = static_cast<std::uint16_t>(b[3] + 256 * b[4]);
  }
  if (s.srv) {
    const std::size_t n = s.srv->count <= 4 ? s.srv->count : 0;
    for (std::size_t i = 0; i < 4; ++i)
      lift.m_stateBytes[CMesDisp::kServiceBytes + i] = i < n ? s.srv->bytes[i] : 0;
    lift.m_stateBytes[CMesDisp::kServiceCount] = static_cast<std::uint8_t>(n);
  }
  if (lift.Type == CMesDisp::kTypeController12 || lift.Type == CMesDisp::kTypeController14) {
    lift.Mode = 3;
    lift.Bit1_5 = lift.Bit2_5 = lift.Bit2_2 = 1;
    if (lift.CDev::Slot) lift.CDev::Slot->m_stateFlag = 1;
    lift.m_stateBytes[CMesDisp::kServiceBytes + 1] |= 0x12;
  }
}

}  // namespace

void CMesDisp::ttdGetStatus(CRoot& root, std::wstring_view text, const vexo::RemoteLinkEnv& env) {
  const vexo::StatusTextParse parsed = vexo::ParseStatusText(text);
  for (const vexo::LiftStatusXml& s : parsed.lifts) {
    auto* lift = dynamic_cast<CLift*>(root.LiftIndex.Find(s.id));
    if (!lift) {
      env.shell->Put(vexo::Format(L"Not find lift IdDB=%d", s.id));
      continue;
    }
    if (lift->InsContr == 0) continue;
    Apply(*lift, s, env);
    if (lift->GetAlarmKind() != 0 && env.console->LiftPassesFilter(*lift)) {
      lift->m_phase = 1;
      if (env.alarms) env.alarms->Add(*lift);
    }
  }
  if (parsed.error) {
    env.shell->PutErr(parsed.error->Text(), parsed.error->Code(), false);
    // The whole text for the one who reads the log: it tells which element broke.
    env.shell->Put(L"CMesDisp::ttdGetStatus:");
    env.shell->Put(std::wstring(text));
  }
  if (env.alarms && !env.alarms->Lifts().empty() && root.AvtoOpenNewErr != 0)
    env.gui->Post(vexo::kMsgOpenNewErrors, 0, 0);
}
