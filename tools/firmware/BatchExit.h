#pragma once
// How a batch run ends: the last main-log line, the unit link stopped, the log written out, the
// process ended with its exit code; after an error also the notification component told. Any
// thread: the first caller ends the process, a later one waits for that.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "tools/firmware/NotifyService.h"

class CToolApp;

namespace flasmo {

class CBatchExit {
 public:
  CBatchExit(CToolApp& app, CNotifyService& notify) : m_app(app), m_notify(notify) {}

  // The link to stop before the exit, while the main window has one; empty: none.
  void SetStopLink(std::function<void()> stop);
  void SetPrefix(int unitIdent, int dValue) { m_unit = unitIdent, m_d = dValue; }
  // A reported error: its line (the text with its system text; `dump` the frame's bytes behind
  // the unit's prefix), the component told the text, then exit code 2.
  [[noreturn]] void ExitWithError(const std::wstring& text, const std::wstring& dump = {});
  // Any other end: the line, then the code.
  [[noreturn]] void Exit(int code, const std::wstring& line);

 private:
  std::wstring Prefix() const;
  CToolApp& m_app;
  CNotifyService& m_notify;
  int m_unit = 0, m_d = 0;
  std::mutex m_stopLock;
  std::function<void()> m_stopLink;
  std::mutex m_once;
};

}  // namespace flasmo
