/*
 * Measures files, and makes, lists and thins out backup folders and dated copies below an
 * installation root. The free functions work on the paths they are given; the CRenovoMng methods
 * apply them to places below m_root. A folder's name carries the run's time: BackupFolderName
 * writes it, ListBackups parses it back and CleanBackups sorts by it, so a change of the format
 * must reach all three. Failed deletions are logged and not returned, while CreateBackupFolder
 * throws and GetFileLenCRC hands the error to its caller.
 */
#include "update/service/BackupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Guid.h"
#include "update/service/lib/RootPath.h"

namespace vexo::renovo {
namespace {

// Large enough that the reading costs little beside the sum.
constexpr std::size_t kBlock = 1 << 16;
// What a dated copy adds to a file's extension ("_05_02_00_01_2024_03_07").
constexpr std::size_t kCopySuffix = 23;

std::wstring Text(const std::filesystem::path& path) { return FromUtf8(path.string()); }

// Owns one descriptor and closes it on every way out of a function. Copying is barred because two
// owners would close the same number twice. A negative value, left by a failed open, is held but
// not closed.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Returns false in every case, so that a caller can fail in a single return statement. The code
// comes in by value: errno is read before building the text or logging can change it.
bool Fail(const std::filesystem::path& path, const wchar_t* what, int code, ErrorRecord& error,
          CBadLog& log) {
  error.text = Text(path) + what;
  error.code = code;
  log.LogError(error.text, error.code);
  return false;
}

// Each entry is judged by its own type, so a symbolic link to a folder is left out. An error while
// reading the root ends the loop, and the names found so far are returned; a missing root gives
// none.
std::vector<std::wstring> FoldersNamed(const std::filesystem::path& root, std::wstring_view prefix) {
  std::vector<std::wstring> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!std::filesystem::is_directory(it->symlink_status(sec)) || sec) continue;
    std::wstring name = FromUtf8(it->path().filename().string());
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  }
  return names;
}

// The result begins with the last dot: "a.b.dll" gives ".dll".
std::wstring ExtensionOf(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  return dot == name.npos ? std::wstring() : std::wstring(name.substr(dot));
}

// Whether the entry is an old copy of the file: its extension is longer by a dated copy's part
// at least. Our programs carry no extension; for them the part after the name counts, and it must
// begin as a copy's does.
bool IsCopyOf(std::wstring_view entry, std::wstring_view file) {
  if (entry.size() <= file.size() || !entry.starts_with(file)) return false;
  // For "a.dll" the copy "a.dll_05_02_00_01_2024_03_07" has an extension of 4 + 23 = 27 characters
  // and passes, while "a.dll_uploaded" has 4 + 9 = 13 and does not. A language file's aside copy,
  // 33 characters longer, passes too.
  const std::wstring fileExt = ExtensionOf(file);
  if (fileExt.empty()) {
    const std::wstring_view rest = entry.substr(file.size());
    // The size test at the top leaves at least one character here, so rest[0] exists.
    return rest[0] == L'_' && rest.size() >= kCopySuffix;
  }
  return ExtensionOf(entry).size() >= fileExt.size() + kCopySuffix;
}

}  // namespace

bool GetFileLenCRC(const std::filesystem::path& path, std::uint32_t& length, std::uint32_t& crc,
                   ErrorRecord& error, CBadLog& log) {
  // Both results stay 0 on failure, because they are set only after the whole file has been read.
  length = 0;
  crc = 0;
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return Fail(path, L" ::CreateFile", errno, error, log);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(path, L" ::GetFileSize", errno, error, log);
  // The length wraps at 32 bits: a file of 4 GiB + 5 bytes gives 5.
  const auto size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
  std::vector<unsigned char> block(kBlock);
  // zlib's start value. Each block continues the previous sum, so the block size has no influence
  // on the result.
  uLong sum = ::crc32(0L, Z_NULL, 0);
  while (true) {
    const ssize_t n = ::read(fd.Get(), block.data(), block.size());
    // A signal can interrupt the read before a byte has come; the same read is then repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(path, L" ::GetFileSize", errno, error, log);
    if (n == 0) break;
    sum = ::crc32(sum, block.data(), static_cast<uInt>(n));
  }
  length = size;
  crc = static_cast<std::uint32_t>(sum);
  return true;
}

void CreateBackupFolder(const std::filesystem::path& base, std::wstring_view relative) {
  std::wstring sofar;
  for (const std::wstring& piece : SplitText(relative, L"\\")) {
    if (piece.empty()) continue;
    // For "Bin\Lang" the first round makes "Bin\" and the second "Bin\Lang\". mkdir makes a single
    // level, so the parent must come first, and `base` itself must already exist.
    sofar += piece + L"\\";
    const std::filesystem::path folder = JoinUnderRoot(base, sofar, L"backup folder");
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      throw ErrorUPD(L"Error create: " + Text(folder), errno);
  }
}

