#pragma once
// The columns and conversions that the journal and cloud table classes share.
#include <cstdint>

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
