/*
 * Formats times to the second, fills a spreadsheet's period row and marks incomplete titles, with
 * the fixed words taken from the string resources.
 */
#include "reports/app/ReportTexts.h"

#include "console/config/ExcelCom.h"
#include "platform/text/Format.h"
#include "reports/app/ReportFrame.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {
namespace {
constexpr std::uint32_t kStrPeriod = 33380;
}  // namespace

std::wstring StampText(const OleDate& t) {
  const auto p = t.ToParts();
  if (!p) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second);
}

bool PutSheetPeriod(ExcelCom& book, int row, const OleDate& start, const OleDate& end) {
  // Written left to right, stopping at the first cell that fails, so false can leave the row
  // partly filled.
  return book.SetCellText(row, 1, ResText(kStrPeriod)) && book.SetCellText(row, 2, DayText(start)) &&
         book.SetCellText(row, 3, DayText(end));
}

std::wstring MarkIncomplete(const std::wstring& title, bool incomplete) {
  return incomplete ? title + L" (" + ResText(kStrIncomplete) + L")" : title;
}

}  // namespace vexo::tavrin
