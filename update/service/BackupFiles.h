#pragma once
// The file helpers of the update service's workers, and the backup folders under the
// installation root: "Update_" + the run's start time (copies of the files a run replaced and the
// structure before it), renamed "RollbackUpdate_" or "ErasedUpdate_" by a rollback or an erase;
// beside a replaced file its dated copy (file + "_%02d_%02d_%02d_%02d_%04d_%02d_%02d") and a
// language file's aside copy (file + "_" + 32 hexadecimal digits). Paths are joined onto the root
// in one place (RootPath.h). Nothing here follows a symbolic link when deleting. No locks: the
// callers run under the service's run lock.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"
#include "update/service/lib/BadLog.h"
#include "update/service/lib/SoftWare.h"
#include "update/service/lib/UpdateList.h"

namespace vexo::renovo {

inline constexpr wchar_t kUpdatePrefix[] = L"Update_";
inline constexpr wchar_t kRollbackPrefix[] = L"RollbackUpdate_";
inline constexpr wchar_t kErasedPrefix[] = L"ErasedUpdate_";

// The pair an ErrorUPD carries, for a helper that reports instead of throwing.
struct ErrorRecord {
  std::wstring text;
  std::int32_t code = 0;
};

// The file's length (its low 32 bits) and CRC-32. False on failure, with the path + " ::CreateFile"
// (cannot be opened) or " ::GetFileSize" (size or content cannot be read) and the system code in
// `error`, also logged.
bool GetFileLenCRC(const std::filesystem::path& path, std::uint32_t& length, std::uint32_t& crc,
                   ErrorRecord& error, CBadLog& log);
// Makes the folders of `relative` ("Bin\Lang") below `base`, one level after the other; empty
// pieces are skipped and a level that exists is no error. Throws ErrorUPD "Error create: " + the
// folder, with the system code.
void CreateBackupFolder(const std::filesystem::path& base, std::wstring_view relative);
// "Update_" + "%Y_%m_%d_%H_%M_%S" of the date.
std::wstring BackupFolderName(const OleDate& date);
// Deletes the folder with everything in it. A symbolic link is removed, never what it points to.
// A file that cannot be deleted is logged and ends the deletion, leaving its folder; a folder that
// cannot be removed (a missing one too) is logged.
void DeleteTree(const std::filesystem::path& folder, CBadLog& log);
// A new GUID as 32 upper-case hexadecimal digits; empty when none can be made.
std::wstring NewGuidText();
// The text cut at every separator, empty pieces included; an empty text gives none.
std::vector<std::wstring> SplitText(std::wstring_view text, std::wstring_view separator);
// Keeps the newest three old copies of the file (by last-write time) and deletes the others,
// logging each deletion ("Delete: ") and each failure ("Error delete: ").
void CleanFileCopies(const std::filesystem::path& path, CBadLog& log);

// The service's work on one client's installation root.
class CRenovoMng {
 public:
  static constexpr std::size_t kKeepUpdates = 10;
  static constexpr std::size_t kKeepRollbacks = 3;
  static constexpr std::size_t kKeepErased = 3;

  CRenovoMng(std::filesystem::path root, CBadLog& log) : m_root(std::move(root)), m_log(log) {}

  const std::filesystem::path& Root() const { return m_root; }
  // Root / "Renovo" / "Struct.xml": the installed structure.
  std::filesystem::path GetStructPath() const;
  // One record per "Update_" folder of the root, in the order the file system lists them.
  void ListBackups(CUpdateList& list) const;
  // Deletes all but the `keep` folders named prefix + anything that sort last (the newest).
  void CleanBackups(std::wstring_view prefix, std::size_t keep) const;
  // CleanFileCopies for the place of every File and Part of the description, refused ones aside.
  void CleanOldCopies(const CSoftWare& description) const;

 private:
  std::filesystem::path m_root;
  CBadLog& m_log;
};

}  // namespace vexo::renovo
