#pragma once
// The report files opened last, newest first, at most four, as the file menu offers them. They
// live in the program's profile section "Recent File List" as "File1" to "File4"; an empty or
// missing entry is no file.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/profile/AppProfile.h"

namespace vexo::tavrin {

class RecentFiles {
 public:
  static constexpr std::size_t kSize = 4;

  void Load(const AppProfile& profile);
  // Puts the file first; it is not listed twice, and the oldest beyond four goes.
  void Add(const std::wstring& path);
  // False when the profile could not be written.
  bool Save(AppProfile& profile) const;
  const std::vector<std::wstring>& Files() const { return m_files; }

 private:
  std::vector<std::wstring> m_files;
};

}  // namespace vexo::tavrin
