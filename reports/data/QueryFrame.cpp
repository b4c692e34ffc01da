/*
 * Turns state codes into one Sost condition and column names into an order clause, both appended
 * to the table's statement.
 */
#include "reports/data/QueryFrame.h"

#include "reports/data/detail/SchemaColumns.h"

namespace query_detail {

void AddStates(TableB& table, const std::uint8_t* codes, std::size_t count) {
  const EventStateMasks m = EventStateMask(codes, count);
  schema_detail::AppendSostFilter(table, *table.Find(L"Sost"), m.A, m.P, m.B);
}

void AddOrder(TableB& table, std::initializer_list<const wchar_t*> columns) {
  bool first = true;
  for (const wchar_t* c : columns) {
    // The flag is cleared below, so these words are written once: A and B give " order by A,B".
    if (first && table.m_orderFirst) table.Add(L" order by ");
    if (!first) table.Add(L",");
    first = false;
    table.m_orderFirst = false;
    table.Add(Col(table, c));
  }
}

}  // namespace query_detail
