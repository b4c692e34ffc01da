#pragma once
// The columns and conversions that the journal and cloud table classes share.
#include <cstdint>

#include "reports/data/EventTable.h"
#include "reports/data/JournalTables.h"

namespace schema_detail {

void BindLiftTexts(TableB& table, Journal::LiftTexts& row);
// Name to POSTURL of the users' table.
void BindUserColumns(TableB& table, Journal::UserDispA& row);
// The eleven columns of Events; returns the Flags column, which the table converts itself.
SDBColumn& BindEventColumns(TableB& table, Journal::EventA& row);
void EventRowIn(Journal::EventA& row, const SDBColumn& flags);
void EventRowOut(const Journal::EventA& row, SDBColumn& flags);
void BindStatDrivColumns(TableB& table, Journal::StatDrivA& row);
void BindHdrVoiceColumns(TableB& table, Journal::HdrVoiceA& row);
void BindFrameVoiceColumns(TableB& table, Journal::FrameVoiceA& row);
// The fault-bit condition on Sost in the chosen dialect.
void AppendSostFilter(SDBOper& oper, const SDBColumn& sost, std::uint32_t a, std::uint32_t p, std::uint32_t b);

}  // namespace schema_detail

template <class Row, class Root>
EventTable<Row, Root>::EventTable(SDBConnect* connection) : Root(connection, L"Events", L"t") {
  m_flagsColumn = &schema_detail::BindEventColumns(*this, *this);
  m_sostColumn = this->Find(L"Sost");
}
template <class Row, class Root>
void EventTable<Row, Root>::GetRow() {
  Root::GetRow();
  schema_detail::EventRowIn(*this, *m_flagsColumn);
}
template <class Row, class Root>
void EventTable<Row, Root>::PutRow() {
  Root::PutRow();
  schema_detail::EventRowOut(*this, *m_flagsColumn);
}
template <class Row, class Root>
void EventTable<Row, Root>::AddSostFilter(std::uint32_t a, std::uint32_t p, std::uint32_t b) {
  schema_detail::AppendSostFilter(*this, *m_sostColumn, a, p, b);
}
