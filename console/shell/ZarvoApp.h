#pragma once
// The console's application object, here without any window: it owns the long-lived services of
// the console that every thread reaches (the two file logs, the journal, the input event queue and
// the named locks) and offers the lock and thread-wait services. Built on the main thread before
// any link thread exists; Lock and WaitThreadStop may be called from any thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/link/log/LogFile.h"
#include "common/link/log/RemLog.h"
#include "console/shell/InpEventQueue.h"
#include "console/shell/JourFile.h"
#include "console/shell/LockService.h"
#include "platform/sync/Event.h"

inline constexpr const wchar_t* kLockDrivDlg = L"LockDrivDlg";
inline constexpr const wchar_t* kLockErrDlg = L"LockErrDlg";
inline constexpr const wchar_t* kLockPanoraDlg = L"LockPanoraDlg";

class CZarvoApp {
 public:
  struct Options {
    std::filesystem::path dataFolder;  // holds the log folders; empty: the per-user data folder
    vexo::LockTiming timing;
  };

  explicit CZarvoApp(Options options = {});
  CZarvoApp(const CZarvoApp&) = delete;
  CZarvoApp& operator=(const CZarvoApp&) = delete;

  vexo::LockResult Lock(vexo::Event& lock, std::wstring_view name) { return m_locks.Lock(lock, name); }
  void WaitThreadStop(const std::atomic<std::uint32_t>& running, std::wstring_view name) {
    m_locks.WaitThreadStop(running, name);
  }

  // Set while the operator reads the journal (the journal view's pause command).
  void SetJournalPaused(bool paused) { m_journalPaused = paused; }
  bool IsJournalPaused() const { return m_journalPaused.load(); }

  // Lists show "X" for a set flag in place of the check mark (CheckMark). Off here: the fonts the
  // console installs (DejaVu) have the glyph; set for a display whose fonts lack it.
  bool m_bPlainMarks = false;

  // In the order they are built; the locks go last, so every service outlives its users' waits.
  LogFile m_log;
  CRemLog m_remLog;
  vexo::LockService m_locks;
  std::atomic<bool> m_journalPaused{false};
  // The talk direction: 'P' while the operator listens, '_' while he talks.
  std::atomic<std::uint8_t> m_talk{'P'};
  // Clear while a lift control window holds a voice link.
  std::atomic<bool> m_voiceIdle{true};
  CJourFile m_jourFile;
  CInpEventQueue m_inpEventQueue;
  // Auto-reset events created signalled: the open lift control window, the unviewed-faults window
  // and the open lift state panels.
  vexo::Event m_lockDrivDlg{vexo::Event::Mode::Auto, true};
  vexo::Event m_lockErrDlg{vexo::Event::Mode::Auto, true};
  vexo::Event m_lockPanoraDlg{vexo::Event::Mode::Auto, true};
};
