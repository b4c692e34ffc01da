#pragma once
// A program's own profile sections, as the console reads and writes its window placements and
// view settings: section S of program P is the user hive's key "VEXO\P\S". Every call reads the
// hive afresh, so two windows (or two programs) that write different values do not undo each
// other. Text values only: a value of another type reads as absent. One object per thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/Profile.h"

namespace vexo {

class AppProfile {
 public:
  // The program's sections in the user's hive.
  static AppProfile Zarvo() { return AppProfile(L"Zarvo"); }
  explicit AppProfile(std::wstring program)
      : AppProfile(std::move(program), ProfileStore::HivePath(Hive::User)) {}
  // The same over a hive file of its own (tests).
  AppProfile(std::wstring program, std::filesystem::path hiveFile)
      : m_program(std::move(program)), m_file(std::move(hiveFile)) {}

  // The key that holds the section.
  std::wstring SectionKey(std::wstring_view section) const;
  // The entry's text; the default when it is absent, not a text, or the hive cannot be read.
  std::wstring GetProfileString(std::wstring_view section, std::wstring_view entry,
                                std::wstring_view fallback = {}) const;
  // Writes the text (an empty text is kept as empty, not removed); false when the hive could not
  // be written.
  bool WriteProfileString(std::wstring_view section, std::wstring_view entry, std::wstring_view text);

 private:
  std::wstring m_program;
  std::filesystem::path m_file;
};

}  // namespace vexo
