#pragma once
// String tables by number: the current resource module's table (a loaded language library) and
// behind it the program's own tables compiled from resources/strings. Any thread may read.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

std::optional<std::wstring> LoadResString(std::uint32_t id);

// A language library's tables, searched before the built-in ones; null returns to the built-in.
using StringTable = std::map<std::uint32_t, std::wstring>;
void SetResourceModule(std::shared_ptr<const StringTable> table);

}  // namespace vexo
