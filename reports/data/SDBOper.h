#pragma once
// The statement builder and cursor at the base of every table and query class: builds a SELECT
// from the virtual clause hooks, runs it on its connection's statement, binds the columns and
// fetches row by row into them.
//
// Values that come from outside text (names, search texts and the like) never become SQL text:
// AddParam writes a placeholder and binds the value as a parameter. Only the text relayed through
// the dispatch server, which runs it as it stands, carries them as literals (InlinedSql).
//
// An object is built and used on one thread. From Exec until its cursor is closed (CancelSel, the
// end of the rows, or the object's end) it holds its connection's lock.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"
#include "reports/data/SDBColumn.h"

class SDBConnect;

class SDBOper {
 public:
  SDBOper(std::wstring tableName, SDBConnect* connection);
  virtual ~SDBOper();
  SDBOper(const SDBOper&) = delete;
  SDBOper& operator=(const SDBOper&) = delete;

  virtual void GetRow() {}
  virtual void Where() {}
  virtual void Having() {}
  virtual void GroupBy() {}
  virtual void OrderBy() {}
  virtual bool CreateIndex() { return true; }
  virtual std::wstring FromClause() { return m_tableName; }
  virtual std::wstring CallFromClause() { return FromClause(); }
  virtual SDBColumn* Column(int) { return nullptr; }
  virtual SDBColumn* ColumnAt(int i) { return Column(i); }
  virtual SDBColumn* KeyColumn(int) { return nullptr; }
  virtual bool Select();
  virtual bool Fetch();
  virtual bool CancelSel();
  virtual void PutRow() {}

  void BuildSelect();
  bool Exec();
  bool CheckError(void* handle);
  void LogSql();
  std::wstring LogName() const;
  std::wstring AddHint();
  std::wstring BareTableName() const;
  // `table` is the altered table's text; FromClause when none is given.
  bool AddForeignKey(const SDBColumn& column, const std::wstring& referencedTable, const SDBColumn& referencedColumn,
                     const std::wstring* table = nullptr);

  // Appenders; each returns the object so that calls chain.
  SDBOper& Add(std::wstring_view sqlText);
  SDBOper& AddInt(int value);
  SDBOper& AddLong(std::int32_t value);
  SDBOper& AddUInt32(std::uint32_t value);
  SDBOper& AddUInt64(std::uint64_t value);
  SDBOper& AddDate(const vexo::OleDate& date);
  // A text from outside as a bound parameter.
  SDBOper& AddParam(const std::wstring& value);
  // " where " before the first condition, " and " before the others.
  SDBOper& AddCondition();

  // The body of a relayed selection: the built statement (parameters as literals) and each
  // column's C type and buffer length. Empty when it would pass kMaxRemoteBody.
  static constexpr std::size_t kMaxRemoteBody = 4096;
  std::vector<std::uint8_t> BuildRemoteRequest();
  // One relayed row (each value a 2-byte length and its bytes, in column order) into the columns;
  // columns beyond the values keep their contents. A malformed row is logged with `sentSql`, the
  // text the server ran, and gives false.
  bool AcceptRemoteSel(std::span<const std::uint8_t> row, const std::wstring& sentSql);

  // The statement with every parameter written as a text literal.
  std::wstring InlinedSql() const;
  std::size_t ParamCount() const { return m_params.size(); }

  SDBOper* m_next = nullptr;
  bool m_whereFirst = true;
  bool m_orderFirst = true;
  bool m_closed = true;
  bool m_unionDistinct = false;
  bool m_distinct = false;
  int m_top = 0;
  std::wstring m_tableName;
  std::wstring m_sql;
  SDBConnect* m_connection = nullptr;

 private:
  struct Param {
    std::wstring value;
    std::size_t at = 0;  // of its "?" in the statement
    std::u16string bound;
    std::int64_t indicator = 0;
  };
  bool BindParams();
  bool Run();
  void Release();
  // The statement back to one row a fetch, pointing at nothing of this object.
  void EndBlocks();

  std::vector<Param> m_params;
  // A select's rows come from the driver a block at a time (far fewer calls into it), each
  // column's values side by side; Fetch hands them on one by one through the columns' buffers.
  struct Block {
    std::vector<std::uint8_t> values;
    std::vector<std::int64_t> indicators;
  };
  std::vector<Block> m_blocks;
  std::uint64_t m_blockRows = 0, m_blockAt = 0;
  bool m_blocked = false;
  std::unique_lock<std::recursive_mutex> m_hold;
};
