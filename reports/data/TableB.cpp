/*
 * Keeps a table's columns beside the fields they are bound to and moves values between the two. A
 * derived class binds its columns once, in select order; after a fetch GetRow copies the column
 * buffers into the fields, and before a write PutRow copies the fields back. Both walk columns and
 * bindings by the same index, so the kind stored at binding time alone decides the conversion. The
 * bindings hold raw addresses, so the bound fields must live as long as the table object.
 */
#include "reports/data/TableB.h"

#include <cstring>

#include "platform/text/Text.h"

TableB::TableB(const std::wstring& tableName, SDBConnect* connection, const wchar_t* alias, std::wstring qualified)
    : SDBOper(tableName, connection), m_qualified(std::move(qualified)) {
  // A null and an empty alias act alike. With the qualified text "q.Events" and the alias "t", the
  // from text is "q.Events t" and the column prefix "t"; without an alias both are "q.Events".
  const std::wstring a = alias ? alias : L"";
  m_from = a.empty() ? m_qualified : m_qualified + L" " + a;
  m_prefix = a.empty() ? m_qualified : a;
}

SDBColumn* TableB::Column(int i) {
  return i >= 0 && i < ColumnCount() ? &m_columns[static_cast<std::size_t>(i)] : nullptr;
}

SDBColumn* TableB::KeyColumn(int i) {
  return i >= 0 && static_cast<std::size_t>(i) < m_keys.size() ? m_keys[static_cast<std::size_t>(i)] : nullptr;
}

SDBColumn* TableB::Find(const std::wstring& bareName) {
  for (auto& c : m_columns)
    if (c.BareName() == bareName) return &c;
  return nullptr;
}

// Every binding goes through here, which keeps m_columns, m_bindings and m_names the same length
// and in the same order. The columns sit in a deque because emplace_back there leaves earlier
// elements in place; the returned references and the pointers in m_keys stay valid while more
// columns are added.
SDBColumn& TableB::AddColumn(Kind kind, void* field, const std::wstring& name, int sqlType, int size, int scale) {
  SDBColumn& c = m_columns.emplace_back();
  c.Init(m_prefix, name, sqlType, size, scale);
  m_bindings.push_back({kind, field, nullptr});
  m_names.push_back(name);
  return c;
}

// A key column is marked by the size -1 in place of 1.
SDBColumn& TableB::BindInt(const std::wstring& name, std::int32_t& field, bool key) {
  return AddColumn(Kind::Int, &field, name, SDBColumn::kInteger, key ? -1 : 1, 4);
}
SDBColumn& TableB::BindBigInt(const std::wstring& name, std::int64_t& field, bool key) {
  return AddColumn(Kind::BigInt, &field, name, SDBColumn::kBigInt, key ? -1 : 1, 4);
}
SDBColumn& TableB::BindDouble(const std::wstring& name, double& field) {
  return AddColumn(Kind::Double, &field, name, SDBColumn::kDouble, 1, 8);
}
SDBColumn& TableB::BindText(const std::wstring& name, int size, std::wstring& field) {
  return AddColumn(Kind::Text, &field, name, SDBColumn::kVarChar, size, 4);
}
SDBColumn& TableB::BindDate(const std::wstring& name, vexo::OleDate& field) {
  return AddColumn(Kind::Date, &field, name, SDBColumn::kTimestamp, 1, 4);
}
SDBColumn& TableB::BindBytes(const std::wstring& name, int size, std::uint8_t* field) {
  return AddColumn(Kind::Bytes, field, name, SDBColumn::kBinary, size, 4);
}
SDBColumn& TableB::BindFaults(const std::wstring& name, CFaultBits& field) {
  return AddColumn(Kind::Faults, &field, name, SDBColumn::kBinary, 10, 4);
}
SDBColumn& TableB::BindSort(const std::wstring& name, const std::wstring& source) {
  SDBColumn& c = AddColumn(Kind::Sort, nullptr, name, SDBColumn::kVarChar, 255, 4);
  // AddColumn has just appended this column's binding, so it is the last one. Only the address of
  // the source is kept, and PutRow reads the text as it is then.
  m_bindings.back().source = &source;
  return c;
}
SDBColumn& TableB::BindHalves(const std::wstring& name, std::array<std::int32_t, 2>& field) {
  return AddColumn(Kind::Halves, &field, name, SDBColumn::kInteger, 1, 4);
}
SDBColumn& TableB::BindColour(const std::wstring& name, std::int32_t& field) {
  return AddColumn(Kind::Colour, &field, name, SDBColumn::kInteger, 1, 4);
}
SDBColumn& TableB::BindUnitIdent(const std::wstring& name, std::int64_t& field) {
  return AddColumn(Kind::UnitIdent, &field, name, SDBColumn::kInteger, 1, 4);
}
SDBColumn& TableB::BindOwn(const std::wstring& name, int sqlType, int size) {
  return AddColumn(Kind::None, nullptr, name, sqlType, size, 4);
}
SDBColumn& TableB::Withhold(const std::wstring& name, int sqlType, int size) {
  SDBColumn& c = AddColumn(Kind::None, nullptr, name, sqlType, size, 4);
  // Only the select text changes: m_names already holds the real name, and Kind::None makes GetRow
  // and PutRow pass the column by.
  c.m_name = L"NULL";
  return c;
}

