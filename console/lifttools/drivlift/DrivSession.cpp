/*
 * Turns button presses, timer ticks and messages for one lift into server operations, console
 * calls and journal events. OnOpenTimer subscribes to the unit's data, and m_subscribed is changed
 * together with each SubscripDial call from then on. A voice link and the subscription exclude
 * each other at the switch: VoiceOn sets m_inVoice and unsubscribes, VoiceOff clears it and
 * subscribes again. Close refuses while m_inVoice is set, so the panel time limit ends the link
 * first. Whatever ends the session leaves its code in m_result.
 */
#include "console/lifttools/drivlift/DrivSession.h"

#include "common/link/errors/ErrorXML.h"

namespace vexo::drivlift {

namespace {
constexpr int kSoundVoiceFailed = 136;
constexpr int kModeOnLift = 1;

bool HasOutputs(std::int32_t unitType) { return unitType == 11 || unitType == 12 || unitType == 14; }
}  // namespace

// An output without a definition gets a built-in caption but keeps usable false, so it is neither
// enabled nor drawn on the icon.
OutputView ViewOutput(const OutputDef& def, int index, bool on, bool subscribed, bool right) {
  OutputView view;
  if (def.defined) {
    view.usable = !def.disabled;
    // The caption names what a click will do, not the present state: an output that is on shows
    // its switch-off text.
    view.text = on ? def.shortOff : def.shortOn;
  } else {
    view.text = std::wstring(on ? L"Выключить Выход" : L"Включить Выход") + (index == 0 ? L" 1" : L" 2");
  }
  view.enabled = view.usable && subscribed && right;
  view.showOnIcon = view.usable && on;
  return view;
}

DrivSession::DrivSession(const DrivSettings& settings, const DrivRights& rights, IDrivServer& server,
                         IDrivConsole& console, vexo::IDialogTimers& timers)
    : m_settings(settings), m_rights(rights), m_server(server), m_console(console), m_timers(timers) {}

std::array<std::wstring, 4> DrivSession::Commands() const {
  return CommandItems(m_settings.typ, m_settings.onLift, m_settings.canSmoothOff, m_rights);
}

Enabling DrivSession::ComputeEnabling(bool on) const {
  Enabling e;
  const bool voice = m_rights.Holds(kRightVoice);
  e.cabin = e.machineRoom = e.intercoms = on && voice;
  e.execute = e.postpone = e.refresh = e.close = e.commands = e.shortFormItem = on;
  e.resetFaults = on && m_rights.Holds(kRightResetFaults);
  e.reaction = on && !m_settings.fixedReaction;
  // The end button is the exact opposite of the others: it works only while a link is on.
  e.endVoice = !on;
  return e;
}

void DrivSession::OnOpenTimer() {
  // The timer would repeat; killing it here makes the opening steps run once.
  m_timers.KillTimer(kTimerOpen);
  m_console.Journal(17, m_console.EventText(17));
  if (m_settings.voiceTest) m_server.TestGGS();
  if (m_settings.timeDriv > 0) {
    m_panelSeconds = 0;
    m_timers.SetTimer(kTimerPanel, 1000);
  }
  m_subscribed = true;
  m_server.SubscripDial(1);
}

void DrivSession::OnTimer(int id) {
  switch (id) {
    case kTimerOpen:
      OnOpenTimer();
      break;
    case kTimerTalk:
      if (!m_inVoice) break;
      // Counts one-second ticks since VoiceOn: with timeGGS 60 the sixtieth tick ends the link.
      if (++m_talkSeconds >= m_settings.timeGGS) {
        m_console.Beep();
        m_console.LogLine(L"tmWaitGGS");
        EndLink(true, false);
      }
      break;
    case kTimerPanel:
      // The counter advances only when a limit is set, because the first test short-circuits the
      // increment.
      if (m_settings.timeDriv <= 0 || ++m_panelSeconds < m_settings.timeDriv) break;
      m_panelSeconds = 0;
      m_timers.KillTimer(kTimerPanel);
      if (m_inVoice) {
        m_console.LogLine(L"tmWaitDriv");
        // Must come before Close, which does nothing during a link. EndLink subscribes again
        // through VoiceOff, and Close then drops that subscription.
        EndLink(false, true);
      }
      m_console.Beep();
      Close();
      break;
    case kTimerPushToTalk:
      PollTalkKey();
      break;
    case kTimerAutoLink:
      m_timers.KillTimer(kTimerAutoLink);
      // A link may have been started by hand since OnFirstData set the timer, so the state is
      // tested again.
      if (!m_inVoice) StartVoice(m_autoTarget);
      break;
    default:
      break;
  }
}

// Only command 1 can return true, and only when Close agrees. Commands 2 and 3 leave the window
// open; any other index does nothing.
bool DrivSession::Execute(int index) {
  switch (index) {
    case 1:
      if (!MaySwitchOn(m_settings.typ, m_settings.onLift, m_rights)) return false;
      if (!m_console.AskPassword(kModeOnLift)) return false;
      m_server.MngOutput(1, {});
      m_console.Journal(18, m_console.EventText(18));
      return Close();
    case 2:
      if (!m_rights.Holds(kRightSwitchOff)) return false;
      // The operator talks to the cabin before a lift is switched off under its passengers.
      if (!m_voiceUsed && m_settings.typ != 1 && m_settings.typ != 2) {
        // This press only opens the link. StartVoice sets m_voiceUsed, which is not cleared in
        // this class, so a later press goes on to the switch-off.
        StartVoice(kCabin);
        return false;
      }
      m_server.MngOutput(0, {});
      m_console.Journal(19, m_console.EventText(19));
      return false;
    case 3:
      if (!m_rights.Holds(kRightSwitchOff)) return false;
      m_server.GradOff();
      m_console.Journal(36, m_console.EventText(36));
      return false;
    default:
      return false;
  }
}

void DrivSession::Stop() {
  if (!m_rights.Holds(kRightSwitchOff)) return;
  m_server.MngOutput(0, {});
  m_console.Journal(19, m_console.EventText(19));
}

// Here on is the present state, so the question, the value sent and the journal code are all for
// the opposite one: an output that is on asks with longOff, sends 0 and journals 40.
void DrivSession::ClickOutput(int index, const OutputDef& def, bool on) {
  if (!HasOutputs(m_settings.unitType) || !def.defined || def.disabled) return;
  if (!m_rights.Holds(index == 0 ? kRightOut1 : kRightOut2)) return;
  const std::wstring& text = on ? def.longOff : def.longOn;
  if (!m_console.AskYesNo(text + L" ?")) return;
  // The output is picked by a bit in the first of four data bytes; the other three stay zero.
  const std::uint8_t mask = index == 0 ? 0x01 : 0x08;
  const std::array<std::uint8_t, 4> data{mask, 0, 0, 0};
  m_server.MngOutput(on ? 0 : 1, data);
  if (def.insLog) m_console.Journal(on ? 40 : 39, text);
}

bool DrivSession::Postpone(bool hasFault) {
  if (!hasFault) {
    m_console.Inform(L"На лифте нет неисправностей");
    return false;
  }
  m_server.PostponeMaintenance();
  m_console.Journal(15, m_console.EventText(15));
  m_subscribed = false;
  m_server.SubscripDial(0);
  // Set directly instead of through Close, which would give kEndClosed. With m_subscribed already
  // false, a later Close neither unsubscribes twice nor replaces this result.
  m_result = kEndPostponed;
  return true;
}

bool DrivSession::ResetFaults() {
  if (!m_rights.Holds(kRightResetFaults)) return false;
  m_server.CleanErr();
  m_console.Journal(16, m_console.EventText(16));
  m_subscribed = false;
  m_server.SubscripDial(0);
  m_result = kEndFaultsReset;
  return true;
}

void DrivSession::Refresh() {
  m_subscribed = true;
  m_server.SubscripDial(1);
  m_console.MarkViewed();
}

std::wstring DrivSession::ReactionText(bool onlyCall) {
  return onlyCall ? L"Установить реакцию на все события" : L"Установить реакцию только на вызов";
}

std::wstring DrivSession::ToggleReaction() {
  m_onlyCall = !m_onlyCall;
  m_console.SetOnlyCall(m_onlyCall);
  return ReactionText(m_onlyCall);
}

void DrivSession::OnDestroy() {
  // Compares only the first and last states, so toggling twice leaves no journal event.
  if (m_onlyCall == m_onlyCallAtOpen) return;
  if (m_onlyCall)
    m_console.Journal(44, L"включен режим \"реакция только на вызов\"", 3);
  else
    m_console.Journal(44, L"выключен режим \"реакция только на вызов\"", 1);
}

// Any target other than kMachineRoom takes the second branch: kCabin uses the console's event
// text, an intercom number uses intercomText. The server is asked for the link before the local
// voice device starts.
void DrivSession::StartVoice(std::uint32_t target, const std::wstring& intercomText) {
  if (m_inVoice) return;
  m_server.OnGGS(target);
  if (target == kMachineRoom) {
    m_lastTarget = static_cast<std::int32_t>(target);
    if (!VoiceOn()) return;
    m_console.Journal(13, m_console.EventText(13));
    m_endText = L"Выключить ГГС с МП";
  } else {
    const bool cabin = target == kCabin;
    m_console.Journal(12, cabin ? m_console.EventText(12) : L"Включение ГГС с " + intercomText);
    // Set before VoiceOn, so the attempt counts for Execute(2) even if the voice device does not
    // start.
    m_voiceUsed = true;
    m_lastTarget = static_cast<std::int32_t>(target);
    if (!VoiceOn()) return;
    m_endText = cabin ? L"Выключить ГГС с лифтом" : L"Выключение ГГС с " + intercomText;
  }
}

// Leaves m_voiceUsed alone, so after a pit link Execute(2) still asks for a talk first.
void DrivSession::StartPitVoice() {
  if (m_inVoice) return;
  m_server.OnGGS(kPit);
  if (!VoiceOn()) return;
  m_console.Journal(13, L"Включение ГГС с приямком");
  m_endText = L"Выключение ГГС с приямком";
}

// The device starts before any state changes, so a failure returns with the timers, the
// subscription and m_inVoice as they were. Without remoteLink no device is started and only the
// bookkeeping below runs.
bool DrivSession::VoiceOn() {
  if (m_settings.remoteLink) {
    try {
      m_console.VoiceStart();
    } catch (const ErrorXML& error) {
      if (!error.Text().empty()) m_console.ReportError(error.Text());
      return false;
    }
    if (!m_settings.serialVoice) {
      m_directShown = true;
      m_directText = m_settings.directTalk ? L"Слушайте, нажмите чтобы говорить" : m_console.TalkHint();
      // The key is polled ten times a second, and only when the button does not switch the
      // direction itself.
      if (!m_settings.directTalk) m_timers.SetTimer(kTimerPushToTalk, 100);
    }
  }
  m_talkSeconds = 0;
  m_timers.SetTimer(kTimerTalk, 1000);
  m_console.SetVoiceIdle(false);
  m_inVoice = true;
  m_subscribed = false;
  m_server.SubscripDial(0);  // no unit data while the link holds the unit
  return true;
}

// This short link bypasses VoiceOn and VoiceOff, so it starts no talk timer, writes no journal
// event and leaves m_inVoice and the subscription unchanged. The call blocks for the length of the
// pause.
void DrivSession::VideoPhone(bool callDue) {
  constexpr int kCmdVideoPhone = 1113;
  if (m_console.CanOpenTool(kCmdVideoPhone)) m_console.OpenTool(kCmdVideoPhone);
  if (!m_settings.remoteLink || !callDue || m_inVoice) return;
  m_server.OnGGS(kCabin);
  try {
    m_console.VoiceStart();
  } catch (const ErrorXML& error) {
    if (!error.Text().empty()) m_console.ReportError(error.Text());
    m_server.OffGGS();
    return;
  }
  m_console.Pause(1000);
  m_console.VoiceStop();  // resets the link and lets its last frames come in first
  m_server.OffGGS();
}

void DrivSession::PollTalkKey() {
  if (!m_inVoice) return;
  const std::int32_t direction = m_console.TalkKeyDown() ? kTalk : kListen;
  if (direction == m_direction) return;
  // Only a change of the key gets this far. The direction is set before TalkHint is read, since
  // the hint goes with the current direction.
  m_direction = direction;
  m_console.SetTalkDirection(direction);
  m_directText = m_console.TalkHint();
}

// Undoes VoiceOn for both a normal end and a failed link. Callers stop the talk timer themselves,
// and EndLink also tells the server.
void DrivSession::VoiceOff() {
  if (m_settings.remoteLink) {
    if (!m_settings.serialVoice) m_timers.KillTimer(kTimerPushToTalk);
    m_console.VoiceStop();
    m_directShown = false;
  }
  m_console.SetVoiceIdle(true);
  m_inVoice = false;
  m_endText = L"Выключить ГГС";
  m_subscribed = true;
  m_server.SubscripDial(1);
}

// The journal suffix is chosen in order: talk limit, panel limit, then the operator's reason if
// askReason is set. A cancelled or empty reason adds nothing.
void DrivSession::EndLink(bool talkLimit, bool panelLimit) {
  // Kept because the counter is cleared before the suffix is chosen.
  const std::int32_t talked = m_talkSeconds;
  m_talkSeconds = 0;
  m_timers.KillTimer(kTimerTalk);
  VoiceOff();
  m_server.OffGGS();
  std::wstring suffix;
  if (talkLimit || (talked > 0 && talked >= m_settings.timeGGS)) {
    suffix = L" Закончилось разрешённое время разговора";
  } else if (m_settings.timeDriv > 0 && panelLimit) {
    suffix = L" Закончилось разрешённое время работы с панелью управления лифтом";
  } else if (m_settings.askReason) {
    // The link is already down and its timer dead by now, so the dialog cannot hold the line open.
    if (const auto reason = m_console.AskReason(); reason && !reason->empty()) suffix = L" " + *reason;
  }
  m_console.Journal(14, m_console.EventText(14) + suffix);
}

void DrivSession::EndVoice() {
  if (m_inVoice) EndLink(false, false);
}

// Cleans up like EndLink but sends no OffGGS and asks for no reason.
void DrivSession::OnVoiceFailed() {
  if (!m_inVoice) return;
  m_talkSeconds = 0;
  m_timers.KillTimer(kTimerTalk);
  VoiceOff();
  m_console.PlaySound(kSoundVoiceFailed);
  m_console.Journal(14, m_console.EventText(14) + L" не удалось включить голосовую связь");
}

void DrivSession::OnFirstData(bool callDue, bool pointAutoLink, bool passesFilter, const CFaultBits& faults,
                              bool eventFlag) {
  if (!callDue || !pointAutoLink || !passesFilter || m_inVoice) return;
  m_autoTarget = AutoLinkTarget(m_settings.typ, faults, eventFlag);
  // The link starts from a one-shot timer after this call has returned; m_autoTarget carries the
  // target to OnTimer.
  m_timers.SetTimer(kTimerAutoLink, 10);
}

bool DrivSession::Close() {
  if (m_inVoice) return false;  // the link must be ended first
  if (m_subscribed) {
    m_subscribed = false;
    m_server.SubscripDial(0);
  }
  // Keeps a result set earlier by Postpone or ResetFaults.
  if (!m_result) m_result = kEndClosed;
  return true;
}

bool DrivSession::SwitchToShortForm() {
  // Tested before the option is written, so a refused close does not change the form of the next
  // opening.
  if (m_inVoice) return false;
  m_console.SetShortForm(true);
  return Close();
}

}  // namespace vexo::drivlift
