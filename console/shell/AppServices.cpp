/*
 * Coordinates the console's views, dialogs and mode changes on behalf of the rest of the program.
 * Requests arrive as direct calls or as posted messages that OnThreadMessage hands to the matching
 * method, and most end in calls to the open views, the frame or the window factory. The open
 * driver window, the new-error window and the two panels are kept here, and the methods that set
 * or clear them take a named lock from the application object. m_mode decides what is permitted:
 * several methods do nothing outside work mode, and OnSwitchMode moves between work and settings.
 */
#include "console/shell/AppServices.h"

#include <cwctype>

#include "common/link/errors/ErrorXML.h"
#include "console/model/JourRecord.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

constexpr int kViewGroups = 5;
constexpr int kViewStreets = 6;
constexpr int kButtonAlarmClock = 32812;
constexpr int kButtonSettings = 32777;
constexpr int kMenuSettings = 221;
constexpr int kMenuWork = 220;

// A group at any depth that holds the lift and keeps its news quiet.
bool QuietGroupHolds(const CGroupVector& groups, const GuidBytes& guid) {
  // Subgroups are searched whether or not their parent is quiet, so a quiet group inside an
  // ordinary one is found too.
  for (const auto& g : groups) {
    if (g->NoNewError && g->FindMemberByGuid(guid)) return true;
    if (QuietGroupHolds(g->SubGroups, guid)) return true;
  }
  return false;
}

bool HasTemplate(int kind) { return kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7; }

std::wstring Trim(const std::wstring& text) {
  // Text made up of blanks alone brings b up to e and gives an empty string.
  std::size_t b = 0, e = text.size();
  while (b < e && std::iswspace(text[b])) ++b;
  while (e > b && std::iswspace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

}  // namespace

AppServices::AppServices(const ShellParts& parts, ShellSettings settings)
    : m_parts(parts), m_settings(std::move(settings)) {
  // Must be filled before a mode switch, which takes its event texts from here.
  FillEventTexts(m_eventTexts);
}

AppServices::~AppServices() = default;

template <typename Fn>
void AppServices::ForLiftViews(Fn fn) const {
  // An empty slot is a view that is not open, and it is skipped.
  for (ILiftView* v : {m_views.block, m_views.state, m_views.group, m_views.street, m_views.provider})
    if (v) fn(*v);
}

void AppServices::RedrawLift(CLift* lift) {
  ForLiftViews([lift](ILiftView& v) { v.DrawLift(lift); });
}

void AppServices::RedrawTitleTabs() {
  ForLiftViews([](ILiftView& v) { v.DrawTabs(); });
}

void AppServices::RelayoutViews() {
  // The streets are sorted first, so the views lay themselves out from the new order.
  if (m_views.tree)
    for (CNodeB* p : m_parts.root->m_children)
      if (auto* point = dynamic_cast<CPunct*>(p)) m_views.tree->SortStreets(*point);
  ForLiftViews([](ILiftView& v) { v.Relayout(); });
}

void AppServices::RelayoutViewsLocked() {
  ForLiftViews([](ILiftView& v) { v.RelayoutPainter(); });
}

void AppServices::BlinkViews(CLift* lift) {
  ForLiftViews([lift](ILiftView& v) { v.SelectLift(lift); });
}

CLift* AppServices::GetCurrentLift() const {
  if (m_mode != kModeWork) return nullptr;
  // The first open view in this order gives the answer, even if it has no current lift; later
  // views are not asked. The order differs from that of ForLiftViews.
  for (ILiftView* v : {m_views.street, m_views.group, m_views.block, m_views.state, m_views.provider})
    if (v) return v->GetCurrentLift();
  return nullptr;
}

void AppServices::OpenDrivLiftOfCurrent() {
  if (m_mode != kModeWork) return;
  if (CLift* lift = GetCurrentLift(); lift && lift->m_controlFlag) RunDrivLift(*lift);
}

void AppServices::BlinkStep() {
  IAlarmList& alarms = *m_parts.alarms;
  // Any value other than 1 becomes 1, so the phase alternates between 0 and 1 whatever it held
  // before.
  alarms.SetBlink(alarms.GetBlink() == 1 ? 0 : 1);
  const bool phaseZero = alarms.GetBlink() == 0;
  // The index moves on only when an entry stays. After a removal the next entry has taken its
  // place and must be looked at under the same index.
  for (std::size_t i = 0; i < alarms.GetCount();) {
    CLift& lift = *alarms.GetAt(i);
    // A lift in the fault state whose reported flag 0x10 is clear leaves the list in phase 0 only;
    // in phase 1 it is kept for one more step.
    if (lift.m_faultState && !(lift.Reported().m_flags & 0x10)) {
      if (phaseZero)
        alarms.RemoveAt(i);
      else
        ++i;
      continue;
    }
    // With neither the lift's own OnlyCall nor the general setting on, the entry stays and the
    // alarm kind is not examined.
    if (!lift.OnlyCall && !m_settings.newOnlyCall) {
      ++i;
      continue;
    }
    const std::int32_t kind = lift.GetAlarmKind();
    bool stays = kind == 1 || kind == 2;
    // For an intercom-only address the kind is not enough: one of the first two counters must be
    // above zero, or the third value at least 65535.
    if (stays && lift.Addr == CDev::kIntercomOnly)
      stays = lift.m_counters[0] > 0 || lift.m_counters[1] > 0 || lift.m_thirdValue >= 65535;
    if (stays) {
      ++i;
      continue;
    }
    alarms.RemoveAt(i);
    RedrawLift(&lift);
  }
  ForLiftViews([](ILiftView& v) { v.InvertBlinking(); });
}

CJourRecord OperatorEvent(OleDate time, std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift,
                          std::uint32_t status, const std::wstring& text, const CFaultBits& faultBits) {
  CJourRecord r;
  r.IdLift = idLift;
  r.Time = time;
  // Fault bits whose counts exceed the limits are left out and the record keeps its default ones;
  // the rest of the event is still filled in.
  if (faultBits.m_count <= CFaultBits::kMaxFlags && faultBits.m_extraCount <= CFaultBits::kMaxExtra)
    r.FaultBits = faultBits;
  r.Flags = flags;
  r.Status = status;
  r.Class = cls;
  r.Text = text;
  return r;
}

bool AppServices::SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift,
                            std::uint32_t status, const std::wstring& text, const CFaultBits& faultBits) {
  return m_parts.rootOps->Event(
      OperatorEvent(m_parts.clock->LocalNow(), flags, cls, idLift, status, text, faultBits));
}

