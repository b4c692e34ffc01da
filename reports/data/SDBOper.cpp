/*
 * Turns the clause hooks of a derived class into SQL text, runs it on the connection's single
 * statement and hands the rows to the columns. Select calls BuildSelect and Exec, then binds
 * arrays of this object to the statement; Fetch copies one row at a time out of them and asks the
 * driver for more when they are used up. m_hold carries the connection's lock across these calls
 * and marks whether this object may touch the statement. CancelSel closes the cursor, undoes the
 * binding and gives the lock back, in that order.
 */
#include "reports/data/SDBOper.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "platform/text/Format.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/detail/OdbcText.h"

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

}  // namespace

SDBOper::SDBOper(std::wstring tableName, SDBConnect* connection)
    : m_tableName(std::move(tableName)), m_connection(connection) {}

SDBOper::~SDBOper() { Release(); }

namespace {

// Each column's array is this many times its buffer length: an 8-byte column takes 2048 bytes.
constexpr SQLULEN kBlockRows = 256;
// Select passes the addresses of 64-bit indicators and of m_blockRows to ODBC as SQLLEN and
// SQLULEN pointers, so the sizes must agree.
static_assert(sizeof(SQLLEN) == sizeof(std::int64_t) && sizeof(SQLULEN) == sizeof(std::uint64_t));

// These attributes stay on the handle after the cursor closes, and `fetched` is written at every
// SQLFetch, so it must outlive them.
void SetRowsAFetch(SQLHSTMT stmt, SQLULEN rows, SQLULEN* fetched) {
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0);
}

}  // namespace

// The statement outlives this object. Without the unbinding, a later fetch could write through the
// old pointers into freed arrays.
void SDBOper::EndBlocks() {
  if (!m_blocked) return;
  m_blocked = false;
  m_blockRows = m_blockAt = 0;
  if (m_connection && m_connection->Statement()) {
    SQLFreeStmt(m_connection->Statement(), SQL_UNBIND);
    SetRowsAFetch(m_connection->Statement(), 1, nullptr);
  }
}

// Without the lock the statement may be serving another object and is left alone. The bindings
// must go before the unlock, since another thread may take the statement at once.
void SDBOper::Release() {
  if (!m_hold.owns_lock()) return;
  EndBlocks();
  m_hold.unlock();
}

SDBOper& SDBOper::Add(std::wstring_view sqlText) {
  m_sql += sqlText;
  return *this;
}
SDBOper& SDBOper::AddInt(int value) { return Add(vexo::Format(L"%d", value)); }
SDBOper& SDBOper::AddLong(std::int32_t value) { return Add(vexo::Format(L"%ld", value)); }
// The cast keeps values above 2147483647, such as 3000000000, in an integer type that can hold
// them.
SDBOper& SDBOper::AddUInt32(std::uint32_t value) { return Add(vexo::Format(L"cast(%u as bigint)", value)); }
SDBOper& SDBOper::AddUInt64(std::uint64_t value) { return Add(vexo::Format(L"cast(%llu as bigint)", value)); }
SDBOper& SDBOper::AddDate(const vexo::OleDate& date) { return Add(DateLiteral(date)); }

SDBOper& SDBOper::AddParam(const std::wstring& value) {
  // The position is taken before the "?" is appended, so it is the index of the mark itself.
  m_params.push_back(Param{value, m_sql.size(), {}, 0});
  m_sql += L'?';
  return *this;
}

SDBOper& SDBOper::AddCondition() {
  m_sql += m_whereFirst ? L" where " : L" and ";
  m_whereFirst = false;
  return *this;
}

// Relies on m_params being in ascending order of position. In "a=? and b=?" the marks are at 2 and
// 10: it copies "a=", writes the first literal, goes on from 3 with " and b=", then writes the
// second.
std::wstring SDBOper::InlinedSql() const {
  std::wstring out;
  std::size_t from = 0;
  for (const Param& p : m_params) {
    out.append(m_sql, from, p.at - from);
    out += TextLiteral(p.value);
    from = p.at + 1;
  }
  out.append(m_sql, from, std::wstring::npos);
  return out;
}

std::wstring SDBOper::BareTableName() const {
  const auto dot = m_tableName.rfind(L'.');
  return dot == std::wstring::npos ? m_tableName : m_tableName.substr(dot + 1);
}

// Every comma counts as a separator between tables: "A a,B b" becomes "A a(NOLOCK),B b(NOLOCK)".
// PostgreSQL has no such hint and gets the clause unchanged.
std::wstring SDBOper::AddHint() {
  const std::wstring from = FromClause();
  if (TheSDBApp().m_bPostgreSQL) return from;
  std::wstring out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = from.find(L',', start);
    out.append(from, start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    out += L"(NOLOCK)";
    if (comma == std::wstring::npos) break;
    out += L',';
    start = comma + 1;
  }
  return out;
}

