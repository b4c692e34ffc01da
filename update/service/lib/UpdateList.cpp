/*
 * Carries the backup history between disk, memory and XML text. ScanVersions walks a backup folder
 * and adds its files to an item, with ParamOf describing each one by version and time. GetXML
 * builds a fresh document from the items at every call, and XMLLoadText parses such a text back
 * into items. Param is passed through as plain text, while dates go out through DateText and come
 * back through ReadDate, whose formats must stay in step.
 */
#include "update/service/lib/UpdateList.h"

#include <cwchar>
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"
#include "platform/version/Version.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RootPath.h"
#include "update/service/lib/Texts.h"
#include "update/service/lib/XmlFiles.h"

namespace vexo::renovo {
namespace {

constexpr wchar_t kUpdate[] = L"Update";
constexpr wchar_t kFile[] = L"File";

// Gives for example "2024.03.05 07:08:09". Neither the empty text of a null date nor "Invalid
// DateTime" yields six numbers, so ReadDate turns both into a null date.
std::wstring DateText(const OleDate& date) {
  if (date.IsNull()) return L"";
  const auto parts = date.ToParts();
  if (!date.IsValid() || !parts) return L"Invalid DateTime";
  return Format(L"%04d.%02d.%02d %02d:%02d:%02d", parts->year, parts->month, parts->day, parts->hour,
                parts->minute, parts->second);
}

OleDate ReadDate(std::wstring_view text) {
  int p[6];
  // swscanf needs a terminating zero, which a string_view does not promise.
  const std::wstring copy(text);
  // All six numbers must be found: "2024.03.05" alone converts three and gives a null date.
  if (std::swscanf(copy.c_str(), L"%d.%d.%d %d:%d:%d", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]) != 6)
    return OleDate::Null();
  return OleDate::FromParts(p[0], p[1], p[2], p[3], p[4], p[5]);
}

XmlNode Append(XmlDocument& document, const XmlNode& parent, const wchar_t* name) {
  const XmlNode element = document.CreateElement(name);
  if (element.IsNull()) throw XmlElementError(str::kCreate, kFail, name);
  const XmlNode appended = parent.AppendChild(element);
  if (appended.IsNull()) throw XmlElementError(str::kAppend, kFail, name);
  return appended;
}

// The element's name is passed along only for the error text; the node itself is not checked
// against it.
void Set(const XmlNode& element, const wchar_t* name, const wchar_t* attribute, std::wstring_view value) {
  if (!element.IsElement()) throw XmlElementError(str::kQueryInterface, 0, name);
  if (!element.SetAttribute(attribute, value)) throw XmlAttributeError(str::kAppend, kFail, name, attribute);
}

std::wstring Attribute(const XmlNode& element, const wchar_t* name, const wchar_t* attribute) {
  if (!element.IsElement()) throw XmlAttributeError(str::kRead, kFail, name, attribute);
  // A missing attribute reads as an empty text, so a sparse history still loads.
  return element.GetAttribute(attribute).value_or(L"");
}

// Our programs and libraries carry no ending, or ".so", beside the platform's own two.
bool MayHaveVersion(const std::filesystem::path& file) {
  const std::wstring ext = FromUtf8(file.extension().string());
  return ext.empty() || EqualsNoCase(ext, L".exe") || EqualsNoCase(ext, L".dll") || EqualsNoCase(ext, L".so");
}

std::wstring ParamOf(const std::filesystem::directory_entry& entry) {
  std::wstring param;
  if (MayHaveVersion(entry.path()))
    if (const auto v = ReadFileVersion(entry.path()))
      param = Format(L"v%d.%d.%d.%d", int(v->major), int(v->minor), int(v->build), int(v->revision));
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  if (!ec) {
    // The file clock may count from another epoch and in other units than the system clock, so the
    // time is converted before it is formatted.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    param += FromUtf8(FormatLocalTime(system, " %Y.%m.%d %H:%M:%S"));
  }
  return param;
}

}  // namespace

std::wstring CUpdateList::GetXML() const {
  XmlDocument document = CreateDeclaredDocument(L"version=\"1.0\" encoding=\"utf-16\"");
  const XmlNode top = document.Node();
  if (top.IsNull()) throw XmlError(str::kNodeOfDocument, kFail);
  const XmlNode updates = Append(document, top, kElement);
  for (const CUpdateItem& item : items) {
    const XmlNode update = Append(document, updates, kUpdate);
    Set(update, kUpdate, L"Date", DateText(item.Date));
    Set(update, kUpdate, L"Path", item.Path);
    for (const CUpdateItemFile& file : item.files) {
      const XmlNode node = Append(document, update, kFile);
      Set(node, kFile, L"Name", file.Name);
      Set(node, kFile, L"Param", file.Param);
    }
  }
  return DocumentText(document);
}

void CUpdateList::XMLLoadText(std::wstring_view text) {
  XmlDocument document = XmlDocument::Create();
  if (document.IsNull()) throw XmlError(str::kCreateParser, kFail);
  const XmlResult loaded = document.LoadText(text);
  if (!loaded) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(loaded.code));
  XmlNode updates;
  // The loop condition stops at the first match, so later "Updates" elements are ignored.
  for (XmlNode node = document.FirstChild(); node && updates.IsNull(); node = node.NextSibling())
    if (node.IsElement() && node.NameIsNoCase(kElement)) updates = node;
  // A well-formed text without the element is no error: the list stays as it was.
  if (updates.IsNull()) return;
  for (XmlNode node = updates.FirstChild(); node; node = node.NextSibling()) {
    if (!node.IsElement() || !node.NameIsNoCase(kUpdate)) continue;
    CUpdateItem item;
    item.Date = ReadDate(TrimSpace(Attribute(node, kUpdate, L"Date")));
    item.Path = Attribute(node, kUpdate, L"Path");
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement() || !child.NameIsNoCase(kFile)) continue;
      item.files.push_back({Attribute(child, kFile, L"Name"), Attribute(child, kFile, L"Param")});
    }
    // An item joins the list only once it is read whole. If a later one throws, those already
    // added remain.
    items.push_back(std::move(item));
  }
}

void ScanVersions(const std::filesystem::path& root, std::wstring_view relative, CUpdateItem& item) {
  // Every level of the recursion builds its folder from the root again, so sub-folders pass
  // through the same JoinUnderRoot call as the first one.
  const std::filesystem::path folder = JoinUnderRoot(root, relative, L"backup folder");
  std::error_code ec;
  // A folder that cannot be opened, or a failing step, ends the loop without an error; the files
  // found so far stay in the item.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::wstring name = FromUtf8(entry.path().filename().string());
    const std::wstring below = std::wstring(relative) + L"\\" + name;
    // This has its own error code because a failure in ec would end the whole loop, while here
    // only the one entry is skipped.
    std::error_code sec;
    // symlink_status looks at the link itself; status would follow it and hide that it is a link.
    const auto status = entry.symlink_status(sec);
    if (sec || std::filesystem::is_symlink(status)) continue;
    if (std::filesystem::is_directory(status)) {
      ScanVersions(root, below, item);
      continue;
    }
    // The backup folder's own name drops out: the name is the path below it.
    const std::size_t cut = below.find(L'\\');
    // With relative "B1\sub" and a file "a.dll", below is "B1\sub\a.dll", cut is 2 and the name
    // becomes "sub\a.dll". A separator is always found, since one was just put before the name.
    item.files.push_back({below.substr(cut + 1), ParamOf(entry)});
  }
}

}  // namespace vexo::renovo
