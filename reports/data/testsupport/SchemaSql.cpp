/*
 * Composes PostgreSQL create table statements from the columns that the table objects describe,
 * one statement a line. The two schema functions hand fresh table objects to Schema, which
 * installs a PostgreSQL-mode SDBApp as theSDBApp, lets CreateTableSql write each table, and then
 * puts the former pointer back.
 */
#include "reports/data/testsupport/SchemaSql.h"

#include <memory>
#include <vector>

#include "platform/text/Text.h"
#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/SDBApp.h"

namespace reports_test {

namespace {

std::string TypeOf(const SDBColumn& c) {
  switch (c.m_sqlType) {
    case SDBColumn::kInteger:
    case SDBColumn::kSmallInt: return "integer";
    case SDBColumn::kBigInt: return "bigint";
    case SDBColumn::kDouble:
    case SDBColumn::kDoubleAlias: return "double precision";
    case SDBColumn::kTimestamp: return "timestamp";
    case SDBColumn::kBinary: return "bytea";
    // A type not listed above becomes varchar, so a new column type that holds no text needs its
    // own case. A TextSize of 20 gives varchar(20).
    default: return "varchar(" + std::to_string(c.TextSize()) + ")";
  }
}

template <typename... T>
std::string Schema(std::unique_ptr<T>... tables) {
  // Bare names, as PostgreSQL has them.
  SDBApp* before = theSDBApp;
  SDBApp pg;
  pg.m_bPostgreSQL = true;
  theSDBApp = &pg;
  // The comma fold runs left to right, so the statements come out in the order of the arguments.
  std::string out;
  ((out += CreateTableSql(*tables)), ...);
  // pg dies with this function, so the former pointer has to be back before the return.
  theSDBApp = before;
  return out;
}

}  // namespace

std::string CreateTableSql(TableB& table) {
  std::string out = "create table " + vexo::ToUtf8(table.BareTableName()) + " (";
  std::string keys;
  for (int i = 0; i < table.ColumnCount(); ++i) {
    const SDBColumn& c = *table.Column(i);
    const std::string name = vexo::ToUtf8(table.SchemaName(i));
    out += (i ? ", " : "") + name + " " + TypeOf(c);
    // Key columns A and B collect as "A, B" and end as primary key (A, B). With no key column the
    // clause is left out.
    if (c.m_flags & SDBColumn::kKey) keys += (keys.empty() ? "" : ", ") + name;
  }
  if (!keys.empty()) out += ", primary key (" + keys + ")";
  return out + ");\n";
}

std::string JournalSchemaSql() {
  using namespace Journal;
  return Schema(std::make_unique<DispB>(), std::make_unique<PunctB>(), std::make_unique<StreetB>(),
                std::make_unique<HouseB>(), std::make_unique<LiftB>(nullptr, nullptr),
                std::make_unique<EventB>(nullptr), std::make_unique<SrvKeyB>(nullptr),
                std::make_unique<UserB>(nullptr, nullptr), std::make_unique<StatDrivB>(nullptr),
                std::make_unique<HdrVoiceB>(nullptr, nullptr), std::make_unique<FrameVoiceB>(nullptr));
}

std::string CloudSchemaSql() {
  using namespace VEXOCloud;
  return Schema(std::make_unique<TeamB>(), std::make_unique<PunctB>(nullptr, nullptr),
                std::make_unique<StreetB>(nullptr, nullptr), std::make_unique<HouseB>(nullptr, nullptr),
                std::make_unique<LiftB>(nullptr, nullptr), std::make_unique<EventB>(nullptr),
                std::make_unique<SrvKeyB>(nullptr), std::make_unique<UserB>(nullptr, nullptr),
                std::make_unique<StatDrivB>(nullptr), std::make_unique<HdrVoiceB>(nullptr, nullptr),
                std::make_unique<FrameVoiceB>(nullptr));
}

}  // namespace reports_test