void SDBOper::BuildSelect() {
  m_sql.clear();
  m_params.clear();
  m_closed = false;
  PutRow();
  m_whereFirst = m_orderFirst = true;
  const bool pg = TheSDBApp().m_bPostgreSQL;
  m_sql += L"select ";
  if (m_distinct) m_sql += L"distinct ";
  if (!pg && m_top > 0) m_sql += vexo::Format(L"top(%d) ", m_top);
  // The first null ends the column list. Select and Fetch walk it in the same order, which ties
  // result position i + 1 to Column(i).
  for (int i = 0; SDBColumn* c = Column(i); ++i) {
    if (i) m_sql += L',';
    m_sql += c->m_name;
  }
  if (!FromClause().empty()) m_sql += L" from " + AddHint();
  Where();
  GroupBy();
  Having();
  // In a union only the last statement writes its ORDER BY, since SQL allows it once, after the
  // final select.
  if (m_next) {
    m_sql += L" union ";
    if (!m_unionDistinct) m_sql += L"all ";
    m_next->BuildSelect();
    // The next statement's positions count from its own start. If 30 characters stand before it,
    // its mark at 12 moves to 42; the shift must therefore be taken before its text is appended.
    const std::size_t shift = m_sql.size();
    for (Param p : m_next->m_params) {
      p.at += shift;
      m_params.push_back(std::move(p));
    }
    m_sql += m_next->m_sql;
  } else {
    OrderBy();
    if (pg && m_top > 0) m_sql += vexo::Format(L" LIMIT %d", m_top);
  }
}

std::wstring SDBOper::LogName() const {
  return m_connection ? m_connection->LogName() : std::wstring(L"DBConnect not defined:");
}

// Bound parameters show up as "?" here, so their values stay out of the log.
void SDBOper::LogSql() {
  if (SqlTraceLevel != 1) return;
  TheSDBApp().Log(LogName(), false);
  LogLongText(m_sql);
}

bool SDBOper::CheckError(void* handle) {
  TheSDBApp().Log(LogName(), false);
  LogLongText(m_sql);
  return m_connection ? m_connection->CheckError(handle, SDBConnect::kHandleStmt) : false;
}

bool SDBOper::BindParams() {
  SQLHSTMT stmt = m_connection->Statement();
  SQLUSMALLINT number = 1;
  for (Param& p : m_params) {
    p.bound = sdb_detail::ToSql(p.value);
    p.bound.push_back(u'\0');
    // The indicator counts bytes without the terminator: "abc" gives 6, with size 3 and a buffer
    // of 8 bytes. An empty text gives 0, an empty string and not NULL, and its size is raised to 1
    // because drivers may refuse 0. ODBC reads these addresses only at execution, so m_params must
    // not change before then.
    p.indicator = static_cast<std::int64_t>((p.bound.size() - 1) * 2);
    const SQLULEN size = std::max<SQLULEN>(1, p.bound.size() - 1);
    if (!Ok(SQLBindParameter(stmt, number++, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0, p.bound.data(),
                             static_cast<SQLLEN>(p.bound.size() * 2), &p.indicator)))
      return false;
  }
  return true;
}

// One execution of the text on the connection's statement, after whatever ran there before.
bool SDBOper::Run() {
  SQLHSTMT stmt = m_connection->Statement();
  SQLCancel(stmt);
  // A cursor given up with rows left (its object gone early) would refuse this execution.
  SQLFreeStmt(stmt, SQL_CLOSE);
  EndBlocks();
  // EndBlocks does nothing unless this object had bound blocks, so whatever another object left on
  // the statement is cleared here regardless.
  SQLFreeStmt(stmt, SQL_UNBIND);
  SetRowsAFetch(stmt, 1, nullptr);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  if (!BindParams()) return false;
  std::u16string text = sdb_detail::ToSql(m_sql);
  const SQLRETURN rc = SQLExecDirectW(stmt, sdb_detail::SqlPtr(text), SQL_NTS);
  // An update or delete that touches no row reports SQL_NO_DATA, which is a success here.
  return Ok(rc) || rc == SQL_NO_DATA;
}

bool SDBOper::Exec() {
  if (!m_connection) {
    TheSDBApp().Log(LogName(), false);
    LogLongText(m_sql);
    return false;
  }
  // Taken before the connection is examined, so that no other thread can close or reopen it in
  // between. After a success the lock stays held, even for a statement without rows, until
  // CancelSel or the destructor.
  if (!m_hold.owns_lock()) m_hold = std::unique_lock(m_connection->Lock());
  if (!m_connection->IsOpen() || !m_connection->Statement()) {
    TheSDBApp().Log(LogName(), false);
    LogLongText(m_sql);
    // The reopen serves later calls; this statement is not run and the caller gets false.
    m_connection->Reopen();
    Release();
    return false;
  }
  if (Run()) return true;
  // True means that the connection was lost and is open again on new handles; Run asks for the
  // statement afresh, so one retry can work.
  if (CheckError(m_connection->Statement())) {
    if (Run()) {
      TheSDBApp().Log(L"Successful re-execution of SQL", false);
      return true;
    }
    CheckError(m_connection->Statement());
  }
  CancelSel();
  return false;
}