bool AppServices::LiftPassesFilter(const CLift& lift) const {
  const CPunctB* own = lift.GetPunct();
  // A lift without a point fails, as does one whose point has SpeakGDP off.
  if (!own || !own->SpeakGDP) return false;
  // All points are searched, not just the lift's own, because a group may hold lifts of other
  // points. One quiet group holding the lift is enough to reject it.
  for (CNodeB* p : m_parts.root->m_children) {
    const auto* point = dynamic_cast<const CPunctB*>(p);
    if (point && point->GetViewKind() == kViewGroups &&
        QuietGroupHolds(point->RootGroup.SubGroups, lift.GUID))
      return false;
  }
  return true;
}

void AppServices::ShowPanoraDlg(CLift& lift) {
  const auto hold = m_parts.app->m_locks.Hold(m_parts.app->m_lockPanoraDlg, kLockPanoraDlg);
  if (!hold) return;
  const bool extended = m_settings.newDinamics;
  // A reference to the slot, so the code below reuses or fills the right one of the two. An open
  // panel takes the extra lift instead of a second panel being created.
  IPanora*& panel = extended ? m_panoraEx : m_panora;
  if (panel) {
    panel->AddLift(lift);
    if (!panel->IsMaximised()) panel->Restore();
    return;
  }
  panel = m_parts.windows->CreatePanora(lift, extended, !extended && m_settings.fullWindowsDinamics);
}

