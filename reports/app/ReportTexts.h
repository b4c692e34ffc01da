#pragma once
// What the idle and downtime reports write alike beyond the report frame's texts: a time to the
// second, and the period's row of a spreadsheet.
#include <string>

#include "platform/time/OleDate.h"

class ExcelCom;

namespace vexo::tavrin {

// "%d.%m.%Y %H:%M:%S"; empty for an invalid date.
std::wstring StampText(const OleDate& t);
// (row, 1) "Интервал дат", (row, 2) the start, (row, 3) the end.
bool PutSheetPeriod(ExcelCom& book, int row, const OleDate& start, const OleDate& end);
// The title of a formed report, marked as the frame marks one that is incomplete.
std::wstring MarkIncomplete(const std::wstring& title, bool incomplete);

}  // namespace vexo::tavrin
