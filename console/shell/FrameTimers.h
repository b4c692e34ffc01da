#pragma once
// The work of the main frame's six timers, without the window: the event drain (timer 0), the
// clock and the server ping (1), the end of a cell's flash (2), the remote link's keep-alive (3),
// the lift status file and the refresh of lifts of unknown state (4) and the end of a journal
// pause (5). The Qt main window starts and stops the timers and calls OnTimer.
//
// OnTimer runs on the GUI thread (debug builds assert it in the drain). The refresh worker runs
// on a pool thread: it reads the lift index and writes only each lift's refresh count, so the
// structure must not change until StopRefresh has returned.
//
// The drain takes at most the items that were queued when the tick began, so producers that
// never pause cannot keep the GUI thread in one tick. Bytes that come from the server are stored
// as they came; the lift's readers keep their table lookups inside the tables.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "console/model/ControlMessages.h"
#include "console/shell/AppServices.h"
#include "console/shell/EventStats.h"
#include "console/shell/InpEventQueue.h"
#include "console/shell/ShellPorts.h"
#include "platform/threads/ThreadChecker.h"

class CLift;
class CPunctB;

namespace vexo {

// The string table's texts of the clock and of the configuration check.
inline constexpr std::uint32_t kStrFirstDayName = 33237;    // Sunday; the week's other days follow
inline constexpr std::uint32_t kStrFirstMonthName = 33344;  // January; the other months follow
inline constexpr std::uint32_t kStrLiftCountChanged = 34091;
inline constexpr std::uint32_t kStrChecksumChanged = 34092;
inline constexpr std::uint32_t kStrConfigChanged = 34093;
inline constexpr std::uint32_t kStrRightsChanged = 34094;

class FrameTimers {
 public:
  // Queues a long-running work item (the system thread pool unless a test gives another).
  using QueueWork = std::function<void(std::function<void()>)>;

  FrameTimers(AppServices& services, IRemoteSender* remote, QueueWork queueWork = {});
  FrameTimers(const FrameTimers&) = delete;
  FrameTimers& operator=(const FrameTimers&) = delete;
  // Stops the refresh worker first.
  ~FrameTimers();

  // Timers 0 to 5; other ids are ignored.
  void OnTimer(int timer);
  // Whether a notice with this text may be shown now: once in 300 s per text.
  bool ShowOnce(const std::wstring& text);
  // The refresh worker's body (timer 4 queues it).
  void RefreshStaleLifts();
  // Tells the refresh worker to stop and waits for it ("GetStatusLU"), as the frame's disconnect.
  void StopRefresh();
  // Only the stop request, for callers that wait themselves.
  void RequestStopRefresh() { m_bStopRefresh = 1; }
  bool RefreshRunning() const { return m_bRefreshRunning.load() != 0; }
  // How often the drain writes its figures (items handled, their lag) to the main log.
  void SetStatsPeriod(std::chrono::milliseconds period) { m_stats.SetPeriod(period); }

  // Names of the week's days (Sunday first) and months the clock shows.
  std::array<std::wstring, 7> m_sDayName;
  std::array<std::wstring, 12> m_sMonthName;

 private:
  // A control message's body as far as its length goes.
  using Payload = std::span<const std::uint8_t>;

  void Drain();
  // The journal-event steps; whether the event goes into the journal.
  bool JournalEvent(CInpEvent& event);
  void SlotEvent(CInpEvent& event, int subNet, int slot, int addr);
  // A control message: its lift's handler from the table of kinds, given the payload.
  void Control(CInpEvent& event);
  void Configuration(const CInpEvent& event);
  void OnAlarmState(CLift& lift, Payload payload);
  void OnWindowNotice(CLift& lift, Payload payload);
  void OnUnitConfig(CLift& lift, Payload payload);
  void OnFaultBits(CLift& lift, Payload payload);
  void OnFloorData(CLift& lift, Payload payload);
  void OnCarState(CLift& lift, Payload payload);
  void OnCounters(CLift& lift, Payload payload);
  void OnOutputs(CLift& lift, Payload payload);
  void OnTestResult(CLift& lift, Payload payload);
  void OnAlarmStored(CLift& lift, Payload payload);
  void OnAlarmRemoved(CLift& lift, Payload payload);
  void StoreAlarmState(CLift& lift, const AlarmState& state, bool storeOnly);
  void Sound();
  void AlarmFocus();
  void Clock();
  void KeepAlive();
  bool PointShown(const CPunctB* point) const;
  CLift* FindLift(std::uint32_t idLift) const;
  std::uint32_t UnitDataMessage(const CLift& lift) const;

  AppServices& m_app;
  IRemoteSender* m_remote;
  QueueWork m_queueWork;
  std::deque<CInpEvent> m_batch;  // the tick's items, taken in one hold of the queue's lock
  EventStats m_stats;
  std::map<std::wstring, std::int64_t> m_mapShown;  // text -> seconds until which it is quiet
  std::atomic<std::uint32_t> m_bStopRefresh{0};
  std::atomic<std::uint32_t> m_bRefreshRunning{0};
  ThreadChecker m_gui;
};

}  // namespace vexo
