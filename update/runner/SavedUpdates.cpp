/*
 * Lists the service's saved updates and starts their rollback or erase. FetchUpdates opens a
 * connection just long enough to get the list, while StartUndo leaves its own open on success,
 * because the outcome arrives later through the app's sink.
 */
#include "update/runner/SavedUpdates.h"

#include <algorithm>

#include "platform/text/Format.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {
namespace {

std::wstring DateText(OleDate date, const wchar_t* pattern) {
  const auto p = date.ToParts();
  if (!p) return {};
  return Format(pattern, p->year, p->month, p->day, p->hour, p->minute, p->second);
}

}  // namespace

void SortNewestFirst(std::vector<renovo::CUpdateItem>& items) {
  // Undated items are moved behind the dated ones first, so IsNewer compares only valid dates.
  const auto undated = std::stable_partition(items.begin(), items.end(),
                                             [](const renovo::CUpdateItem& i) { return i.Date.IsValid(); });
  std::stable_sort(items.begin(), undated, renovo::CUpdateItem::IsNewer);
}

std::wstring UpdateTitle(const renovo::CUpdateItem& item) {
  return DateText(item.Date, L"%04d.%02d.%02d %02d:%02d:%02d (") + item.Path + L")";
}

std::wstring FileTitle(const renovo::CUpdateItemFile& file) { return file.Name + L" " + file.Param; }

std::optional<std::vector<renovo::CUpdateItem>> FetchUpdates(CNoviraApp& app) {
  if (!app.Connect()) return std::nullopt;
  std::wstring text;
  const HRESULT hr = app.Service()->GetUpdates(app.RootPath(), text);
  // Comes before the result is looked at, so failure, unreadable text and success all leave no
  // connection behind.
  app.Disconnect();
  if (hr < 0) {
    app.Fail(renovo::LoadResText(2007), hr);
    return std::nullopt;
  }
  renovo::CUpdateList list;
  try {
    list.XMLLoadText(text);
  } catch (const renovo::ErrorUPD& e) {
    app.Fail(e.Text(), e.Code());
    return std::nullopt;
  }
  SortNewestFirst(list.items);
  // The vector is a member of a local, which a plain return would copy.
  return std::move(list.items);
}

std::wstring UndoQuestion(const renovo::CUpdateItem& item, bool erase) {
  return renovo::LoadResText(erase ? cmd::kErase : cmd::kRollback) + L" " + UpdateTitle(item) + L" ?";
}

bool StartUndo(CNoviraApp& app, const renovo::CUpdateItem& item, bool erase) {
  if (!app.Connect()) {
    app.SetTip(erase ? 2026 : 2023, TrayIcon::kError);
    return false;
  }
  // Noted before the request, so it stands ahead of notices the service sends while the call runs.
  app.Note(renovo::LoadResText(erase ? cmd::kErase : cmd::kRollback) +
           DateText(item.Date, L" %04d.%02d.%02d %02d:%02d:%02d"));
  // The date value is all that tells the service which update is meant.
  const HRESULT hr = erase ? app.Service()->EraseUpdate(app.RootPath(), item.Date.Value())
                           : app.Service()->RollbackUpdate(app.RootPath(), item.Date.Value());
  if (hr < 0) {
    app.Disconnect();
    app.Fail(renovo::LoadResText(erase ? 2024 : 2021), hr);
    return false;
  }
  app.SetTip(erase ? 2025 : 2022, TrayIcon::kWorking);
  return true;
}

}  // namespace vexo::novira
