/*
 * Keeps the lifts in alarm in a sorted vector and mirrors each change in the window of unviewed
 * faults. Add inserts and shows a lift; the paths that take one out all end in Remove, which
 * deletes the row first and the element second and leaves redrawing the lift to its caller. Shell,
 * root, sink and window may each be null, and the step that needs one is then skipped.
 */
#include "console/model/AlarmList.h"

#include <algorithm>
#include <cmath>

#include "console/model/ConsoleShell.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/RootMessages.h"
#include "platform/messages/MessageSink.h"

namespace {

bool ByIdDB(const CLift* a, const CLift* b) { return a->IdDB < b->IdDB; }

// "LockErrDlg" for one step; a wait the shell gave up skips the window.
class ErrDlgLock {
 public:
  // Without a shell there is no lock to take, so it counts as taken and the window is still
  // updated; the destructor then has nothing to release.
  explicit ErrDlgLock(vexo::ConsoleShell* shell) : m_shell(shell), m_taken(!shell || shell->LockErrDlg()) {}
  ~ErrDlgLock() {
    if (m_shell && m_taken) m_shell->UnlockErrDlg();
  }
  ErrDlgLock(const ErrDlgLock&) = delete;
  ErrDlgLock& operator=(const ErrDlgLock&) = delete;
  explicit operator bool() const { return m_taken; }

 private:
  vexo::ConsoleShell* m_shell;
  bool m_taken;
};

}  // namespace

std::size_t CAlarmList::Find(const CLift& lift) const {
  // Pseudo-lifts share IdDB 0, so the equal range is searched for the lift itself.
  auto it = std::lower_bound(m_lifts.begin(), m_lifts.end(), &lift, ByIdDB);
  // With ids 0, 0, 0, 7 and the third lift wanted, the search starts at position 0 and walks to 2;
  // it stops at the 7 if the lift is not there.
  for (; it != m_lifts.end() && (*it)->IdDB == lift.IdDB; ++it)
    if (*it == &lift) return static_cast<std::size_t>(it - m_lifts.begin());
  return kNotFound;
}

void CAlarmList::ShowInWindow(CLift& lift) {
  ErrDlgLock lock(m_env.shell);
  if (!lock) return;
  if (m_window) {
    m_window->UpdateLift(lift);
  } else if ((m_env.root && m_env.root->AvtoOpenNewErr) || lift.Addr == CDev::kIntercomOnly) {
    // Only a request to open the window is posted; no row is added here.
    if (m_env.sink) m_env.sink->Post(vexo::kMsgOpenNewErrors, 0, 0);
  }
}

void CAlarmList::Add(CLift& lift) {
  const std::int32_t kind = lift.GetAlarmKind();
  const bool onlyCalls = lift.OnlyCall || (m_env.shell && m_env.shell->OnlyCalls());
  // A lift filtered out here is not removed if it was already listed; that is left to Drop and
  // Recheck.
  if (onlyCalls && kind != kKindCall && kind != kKindFire) {
    if (m_env.shell) m_env.shell->RedrawLift(lift);
    return;
  }
  lift.m_alarmColumn = 1;
  if (Find(lift) == kNotFound) {
    // Inserting behind the equal ids keeps the order that Find's binary search relies on, and
    // lifts sharing an id stay in order of arrival.
    m_lifts.insert(std::upper_bound(m_lifts.begin(), m_lifts.end(), &lift, ByIdDB), &lift);
    if (m_env.shell) m_env.shell->RedrawTitleTabs();
    ShowInWindow(lift);
    if (m_env.shell) m_env.shell->RedrawLift(lift);
  } else {
    ShowInWindow(lift);
    if (m_env.shell) m_env.shell->RedrawTitleTabs();
  }
}

std::size_t CAlarmList::Remove(std::size_t position) {
  CLift* lift = m_lifts.at(position);
  {
    // The lock covers only the window's part and is released before the vector changes. If it was
    // not obtained the row stays, but the lift still leaves the list.
    ErrDlgLock lock(m_env.shell);
    if (lock && m_window) {
      m_window->DeleteLift(*lift);
      if (m_env.root && m_env.root->AvtoCloseNewErr && m_window->GetItemCount() == 0) {
        m_window->Close();
        // Cleared while the lock is still held, so no later call uses the closed window.
        m_window = nullptr;
      }
    }
  }
  m_lifts.erase(m_lifts.begin() + static_cast<std::ptrdiff_t>(position));
  lift->m_alarmColumn = 1;
  if (m_env.shell) m_env.shell->RedrawTitleTabs();
  return position;
}

bool CAlarmList::Drop(CLift& lift, bool force) {
  // A calling lift is refused before the lookup, so false comes back even if it was not listed.
  if (!force && lift.Addr != CDev::kIntercomOnly && lift.GetAlarmKind() == kKindCall) return false;
  if (const std::size_t position = Find(lift); position != kNotFound) {
    Remove(position);
    if (m_env.shell) m_env.shell->RedrawLift(lift);
  }
  return true;
}

std::int64_t CAlarmList::AgeSeconds(const CLift& lift) const {
  const double days = m_env.now().Value() - lift.LastEventTime().Value();
  // Through whole milliseconds first: at today's dates a day count carries about a microsecond
  // of noise, which would turn 6.5 s into 6.4999 s and keep the alarm a second too long.
  const long long ms = std::llround(days * 86'400'000.0);
  // Division truncates, so half a second is added first: 6500 ms gives 7000 / 1000 = 7 and is past
  // the limit of 6, while 6499 ms gives 6 and stays.
  return (ms + (ms < 0 ? -500 : 500)) / 1000;
}

void CAlarmList::Recheck() {
  for (std::size_t i = 0; i < m_lifts.size();) {
    CLift& lift = *m_lifts[i];
    bool drop;
    // An information alarm ends by age alone; for the others the kind is asked afresh, and 0 means
    // the alarm is over.
    if (!lift.IsLineController() && lift.m_alarmKind == kKindInfo)
      drop = AgeSeconds(lift) > kMaxAgeSeconds;
    else
      drop = lift.GetAlarmKind() == 0;
    if (!drop && lift.Addr == CDev::kIntercomOnly) drop = AgeSeconds(lift) > kMaxAgeSeconds;
    if (!drop) {
      ++i;
      continue;
    }
    // The next lift has moved into this position, so the index is not raised; raising it would
    // skip that lift. The reference stays usable because the list does not own its lifts.
    i = Remove(i);
    if (m_env.shell) m_env.shell->RedrawLift(lift);
  }
}

void CAlarmList::RemovePunctLifts(CPunct& point) {
  point.SpeakGDP = 0;
  for (std::size_t i = 0; i < m_lifts.size();) {
    CLift& lift = *m_lifts[i];
    if (lift.GetPunct() != &point) {
      ++i;
      continue;
    }
    i = Remove(i);
    if (m_env.shell) m_env.shell->RedrawLift(lift);
  }
  // Done even if none of the point's lifts was listed.
  if (m_env.shell && m_env.shell->CollapseOnClear()) m_env.shell->CollapseTreeItem(point.m_treeItem);
}

void CAlarmList::Forget(CLift& lift) {
  // By identity alone: while the structure closes, the other listed lifts may already be gone.
  if (const auto it = std::find(m_lifts.begin(), m_lifts.end(), &lift); it != m_lifts.end())
    Remove(static_cast<std::size_t>(it - m_lifts.begin()));
}
