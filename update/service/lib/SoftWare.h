#pragma once
// The software description the update host publishes, and the installed structure
// ("Renovo\Struct.xml") in the same form: a "SoftWare" element of "File" entries with their
// language variants ("Part"). The description is outside input: an entry whose folder or name
// would lead out of the root is marked refused (with the error naming it) and the rest is read
// on; the workers skip refused entries. The documents belong to one worker; no locks. Failures
// throw ErrorUPD.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"
#include "platform/xml/Xml.h"

namespace vexo::renovo {

class CSoftWare;
class CStructFile;

// What an update run notes of an entry, and a refusal of its place.
struct EntryState {
  bool added = false;
  bool updated = false;
  bool failed = false;
  bool refused = false;
  std::wstring refusal;  // the error's text when refused
};

class CStructPart : public EntryState {
 public:
  static constexpr wchar_t kElement[] = L"Part";
  void XMLLoad(const XmlNode& element);
  // Root / the file's Directory / Directory / Name; throws for a place outside the root.
  std::filesystem::path Target(const std::filesystem::path& root) const;

  std::wstring Name;
  std::array<std::int32_t, 4> version{};
  OleDate Date = OleDate::Null();
  std::uint32_t Len = 0;
  std::uint32_t CRC = 0;
  std::wstring Directory;
  std::wstring Locale;
  CStructFile* owner = nullptr;
  XmlNode element;
};

class CStructFile : public EntryState {
 public:
  static constexpr wchar_t kElement[] = L"File";
  void XMLLoad(const XmlNode& element);
  // Root / Directory / Name; throws for a place outside the root.
  std::filesystem::path Target(const std::filesystem::path& root) const;
  // The folder of a Part: Directory, then "\" and the Part's Directory when it has one.
  std::wstring PartFolder(const CStructPart& part) const;

  std::wstring Name;
  std::array<std::int32_t, 4> version{};
  OleDate Date = OleDate::Null();
  std::uint32_t Len = 0;
  std::uint32_t CRC = 0;
  std::wstring Directory;
  std::int32_t Order = 0;
  std::int32_t TypFile = 0;
  std::uint32_t TypUpdate = 0;
  bool serviceStartFailed = false;
  std::vector<std::unique_ptr<CStructPart>> parts;
  CSoftWare* owner = nullptr;
  XmlNode element;
};

class CSoftWare {
 public:
  static constexpr wchar_t kElement[] = L"SoftWare";
  static constexpr wchar_t kDeclaration[] = L"version=\"1.0\" encoding=\"utf-16\"";

  CSoftWare() = default;
  CSoftWare(const CSoftWare&) = delete;
  CSoftWare& operator=(const CSoftWare&) = delete;

  // A new document holding the UTF-16 declaration.
  void Create();
  void LoadText(std::wstring_view text);
  // Errors carry the path in front of their text: path + " - " + text.
  void LoadFile(const std::filesystem::path& path);
  // The first top-level "SoftWare" element (any case); none leaves the description empty.
  void XMLRead();
  void XMLLoad(const XmlNode& element);
  // Empties the fields and the files; the document and the element stay.
  void Clear();
  // Lets go of the document and every element; the fields stay.
  void ReleaseNodes();
  std::wstring GetXML() const;
  // The document one node a line under the UTF-16 declaration, written atomically.
  void SaveFile(const std::filesystem::path& path) const;

  struct Entry {
    CStructFile* file = nullptr;
    CStructPart* part = nullptr;  // set when the entry is a Part of `file`
  };
  // The first file, or Part of a file, whose folder and name are these (any case).
  std::optional<Entry> FindEntry(std::wstring_view directory, std::wstring_view name) const;
  bool AnyFailed() const;
  // The errors of the refused entries, in list order.
  std::vector<std::wstring> Refusals() const;

  std::wstring Name;
  std::wstring Description;
  std::array<std::int32_t, 3> version{};
  OleDate Date = OleDate::Null();
  std::wstring Url;
  std::vector<std::unique_ptr<CStructFile>> files;
  XmlDocument m_XMLDOM;
  XmlNode element;
};

}  // namespace vexo::renovo
