/*
 * Does the main frame's timed work: draining the input queue, the clock, a delayed redraw, link
 * keep-alive, refreshing lifts in an unknown state and ending a journal pause. A drain passes
 * journal events to JournalEvent and the other items to Control, which finds the lift and calls
 * the handler for the item's kind. Handlers write the model first and then tell the alarm list or
 * the lift windows. The refresh runs as queued work and shares two flags with the timer side, so
 * the destructor stops it before the members go.
 */
#include "console/shell/FrameTimers.h"

#include "console/shell/ClockText.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <optional>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/shell/InpEventQueue.h"
#include "platform/text/Format.h"
#include "platform/threads/ThreadPool.h"

namespace vexo {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kShowOnceSeconds = 300;
constexpr auto kKeepAliveIdle = 8000ms;
constexpr auto kRefreshPause = 100ms;
constexpr std::int32_t kSubStateUnknown = 6;
// A unit of this model keeps its quiet flag whatever its fault events say.
constexpr std::int32_t kUnitNoQuiet = 6;
constexpr std::uint32_t kCodeSlotRestart = 9;
constexpr std::uint32_t kCodeIntercomOn = 10;
constexpr std::uint32_t kCodeIntercomOff = 11;
constexpr std::uint32_t kFlagSet = 0x02;  // flag bit 1 of a slot event: the fault or the intercom is on

// The slot fault a line controller's event sets or clears: fault byte and bit.
struct SlotFault {
  std::uint32_t code;
  std::size_t byte;
  std::uint8_t bit;
};
constexpr SlotFault kSlotFaults[] = {{33, 0, 3}, {34, 2, 2}, {35, 2, 3}, {42, 2, 4}, {46, 4, 0}};

const SlotFault* FindSlotFault(std::uint32_t code) {
  for (const SlotFault& f : kSlotFaults)
    if (f.code == code) return &f;
  return nullptr;
}

bool IsSlotCode(std::uint32_t code) {
  return code == kCodeSlotRestart || code == kCodeIntercomOn || code == kCodeIntercomOff ||
         FindSlotFault(code);
}

// Moves at past the number only on success; a sign without digits gives nothing and leaves at
// where it was.
std::optional<int> ReadInt(const std::wstring& text, std::size_t& at) {
  std::size_t p = at;
  bool negative = false;
  if (p < text.size() && (text[p] == L'-' || text[p] == L'+')) negative = text[p++] == L'-';
  long long value = 0;
  const std::size_t digits = p;
  while (p < text.size() && text[p] >= L'0' && text[p] <= L'9' && value < 1'000'000'000)
    value = value * 10 + (text[p++] - L'0');
  if (p == digits) return std::nullopt;
  at = p;
  return static_cast<int>(negative ? -value : value);
}

// The slot address of a line controller's event: the word before the first ":" and what follows,
// read as three numbers separated by ":".
std::optional<std::array<int, 3>> SlotAddress(const std::wstring& text) {
  // In "Device 1:2:3 off" the first colon is at 8; walking back to the blank puts at on 7, and the
  // loop reads 1, 2 and 3. Text after the third number is ignored.
  const std::size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return std::nullopt;
  std::size_t at = colon;
  while (at > 0 && !std::iswspace(text[at - 1])) --at;
  std::array<int, 3> v{};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != L':') return std::nullopt;
      ++at;
    }
    const auto n = ReadInt(text, at);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return v;
}

bool SlotHasFault(const CSlot* slot) {
  if (!slot) return false;
  const CFaultBits& f = slot->m_faults;
  return f.Test(3) || f.Test(14) || f.Test(15) || f.Test(16) || f.Test(24);
}

}  // namespace

FrameTimers::FrameTimers(AppServices& services, IRemoteSender* remote, QueueWork queueWork)
    : m_app(services), m_remote(remote), m_queueWork(std::move(queueWork)) {
  // Without a queue of the caller's, the refresh goes to the shared pool as long-running work,
  // since it sleeps between lifts.
  if (!m_queueWork)
    m_queueWork = [](std::function<void()> work) {
      ThreadPool::Global().Queue(std::move(work), ThreadPool::Kind::LongRunning);
    };
  // The names have consecutive resource numbers and are loaded once, so a clock tick needs no
  // resource lookup.
  for (std::uint32_t i = 0; i < 7; ++i) m_sDayName[i] = StrFromRes(kStrFirstDayName + i);
  for (std::uint32_t i = 0; i < 12; ++i) m_sMonthName[i] = StrFromRes(kStrFirstMonthName + i);
}

