#pragma once
// The database layer's view of the report client: where its log lines and error boxes go, which
// dialect it speaks, the databases' names and the flags the client's start-up and relay set.
// theSDBApp is set once, before any connection exists, and read from every thread afterwards; the
// client's Log and LogError must be callable from worker threads (an error box is posted to the
// GUI thread there, never shown by the worker).
#include <atomic>
#include <cstdint>
#include <string>

class SDBApp {
 public:
  SDBApp();
  virtual ~SDBApp();
  SDBApp(const SDBApp&) = delete;
  SDBApp& operator=(const SDBApp&) = delete;

  // One log line; with show the user also sees it in an error box.
  virtual void Log(const std::wstring& text, bool show);
  // The text, then ": %d (0x%x) - %s" with the system text when code is not 0 (-1: the thread's
  // last error).
  virtual void LogError(const std::wstring& text, std::int32_t code, bool show);
  virtual void Hook1(std::uint32_t) {}
  virtual void Hook2(std::uint32_t) {}
  virtual void Hook3(std::uint32_t) {}
  virtual bool Query(std::uint32_t) { return false; }

  // The PostgreSQL dialect everywhere in the layer (else SQL Server's).
  bool m_bPostgreSQL = false;
};

// The application registered as the layer's sink; a base SDBApp that drops everything when none.
SDBApp& TheSDBApp();
extern SDBApp* theSDBApp;

// A failure of the layer: noted for the calling thread, then logged (and shown) through the
// application's LogError. A report's worker compares the thread's count around a selection, so
// that a failed fetch is not taken for the end of the rows.
void ReportDbError(const std::wstring& text, std::int32_t code, bool show);
struct ThreadDbErrors {
  std::uint64_t count = 0;
  std::wstring last;  // the latest failure's text
};
const ThreadDbErrors& DbErrorsOfThisThread();

// Set before the connections open. 0: no trace; 1: connection lines and every statement; 2:
// connection lines only.
extern int SqlTraceLevel;
extern std::wstring FirstDbName;   // the journal database
extern std::wstring SecondDbName;  // the cloud or domain database

// Process-wide flags of the report client: its start-up sets the mode, the relay the others.
extern std::atomic<bool> RemoteMode;
extern std::atomic<bool> StoppedByServer;
extern std::atomic<std::uint32_t> ServerParam;
extern std::atomic<bool> ShuttingDown;

// The database layer's log of a long text (a statement): lines of at most 110 characters.
void LogLongText(const std::wstring& text);
