#pragma once
// What the table classes of both schemas share: the table's text and column prefix, the columns
// in select order, each bound to a field of the table's row record, and the copies between
// columns and row record. The namespaces' RootB classes give the qualified name.
//
// A column of a secret (a password, a unit's key) stays in its place in the select list but is
// selected as NULL: the row keeps its positions, and the secret never leaves the server.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/link/lu/FaultBits.h"
#include "platform/time/OleDate.h"
#include "reports/data/SDBOper.h"

class TableB : public SDBOper {
 public:
  // `qualified` is the table's text without alias; a null alias leaves the qualified text as the
  // column prefix.
  TableB(const std::wstring& tableName, SDBConnect* connection, const wchar_t* alias, std::wstring qualified);

  std::wstring FromClause() override { return m_from; }
  SDBColumn* Column(int i) override;
  SDBColumn* KeyColumn(int i) override;
  void GetRow() override;
  void PutRow() override;

  const std::wstring& Qualified() const { return m_qualified; }
  const std::wstring& ColumnPrefix() const { return m_prefix; }
  int ColumnCount() const { return static_cast<int>(m_columns.size()); }
  // The bare name of column i as the table has it, a withheld column's too.
  const std::wstring& SchemaName(int i) const { return m_names[static_cast<std::size_t>(i)]; }
  // The column of that bare name, or null.
  SDBColumn* Find(const std::wstring& bareName);

  SDBColumn& BindInt(const std::wstring& name, std::int32_t& field, bool key = false);
  SDBColumn& BindBigInt(const std::wstring& name, std::int64_t& field, bool key = false);
  SDBColumn& BindDouble(const std::wstring& name, double& field);
  SDBColumn& BindText(const std::wstring& name, int size, std::wstring& field);
  SDBColumn& BindDate(const std::wstring& name, vexo::OleDate& field);
  // Exactly `size` bytes, whatever length was fetched.
  SDBColumn& BindBytes(const std::wstring& name, int size, std::uint8_t* field);
  SDBColumn& BindFaults(const std::wstring& name, CFaultBits& field);
  // Written from the name as its sort key, never read back.
  SDBColumn& BindSort(const std::wstring& name, const std::wstring& source);
  // Two 16-bit halves, low first, in one integer column.
  SDBColumn& BindHalves(const std::wstring& name, std::array<std::int32_t, 2>& field);
  // A background colour, where a stored 0 means the default white.
  SDBColumn& BindColour(const std::wstring& name, std::int32_t& field);
  // A unit number: a stored value above 16711678 (read unsigned) names a server, not a unit, and
  // leaves the field as it was.
  SDBColumn& BindUnitIdent(const std::wstring& name, std::int64_t& field);
  // A column whose value the table class converts itself.
  SDBColumn& BindOwn(const std::wstring& name, int sqlType, int size);
  SDBColumn& Withhold(const std::wstring& name, int sqlType, int size);
  void SetKeys(std::initializer_list<SDBColumn*> keys) { m_keys.assign(keys); }

 protected:
  // Clears the text, writes the opening, the qualified name and the columns' bare names between
  // parentheses, and runs it.
  bool IndexStatement(const std::wstring& opening, std::initializer_list<const SDBColumn*> columns);
  // The foreign key of a column of this table on a column of a connectionless object of the
  // referenced table.
  bool ForeignKey(const std::wstring& column, TableB&& referenced, const std::wstring& referencedColumn);

 private:
  enum class Kind { Int, BigInt, Double, Text, Date, Bytes, Faults, Sort, Halves, Colour, UnitIdent, None };
  struct Binding {
    Kind kind;
    void* field;
    const void* source;
  };
  SDBColumn& AddColumn(Kind kind, void* field, const std::wstring& name, int sqlType, int size, int scale);

  std::wstring m_qualified, m_from, m_prefix;
  std::deque<SDBColumn> m_columns;
  std::vector<Binding> m_bindings;
  std::vector<SDBColumn*> m_keys;
  std::vector<std::wstring> m_names;
};
