#pragma once
// The texts and dates that the idle and downtime reports write alike: dates as the data file and
// the spreadsheet show them, a filter's text, the period's row of a spreadsheet.
#include <string>

#include "platform/time/OleDate.h"

class ExcelCom;

namespace vexo::tavrin {

// The date's midnight; an invalid date stays as it is.
OleDate Midnight(const OleDate& t);
// "%d.%m.%Y" with two-digit day and month, or the pattern given (day, month, year % 100 for a
// pattern with "%02d" three times); empty for an invalid date.
std::wstring DateText(const OleDate& t, const wchar_t* shortYearPattern = nullptr);
// "%d.%m.%Y %H:%M:%S" and "%d.%m.%Y %H:%M".
std::wstring StampText(const OleDate& t);
std::wstring MinuteText(const OleDate& t);
// The filter's text, or "все" for no filter.
std::wstring FilterText(const std::wstring& filter);
// (row, 1) "Интервал дат", (row, 2) the start, (row, 3) the end.
bool PutSheetPeriod(ExcelCom& book, int row, const OleDate& start, const OleDate& end);
// The title of a formed report, marked when the report is incomplete.
std::wstring MarkIncomplete(const std::wstring& title, bool incomplete);

}  // namespace vexo::tavrin
