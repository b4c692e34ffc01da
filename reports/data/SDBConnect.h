#pragma once
// One ODBC connection of the report client to the server of the journal or the cloud database:
// one environment, one connection and one statement handle, the diagnostics written to the log,
// and a reopen of its own when the diagnostics say that the server connection was lost.
//
// Threads: the statement handle serves one cursor at a time. Whoever runs a statement holds the
// connection's lock (Lock) from the execution until its cursor is closed, so a second thread's
// query waits for the first one's cursor instead of sharing the handle. The lock is recursive:
// on one thread a new statement simply replaces the cursor before it.
//
// The password is kept in memory only and goes into the connection string and nowhere else; no
// log line shows the connection string.
#include <cstdint>
#include <mutex>
#include <string>

#include "console/model/Guid.h"

class SDBConnect {
 public:
  // ODBC handle types as CheckError takes them (SQL_HANDLE_DBC, SQL_HANDLE_STMT).
  static constexpr int kHandleDbc = 2;
  static constexpr int kHandleStmt = 3;

  explicit SDBConnect(int number);
  ~SDBConnect();
  SDBConnect(const SDBConnect&) = delete;
  SDBConnect& operator=(const SDBConnect&) = delete;

  // Keeps the parameters and opens. `server` is a host, or a host, ':' and a port.
  bool SetConnectParams(const std::wstring& server, const std::wstring& user, const std::wstring& password,
                        const std::wstring& application, const std::wstring& workstation,
                        const std::wstring& database, const std::wstring& driver);
  bool Open();
  void Close();
  // Closes and opens again with the kept parameters, keeping the connection's name in the log. 0 at
  // once while a reopen is running (a failure inside it must not reopen again), else the open flag.
  int Reopen();
  // Logs every diagnostic record of the handle; reopens when one of them says that the connection
  // was lost, or when the connection is closed. True only when a lost connection was reopened: the
  // caller may then retry once.
  bool CheckError(void* handle, int handleType);
  bool CloseCursor();
  // "DBConnect " and the identity's 32 digits and ":".
  std::wstring LogName() const;

  struct Params {
    std::wstring server, user, password, application, workstation, database, driver;
  };
  // The connection string of the parameters in the chosen dialect. A value that holds ";", "{",
  // "}" or "=" is brace-quoted with "}" doubled, so that nothing in a password ends or extends it.
  static std::wstring ConnectString(const Params& params);

  bool IsOpen() const { return m_open; }
  void* Statement() const { return m_statement; }
  int Number() const { return m_number; }
  const GuidBytes& Identity() const { return m_identity; }
  std::recursive_mutex& Lock() { return m_lock; }

 private:
  bool CheckStandardStrings();

  bool m_open = false;
  bool m_reopening = false;
  Params m_params;
  GuidBytes m_identity{};
  void* m_environment = nullptr;
  void* m_connection = nullptr;
  void* m_statement = nullptr;
  int m_number = 0;
  std::recursive_mutex m_lock;
};