void AppServices::ClosePanora(IPanora* panel) {
  const auto hold = m_parts.app->m_locks.Hold(m_parts.app->m_lockPanoraDlg, kLockPanoraDlg);
  // Cleared whether or not the lock was obtained, since a pointer left behind would make the next
  // ShowPanoraDlg call a closed panel.
  if (m_panora == panel) m_panora = nullptr;
  if (m_panoraEx == panel) m_panoraEx = nullptr;
}

void AppServices::RunDrivLift(CLift& lift) {
  m_gui.AssertOnOwnerThread();
  CZarvoApp& app = *m_parts.app;
  if (m_drivLift) return;  // only the GUI thread sets it
  // Asked both before and after the window runs, because the lift's alarm can change in between. A
  // waiting call of kind 1 keeps its place in the alarm list, except on an intercom-only address.
  const auto keepsCall = [&lift] { return lift.Addr != CDev::kIntercomOnly && lift.GetAlarmKind() == 1; };
  if (!keepsCall()) m_parts.alarms->Drop(lift, true);
  // The window may switch the form option for the next opening while it runs.
  const bool shortForm = m_settings.newDrivLift;
  auto window = m_parts.windows->CreateDrivLift(lift, shortForm);
  if (!window) return;
  // The move below empties window, so the pointer needed for Run is taken first.
  IDrivLift* running = window.get();
  {
    // The lock covers setting the member and, later, clearing it, but not Run. Otherwise
    // NotifyDrivLift and the other methods that need the lock would be shut out for as long as the
    // window is open.
    const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
    m_drivLift = std::move(window);
  }
  const int result = running->Run();
  // Postponing drops the alarm even when the call is still waiting; any other result drops it only
  // if the call has gone.
  if (result == kDrivPostponed || !keepsCall()) m_parts.alarms->Drop(lift, true);
  if (result == kDrivPostponed) lift.m_alarmColumn = CLift::kColumnPostponed;
  {
    const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
    m_drivLift->ClearLift();
    m_drivLift.reset();
  }
  // The full form hands the operator back to the faults still waiting to be viewed.
  if (!shortForm) {
    const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
    if (hold && m_newError) m_newError->Activate();
  }
  RedrawLift(&lift);
}

bool AppServices::DrivLiftShows(const CLift& lift) {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
  // Also false when the lock was not obtained, so false does not prove that the lift is not shown.
  return hold && m_drivLift && m_drivLift->GetLift() == &lift;
}

void AppServices::NotifyDrivLift(const CLift& lift, std::uint32_t message) {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
  // Check and post happen under one lock, so RunDrivLift cannot destroy the window between them.
  if (hold && m_drivLift && m_drivLift->GetLift() == &lift) m_drivLift->Post(message, 0);
}

void AppServices::InfoLiftClosed() {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
  if (hold && m_drivLift) m_drivLift->OnInfoLiftClosed();
}

void AppServices::PostToDrivLift(std::uint32_t message, std::uintptr_t param) {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockDrivDlg, kLockDrivDlg);
  // Goes to the window whatever lift it shows, but not once it has no lift.
  if (hold && m_drivLift && m_drivLift->GetLift()) m_drivLift->Post(message, param);
}

void AppServices::OnOpenNewErrors(bool activate) {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
  // One window at a time, and in work mode only; a second request leaves the open one as it is and
  // does not activate it.
  if (!hold || m_newError || m_mode != kModeWork) return;
  m_newError = m_parts.windows->CreateNewError();
  if (m_newError && activate) m_newError->Activate();
}

void AppServices::CloseNewError(const INewError* window) {
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
  // A null argument clears whatever is stored. Otherwise the pointer must match, so a late close
  // of an old window does not lose track of a newer one.
  if (!window || window == m_newError) m_newError = nullptr;
}

void AppServices::ToolDialogGone() {
  if (m_mode != kModeWork) return;
  CZarvoApp& app = *m_parts.app;
  const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
  if (hold && m_newError) m_newError->Activate();
}