std::wstring BackupFolderName(const OleDate& date) {
  // A date without parts falls back on a default DateTimeParts, so a name results in any case. The
  // leading zeros, as in "Update_2024_03_07_14_05_09", are what lets the names sort by time.
  const DateTimeParts p = date.ToParts().value_or(DateTimeParts{});
  return std::wstring(kUpdatePrefix) +
         Format(L"%04d_%02d_%02d_%02d_%02d_%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

void DeleteTree(const std::filesystem::path& folder, CBadLog& log) {
  std::error_code ec;
  // This test comes before the listing, which would otherwise enter the folder the link points to.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec))) {
    if (::unlink(folder.c_str()) != 0) log.LogError(Text(folder), errno);
    return;
  }
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path entry = it->path();
    std::error_code sec;
    if (std::filesystem::is_directory(it->symlink_status(sec)) && !sec) {
      // The nested call reports nothing back. If it leaves something behind, this loop still goes
      // on, and the closing rmdir then fails and is logged for each folder further up.
      DeleteTree(entry, log);
    } else if (::unlink(entry.c_str()) != 0) {
      log.LogError(Text(entry), errno);
      return;
    }
  }
  if (::rmdir(folder.c_str()) != 0) log.LogError(Text(folder), errno);
}

std::wstring NewGuidText() {
  Guid guid;
  return CreateGuid(guid) ? GuidToHex(guid) : std::wstring();
}

// With the separator "\" the text "a\b\" gives "a", "b" and an empty last piece.
std::vector<std::wstring> SplitText(std::wstring_view text, std::wstring_view separator) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  // An empty separator would be found at `from` again and again without moving it, and the loop
  // would not end.
  if (separator.empty()) return {std::wstring(text)};
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != text.npos; at = text.find(separator, from)) {
    pieces.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  pieces.emplace_back(text.substr(from));
  return pieces;
}

void CleanFileCopies(const std::filesystem::path& path, CBadLog& log) {
  const std::wstring file = FromUtf8(path.filename().string());
  struct Copy {
    std::filesystem::file_time_type written;
    std::filesystem::path path;
  };
  std::vector<Copy> copies;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code sec;
    if (std::filesystem::is_directory(it->symlink_status(sec))) continue;
    if (!IsCopyOf(FromUtf8(it->path().filename().string()), file)) continue;
    const auto written = it->last_write_time(sec);
    // A copy whose time cannot be read counts as the oldest, so it is among the first to go.
    copies.push_back({sec ? std::filesystem::file_time_type::min() : written, it->path()});
  }
  constexpr std::size_t kKeep = 3;
  if (copies.size() <= kKeep) return;
  std::stable_sort(copies.begin(), copies.end(),
                   [](const Copy& a, const Copy& b) { return a.written < b.written; });
  // With five copies the loop takes indexes 0 and 1, the two oldest, and stops at 2 because 2 + 3
  // is not below 5.
  for (std::size_t i = 0; i + kKeep < copies.size(); ++i) {
    const std::wstring text = Text(copies[i].path);
    if (::unlink(copies[i].path.c_str()) == 0)
      log.Log(L"Delete: " + text);
    else
      log.LogError(L"Error delete: " + text, errno);
  }
}

std::filesystem::path CRenovoMng::GetStructPath() const {
  return JoinUnderRoot(m_root, L"Renovo\\Struct.xml", L"structure");
}

void CRenovoMng::ListBackups(CUpdateList& list) const {
  for (const std::wstring& name : FoldersNamed(m_root, kUpdatePrefix)) {
    CUpdateItem item;
    int p[6];
    const std::wstring stamp = name.substr(std::wstring_view(kUpdatePrefix).size());
    // The numbers are used only when all six were read. A folder with another name after the
    // prefix is still listed, its Date left as CUpdateItem sets it.
    if (std::swscanf(stamp.c_str(), L"%d_%d_%d_%d_%d_%d", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]) == 6)
      item.Date = OleDate::FromParts(p[0], p[1], p[2], p[3], p[4], p[5]);
    item.Path = Text(JoinUnderRoot(m_root, name, L"backup folder"));
    ScanVersions(m_root, name, item);
    list.items.push_back(std::move(item));
  }
}

void CRenovoMng::CleanBackups(std::wstring_view prefix, std::size_t keep) const {
  std::vector<std::wstring> names = FoldersNamed(m_root, prefix);
  if (names.size() <= keep) return;
  // The fixed-width time in the names makes the greatest the newest.
  std::sort(names.begin(), names.end(), std::greater<>());
  // The names now run from newest to oldest: with 12 folders and a `keep` of 10, indexes 10 and 11
  // are deleted.
  for (std::size_t i = keep; i < names.size(); ++i)
    DeleteTree(JoinUnderRoot(m_root, names[i], L"backup folder"), m_log);
}

void CRenovoMng::CleanOldCopies(const CSoftWare& description) const {
  for (const auto& file : description.files) {
    // A File and its Parts have separate places on disk, so a refused File does not keep its Parts
    // from being cleaned.
    if (!file->refused) CleanFileCopies(file->Target(m_root), m_log);
    for (const auto& part : file->parts)
      if (!part->refused) CleanFileCopies(part->Target(m_root), m_log);
  }
}

}  // namespace vexo::renovo
