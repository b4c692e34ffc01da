/*
 * Resolves each group's FileMap to a file in the configured folders, loads it through the picture
 * loader and keeps the bitmap in the group. All three tree operations walk the groups with
 * ForEachWorkingGroup and share two flags: m_bitmapLoaded gates the making of a context, m_dcMade
 * pairs making with freeing. Loading therefore has to come before CreateBackgroundDC.
 */
#include "console/model/Background.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "console/model/ConsoleShell.h"
#include "console/model/Group.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"

namespace vexo {

std::optional<std::filesystem::path> FindPictureFile(std::wstring_view fileMap, const PictureEnv& env) {
  if (fileMap.empty()) return std::nullopt;
  // The server's names come from Windows consoles: a backslash separates folders there.
  std::wstring name(fileMap);
  std::replace(name.begin(), name.end(), L'\\', L'/');
  const std::filesystem::path relative(name);
  // The colon test catches drive names where the platform's path rules do not: on a POSIX system
  // "C:/a.bmp" counts as an ordinary relative path.
  bool refused = relative.is_absolute() || relative.has_root_path() || name.find(L':') != std::wstring::npos;
  for (const auto& part : relative)
    if (part == "..") refused = true;
  if (refused) {
    // The name comes from the server: it must not reach files outside our folders.
    if (env.shell) env.shell->Put(L"Picture file name refused: " + std::wstring(fileMap));
    return std::nullopt;
  }
  for (const auto& folder : env.folders) {
    std::error_code ec;
    const auto candidate = folder / relative;
    // With the error code overload a missing or unreadable folder counts as no match instead of
    // throwing, and the search goes on.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vexo

namespace {

template <typename Visit>
void ForEachWorkingGroup(CGroupB& group, Visit visit) {
  // A group of another class is passed over, but its subgroups are still visited.
  if (auto* working = dynamic_cast<CGroup*>(&group)) visit(*working);
  for (const auto& sub : group.SubGroups) ForEachWorkingGroup(*sub, visit);
}

}  // namespace

void LoadBackground(CGroupB& group, const vexo::PictureEnv& env) {
  ForEachWorkingGroup(group, [&env](CGroup& g) {
    // Cleared first, so every early return below leaves the group without a picture.
    g.m_bitmapLoaded = 0;
    const auto path = vexo::FindPictureFile(g.FileMap, env);
    if (!path || !env.loader) return;
    auto result = env.loader->LoadBitmap(*path);
    if (!result.bitmap) {
      if (env.shell) env.shell->PutErr(L"Error load BMP file " + path->wstring(), result.error, true);
      return;
    }
    g.m_bitmapLoaded = 1;
    // Info has to be read before the move empties result.bitmap.
    g.m_bitmapInfo = result.bitmap->Info();
    g.m_bitmap = std::move(result.bitmap);
  });
}

void CreateBackgroundDC(CGroupB& group, vexo::IPictureWindow& window) {
  ForEachWorkingGroup(group, [&window](CGroup& g) {
    if (!g.m_bitmapLoaded || !g.m_bitmap || g.m_dcMade) return;
    // Set whatever the window returns: a null context also counts as made until FreeBackgroundDC.
    g.m_dcMade = 1;
    g.m_dc = window.CreateCompatibleContext(*g.m_bitmap);
  });
}

void FreeBackgroundDC(CGroupB& group) {
  ForEachWorkingGroup(group, [](CGroup& g) {
    if (!g.m_dcMade) return;
    g.m_dcMade = 0;
    g.m_dc.reset();
  });
}

void LoadBackgrounds(CRootB& root, const vexo::PictureEnv& env) {
  // The cast is unchecked, so the root's children must all be CPunctB.
  for (CNodeB* node : root.m_children)
    for (const auto& group : static_cast<CPunctB*>(node)->RootGroup.SubGroups) LoadBackground(*group, env);
}