std::wstring AppServices::GetTalkHint() const {
  struct Hint {
    int key;
    std::uint32_t talking, listening;
  };
  constexpr Hint kHints[] = {{162, 33526, 33527}, {163, 34360, 34361}, {160, 34362, 34363},
                             {161, 34364, 34365}, {32, 34366, 34367},  {96, 34368, 34369}};
  for (const Hint& h : kHints)
    if (h.key == m_settings.talkKey)
      return StrFromRes(m_parts.console->IsTalking() ? h.talking : h.listening);
  return {};
}

void AppServices::OnThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  m_gui.AssertOnOwnerThread();
  switch (message) {
    case kMsgLinkEnded:
      OnConnectionLost(wParam);
      break;
    case kMsgProfileResult:
      OnProfileResult(wParam);
      break;
    case kMsgToolPortStopped:
      m_parts.console->RemoveDeadToolLinks();
      break;
    case kMsgRelayout:
      RelayoutViewsLocked();
      break;
    case kMsgReloadMarks:
      m_parts.rootOps->LoadLiftStatus();
      break;
    case kMsgReconnectNotice:
      m_quiet = false;
      m_parts.windows->RunReconnect(StrFromRes(static_cast<std::uint32_t>(wParam)));
      break;
    case kMsgChangeLiftView:
      OnChangeLiftView(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case kMsgOpenNewErrors:
      OnOpenNewErrors(true);
      break;
    case kMsgViewRightClick:
      ForLiftViews([&](ILiftView& v) { v.Post(kMsgViewRightClick, wParam, lParam); });
      break;
    case kMsgShowDynamics:
      OnShowDynamics();
      break;
    case kMsgStreetColumns:
      m_parts.frame->CloseDocuments(kViewStreets);
      m_parts.frame->OpenDocument(kViewStreets);
      break;
    default:
      break;
  }
}

void AppServices::OnConnectionLost(std::uintptr_t reason) {
  // In configuration mode reason 3 is passed over without a message or a reconnect window.
  if (m_mode == kModeConfig && reason == 3) return;
  std::wstring text = StrFromRes(34187);
  if (reason == 1 || reason == 2)
    text += StrFromRes(34188);
  else if (reason == 3)
    text += StrFromRes(34189);
  // The number is added for every reason, so one without a text of its own, such as 5, still shows
  // as " (5)" after the general text.
  text += Format(L" (%d)", static_cast<int>(reason));
  m_parts.shell->Put(text);
  m_quiet = false;
  m_parts.windows->RunReconnect(text);
}

void AppServices::OnProfileResult(std::uintptr_t result) {
  // Results 1 to 3 give texts 34100 to 34102. Anything outside 1 to 4 is ignored.
  if (result >= 1 && result <= 3) {
    const std::wstring text = StrFromRes(34099 + static_cast<std::uint32_t>(result));
    m_parts.shell->Put(text);
    m_parts.shell->InfoMsg(text, true, 0);
  } else if (result == 4) {
    const std::wstring text = StrFromRes(34103);
    m_parts.shell->Put(text);
    m_parts.shell->InfoMsg(text, false, 2);
  }
}

void AppServices::OnChangeLiftView(int oldKind, int newKind) {
  if (oldKind == newKind) return;
  // The old document is closed before the new one opens. A kind without a template skips its step,
  // but the tree images below are refreshed all the same.
  if (HasTemplate(oldKind)) m_parts.frame->CloseDocuments(oldKind);
  if (HasTemplate(newKind)) m_parts.frame->OpenDocument(newKind);
  if (!m_views.tree) return;
  for (CNodeB* p : m_parts.root->m_children)
    if (auto* point = dynamic_cast<CPunctB*>(p))
      for (CNodeB* l : point->Lifts)
        if (auto* lift = dynamic_cast<CLift*>(l)) m_views.tree->UpdateLiftImage(*lift);
}

