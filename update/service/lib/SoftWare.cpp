/*
 * Reads an update document into a tree of one software entry, its files and their parts, and
 * finds, checks or saves entries of that tree. Create makes the document, a load fills it, and
 * XMLRead then rebuilds the fields from its nodes, each level loading its own children. A number
 * that cannot be read ends the whole load with an exception, while a bad path only marks its entry
 * as refused, so the rest stays usable and Refusals can report it.
 */
#include "update/service/lib/SoftWare.h"

#include <algorithm>

#include "platform/text/Scan.h"
#include "platform/text/Text.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RootPath.h"
#include "update/service/lib/Texts.h"
#include "update/service/lib/XmlFiles.h"

namespace vexo::renovo {
namespace {

// The attribute readers of one element: a missing attribute leaves the field as it is.
class Reader {
 public:
  Reader(const XmlNode& element, const wchar_t* name) : m_element(element), m_name(name) {
    if (!element.IsElement()) throw XmlElementError(str::kQueryInterface, 0, name);
  }
  // An attribute that is present but empty does clear the field, unlike in Version and Date, where
  // an empty one counts as missing.
  void Text(const wchar_t* attribute, std::wstring& field) const {
    if (auto text = TrimmedAttribute(m_element, attribute)) field = std::move(*text);
  }
  void Int(const wchar_t* attribute, std::int32_t& field) const {
    if (auto text = TrimmedAttribute(m_element, attribute)) field = Checked(ParseInt32(*text), attribute);
  }
  void UInt(const wchar_t* attribute, std::uint32_t& field) const {
    if (auto text = TrimmedAttribute(m_element, attribute)) field = Checked(ParseUInt32(*text), attribute);
  }
  template <std::size_t N>
  void Version(std::array<std::int32_t, N>& field) const {
    const auto text = TrimmedAttribute(m_element, L"Version");
    if (!text || text->empty()) return;
    // Zeroed first, so that a version with fewer numbers keeps none of the old ones.
    field.fill(0);
    ScanInts(*text, L'.', field);
  }
  void Date(OleDate& field) const {
    const auto text = TrimmedAttribute(m_element, L"Date");
    if (!text || text->empty()) return;
    std::array<std::int32_t, 3> dmy{};
    ScanInts(*text, L'.', dmy);
    // The text runs day, month, year: "5.3.2010" is passed on as 2010, 3, 5.
    field = OleDate::FromParts(dmy[2], dmy[1], dmy[0]);
  }

 private:
  template <typename T>
  T Checked(const std::optional<T>& value, const wchar_t* attribute) const {
    if (!value) throw XmlAttributeError(str::kRead, kTypeMismatch, m_name, attribute);
    return *value;
  }
  // A reference, not a copy: the node must outlive the reader.
  const XmlNode& m_element;
  const wchar_t* m_name;
};

// Keeps the error's text for Refusals; its code is not stored.
void Refuse(EntryState& entry, const ErrorUPD& error) {
  entry.refused = true;
  entry.refusal = error.Text();
}

std::wstring EntryName(const wchar_t* kind, std::wstring_view directory, std::wstring_view name) {
  return std::wstring(kind) + L" \"" + std::wstring(name) + L"\" in \"" + std::wstring(directory) + L"\"";
}

}  // namespace

void CStructPart::XMLLoad(const XmlNode& node) {
  element = node;
  const Reader r(node, kElement);
  r.Text(L"Name", Name);
  r.Date(Date);
  r.Version(version);
  r.UInt(L"Len", Len);
  r.UInt(L"CRC", CRC);
  r.Text(L"Directory", Directory);
  r.Text(L"Locale", Locale);
  // The file must have read its own Directory by now, because PartFolder builds on it. A part
  // without an owner is judged by its Directory alone.
  const std::wstring folder = owner ? owner->PartFolder(*this) : Directory;
  try {
    CheckRelative(folder, EntryName(kElement, folder, Name));
    // The name is checked apart from the folder, because a leading separator or a drive letter is
    // only noticed at the start of a text. Joined as "bin\C:x" it would pass.
    CheckRelative(Name, EntryName(kElement, folder, Name));
  } catch (const ErrorUPD& e) {
    Refuse(*this, e);
  }
}

std::filesystem::path CStructPart::Target(const std::filesystem::path& root) const {
  const std::wstring folder = owner ? owner->PartFolder(*this) : Directory;
  return JoinUnderRoot(root, folder + L"\\" + Name, EntryName(kElement, folder, Name));
}

void CStructFile::XMLLoad(const XmlNode& node) {
  element = node;
  const Reader r(node, kElement);
  r.Text(L"Name", Name);
  r.Text(L"Directory", Directory);
  r.Int(L"Order", Order);
  r.Int(L"TypFile", TypFile);
  r.Date(Date);
  r.Version(version);
  r.UInt(L"Len", Len);
  r.UInt(L"CRC", CRC);
  // Unlike the others, a missing "TypUpdate" always means 0.
  TypUpdate = 0;
  r.UInt(L"TypUpdate", TypUpdate);
  try {
    CheckRelative(Directory, EntryName(kElement, Directory, Name));
    CheckRelative(Name, EntryName(kElement, Directory, Name));
  } catch (const ErrorUPD& e) {
    Refuse(*this, e);
  }
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CStructPart::kElement)) continue;
    auto part = std::make_unique<CStructPart>();
    // Set before XMLLoad, which asks the owner for the folder. The plain pointer stays good when
    // the files are sorted later, since only their unique_ptrs move and not the files themselves.
    part->owner = this;
    part->XMLLoad(child);
    parts.push_back(std::move(part));
  }
}

