/*
 * Holds the database layer's shared flags and names, and passes its log lines and failures to the
 * registered application.
 */
#include "reports/data/SDBApp.h"

#include <algorithm>

SDBApp* theSDBApp = nullptr;
int SqlTraceLevel = 0;
std::wstring FirstDbName;
std::wstring SecondDbName;
std::atomic<bool> RemoteMode{false};
std::atomic<bool> StoppedByServer{false};
std::atomic<std::uint32_t> ServerParam{0};
std::atomic<bool> ShuttingDown{false};

SDBApp::SDBApp() = default;
SDBApp::~SDBApp() {
  // Only the registered object clears the pointer; destroying another leaves it alone.
  if (theSDBApp == this) theSDBApp = nullptr;
}

void SDBApp::Log(const std::wstring&, bool) {}
void SDBApp::LogError(const std::wstring&, std::int32_t, bool) {}

SDBApp& TheSDBApp() {
  static SDBApp silent;
  return theSDBApp ? *theSDBApp : silent;
}

namespace {
thread_local ThreadDbErrors t_errors;
}  // namespace

void ReportDbError(const std::wstring& text, std::int32_t code, bool show) {
  // The count only grows, so a caller compares it before and after an operation.
  ++t_errors.count;
  t_errors.last = text;
  TheSDBApp().LogError(text, code, show);
}

const ThreadDbErrors& DbErrorsOfThisThread() { return t_errors; }

void LogLongText(const std::wstring& text) {
  constexpr std::size_t kLine = 110;
  // 250 characters give lines of 110, 110 and 30; an empty text logs nothing.
  for (std::size_t at = 0; at < text.size(); at += kLine)
    TheSDBApp().Log(text.substr(at, kLine), false);
}
