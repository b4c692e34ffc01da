/*
 * Reads numbers and trimmed texts from attributes, and creates, prints and saves documents for the
 * other update classes. Both number readers share one 64-bit parser and differ only in their range
 * check. Saving works on a second document: the source's text is broken into lines, parsed again,
 * given a new declaration and written, so the caller's document is not changed.
 */
#include "update/service/lib/XmlFiles.h"

#include <limits>

#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Texts.h"

namespace vexo::renovo {
namespace {

std::optional<std::int64_t> ParseInt64(std::wstring_view text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed here, so a lone "-" meets the end check below just as an empty text does,
  // and gives nothing.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    value = value * 10 + (text[i] - L'0');
    // The limit, 8589934592, lies above both 32-bit ranges, so it turns away nothing the callers
    // would accept. Checking it after each digit keeps long digit strings from overflowing the
    // 64-bit value.
    if (value > (std::int64_t{1} << 33)) return std::nullopt;
  }
  return negative ? -value : value;
}

bool IsDeclaration(const XmlNode& node) {
  return node.Type() == XmlNodeType::ProcessingInstruction && node.NameIs(L"xml");
}

// Copies up to and including each ">" and adds a line feed; the next search starts at the "<" that
// follows. "<a><b/></a>" becomes three lines: "<a>", "<b/>" and "</a>".
std::wstring BreakTags(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t from = 0;
  for (std::size_t at = text.find(L"><"); at != text.npos; at = text.find(L"><", from)) {
    out.append(text, from, at + 1 - from);
    out += L'\n';
    from = at + 1;
  }
  out.append(text, from);
  return out;
}

void Load(XmlDocument& document, std::wstring_view text) {
  const XmlResult loaded = document.LoadText(text);
  if (!loaded) throw XmlError(str::kLoadXml, static_cast<std::int32_t>(loaded.code));
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::wstring_view text) {
  const auto value = ParseInt64(text);
  // The check is made on the 64-bit value, so -2147483648 is accepted and 2147483648 gives
  // nothing.
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> ParseUInt32(std::wstring_view text) {
  const auto value = ParseInt64(text);
  // 4294967295 is the largest accepted value; "-1" gives nothing, but "-0" passes as 0.
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::wstring> TrimmedAttribute(const XmlNode& element, std::wstring_view name) {
  auto value = element.GetAttribute(name);
  // Absent and blank stay distinct: an attribute holding only blanks gives an empty text, not
  // nothing.
  if (!value) return std::nullopt;
  return TrimSpace(*value);
}

XmlDocument CreateDeclaredDocument(std::wstring_view declaration) {
  XmlDocument document = XmlDocument::Create();
  if (document.IsNull()) throw XmlError(str::kCreateParser, kFail);
  const XmlNode pi = document.CreateProcessingInstruction(L"xml", declaration);
  if (pi.IsNull()) throw XmlError(str::kCreatePi, kFail);
  if (document.AppendChild(pi).IsNull()) throw XmlError(str::kAppendChild, kFail);
  return document;
}

std::wstring DocumentText(const XmlDocument& document) {
  if (document.IsNull()) throw XmlError(str::kGetXml, static_cast<std::int32_t>(xmlcode::kPointer));
  return document.Text(XmlLayout::Raw);
}

void SaveBrokenBetweenTags(const XmlDocument& document, const std::filesystem::path& path,
                           std::wstring_view declaration, FileAccess access) {
  XmlDocument out = XmlDocument::Create();
  if (out.IsNull()) throw XmlError(str::kCreateParser, kFail);
  // The line feeds put between the tags are the file's only layout: they stay.
  out.SetPreserveWhiteSpace(true);
  const std::wstring text = BreakTags(DocumentText(document));
  Load(out, text);
  XmlNode first = out.FirstChild();
  if (first.IsNull()) throw XmlError(str::kFirstChild, kFail);
  if (!IsDeclaration(first)) {
    // A document without a declaration gets one in front, so that its element stays.
    Load(out, L"<?xml version=\"1.0\"?>\n" + text);
    // The reload replaced the document's content, so the node fetched before it must not be used;
    // this one is the declaration just added.
    first = out.FirstChild();
  }
  // The old declaration may lack an encoding or name another one than the file's, so it is
  // replaced whole rather than kept.
  const XmlNode pi = out.CreateProcessingInstruction(L"xml", declaration);
  if (pi.IsNull()) throw XmlError(str::kCreatePi, kFail);
  if (out.Node().ReplaceChild(pi, first).IsNull()) throw XmlError(str::kReplaceChild, kFail);
  // Raw layout adds no formatting of its own, which leaves one line feed between tags.
  const XmlResult saved = out.Save(path, XmlLayout::Raw, access);
  if (!saved) throw XmlError(str::kSave, static_cast<std::int32_t>(saved.code));
}

}  // namespace vexo::renovo
