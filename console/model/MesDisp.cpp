#include "console/model/MesDisp.h"

#include <algorithm>

#include "common/link/crypto/Digest.h"
#include "common/link/data/StatusXml.h"
#include "console/model/AlarmList.h"
#include "console/model/ConsoleShell.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"

namespace {

void Apply(CLift& lift, const vexo::LiftStatusXml& s, const vexo::RemoteLinkEnv& env) {
  if (s.sost) {
    CDev::Report& report = lift.ReportedForWrite();
    report.m_times[1] = env.now();
    report.m_faults.Parse(s.sost->bytes.data(), s.sost->count);
    lift.m_stateBytes[CLift::kStateReceived] = 1;
  }
  if (s.pic && s.pic->count >= 2) {
    lift.m_alarmKind = s.pic->bytes[0];
    lift.m_subState = s.pic->bytes[1];
    lift.m_alarmColumn = 1;
  }
  if (s.typ) lift.SetUnitConfig(s.typ->bytes.data(), s.typ->count);
  if (s.srv) lift.SetServiceBytes(s.srv->bytes.data(), s.srv->count);
  lift.ForceFullUnitConfig();
  lift.ForceFullUnitOutputs();
}

}  // namespace

void CMesDisp::ttdGetStatus(CRoot& root, std::wstring_view text, const vexo::RemoteLinkEnv& env) {
  const vexo::StatusTextParse parsed = vexo::ParseStatusText(text);
  // A text full of lifts this console does not hold must not flood the log: the first few by
  // name, then one line with the count.
  constexpr int kNamedUnknown = 5;
  int unknown = 0;
  for (const vexo::LiftStatusXml& s : parsed.lifts) {
    auto* lift = dynamic_cast<CLift*>(root.LiftIndex.Find(s.id));
    if (!lift) {
      if (++unknown <= kNamedUnknown) env.shell->Put(vexo::Format(L"Not find lift IdDB=%d", s.id));
      continue;
    }
    if (lift->InsContr == 0) continue;
    Apply(*lift, s, env);
    if (lift->GetAlarmKind() != 0 && env.console->LiftPassesFilter(*lift)) {
      lift->m_alarmColumn = 1;
      if (env.alarms) env.alarms->Add(*lift);
    }
  }
  if (unknown > kNamedUnknown)
    env.shell->Put(vexo::Format(L"Not find lift: %d lifts of the status text in all", unknown));
  if (parsed.error) {
    env.shell->PutErr(parsed.error->Text(), parsed.error->Code(), false);
    // The text can be megabytes: its length and check value tell it apart from the server's copy.
    env.shell->Put(vexo::Format(L"CMesDisp::ttdGetStatus: text of %d chars, CRC32 %08X",
                                static_cast<int>(text.size()), ::Crc32OfText(text)));
  }
  if (env.alarms && !env.alarms->Lifts().empty() && root.AvtoOpenNewErr != 0)
    env.gui->Post(vexo::kMsgOpenNewErrors, 0, 0);
}