void TableB::GetRow() {
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    const SDBColumn& c = m_columns[i];
    void* f = m_bindings[i].field;
    switch (m_bindings[i].kind) {
      case Kind::Int: *static_cast<std::int32_t*>(f) = c.GetLong(); break;
      case Kind::BigInt: *static_cast<std::int64_t*>(f) = c.GetBigInt(); break;
      case Kind::Double: *static_cast<double*>(f) = c.GetDouble(); break;
      case Kind::Text: *static_cast<std::wstring*>(f) = c.GetText(); break;
      case Kind::Date: *static_cast<vexo::OleDate*>(f) = c.GetDate(); break;
      // Copies the whole column buffer, so the bound array must have at least that many bytes.
      case Kind::Bytes: std::memcpy(f, c.m_buffer.data(), c.m_buffer.size()); break;
      case Kind::Faults: {
        auto* faults = static_cast<CFaultBits*>(f);
        faults->Parse(c.GetBinary());  // any length but 6 or 10 leaves it empty
        break;
      }
      case Kind::Halves: {
        // Unsigned, so that the shift brings in zeros: 0x00030002 gives 2 and 3, and 0xFFFF0001
        // gives 1 and 65535, not -1.
        const auto v = static_cast<std::uint32_t>(c.GetLong());
        auto& halves = *static_cast<std::array<std::int32_t, 2>*>(f);
        halves[0] = static_cast<std::int32_t>(v & 0xFFFF);
        halves[1] = static_cast<std::int32_t>(v >> 16);
        break;
      }
      case Kind::Colour: {
        const std::int32_t v = c.GetLong();
        *static_cast<std::int32_t*>(f) = v == 0 ? 0xFFFFFF : v;
        break;
      }
      case Kind::UnitIdent: {
        // Read unsigned, a negative column value becomes a large one and fails the test as well:
        // -1 is 0xFFFFFFFF.
        const auto v = static_cast<std::uint32_t>(c.GetLong());
        if (v <= 0xFEFFFEu) *static_cast<std::int64_t*>(f) = v;
        break;
      }
      case Kind::Sort:
      case Kind::None: break;
    }
  }
}

void TableB::PutRow() {
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    SDBColumn& c = m_columns[i];
    void* f = m_bindings[i].field;
    switch (m_bindings[i].kind) {
      case Kind::Int: c.SetLong(*static_cast<std::int32_t*>(f)); break;
      case Kind::BigInt: c.SetBigInt(*static_cast<std::int64_t*>(f)); break;
      case Kind::Double: c.SetDouble(*static_cast<double*>(f)); break;
      case Kind::Text: c.SetText(*static_cast<std::wstring*>(f)); break;
      case Kind::Date: c.SetDate(*static_cast<vexo::OleDate*>(f)); break;
      case Kind::Bytes: c.SetBinary(static_cast<std::uint8_t*>(f), c.m_buffer.size()); break;
      case Kind::Faults: {
        std::uint8_t bytes[10];
        // The length Export returns, not the size of the array, decides how many bytes are stored.
        const std::size_t n = static_cast<CFaultBits*>(f)->Export(bytes, sizeof bytes);
        c.SetBinary(bytes, n);
        break;
      }
      case Kind::Sort: c.SetText(vexo::MakeSortKey(*static_cast<const std::wstring*>(m_bindings[i].source))); break;
      case Kind::Halves: {
        const auto& halves = *static_cast<const std::array<std::int32_t, 2>*>(f);
        // The mask keeps a low half wider than 16 bits, or a negative one, from running into the
        // high half. The halves 2 and 3 give 0x00030002, which GetRow splits again.
        c.SetLong(static_cast<std::int32_t>((static_cast<std::uint32_t>(halves[1]) << 16) |
                                            (static_cast<std::uint32_t>(halves[0]) & 0xFFFF)));
        break;
      }
      case Kind::Colour: c.SetLong(*static_cast<std::int32_t*>(f)); break;
      case Kind::UnitIdent:
        c.SetLong(static_cast<std::int32_t>(static_cast<std::uint32_t>(*static_cast<std::int64_t*>(f) & 0xFFFFFFFF)));
        break;
      case Kind::None: break;
    }
  }
}

// Nothing is put between the opening and the table, so the opening must end with its own space.
// The columns are written by bare name, without the alias prefix, and none of the pointers may be
// null.
bool TableB::IndexStatement(const std::wstring& opening, std::initializer_list<const SDBColumn*> columns) {
  m_sql = opening + m_qualified + L" (";
  bool first = true;
  for (const SDBColumn* c : columns) {
    if (!first) m_sql += L',';
    first = false;
    m_sql += c->BareName();
  }
  m_sql += L")";
  LogSql();
  const bool ok = Exec();
  // The cursor is released whether or not the statement ran, and the result was taken before, so
  // the caller learns how Exec went.
  CancelSel();
  return ok;
}

// Returns false without running anything when either column name is unknown. The referenced object
// serves only for its names and is needed only during the call.
bool TableB::ForeignKey(const std::wstring& column, TableB&& referenced, const std::wstring& referencedColumn) {
  const SDBColumn* mine = Find(column);
  const SDBColumn* theirs = referenced.Find(referencedColumn);
  if (!mine || !theirs) return false;
  // The table without its alias: "alter table" takes no alias.
  const bool ok = AddForeignKey(*mine, referenced.Qualified(), *theirs, &m_qualified);
  CancelSel();
  return ok;
}
