/*
 * Looks a text up in the replacement table first, then in the built-in one, number by number, so a
 * partial replacement still works.
 */
#include "platform/resources/Resources.h"

#include <algorithm>
#include <mutex>

#include "platform/resources/ResTable.h"
#include "platform/text/Text.h"

namespace vexo::res {
extern const ResEntry kBuiltinStrings[];
extern const std::size_t kBuiltinStringsCount;
}  // namespace vexo::res

namespace vexo {
namespace {

std::mutex g_moduleMutex;
std::shared_ptr<const StringTable> g_module;

}  // namespace

void SetResourceModule(std::shared_ptr<const StringTable> table) {
  std::lock_guard lock(g_moduleMutex);
  g_module = std::move(table);
}

std::optional<std::wstring> LoadResString(std::uint32_t id) {
  std::shared_ptr<const StringTable> module;
  {
    // The copied pointer keeps the table alive during the search, even if another thread replaces
    // the module meanwhile.
    std::lock_guard lock(g_moduleMutex);
    module = g_module;
  }
  if (module) {
    if (auto it = module->find(id); it != module->end()) return it->second;
  }
  const res::ResEntry* begin = res::kBuiltinStrings;
  const res::ResEntry* end = begin + res::kBuiltinStringsCount;
  // The binary search needs kBuiltinStrings in ascending id order. A missing number lands on the
  // next higher entry or the end, hence the check after it.
  const auto* it =
      std::lower_bound(begin, end, id, [](const res::ResEntry& e, std::uint32_t v) { return e.id < v; });
  if (it == end || it->id != id) return std::nullopt;
  return FromUtf8(std::string_view(it->utf8, it->size));
}

}  // namespace vexo
