/*
 * Builds an ODBC connection string for PostgreSQL or SQL Server, opens the environment, connection
 * and statement handles with it, and tears them down again. SetConnectParams stores the parameters
 * in m_params, from which Open builds the string, so a later Reopen needs nothing from its caller.
 * CheckError logs the diagnostics and may call Reopen, which runs Close and SetConnectParams under
 * the same recursive lock. After such a reopen the old handles are gone, so callers must ask
 * Statement() again.
 */
#include "reports/data/SDBConnect.h"

#include <sql.h>
#include <sqlext.h>

#include <string_view>

#include "platform/text/Text.h"
#include "reports/data/SDBApp.h"
#include "reports/data/detail/OdbcText.h"

namespace {

// One less than the 1024 characters of the `completed` buffer in Open, which leaves room for the
// terminator.
constexpr std::size_t kMaxConnectString = 1023;

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A value as the driver manager and the drivers read it: plain when nothing in it can end or
// extend the item, else between braces with every "}" doubled.
std::wstring Quoted(std::wstring_view value, bool braced = false) {
  // A blank at either end also forces braces, since it could otherwise be trimmed. For example
  // "a;b}" becomes "{a;b}}}", while an empty value stays empty.
  const bool plain = !braced && value.find_first_of(L";{}=") == std::wstring_view::npos &&
                     (value.empty() || (value.front() != L' ' && value.back() != L' '));
  if (plain) return std::wstring(value);
  std::wstring out = L"{";
  for (wchar_t c : value) {
    out += c;
    if (c == L'}') out += L'}';
  }
  return out + L"}";
}

void Item(std::wstring& out, std::wstring_view key, std::wstring_view value, bool braced = false) {
  out += key;
  out += L'=';
  out += Quoted(value, braced);
  out += L';';
}

// A communication failure or a general error; and the server's own word that it is going down
// under the connection (a restart ends every session with one of these before the link breaks).
bool IsLostState(std::wstring_view state) {
  for (const wchar_t* lost : {L"08S01", L"HY000", L"57P01", L"57P02"})
    if (vexo::EqualsNoCaseAscii(state, lost)) return true;
  return false;
}

}  // namespace

// Until Open assigns a GUID, the low byte of the number is what tells connections apart in the
// log.
SDBConnect::SDBConnect(int number) : m_number(number) { m_identity[0] = static_cast<std::uint8_t>(number); }

SDBConnect::~SDBConnect() { Close(); }

bool SDBConnect::SetConnectParams(const std::wstring& server, const std::wstring& user, const std::wstring& password,
                                  const std::wstring& application, const std::wstring& workstation,
                                  const std::wstring& database, const std::wstring& driver) {
  std::lock_guard hold(m_lock);
  m_params = Params{server, user, password, application, workstation, database, driver};
  return Open();
}

std::wstring SDBConnect::ConnectString(const Params& p) {
  std::wstring host = p.server, port;
  // The last colon splits host and port: "db1:5433" gives "db1" and "5433". Without a colon the
  // port stays empty; PostgreSQL then gets 5432 and SQL Server gets no Port item.
  if (const auto colon = p.server.rfind(L':'); colon != std::wstring::npos) {
    host = p.server.substr(0, colon);
    port = p.server.substr(colon + 1);
  }
  std::wstring s;
  if (TheSDBApp().m_bPostgreSQL) {
    Item(s, L"Driver", p.driver, true);
    Item(s, L"Server", host);
    Item(s, L"Port", port.empty() ? std::wstring(L"5432") : port);
    if (!p.database.empty()) Item(s, L"Database", p.database);
    Item(s, L"Uid", p.user);
    Item(s, L"Pwd", p.password);
    return s;
  }
  s = L"AutoTranslate=no;Regional=no;";
  // An empty user selects the Windows login; a password given without a user is then left out of
  // the string.
  if (!p.user.empty()) {
    s += L"Trusted_Connection=no;";
    Item(s, L"SERVER", host);
    Item(s, L"UID", p.user);
    Item(s, L"PWD", p.password);
  } else {
    s += L"Trusted_Connection=yes;";
    Item(s, L"SERVER", host);
  }
  Item(s, L"APP", p.application);
  Item(s, L"WSID", p.workstation);
  if (!p.database.empty()) Item(s, L"Database", p.database);
  if (!p.driver.empty()) {
    Item(s, L"DRIVER", p.driver, true);
  } else {
    s += L"DRIVER={SQL Server};Network=dbmssocn;";
  }
  if (!port.empty()) Item(s, L"Port", port);
  return s;
}

