#pragma once
// The frame of every report query: a journal table class that is its own redirector and holds the
// selection's parameters, and its cloud twin over the cloud table class, which selects the journal
// object's columns into the journal object's buffers and row record. Built and used on one worker
// thread; every setter writes the parameters of both objects, the dates in database time.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "reports/data/DbState.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/TableB.h"

// The journal side. An empty selected list selects every column of the table.
template <class Table>
class JournalQuery : public Table, public ReDirectDB {
 public:
  template <class... Args>
  explicit JournalQuery(SDBOper& twin, Args&&... args)
      : Table(std::forward<Args>(args)...), ReDirectDB(*this, twin) {}

  SDBColumn* Column(int i) override {
    if (m_selected.empty()) return Table::Column(i);
    return i >= 0 && static_cast<std::size_t>(i) < m_selected.size() ? m_selected[static_cast<std::size_t>(i)]
                                                                     : nullptr;
  }
  bool Select() override { return ReDirectDB::Select(); }
  bool Fetch() override { return ReDirectDB::Fetch(); }
  bool CancelSel() override { return ReDirectDB::CancelSel(); }

 protected:
  void SelectColumns(TableB& from, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) m_selected.push_back(from.Find(n));
  }
  std::vector<SDBColumn*> m_selected;
};

// The cloud side: its own statement text over the cloud tables, the journal object's columns and
// row reading.
template <class Table>
class CloudTwin : public Table {
 public:
  template <class... Args>
  explicit CloudTwin(SDBOper& journal, Args&&... args)
      : Table(std::forward<Args>(args)...), m_journal(journal) {}

  SDBColumn* Column(int i) override { return m_journal.Column(i); }
  void GetRow() override { m_journal.GetRow(); }

  SDBOper& m_journal;
};

namespace query_detail {

// The column's text as the statement writes it (alias, point, name).
inline const std::wstring& Col(TableB& table, const wchar_t* name) { return table.Find(name)->m_name; }

// "((" Flags "&(" bit, then the tail as it stands ("))=0)  and " and the like).
inline SDBOper& Bits(TableB& table, int bit, const wchar_t* tail) {
  return table.Add(L"((").Add(Col(table, L"Flags")).Add(L"&(").AddInt(bit).Add(tail);
}

// start less 30 whole days: a valid date even for a start without one.
inline vexo::OleDate MonthBefore(const vexo::OleDate& start) { return vexo::OleDate(start.Value() - 30); }

// The state-mask condition of the state codes over the table's Sost.
void AddStates(TableB& table, const std::uint8_t* codes, std::size_t count);
inline void AddStates(TableB& table, std::initializer_list<std::uint8_t> codes) {
  AddStates(table, codes.begin(), codes.size());
}

// " order by " (while the order flag is set) and the columns joined by ",".
void AddOrder(TableB& table, std::initializer_list<const wchar_t*> columns);

}  // namespace query_detail

// The first bound of a period selection: the start-state selection's date when it found one,
// else the period start.
inline vexo::OleDate PeriodFrom(const vexo::OleDate& found, const vexo::OleDate& periodStart) {
  if (!found.IsValid() || SameDbTime(found, vexo::OleDate::FromParts(1900, 1, 1))) return periodStart;
  return found;
}

// A selection of one table whose parameters P carry its conditions: P::Where(table, cloud) and
// P::OrderBy(table) write them from that object's own copy, P::ToDb converts its dates, and
// either P::kMax names the column whose maximum is selected into the row field P::kField, or
// P::Columns() lists the selected columns.
namespace VEXOCloud {

template <class P, class Table>
class Selection : public CloudTwin<Table> {
 public:
  Selection(SDBOper& journal, SDBConnect* connection) : CloudTwin<Table>(journal, connection) {}
  void Where() override { m_p.Where(*this, true); }
  void OrderBy() override { m_p.OrderBy(*this); }

  P m_p;
};

}  // namespace VEXOCloud

template <class P, class JTable, class CTable>
class Selection : public JournalQuery<JTable> {
 public:
  using Params = P;
  explicit Selection(SDBConnect* connection)
      : JournalQuery<JTable>(m_cloud, connection), m_cloud(*this, connection) {
    if constexpr (requires { P::kMax; }) {
      m_value.InitDate(L"", this->Find(P::kMax)->SqlMax());
      this->m_selected = {&m_value};
    } else {
      for (const wchar_t* n : P::Columns()) this->m_selected.push_back(this->Find(n));
    }
  }
  void Where() override { m_p.Where(*this, false); }
  void OrderBy() override { m_p.OrderBy(*this); }
  void GetRow() override {
    if constexpr (requires { P::kMax; }) {
      this->*P::kField = m_value.GetDate();  // a NULL maximum reads as the null date
    } else {
      JTable::GetRow();
    }
  }

  // The parameters into both objects, the dates given in local time.
  void Store(P p) {
    p.ToDb();
    m_p = p;
    m_cloud.m_p = p;
  }
  // Stores, closes a cursor left open and selects.
  bool SelectWith(const P& p) {
    Store(p);
    this->CancelSel();
    return this->Select();
  }
  // Selects and fetches the first row, then closes the cursor; false when none came.
  bool SelectOne(const P& p) {
    if (!SelectWith(p) || !this->Fetch()) return false;
    this->CancelSel();
    return true;
  }
  // For a maximum: its date, or the null date when the selection failed or found none.
  vexo::OleDate SelectMax(const P& p) {
    this->*P::kField = vexo::OleDate::Null();
    return SelectOne(p) ? this->*P::kField : vexo::OleDate::Null();
  }

  P m_p;
  VEXOCloud::Selection<P, CTable> m_cloud;
  SDBColumn m_value;
};
