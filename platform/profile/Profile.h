#pragma once
// The installation's configuration store, our stand-in for the registry: two hives (the machine
// hive under MachineDir(), the user hive under UserDataDir()), each one text file of keys holding
// typed values (text, 32-bit number, binary). Key paths use '\' between their parts ("VEXO\Keys");
// key paths and value names compare without regard to the case of ASCII letters.
//
// File format (UTF-8, one item a line, '\n' or "\r\n" ends a line):
//   ; comment or # comment      blank lines and comments are kept as they stand
//   [VEXO\Keys]                 opens a key; values below belong to it
//   Name=text:Some text         text, with \\ \n \r \t as escapes and \s for a blank at an end
//   Count=number:4096           unsigned 32-bit decimal
//   Blob=binary:00 1A FF        hexadecimal bytes, blanks between pairs allowed
// Blanks around names, types and numbers are ignored. A name may carry '=' or '\' as "\=" and
// "\\", and blanks at its ends as "\s". A line that does not read (an unknown type, a
// malformed value) stays in the file untouched and is not offered as a value, so a newer
// program's keys and types survive an older program's writes. Values before the first key line
// belong to the root key "".
//
// A store object reads its file when opened. Each change takes the hive's lock file, re-reads the
// file so that changes of other programs are not lost, applies itself and writes the whole file
// atomically (temporary file and rename). Reads see the object's last read or write; Reload reads
// again. One object is not for concurrent use by several threads; open one per thread.
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/files/AtomicFile.h"

namespace vexo {

enum class Hive { Machine, User };

using ProfileBytes = std::vector<std::uint8_t>;
using ProfileValue = std::variant<std::wstring, std::uint32_t, ProfileBytes>;

// The parsed content of one hive file; pure text processing, no file access. Lines keep the bytes
// they were read with until their value changes; parsing and each change take time in proportion
// to the file.
class ProfileDocument {
 public:
  static ProfileDocument Parse(std::string_view text);
  // Whether the bytes can be a hive at all: text (UTF-8 or an older program's 8-bit bytes) without
  // control characters but tabs and line ends. Random bytes or a binary file written over the hive
  // are none, and are not kept as lines of it (unknown lines of a text are: a newer program's).
  static bool IsProfileText(std::string_view text);
  std::string Serialize() const;

  const ProfileValue* Find(std::wstring_view key, std::wstring_view name) const;
  void Set(std::wstring_view key, std::wstring_view name, ProfileValue value);
  bool Remove(std::wstring_view key, std::wstring_view name);
  bool RemoveKey(std::wstring_view key);  // the key and every key below it
  std::vector<std::wstring> ValueNames(std::wstring_view key) const;
  std::vector<std::wstring> SubKeys(std::wstring_view key) const;  // direct children only

 private:
  struct Line {
    std::wstring name;                  // empty for a kept line
    std::optional<ProfileValue> value;  // empty for a kept line
    std::string raw;                    // the line as read, its "\r" included
    bool asRead = true;                 // raw still stands for the line
  };
  // The lines below one key line, in file order; a key whose line comes twice has two sections,
  // of which the first takes new values.
  struct Section {
    std::wstring path;
    std::string header;     // the "[...]" line as read; empty when built here
    std::list<Line> lines;  // a list: the places below stay valid while lines come and go
  };
  struct Place {
    std::size_t section;
    std::list<Line>::iterator line;
  };
  static std::wstring Fold(std::wstring_view path, std::wstring_view name);
  // The maps from key paths and value names to their places, after the sections changed.
  void Reindex();
  std::optional<Place> FindPlace(std::wstring_view key, std::wstring_view name) const;

  std::vector<Section> m_sections;                        // m_sections[0] is the root key ""
  std::unordered_map<std::wstring, std::size_t> m_first;  // key path (ASCII upper case) -> first section
  std::unordered_map<std::wstring, Place> m_values;       // Fold(key, name) -> the value that counts
};

class ProfileStore {
 public:
  // The hive's file: MachineDir()/Profile.txt or UserDataDir()/Profile.txt.
  static std::filesystem::path HivePath(Hive hive);
  // The user's hive holds the settings password's hash: only its owner reads it, whatever mode the
  // file was found with.
  static ProfileStore Open(Hive hive) {
    return ProfileStore(HivePath(hive), hive == Hive::User ? FileAccess::OwnerOnly : FileAccess::KeepOld);
  }
  // A missing file is an empty hive; it is created by the first change. Each write leaves the
  // file readable as `access` says.
  explicit ProfileStore(std::filesystem::path file, FileAccess access = FileAccess::KeepOld);

  const std::filesystem::path& File() const { return m_file; }
  // False when the file exists but cannot be read; the content stays as it was.
  bool Reload();
  // The file read holds no hive (IsProfileText): its values are none, the defaults count.
  bool Damaged() const { return m_damaged; }
  // Moves a damaged file aside under the first free name "<file>.bad", "<file>.bad1", ..., so that
  // nothing is written into it and its bytes stay for whoever looks: the new path, or none when
  // there was nothing to move or the move failed. A change does the same by itself.
  std::optional<std::filesystem::path> SetAsideDamaged();

  std::optional<std::wstring> GetText(std::wstring_view key, std::wstring_view name) const;
  std::optional<std::uint32_t> GetNumber(std::wstring_view key, std::wstring_view name) const;
  std::optional<ProfileBytes> GetBinary(std::wstring_view key, std::wstring_view name) const;
  // The value whatever its type; nullopt when absent.
  std::optional<ProfileValue> Get(std::wstring_view key, std::wstring_view name) const;
  std::vector<std::wstring> ValueNames(std::wstring_view key) const { return m_doc.ValueNames(key); }
  std::vector<std::wstring> SubKeys(std::wstring_view key) const { return m_doc.SubKeys(key); }

  // Each returns false (with an errno-style code in *error when given) when the hive could not be
  // read or written; the file on disk is then unchanged.
  bool Set(std::wstring_view key, std::wstring_view name, ProfileValue value, int* error = nullptr);
  bool SetText(std::wstring_view key, std::wstring_view name, std::wstring_view text, int* error = nullptr) {
    return Set(key, name, std::wstring(text), error);
  }
  bool SetNumber(std::wstring_view key, std::wstring_view name, std::uint32_t n, int* error = nullptr) {
    return Set(key, name, n, error);
  }
  bool SetBinary(std::wstring_view key, std::wstring_view name, ProfileBytes bytes, int* error = nullptr) {
    return Set(key, name, std::move(bytes), error);
  }
  bool Remove(std::wstring_view key, std::wstring_view name, int* error = nullptr);
  bool RemoveKey(std::wstring_view key, int* error = nullptr);

 private:
  template <typename Change>
  bool Modify(Change change, int* error);

  std::filesystem::path m_file;
  FileAccess m_access = FileAccess::KeepOld;
  ProfileDocument m_doc;
  bool m_damaged = false;
};

}  // namespace vexo