void AppServices::OnShowDynamics() {
  if (Trim(m_settings.dynamicsList).empty()) {
    m_parts.frame->ShowDynamicsCommand();
    return;
  }
  // The added semicolon ends the last item like the others: "12; 7" becomes "12; 7;" and yields 12
  // and 7.
  const std::wstring list = m_settings.dynamicsList + L";";
  for (std::size_t at = 0, end; (end = list.find(L';', at)) != std::wstring::npos; at = end + 1) {
    const std::wstring item = Trim(list.substr(at, end - at));
    if (item.empty()) continue;
    std::size_t used = 0;
    long id = 0;
    try {
      // Throws for text that does not start with a number and for one too large for a long; either
      // way the item is skipped. For "12a" it stops after two characters, which the length test
      // below rejects.
      id = std::stol(item, &used);
    } catch (const std::exception&) {
      continue;
    }
    if (used != item.size()) continue;  // only an item that is one number names a lift
    if (auto* lift = dynamic_cast<CLift*>(m_parts.root->LiftIndex.Find(static_cast<std::int32_t>(id))))
      ShowPanoraDlg(*lift);
  }
}

void AppServices::RestartAlarmClock(bool on) {
  IAlarmClock& clock = *m_parts.alarmClock;
  if (clock.IsRunning()) clock.Stop();
  if (on) clock.Start();
  m_parts.frame->PressButton(kButtonAlarmClock, on);
}

void AppServices::OnSwitchMode() {
  m_gui.AssertOnOwnerThread();
  if (m_settings.noModeSwitch) return;
  IFrame& frame = *m_parts.frame;
  CZarvoApp& app = *m_parts.app;
  if (m_mode == kModeWork) {
    // Asked before anything is changed, so a refusal leaves work mode fully intact.
    if (!m_parts.windows->AskAdminPassword()) return;
    {
      const auto hold = app.m_locks.Hold(app.m_lockErrDlg, kLockErrDlg);
      if (INewError* window = m_newError) {
        // Emptied before Close runs, so nothing that Close sets off can reach the window through
        // this member.
        m_newError = nullptr;
        window->Close();
      }
    }
    frame.CloseAllDocuments();
    frame.Disconnect();
    frame.SetMenu(kMenuSettings);
    SendEvent(3, 0, 0, 4, m_eventTexts[4], {});
    m_mode = kModeSettings;
    m_liftParamsChanged = false;
    // Outside work mode the clock runs on the AlarmAdmin interval, so a positive interval decides
    // here; on the way back to work mode OnTimer does.
    RestartAlarmClock(m_parts.root->AlarmAdmin > 0);
    frame.SetSizingBorder(true);
  } else if (m_mode == kModeSettings) {
    frame.CloseAllDocuments();
    if (m_liftParamsChanged && m_parts.windows->AskYesNo(StrFromRes(34333))) m_parts.rootOps->SaveOnServer();
    frame.SavePlacement();
    if (m_parts.root->IsModified()) {
      m_parts.rootOps->Rebuild();
      // Must come before m_mode changes, as SaveSettings returns at once in work mode. The rebuild
      // above happens whatever the answer is.
      if (m_parts.windows->AskYesNo(StrFromRes(34332))) SaveSettings();
    }
    frame.SetMenu(kMenuWork);
    m_mode = kModeWork;
    frame.SetSizingBorder(false);
    RestartAlarmClock(m_parts.root->OnTimer != 0);
    SendEvent(3, 0, 0, 3, m_eventTexts[3], {});
  } else {
    return;
  }
  frame.PressButton(kButtonSettings, m_mode == kModeSettings);
  frame.ShowModeButtons(m_mode);
  frame.OpenDefaultViews();
  // Runs last, once the menu, buttons and default views of work mode are in place.
  if (m_mode == kModeWork) frame.StartWork();
}

void AppServices::SaveSettings() {
  if (m_mode == kModeWork) return;
  for (CNodeB* p : m_parts.root->m_children) {
    const auto* point = dynamic_cast<const CPunctB*>(p);
    if (!point || point->GetViewKind() != kViewGroups) continue;
    // Warns of one ungrouped lift per point and then carries on; the settings are saved
    // regardless.
    if (const CLiftB* lift = point->FindUngroupedLift())
      m_parts.windows->Warning(StrFromRes(33211) + L": " + lift->GetAddress());
  }
  m_parts.rootOps->Rebuild();
  m_parts.rootOps->SaveStructFile();
}

}  // namespace vexo
