/*
 * Looks a text up by its number and falls back to a placeholder, so a gap shows on screen.
 */
#include "nvram/MelvikTexts.h"

#include "platform/resources/Resources.h"

namespace vexo::nvram {

std::wstring GetResString(std::uint32_t id, INvramLog* log) {
  if (id == 0) return {};
  if (auto text = LoadResString(id)) return std::move(*text);
  if (log) log->Put(L"No find resource " + std::to_wstring(id));
  return L"String" + std::to_wstring(id);
}

}  // namespace vexo::nvram