FrameTimers::~FrameTimers() { StopRefresh(); }

void FrameTimers::OnTimer(int timer) {
  const ShellParts& parts = m_app.Parts();
  switch (timer) {
    case 0:
      Drain();
      break;
    case 1:
      Clock();
      break;
    case 2: {
      // This timer is a one-shot: it is killed here, so the delayed redraw happens once per start.
      parts.frame->KillTimer(2);
      const auto* point = dynamic_cast<const CPunct*>(parts.rootOps->GetCurrentPunct());
      m_app.RedrawLift(point ? point->m_curLift : nullptr);
      break;
    }
    case 3:
      KeepAlive();
      break;
    case 4:
      if (!m_bRefreshRunning) {
        // The running flag goes up here and not in the worker, so a tick that comes before the
        // worker starts cannot queue a second refresh.
        m_bRefreshRunning = 1;
        m_bStopRefresh = 0;
        m_queueWork([this] { RefreshStaleLifts(); });
      }
      parts.rootOps->SaveLiftStatus();
      break;
    case 5:
      if (m_app.Views().journal && parts.app->IsJournalPaused()) parts.frame->EndJournalPause();
      parts.frame->KillTimer(5);
      break;
    default:
      break;
  }
}

std::optional<std::wstring> ClockText(const OleDate& now, const std::array<std::wstring, 7>& days,
                                      const std::array<std::wstring, 12>& months) {
  const auto t = now.ToParts();
  if (!t) return std::nullopt;
  const auto day = static_cast<long long>(std::floor(now.Value()));
  // Index 0 is Sunday: day 0 gives 6, Saturday, and day 1 gives 0. Adding 7 before the last
  // remainder keeps days before 0 in range: day -8 gives -2, then 5, Friday.
  const int weekday = static_cast<int>(((day + 6) % 7 + 7) % 7);  // day 0 was a Saturday
  const int month = std::clamp(t->month, 1, 12) - 1;
  return Format(L"%02d:%02d:%02d %s %d %s %d", t->hour, t->minute, t->second, days[weekday], t->day,
                months[month], t->year);
}

void FrameTimers::Clock() {
  const ShellParts& parts = m_app.Parts();
  // An invalid time gives no text, and the clock keeps what it showed before.
  if (auto text = ClockText(parts.clock->LocalNow(), m_sDayName, m_sMonthName)) parts.frame->ShowClock(*text);
  if (!m_app.Settings().remote) parts.rootOps->StatLUNode();
}

// With no drops counted, an empty message goes out only after 8 s without sending; with one or two
// drops it goes out on each tick, without waiting for idleness. Three drops end the link.
void FrameTimers::KeepAlive() {
  if (!m_remote) return;
  const ShellParts& parts = m_app.Parts();
  const int dropped = m_remote->DroppedCount();
  if (dropped >= 3) {
    // The timer stops first, so later ticks do not report the same lost link again.
    parts.frame->KillTimer(3);
    parts.sink->Post(kMsgLinkEnded, 1, 0);
    parts.shell->Put(L"VEXO_CLR_CONNECT 1");
    return;
  }
  const bool idle = parts.clock->Steady() - m_remote->LastSend() >= kKeepAliveIdle;
  if ((dropped == 0 && idle) || dropped == 1 || dropped == 2) m_remote->SendEmpty();
}

// Tells whether the text may be shown now, and if so starts its 300 s hold. Shown at second 1000,
// it is refused until 1300; a refusal does not extend the hold. Expired texts met on the way to a
// match are erased, which keeps the map small.
bool FrameTimers::ShowOnce(const std::wstring& text) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(m_app.Parts().clock->Steady()).count();
  for (auto it = m_mapShown.begin(); it != m_mapShown.end();) {
    if (it->first == text) {
      if (it->second > now) return false;
      it->second = now + kShowOnceSeconds;
      return true;
    }
    if (it->second <= now)
      it = m_mapShown.erase(it);
    else
      ++it;
  }
  m_mapShown.emplace(text, now + kShowOnceSeconds);
  return true;
}

