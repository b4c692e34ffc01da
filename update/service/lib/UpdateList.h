#pragma once
// The update history: the saved backups of earlier update runs, as the service describes them
// for the clients (an "Updates" element of "Update" items with their "File"s) and as a client
// reads them back. Plain values; failures throw ErrorUPD.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"

namespace vexo::renovo {

struct CUpdateItemFile {
  std::wstring Name;   // below the backup folder, "\" between its folders
  std::wstring Param;  // "v%d.%d.%d.%d" when the file has a version, then " %Y.%m.%d %H:%M:%S"
};

struct CUpdateItem {
  OleDate Date = OleDate::Null();  // when the backup was made
  std::wstring Path;               // the backup folder
  std::vector<CUpdateItemFile> files;

  // Whether a goes before b, newest first: both dates valid and a's the later.
  static bool IsNewer(const CUpdateItem& a, const CUpdateItem& b) {
    return a.Date.IsValid() && b.Date.IsValid() && a.Date.Value() > b.Date.Value();
  }
};

class CUpdateList {
 public:
  static constexpr wchar_t kElement[] = L"Updates";

  // The history as an XML text under a UTF-16 declaration.
  std::wstring GetXML() const;
  // Appends the items of such a text.
  void XMLLoadText(std::wstring_view text);

  std::vector<CUpdateItem> items;
};

// Appends every file below root / relative (a backup folder's name, then its sub-folders) to the
// item, depth first in the order the file system lists them, named below the backup folder.
// Symbolic links are neither followed nor listed.
void ScanVersions(const std::filesystem::path& root, std::wstring_view relative, CUpdateItem& item);

}  // namespace vexo::renovo
