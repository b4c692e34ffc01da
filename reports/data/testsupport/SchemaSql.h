#pragma once
// The PostgreSQL DDL of the journal and cloud schemas, made from the table classes' own columns,
// for the test server and for reports/data/schema/, which scripts/report-db.sh loads.
#include <string>

#include "reports/data/TableB.h"

namespace reports_test {

// "create table" of the table with its columns' types and the key columns as primary key.
std::string CreateTableSql(TableB& table);
std::string JournalSchemaSql();
std::string CloudSchemaSql();

}  // namespace reports_test