// Asks again for lifts without an alarm whose substate is still unknown, pausing 100 ms before
// each request. m_refreshCount limits a lift to two requests and is not reset here, so later runs
// skip lifts that never answered.
void FrameTimers::RefreshStaleLifts() {
  const ShellParts& parts = m_app.Parts();
  for (CNodeB* node : parts.root->LiftIndex) {
    if (m_bStopRefresh) break;
    auto* lift = dynamic_cast<CLift*>(node);
    if (!lift || lift->GetAlarmKind() != 0) continue;  // a line controller's kind is its slot's faults
    if (lift->m_subState != kSubStateUnknown || lift->m_refreshCount >= 2) continue;
    parts.clock->Sleep(kRefreshPause);
    // The stop may have been asked during the pause; without this second check one more request
    // would go out.
    if (m_bStopRefresh) break;
    parts.rootOps->RefreshLU(lift->IdDB);
    ++lift->m_refreshCount;
  }
  // Must stay the last step and be reached on each way out of the loop, because StopRefresh waits
  // on this flag and the object may be destroyed after that.
  m_bRefreshRunning = 0;
}

void FrameTimers::StopRefresh() {
  // Raised before the wait, so the worker leaves at its next check and does not walk the whole
  // index.
  m_bStopRefresh = 1;
  m_app.Parts().app->WaitThreadStop(m_bRefreshRunning, L"GetStatusLU");
}

CLift* FrameTimers::FindLift(std::uint32_t idLift) const {
  return dynamic_cast<CLift*>(m_app.Parts().root->LiftIndex.Find(static_cast<std::int32_t>(idLift)));
}

// With the hiding setting on, only a point with a nonzero SpeakGDP is shown, and a null point is
// not; with it off, even a null point counts as shown.
bool FrameTimers::PointShown(const CPunctB* point) const {
  return (point && point->SpeakGDP != 0) || !m_app.Settings().noShowEventFromDisable;
}

// Handlers that set m_unitDataFlag must do so before calling this, or the window gets the message
// meant for a lift without unit data.
std::uint32_t FrameTimers::UnitDataMessage(const CLift& lift) const {
  return lift.m_unitDataFlag ? kMsgDrivUnitData : kMsgDrivUnitDataFirst;
}

void FrameTimers::Drain() {
  m_gui.AssertOnOwnerThread();
  const ShellParts& parts = m_app.Parts();
  CZarvoApp& app = *parts.app;
  m_app.BlinkStep();
  bool journalled = false;
  // Only what was queued when the tick began: what arrives meanwhile waits for the next tick.
  app.m_inpEventQueue.TakeAll(m_batch);
  for (CInpEvent& event : m_batch) {
    if (event.Kind == 0) {
      // JournalEvent comes first because it also updates the model and decides whether the event
      // is stored at all; an event it rejects never reaches the file.
      if (JournalEvent(event) && app.m_jourFile.Put(event)) journalled = true;
    } else {
      Control(event);
    }
  }
  // The whole tick's items are in the journal by now: their lag ends here.
  const OleDate handled = m_batch.empty() ? OleDate::Null() : parts.clock->LocalNowExact();
  for (const CInpEvent& event : m_batch) {
    if (event.Kind == 0)
      m_stats.Handled(event.Time, handled);
    else
      m_stats.Handled();
  }
  m_batch.clear();
  // Asked on empty ticks as well, so that idle time does not count towards the next period.
  if (auto line = m_stats.Line(parts.clock->Steady(), app.m_inpEventQueue.GetDropped()))
    parts.shell->Put(*line);
  // One append serves all the events of the tick. During a pause the view is left alone, though
  // the events are already in the file.
  if (journalled && !app.IsJournalPaused() && m_app.Views().journal) m_app.Views().journal->AppendNew();
  parts.alarms->Recheck();
  // Sound and AlarmFocus both read the alarm list, so they follow everything in the tick that can
  // change it.
  Sound();
  AlarmFocus();
}

