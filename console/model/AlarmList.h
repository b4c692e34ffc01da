#pragma once
// The console's list of lifts in alarm, which decides what reaches the operator's window of
// unviewed faults: lifts are added and dropped as events and the status file say, the window's
// rows follow under the named lock "LockErrDlg", the GUI thread is asked to open the window, and
// a timer's recheck drops lifts whose alarm has ended. Kept sorted by IdDB; pointers are not
// owning, so a lift that dies must be taken out first (Forget).
//
// GUI thread only; the lock is taken only around the window (whose own worker may read it).
// The clock is injected.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/time/OleDate.h"

class CLift;
class CPunct;
class CRootB;

namespace vexo {
class ConsoleShell;
class IMessageSink;
}  // namespace vexo

// The window of unviewed faults, one row per lift, reached under "LockErrDlg".
class INewErrList {
 public:
  virtual ~INewErrList() = default;
  // Inserts the lift's row, or refreshes it when it is there.
  virtual void UpdateLift(CLift& lift) = 0;
  // Deletes the row whose item data is the lift; false when there is none.
  virtual bool DeleteLift(const CLift& lift) = 0;
  virtual int GetItemCount() const = 0;
  // Closes the window as its cancel command does; it must not call back into the list.
  virtual void Close() = 0;
};

struct AlarmListEnv {
  vexo::ConsoleShell* shell = nullptr;  // redraws, the lock, only-calls, collapse option
  vexo::IMessageSink* sink = nullptr;   // the GUI thread's messages (0x804E opens the window)
  const CRootB* root = nullptr;         // AvtoOpenNewErr, AvtoCloseNewErr
  std::function<vexo::OleDate()> now = [] { return vexo::OleDate::Now(); };
};

class CAlarmList {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  // Kinds: 1 a call, 2 fire, 11 additional information (shown for a few seconds).
  static constexpr std::int32_t kKindCall = 1;
  static constexpr std::int32_t kKindFire = 2;
  static constexpr std::int32_t kKindInfo = 11;
  // Seconds an information alarm, or a line controller's channel, stays without a new event.
  static constexpr std::int64_t kMaxAgeSeconds = 6;

  explicit CAlarmList(AlarmListEnv env) : m_env(std::move(env)) {}

  // The open window, or none; the shell sets it under the lock as the window opens and closes.
  void SetWindow(INewErrList* window) { m_window = window; }
  INewErrList* Window() const { return m_window; }

  // The lift's position, or kNotFound.
  std::size_t Find(const CLift& lift) const;
  // Lists the lift (a lift marked for calls only, or every lift while the console lists only
  // calls, only when it calls or burns: otherwise it is only redrawn) and puts its row into the
  // window, or asks for the window when the root opens it on every alarm or the lift is a line
  // controller's channel. A listed lift only has its row refreshed.
  void Add(CLift& lift);
  // Takes the element out (its row too; the window closes with its last row when the root says
  // so); the lift is not redrawn. Returns the position of the element that followed.
  std::size_t Remove(std::size_t position);
  // True when the lift is no longer listed. Without force a lift that calls (and is not a line
  // controller's channel) stays.
  bool Drop(CLift& lift, bool force);
  // Drops every lift whose alarm has ended: kind 0, an information alarm older than 6 s, a line
  // controller's channel without an event for more than 6 s.
  void Recheck();
  // The point's sound and blinking off, its lifts off the list, its tree item collapsed when the
  // console is set so.
  void RemovePunctLifts(CPunct& point);
  // Takes a lift that is about to die out of the list.
  void Forget(CLift& lift);

  const std::vector<CLift*>& Lifts() const { return m_lifts; }

 private:
  // The age of the lift's last event in whole seconds, half a second away from zero.
  std::int64_t AgeSeconds(const CLift& lift) const;
  void ShowInWindow(CLift& lift);

  AlarmListEnv m_env;
  INewErrList* m_window = nullptr;  // not owning
  std::vector<CLift*> m_lifts;      // sorted by IdDB, not owning
};
