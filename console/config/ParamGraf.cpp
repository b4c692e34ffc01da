/*
 * Moves a date to another calendar day, keeping its hour, minute and second when the old value has
 * readable parts.
 */
#include "console/config/ParamGraf.h"

namespace vexo::paramgraf {

OleDate WithDay(const OleDate& before, int year, int month, int day) {
  const auto t = before.ToParts();
  if (!t) return OleDate::FromParts(year, month, day);
  // Returned as it is, since a rebuild would pass on nothing finer than seconds.
  if (t->year == year && t->month == month && t->day == day) return before;
  return OleDate::FromParts(year, month, day, t->hour, t->minute, t->second);
}

}  // namespace vexo::paramgraf