// Applies the event to the model and returns whether it belongs in the journal. Fault events carry
// the lift's whole fault mask and alarm kind; slot events name a device by the address in their
// text; other events change nothing here.
bool FrameTimers::JournalEvent(CInpEvent& event) {
  const ShellParts& parts = m_app.Parts();
  const bool noShow = m_app.Settings().noShowEventFromDisable;
  CLift* lift = FindLift(event.IdLift);
  if (event.Flags & kJourFaultBit) {
    // A fault event for an unknown lift has nothing to update but is still journalled.
    if (!lift) return true;
    // A mask whose counts exceed the limits is not copied and the old one stays; the time, kind
    // and state below are still taken.
    if (event.FaultBits.m_count <= CFaultBits::kMaxFlags &&
        event.FaultBits.m_extraCount <= CFaultBits::kMaxExtra)
      lift->ReportedForWrite().m_faults = event.FaultBits;
    lift->SetLastEventTime(parts.clock->LocalNow());
    // Kept as it came: a kind past the tables reads their default entries and stays an alarm.
    lift->m_alarmKind = static_cast<std::int32_t>(event.Origin);
    lift->m_faultState = (event.Flags & kJourState) ? 1 : 0;
    if (lift->Type != kUnitNoQuiet) lift->m_quiet = (event.Flags & kJourState) ? 1 : 0;
    m_app.RedrawLift(lift);
    // This path only takes a lift off the alarm list; putting one on is left to the alarm state
    // messages and slot faults.
    if (lift->GetAlarmKind() == 0) parts.alarms->Drop(*lift, false);
    const CPunctB* point = lift->GetPunct();
    return !(noShow && (!point || !point->SpeakGDP));
  }
  bool journal = true;
  if (noShow && lift) {
    const CPunctB* point = lift->GetPunct();
    if (!point || !point->SpeakGDP) journal = false;
  }
  if (!IsSlotCode(event.Status)) return journal;
  const auto address = SlotAddress(event.Text);
  if (!address) return journal;
  // For a slot event the answer starts over: the lift's own rule no longer counts, and one shown
  // point that has the slot is enough. SlotEvent runs whatever the answer is.
  journal = false;
  for (CNodeB* p : parts.root->m_children) {
    auto* point = dynamic_cast<CPunct*>(p);
    if (point && PointShown(point) &&
        parts.rootOps->HasSlot(*point, (*address)[0], (*address)[1], (*address)[2]))
      journal = true;
  }
  SlotEvent(event, (*address)[0], (*address)[1], (*address)[2]);
  return journal;
}

