#include "reports/app/ReportTexts.h"

#include <cmath>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ExcelCom.h"
#include "platform/text/Format.h"

namespace vexo::tavrin {
namespace {
constexpr std::uint32_t kStrAll = 33130, kStrPeriod = 33380;
}  // namespace

OleDate Midnight(const OleDate& t) {
  const auto p = t.ToParts();
  if (!p) return t;
  return OleDate::FromParts(p->year, p->month, p->day);
}

std::wstring DateText(const OleDate& t, const wchar_t* shortYearPattern) {
  const auto p = t.ToParts();
  if (!p) return {};
  if (shortYearPattern) return Format(shortYearPattern, p->day, p->month, p->year % 100);
  return Format(L"%02d.%02d.%04d", p->day, p->month, p->year);
}

std::wstring StampText(const OleDate& t) {
  const auto p = t.ToParts();
  if (!p) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second);
}

std::wstring MinuteText(const OleDate& t) {
  const auto p = t.ToParts();
  if (!p) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d", p->day, p->month, p->year, p->hour, p->minute);
}

std::wstring FilterText(const std::wstring& filter) { return filter.empty() ? StrFromRes(kStrAll) : filter; }

bool PutSheetPeriod(ExcelCom& book, int row, const OleDate& start, const OleDate& end) {
  return book.SetCellText(row, 1, StrFromRes(kStrPeriod)) && book.SetCellText(row, 2, DateText(start)) &&
         book.SetCellText(row, 3, DateText(end));
}

std::wstring MarkIncomplete(const std::wstring& title, bool incomplete) {
  // A database failure left lifts out: the operator must not take it for the whole.
  return incomplete ? title + L" (неполный)" : title;
}

}  // namespace vexo::tavrin
