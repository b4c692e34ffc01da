/*
 * Keeps a duplicate-free list of paths in memory and moves it to and from numbered profile
 * entries; Add changes memory only, so Save must follow to keep the change.
 */
#include "reports/app/RecentFiles.h"

#include <algorithm>

namespace vexo::tavrin {

namespace {

constexpr const wchar_t* kSection = L"Recent File List";

std::wstring Entry(std::size_t i) { return L"File" + std::to_wstring(i + 1); }

}  // namespace

void RecentFiles::Load(const AppProfile& profile) {
  m_files.clear();
  for (std::size_t i = 0; i < kSize; ++i) {
    std::wstring path = profile.GetProfileString(kSection, Entry(i));
    // Gaps close up: with only File1 and File3 filled, two neighbours are loaded.
    if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
      m_files.push_back(std::move(path));
  }
}

void RecentFiles::Add(const std::wstring& path) {
  if (path.empty()) return;
  std::erase(m_files, path);
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > kSize) m_files.resize(kSize);
}

bool RecentFiles::Save(AppProfile& profile) const {
  bool ok = true;
  // Unused entries are written empty so that old paths do not return; the write stands before ok
  // so that one failure does not skip the rest.
  for (std::size_t i = 0; i < kSize; ++i)
    ok = profile.WriteProfileString(kSection, Entry(i), i < m_files.size() ? m_files[i] : std::wstring()) &&
         ok;
  return ok;
}

}  // namespace vexo::tavrin