// Applies a slot event to the model. A restart or a fault reaches the matching device in each
// point of the root, while an intercom event reaches the current point's device and the root's
// slot.
void FrameTimers::SlotEvent(CInpEvent& event, int subNet, int slot, int addr) {
  const ShellParts& parts = m_app.Parts();
  const bool set = event.Flags & kFlagSet;
  if (event.Status == kCodeSlotRestart) {
    for (CNodeB* p : parts.root->m_children) {
      auto* point = dynamic_cast<CPunct*>(p);
      CLift* dev = point ? parts.rootOps->FindDevice(*point, subNet, slot, addr) : nullptr;
      if (!dev) continue;
      parts.alarms->Drop(*dev, false);
      // The highest byte in kSlotFaults is 4, so clearing five bytes removes each fault that slot
      // events can set.
      if (dev->CDev::Slot)
        std::fill(dev->CDev::Slot->m_faults.m_flags, dev->CDev::Slot->m_faults.m_flags + 5, std::uint8_t{0});
      if (m_app.Views().block) m_app.Views().block->DrawLift(dev);
    }
    return;
  }
  if (event.Status == kCodeIntercomOn || event.Status == kCodeIntercomOff) {
    if (auto* current = dynamic_cast<CPunct*>(parts.rootOps->GetCurrentPunct())) {
      if (CLift* dev = parts.rootOps->FindDevice(*current, subNet, slot, addr)) {
        if (dev->CDev::Slot) dev->CDev::Slot->m_stateFlag = set;
        m_app.RedrawLift(dev);
      }
    }
    // Looked up apart from the current point, so the tool windows hear of the intercom even when
    // the operator is viewing another point.
    if (CSlot* rootSlot = parts.rootOps->FindRootSlot(subNet, slot, addr)) {
      rootSlot->m_stateFlag = set;
      parts.console->PostToolWindows(set ? kMsgIntercomOn : kMsgIntercomOff, rootSlot);
    }
    return;
  }
  // The result is dereferenced unchecked: the caller must have passed IsSlotCode, and the other
  // three codes have returned above. A new slot code needs either a table row or its own branch
  // before this line.
  const SlotFault& fault = *FindSlotFault(event.Status);
  bool mayPopUp = false;
  for (CNodeB* p : parts.root->m_children) {
    auto* point = dynamic_cast<CPunct*>(p);
    CLift* dev = point ? parts.rootOps->FindDevice(*point, subNet, slot, addr) : nullptr;
    if (!dev) continue;
    dev->SetLastEventTime(parts.clock->LocalNow());
    if (CSlot* s = dev->CDev::Slot) {
      CFaultBits& f = s->m_faults;
      // Code 34 means byte 2, bit 2: the mask is 0x04, and setting it raises m_count to at least
      // 3. Clearing leaves m_count as it is, since other bits may still be set.
      const auto mask = static_cast<std::uint8_t>(1u << fault.bit);
      if (set) {
        f.m_flags[fault.byte] |= mask;
        f.m_count = std::max<std::uint32_t>(f.m_count, static_cast<std::uint32_t>(fault.byte + 1));
      } else {
        f.m_flags[fault.byte] &= static_cast<std::uint8_t>(~mask);
      }
    }
    const bool listed = parts.alarms->Find(*dev) != IAlarmList::kNotFound;
    // Read after the bit has changed, because a line controller's kind comes from its slot's
    // faults. Clearing one of several faults therefore leaves the device on the list.
    const bool inAlarm = dev->GetAlarmKind() != 0;
    if (!inAlarm) {
      if (listed)
        parts.alarms->Drop(*dev, false);
      else
        m_app.RedrawLift(dev);
    } else if (set && point->SpeakGDP) {
      parts.alarms->Add(*dev);
    }
    if (m_app.Views().block) m_app.Views().block->DrawLift(dev);
    if (point->SpeakGDP) mayPopUp = true;
  }
  // The suffix gives on and off separate holds, so a fault's end is not silenced by its start.
  // mayPopUp is tested first; otherwise a message nobody sees would start the hold.
  if (mayPopUp && ShowOnce(event.Text + (set ? L" on" : L" off"))) parts.shell->InfoMsg(event.Text, set, 0);
}

void FrameTimers::StoreAlarmState(CLift& lift, const AlarmState& state, bool storeOnly) {
  // A repeat of the known state ends here, so it causes neither a redraw nor a window message.
  if (state.kind == lift.m_alarmKind && state.subState == lift.m_subState) return;
  lift.m_alarmKind = state.kind;
  lift.m_subState = state.subState;
  lift.m_alarmColumn = 1;
  if (storeOnly)
    m_app.RedrawLift(&lift);
  else
    m_app.NotifyDrivLift(lift, kMsgDrivState);
}

void FrameTimers::Control(CInpEvent& event) {
  ControlKind kind = static_cast<ControlKind>(event.Kind);
  // The configuration message's lift identifier is the configuration's checksum.
  if (kind == ControlKind::Configuration) {
    // Must come before the lift lookup: a checksum taken for a lift number would usually find
    // nothing, and the message would be lost.
    Configuration(event);
    return;
  }
  CLift* lift = FindLift(event.IdLift);
  if (!lift) return;
  // A lift without a speaking point has its alarm stored and redrawn; the list and window hear nothing.
  if (kind == ControlKind::AlarmState) {
    const CPunctB* point = lift->GetPunct();
    if (!point || !point->SpeakGDP) kind = ControlKind::AlarmStored;
  }
  struct Handler {
    ControlKind kind;
    void (FrameTimers::*handle)(CLift&, Payload);
  };
  static constexpr Handler kHandlers[] = {
      {ControlKind::AlarmState, &FrameTimers::OnAlarmState},
      {ControlKind::WindowNotice, &FrameTimers::OnWindowNotice},
      {ControlKind::UnitConfig, &FrameTimers::OnUnitConfig},
      {ControlKind::FaultBits, &FrameTimers::OnFaultBits},
      {ControlKind::FloorData, &FrameTimers::OnFloorData},
      {ControlKind::CarState, &FrameTimers::OnCarState},
      {ControlKind::Counters, &FrameTimers::OnCounters},
      {ControlKind::Outputs, &FrameTimers::OnOutputs},
      {ControlKind::TestResult, &FrameTimers::OnTestResult},
      {ControlKind::AlarmStored, &FrameTimers::OnAlarmStored},
      {ControlKind::AlarmRemoved, &FrameTimers::OnAlarmRemoved},
  };
  // Param is the length given with the message; capping it at the body's size keeps the handlers
  // from reading past the buffer.
  const std::size_t length = std::min<std::size_t>(event.Param, CInpEvent::kBodySize);
  for (const Handler& h : kHandlers)
    if (h.kind == kind) return (this->*h.handle)(*lift, Payload(event.Body.data(), length));
  // Any other kind is ignored.
}