std::filesystem::path CStructFile::Target(const std::filesystem::path& root) const {
  return JoinUnderRoot(root, Directory + L"\\" + Name, EntryName(kElement, Directory, Name));
}

// A part's Directory is relative to its file's: "bin" and "rus" give "bin\rus", and an empty one
// means the file's own folder.
std::wstring CStructFile::PartFolder(const CStructPart& part) const {
  return part.Directory.empty() ? Directory : Directory + L"\\" + part.Directory;
}

void CSoftWare::Create() { m_XMLDOM = CreateDeclaredDocument(kDeclaration); }

void CSoftWare::LoadText(std::wstring_view text) {
  if (m_XMLDOM.IsNull()) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(xmlcode::kPointer));
  // A text that fails to load throws before XMLRead, so the fields of an earlier load are still
  // there.
  const XmlResult loaded = m_XMLDOM.LoadText(text);
  if (!loaded) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(loaded.code));
  XMLRead();
}

void CSoftWare::LoadFile(const std::filesystem::path& path) {
  try {
    if (m_XMLDOM.IsNull()) throw XmlError(str::kLoadFile, static_cast<std::int32_t>(xmlcode::kPointer));
    const XmlResult loaded = m_XMLDOM.LoadFile(path);
    if (!loaded) throw XmlError(str::kLoadFile, static_cast<std::int32_t>(loaded.code));
    XMLRead();
  } catch (const ErrorUPD& e) {
    // Puts the path before the text and keeps the code. Errors from XMLRead pass here too, so an
    // unreadable number also names its document.
    throw ErrorUPD(FromUtf8(path.string()) + L" - " + e.Text(), e.Code());
  }
}

// Clears first, so nothing of an earlier load mixes with the new one. Only the first matching
// top-level element is read; a document without one leaves the fields empty and raises no error.
void CSoftWare::XMLRead() {
  Clear();
  if (m_XMLDOM.IsNull()) throw XmlError(str::kFirstChild, static_cast<std::int32_t>(xmlcode::kPointer));
  for (XmlNode node = m_XMLDOM.FirstChild(); node; node = node.NextSibling())
    if (node.IsElement() && node.NameIsNoCase(kElement)) {
      XMLLoad(node);
      break;
    }
}

void CSoftWare::XMLLoad(const XmlNode& node) {
  element = node;
  const Reader r(node, kElement);
  r.Text(L"Name", Name);
  r.Text(L"Description", Description);
  r.Date(Date);
  r.Version(version);
  r.Text(L"Url", Url);
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement() && child.NameIsNoCase(CStructFile::kElement)) {
      auto file = std::make_unique<CStructFile>();
      file->owner = this;
      file->XMLLoad(child);
      files.push_back(std::move(file));
    }
    // Stable, so files of equal Order keep their place in the document: Orders 2, 1, 2 become 1,
    // 2, 2 with the two 2s as they were written.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a->Order < b->Order; });
  }
}

void CSoftWare::Clear() {
  Name.clear();
  Description.clear();
  version.fill(0);
  Date = OleDate::Null();
  Url.clear();
  files.clear();
}

// Lets go of the nodes and the document while the values, files and parts read from them remain.
void CSoftWare::ReleaseNodes() {
  for (auto& file : files) {
    for (auto& part : file->parts) part->element = XmlNode();
    file->element = XmlNode();
  }
  element = XmlNode();
  m_XMLDOM = XmlDocument();
}

// The text comes from the document, not from the fields, so a changed field shows here only if its
// node was changed as well. The same holds for SaveFile.
std::wstring CSoftWare::GetXML() const { return DocumentText(m_XMLDOM); }

void CSoftWare::SaveFile(const std::filesystem::path& path) const {
  SaveBrokenBetweenTags(m_XMLDOM, path, kDeclaration, FileAccess::KeepOld);
}

// The first match wins, a file before its own parts. A part is sought by its full folder,
// "bin\rus" and not "rus". The pointers belong to this object and end with the next Clear.
std::optional<CSoftWare::Entry> CSoftWare::FindEntry(std::wstring_view directory,
                                                     std::wstring_view name) const {
  for (const auto& file : files) {
    if (EqualsNoCase(file->Directory, directory) && EqualsNoCase(file->Name, name))
      return Entry{file.get(), nullptr};
    for (const auto& part : file->parts)
      if (EqualsNoCase(file->PartFolder(*part), directory) && EqualsNoCase(part->Name, name))
        return Entry{file.get(), part.get()};
  }
  return std::nullopt;
}

// A failed part counts even when its file did not fail.
bool CSoftWare::AnyFailed() const {
  return std::any_of(files.begin(), files.end(), [](const auto& file) {
    return file->failed ||
           std::any_of(file->parts.begin(), file->parts.end(), [](const auto& p) { return p->failed; });
  });
}

// Lists the refusals in the order of the files, each file's own before those of its parts.
std::vector<std::wstring> CSoftWare::Refusals() const {
  std::vector<std::wstring> out;
  for (const auto& file : files) {
    if (file->refused) out.push_back(file->refusal);
    for (const auto& part : file->parts)
      if (part->refused) out.push_back(part->refusal);
  }
  return out;
}

}  // namespace vexo::renovo