bool SDBOper::Select() {
  BuildSelect();
  LogSql();
  if (!Exec()) return false;
  SQLHSTMT stmt = m_connection->Statement();
  int columns = 0;
  while (Column(columns)) ++columns;
  m_blocks.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    SDBColumn* c = Column(i);
    Block& b = m_blocks[static_cast<std::size_t>(i)];
    c->m_flags |= SDBColumn::kBound;
    c->m_indicator = 0;
    // Row r of a column starts at r times its buffer length: with 20 bytes, row 3 starts at byte
    // 60 of 5120. The driver keeps these addresses, so the arrays must not be resized while bound.
    b.values.assign(static_cast<std::size_t>(c->m_bufferLength) * kBlockRows, 0);
    b.indicators.assign(kBlockRows, 0);
    if (!Ok(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), static_cast<SQLSMALLINT>(c->CType()), b.values.data(),
                       c->m_bufferLength, reinterpret_cast<SQLLEN*>(b.indicators.data())))) {
      CheckError(stmt);
      return false;
    }
  }
  m_blocked = true;
  m_blockRows = m_blockAt = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  // From here each SQLFetch writes its row count straight into m_blockRows.
  SetRowsAFetch(stmt, kBlockRows, reinterpret_cast<SQLULEN*>(&m_blockRows));
  return true;
}

bool SDBOper::Fetch() {
  for (int i = 0; SDBColumn* c = Column(i); ++i) c->m_flags &= ~SDBColumn::kChanged;
  // Without the lock this object has no cursor: it never ran or its cursor is gone.
  if (m_closed || !m_hold.owns_lock() || !m_connection->Statement() || !m_blocked) return false;
  SQLHSTMT stmt = m_connection->Statement();
  // With 300 rows the driver is asked at the first call (256 rows), the 257th (44 rows) and the
  // 301st, which finds the end and closes the cursor.
  if (m_blockAt >= m_blockRows) {
    m_blockRows = m_blockAt = 0;
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA || (Ok(rc) && m_blockRows == 0)) {
      CancelSel();
      return false;
    }
    if (!Ok(rc)) {
      // The result is not used: even a reopened connection has no cursor from which to continue.
      CheckError(stmt);
      return false;
    }
  }
  const std::size_t row = static_cast<std::size_t>(m_blockAt++);
  for (int i = 0; SDBColumn* c = Column(i); ++i) {
    const Block& b = m_blocks[static_cast<std::size_t>(i)];
    const std::size_t length = static_cast<std::size_t>(c->m_bufferLength);
    // Bounded by the real buffer too, in case it is shorter than m_bufferLength.
    std::copy_n(b.values.begin() + static_cast<std::ptrdiff_t>(row * length), std::min(length, c->m_buffer.size()),
                c->m_buffer.begin());
    c->m_indicator = b.indicators[row];
    c->AfterFetch();
  }
  // Runs last, so that a derived class finds every column filled and normalised.
  GetRow();
  return true;
}

bool SDBOper::CancelSel() {
  // Without the lock this object has no cursor, and the statement may be another one's.
  if (!m_connection) return false;
  if (!m_hold.owns_lock()) {
    m_closed = true;
    return false;
  }
  const bool ready = m_connection->IsOpen() && m_connection->Statement();
  const bool ok = ready && m_connection->CloseCursor();
  // Set even if closing the cursor failed, so Fetch gives no more rows until the next build.
  if (ready) m_closed = true;
  Release();
  return ok;
}

bool SDBOper::AddForeignKey(const SDBColumn& column, const std::wstring& referencedTable,
                            const SDBColumn& referencedColumn, const std::wstring* table) {
  m_sql.clear();
  m_params.clear();
  m_closed = false;
  // Commas in a multi-column key become "_" in the constraint name only: "A,B" on dbo.T gives
  // FK_T_A_B foreign key (A,B). The name is built from m_tableName even when `table` is given.
  std::wstring name = column.BareName();
  for (wchar_t& c : name)
    if (c == L',') c = L'_';
  m_sql = L"alter table " + (table ? *table : FromClause()) + L" add constraint FK_" + BareTableName() + L"_" + name + L" foreign key (" +
          column.BareName() + L")" + L" references " + referencedTable + L"(" + referencedColumn.BareName() + L")";
  LogSql();
  return Exec();
}