void FrameTimers::OnAlarmState(CLift& lift, Payload payload) {
  // A payload without a state still lets the alarm list decide.
  if (const auto state = ReadAlarmState(payload)) StoreAlarmState(lift, *state, false);
  IAlarmList& alarms = *m_app.Parts().alarms;
  const std::int32_t alarm = lift.GetAlarmKind();
  // A lift already listed stays while its kind is nonzero, whatever the filter says; the filter
  // decides only about new entries.
  if (alarms.Find(lift) != IAlarmList::kNotFound) {
    if (alarm == 0)
      alarms.Drop(lift, false);
    else
      alarms.Add(lift);
  } else if (alarm == 0) {
    m_app.RedrawLift(&lift);
  } else if (m_app.DrivLiftShows(lift)) {
    // When DrivLiftShows holds for the lift, only kind 1 puts it on the list and other kinds are
    // just redrawn. Otherwise any nonzero kind that passes the filter is added.
    if (m_app.LiftPassesFilter(lift) && alarm == 1)
      alarms.Add(lift);
    else
      m_app.RedrawLift(&lift);
  } else if (m_app.LiftPassesFilter(lift)) {
    alarms.Add(lift);
  } else {
    lift.m_alarmColumn = 1;
    m_app.RedrawLift(&lift);
  }
}

void FrameTimers::OnWindowNotice(CLift& lift, Payload) { m_app.NotifyDrivLift(lift, kMsgDrivKind2); }

void FrameTimers::OnUnitConfig(CLift& lift, Payload payload) {
  // A configuration the lift does not accept ends here, and no window is told.
  if (!lift.SetUnitConfig(payload.data(), payload.size())) return;
  lift.ForceFullUnitConfig();
  m_app.NotifyDrivLift(lift, UnitDataMessage(lift));
}

void FrameTimers::OnFaultBits(CLift& lift, Payload payload) {
  lift.SetLastEventTime(m_app.Parts().clock->LocalNow());
  lift.ReportedForWrite().m_faults.Parse(payload);
  lift.m_unitDataFlag = 1;
  m_app.NotifyDrivLift(lift, UnitDataMessage(lift));
}

void FrameTimers::OnFloorData(CLift& lift, Payload payload) {
  // Bytes past the payload are absent: what they would set keeps its value.
  const FloorData d = ReadFloorData(payload);
  if (d.floorByte) lift.m_floorData[0] = *d.floorByte;
  if (d.byte2) lift.m_floorData[1] = *d.byte2;
  if (d.byte3) lift.m_floorData[2] = *d.byte3;
  if (d.floorByte.value_or(0) != 0) lift.m_unitDataFlag = 1;
  // A missing or zero top floor keeps the one already known.
  const std::int32_t top = d.Top() != 0 ? d.Top() : lift.m_topFloor;
  const std::int32_t floor = d.Floor();
  bool floorChanged = false;
  // A long car-state block tells the floor itself: floor data then gives only the top floor.
  if (lift.Reported().m_blockWord < CarState::kLongBlock) {
    if (floor != 0) {
      lift.m_topFloor = top;
      // The current floor is held to the top: floor 12 with top 9 is stored as 9.
      lift.m_curFloor = std::min(floor, top);
      floorChanged = true;
    }
  } else {
    lift.m_topFloor = top;
    floorChanged = true;
  }
  m_app.NotifyDrivLift(lift, UnitDataMessage(lift));
  if (floorChanged) m_app.NotifyDrivLift(lift, kMsgDrivFloor);
}