bool SDBConnect::Open() {
  using namespace sdb_detail;
  std::lock_guard hold(m_lock);
  if (m_environment || m_connection || m_statement) Close();  // what a failed attempt left
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  // Each handle goes into its member as soon as it exists, so that Close can free it when a later
  // step returns early.
  m_environment = env;
  // ODBC wants the version set before a connection handle is allocated from the environment.
  if (!Ok(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) return false;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return false;
  m_connection = dbc;

  const std::wstring text = ConnectString(m_params);
  if (text.size() > kMaxConnectString) {
    ReportDbError(LogName() + L" the connection settings are too long", 0, true);
    return false;
  }
  std::u16string in = ToSql(text);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  if (!Ok(SQLDriverConnectW(dbc, nullptr, SqlPtr(in), SQL_NTS, completed, 1024, &completedLength,
                            SQL_DRIVER_NOPROMPT))) {
    CheckError(dbc, kHandleDbc);
    // On a first attempt CheckError has already run Reopen, so `dbc` is freed by now and m_open
    // tells how the second attempt ended. Within a Reopen it is simply false.
    return m_open;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    ReportDbError(LogName() + L" no statement handle", 0, true);
    SQLDisconnect(dbc);
    return false;
  }
  m_statement = stmt;
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_NONSCROLLABLE), 0);
  if (TheSDBApp().m_bPostgreSQL && !CheckStandardStrings()) {
    // Close disconnects only when m_open is set, which is not yet so here; hence the explicit
    // disconnect. Clearing m_statement keeps Close from freeing the handle twice.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    m_statement = nullptr;
    SQLDisconnect(dbc);
    return false;
  }
  m_open = true;
  if (auto guid = vexo::CreateGuid()) m_identity = *guid;
  if (SqlTraceLevel == 1 || SqlTraceLevel == 2) TheSDBApp().Log(L"Open DBConnect " + GuidToText(m_identity), false);
  return true;
}

// Doubled quotes are the only escaping the layer's literals use; a server that reads backslashes
// in strings would let a value end its literal early.
bool SDBConnect::CheckStandardStrings() {
  using namespace sdb_detail;
  std::u16string query = ToSql(L"show standard_conforming_strings");
  SQLWCHAR value[32] = {};
  SQLLEN indicator = 0;
  // Starts as off, so a failed query, a missing row or a NULL refuses the connection just as the
  // answer "off" does.
  bool on = false;
  if (Ok(SQLExecDirectW(m_statement, SqlPtr(query), SQL_NTS)) && Ok(SQLFetch(m_statement)) &&
      Ok(SQLGetData(m_statement, 1, SQL_C_WCHAR, value, sizeof value, &indicator)))
    on = vexo::EqualsNoCaseAscii(FromSql(value, 31), L"on");
  SQLCloseCursor(m_statement);
  if (!on)
    ReportDbError(LogName() + L" the server does not keep standard_conforming_strings on", 0, true);
  return on;
}

// Frees the handles child first, as ODBC requires: statement, connection, environment. The members
// end up null, so a repeated call, such as the destructor's, does nothing.
void SDBConnect::Close() {
  std::lock_guard hold(m_lock);
  if (m_statement) SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
  if (m_connection) {
    if (m_open) SQLDisconnect(m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
  }
  if (m_environment) SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
  if (m_open) {
    if (SqlTraceLevel == 1 || SqlTraceLevel == 2)
      TheSDBApp().Log(L"Close DBConnect " + GuidToText(m_identity), false);
    m_open = false;
    m_identity = {};
  }
  m_statement = m_connection = m_environment = nullptr;
}

int SDBConnect::Reopen() {
  std::lock_guard hold(m_lock);
  // The lock is held through the whole reopen, so only a nested call on the same thread can find
  // the flag set: Open failing, then CheckError, then here. This limits the attempts to one.
  if (m_reopening) return 0;
  m_reopening = true;
  // Close zeroes the identity and Open draws a new GUID, so the old one is saved here and put back
  // afterwards.
  const GuidBytes kept = m_identity;
  TheSDBApp().Log(L"Begin reopen DBConnect " + GuidToText(kept), false);
  Close();
  const Params params = m_params;
  SetConnectParams(params.server, params.user, params.password, params.application, params.workstation, params.database,
                   params.driver);
  m_identity = kept;
  TheSDBApp().Log(L"End   reopen DBConnect " + GuidToText(kept) + (m_open ? L" success" : L" failure"), false);
  m_reopening = false;
  return m_open ? 1 : 0;
}

bool SDBConnect::CheckError(void* handle, int handleType) {
  using namespace sdb_detail;
  if (!handle) return false;
  std::lock_guard hold(m_lock);
  bool lost = false;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // A message too long for the buffer gives SQL_SUCCESS_WITH_INFO and is logged cut. The loop
    // ends at the first record number that yields nothing.
    if (!Ok(SQLGetDiagRecW(static_cast<SQLSMALLINT>(handleType), handle, record, state, &native, message, 512,
                           &length)))
      break;
    const std::wstring code = FromSql(state, 5);
    ReportDbError(code + L" " + FromSql(message, 511), 0, true);
    if (IsLostState(code)) lost = true;
  }
  // An ordinary SQL error on an open connection stops here. The records had to be read before
  // Reopen, because Close frees the handle they belong to.
  if (m_open && !lost) return false;
  Reopen();
  // A connection that was merely closed gives false even when it is open again now.
  return m_open && lost;
}

bool SDBConnect::CloseCursor() {
  std::lock_guard hold(m_lock);
  // False also when no cursor was open, which ODBC reports as an error.
  return m_statement && Ok(SQLCloseCursor(m_statement));
}

std::wstring SDBConnect::LogName() const { return L"DBConnect " + GuidToText(m_identity) + L":"; }
