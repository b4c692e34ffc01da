#pragma once
// The report selections' fixture: a journal and a cloud database on the test server with events
// around a period's edges (S 2026-03-10 to E 2026-03-20), drive counters, users, service keys and
// saved talks, and the selections run as named cases that give their rows as text, so that the
// local road and the relay can be compared.
#include <functional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/SDBOper.h"

namespace reports_test {

inline vexo::OleDate At(int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return vexo::OleDate::FromParts(2026, month, day, hour, minute, second);
}
inline vexo::OleDate PeriodStart() { return At(3, 10); }
inline vexo::OleDate PeriodEnd() { return At(3, 20); }

// Creates the database (owner vexo) with the schema's tables and fills it; false on a failure.
bool MakeJournalFixture(const std::string& database);
bool MakeCloudFixture(const std::string& database);

// The selected columns' values of the object's current row, as literals joined by "|".
std::string RowText(SDBOper& q);

// A selection run on the first and second connection, its rows as text (Frs classes: their date,
// lookups: the found row, counts: the count); the period's bounds shifted by `shift` days (local
// times, for the bias cases).
struct SelectionCase {
  const char* name;
  std::function<std::vector<std::string>(SDBConnect& first, SDBConnect& second, double shift)> run;
};
std::vector<SelectionCase> JournalSelectionCases();

}  // namespace reports_test