void FrameTimers::OnCarState(CLift& lift, Payload payload) {
  static_assert(std::tuple_size_v<decltype(CDev::Report::m_block)> == CarState::kBlockSize);
  const CarState s = ReadCarState(payload);
  CDev::Report& report = lift.ReportedForWrite();
  // Zeroed first, because a shorter block would otherwise leave the tail of the previous one
  // behind.
  report.m_block.fill(0);
  std::copy(s.block.begin(), s.block.end(), report.m_block.begin());
  // OnFloorData compares this length with kLongBlock to decide whether floor data may set the
  // current floor.
  report.m_blockWord = static_cast<std::uint16_t>(s.block.size());
  lift.m_unitDataFlag = 1;
  if (s.p) lift.m_carP = *s.p;
  if (s.q) lift.m_carQ = *s.q;
  bool floorChanged = false;
  if (s.floor) {
    // A floor above the known top raises the top: with top 9, a report of floor 10 makes both 10.
    // The top is never lowered here.
    if (lift.m_topFloor < *s.floor) {
      lift.m_topFloor = *s.floor;
      floorChanged = true;
    }
    if (lift.m_curFloor != *s.floor) {
      lift.m_curFloor = *s.floor;
      floorChanged = true;
    }
  }
  // Values the payload lacks are replaced by the stored ones, so they compare equal and cannot
  // raise a state message by themselves.
  const std::int32_t a = s.a.value_or(lift.m_carA), b = s.b.value_or(lift.m_carB),
                     c = s.c.value_or(lift.m_carC);
  const bool stateChanged = a != lift.m_carA || b != lift.m_carB || c != lift.m_carC || s.e != lift.m_carE;
  lift.m_carA = a;
  lift.m_carB = b;
  lift.m_carC = c;
  lift.m_carE = s.e;
  // Messages go out only after all fields are written, so a window that reads the lift on the
  // first message already finds the new floor and state.
  m_app.NotifyDrivLift(lift, UnitDataMessage(lift));
  if (floorChanged) m_app.NotifyDrivLift(lift, kMsgDrivFloor);
  if (stateChanged) m_app.NotifyDrivLift(lift, kMsgDrivState);
}

void FrameTimers::OnCounters(CLift& lift, Payload payload) {
  // The whole block is reset and only its first entry filled, so no older counters remain beside
  // the new one.
  lift.m_counterBlock = {};
  lift.m_counterBlock[0] = ReadUnitCounter(payload);
  lift.m_counterReceived = 1;
  lift.m_unitDataFlag = 1;
  // A subscribed lift whose server counts for it can also tell the car's drive switch-ons.
  if (lift.m_subscribed) lift.m_carStateFlag = 1;
  m_app.NotifyDrivLift(lift, UnitDataMessage(lift));
  // The answer is marked only for a lift that is being waited for and still shown; counters that
  // come unasked do not set it.
  if (lift.m_waitFlag && m_app.DrivLiftShows(lift)) lift.m_answerArrived = 1;
}

void FrameTimers::OnOutputs(CLift& lift, Payload payload) {
  lift.SetServiceBytes(payload.data(), payload.size());
  lift.ForceFullUnitOutputs();
}

void FrameTimers::OnTestResult(CLift& lift, Payload payload) {
  const auto test = ReadTestResult(payload);
  // An unreadable result keeps the earlier test bytes and flag.
  if (!test) return;
  lift.m_testBytes = *test;
  lift.m_testFlag = 1;
  m_app.NotifyDrivLift(lift, kMsgDrivTest);
}

void FrameTimers::OnAlarmStored(CLift& lift, Payload payload) {
  // Stores and redraws without touching the alarm list, which is why Control sends alarms of
  // points without SpeakGDP here.
  if (const auto state = ReadAlarmState(payload)) StoreAlarmState(lift, *state, true);
}

