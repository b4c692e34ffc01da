#pragma once
// The saved updates the service can undo, as the updates dialog lists and acts on them: fetched
// newest first over a short connection, the rollback of the newest and the erase of the oldest
// handed to the runner's working state. No Qt; GUI thread.
#include <optional>
#include <string>
#include <vector>

#include "update/runner/NoviraApp.h"
#include "update/service/lib/UpdateList.h"

namespace vexo::novira {

// Newest first by `CUpdateItem::IsNewer`; those without a valid date last, in the order given.
void SortNewestFirst(std::vector<renovo::CUpdateItem>& items);
// "%Y.%m.%d %H:%M:%S (<path>)" and "<name> <parameter>".
std::wstring UpdateTitle(const renovo::CUpdateItem& item);
std::wstring FileTitle(const renovo::CUpdateItemFile& file);

// The service's saved updates, sorted; none when connecting, asking or reading failed (reported
// by box and notice).
std::optional<std::vector<renovo::CUpdateItem>> FetchUpdates(CNoviraApp& app);

// The question before undoing (`erase` false) or erasing the update.
std::wstring UndoQuestion(const renovo::CUpdateItem& item, bool erase);
// After a yes: asks the service; true when it took the request and the dialog is to close.
bool StartUndo(CNoviraApp& app, const renovo::CUpdateItem& item, bool erase);

}  // namespace vexo::novira