void FrameTimers::OnAlarmRemoved(CLift& lift, Payload payload) {
  const auto state = ReadAlarmState(payload);
  // Unlike OnAlarmState, nothing happens without a readable state. With one, a listed lift is
  // removed even if its kind is nonzero.
  if (!state) return;
  StoreAlarmState(lift, *state, false);
  IAlarmList& alarms = *m_app.Parts().alarms;
  if (alarms.Find(lift) != IAlarmList::kNotFound) {
    alarms.Remove(lift);
    m_app.RedrawLift(&lift);
  }
}

void FrameTimers::Configuration(const CInpEvent& event) {
  const ShellParts& parts = m_app.Parts();
  const std::size_t length = std::min<std::size_t>(event.Param, CInpEvent::kBodySize);
  const ConfigurationState state = ReadConfigurationState(Payload(event.Body.data(), length));
  bool rightsDiffer = false;
  if (state.rights) {
    // Compared before the copy below overwrites the snapshot. The snapshot is updated even when a
    // count or checksum notice wins, so the same rights do not count as a change twice.
    rightsDiffer = !std::equal(state.rights->begin(), state.rights->end(), m_app.m_configSnapshot.begin());
    std::copy(state.rights->begin(), state.rights->end(), m_app.m_configSnapshot.begin());
  }
  std::size_t sum = 0;
  for (CNodeB* p : parts.root->m_children)
    if (const auto* point = dynamic_cast<const CPunctB*>(p)) sum += point->Lifts.size();
  // A message too short for a count compares none.
  if (state.liftCount && *state.liftCount != sum) {
    const std::wstring text = StrFromRes(kStrLiftCountChanged);
    parts.shell->Put(text);
    if (m_app.Settings().reLoad)
      parts.sink->Post(kMsgReconnectNotice, kStrLiftCountChanged, 0);
    else
      parts.shell->InfoMsg(text, false, 0);
  } else if (event.IdLift != parts.root->CRC) {
    parts.shell->Put(StrFromRes(kStrChecksumChanged));
    parts.shell->InfoMsg(StrFromRes(kStrConfigChanged), false, 0);
  } else if (rightsDiffer) {
    parts.shell->Put(StrFromRes(kStrRightsChanged));
    parts.shell->InfoMsg(StrFromRes(kStrRightsChanged), false, 0);
  }
}

// Finds the lowest alarm class on the list and hands it to the reminder. Kind 12 and a line
// controller's slot fault both count as class 3, so kinds 12 and 5 together give 3. The start
// value 13 remains when no lift qualifies.
void FrameTimers::Sound() {
  const ShellParts& parts = m_app.Parts();
  IAlarmList& alarms = *parts.alarms;
  int least = 13;
  for (std::size_t i = 0; i < alarms.GetCount(); ++i) {
    const CLift& lift = *alarms.GetAt(i);
    // A quiet lift is left out of the reminder unless its fault bit 10 is set.
    if (lift.m_quiet && !lift.Reported().m_faults.Test(10)) continue;
    int cls = 0;
    if (lift.IsLineController()) {
      if (!SlotHasFault(lift.CDev::Slot)) continue;
      cls = 3;
    } else {
      const std::int32_t kind = lift.GetAlarmKind();
      if (kind == 0) continue;
      cls = kind == 12 ? 3 : kind;
    }
    least = std::min(least, cls);
  }
  parts.console->Remind(least, 13);
}

// Leads the operator to an alarm when the current lift has none listed. The first listed lift of
// the same point is preferred, then the first on the list; a current lift that is itself listed is
// left alone, so the views do not jump between alarms.
void FrameTimers::AlarmFocus() {
  IAlarmList& alarms = *m_app.Parts().alarms;
  if (!m_app.Settings().alarmFocus || alarms.GetCount() == 0) return;
  CLift* current = m_app.GetCurrentLift();
  if (current && alarms.Find(*current) != IAlarmList::kNotFound) return;
  CLift* target = nullptr;
  if (const CPunctB* point = current ? current->GetPunct() : nullptr) {
    for (std::size_t i = 0; i < alarms.GetCount() && !target; ++i)
      if (alarms.GetAt(i)->GetPunct() == point) target = alarms.GetAt(i);
  }
  if (!target) target = alarms.GetAt(0);
  m_app.BlinkViews(target);
}

}  // namespace vexo
