#include "common/link/data/StatusXml.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/xml/Xml.h"

namespace vexo {

namespace {

constexpr std::uint32_t kStrReadError = 41077;  // "Ошибка при чтении"
constexpr std::uint32_t kStrLoadXml = 41083;    // "Ошибка loadXML"

int HexDigit(std::uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool IsSpace(std::uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One or two characters as "%x" reads them: blanks, a sign, then hex digits; none gives 0.
template <typename Char>
std::uint8_t ReadPair(const Char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && IsSpace(static_cast<std::uint32_t>(p[i]))) ++i;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int value = 0;
  for (; i < n; ++i) {
    const int d = HexDigit(static_cast<std::uint32_t>(p[i]));
    if (d < 0) break;
    value = value * 16 + d;
  }
  return static_cast<std::uint8_t>(negative ? -value : value);
}

template <typename Char>
std::size_t HexToBytesOf(std::basic_string_view<Char> text, StatusBytes& out) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < kStatusBytes; i += 2)
    out[count++] = ReadPair(text.data() + i, std::min<std::size_t>(2, text.size() - i));
  return count;
}

// The attribute's bytes, or nothing when it is absent.
std::optional<LiftStatusAttr> ReadAttr(const XmlNode& lift, std::wstring_view name) {
  const auto text = lift.GetAttributeUtf8(name);
  if (!text) return std::nullopt;
  LiftStatusAttr a;
  a.count = HexToBytesOf(*text, a.bytes);
  return a;
}

// A 32-bit integer as the earlier console's variant conversion takes it: blanks around a
// decimal number with an optional sign.
std::optional<std::int32_t> ReadId(std::string_view text) {
  while (!text.empty() && IsSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// The parser drops text outside the document element; the server's text has none. Before the
// element only blanks, after it only blanks, comments and processing instructions.
bool NothingOutside(std::wstring_view text, std::wstring_view rootName) {
  const auto blank = [](wchar_t c) { return c == L'\uFEFF' || IsSpace(static_cast<std::uint32_t>(c)); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  for (;;) {
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::size_t open = std::wstring_view::npos;
    if (text.ends_with(L"-->"))
      open = text.rfind(L"<!--");
    else if (text.ends_with(L"?>"))
      open = text.rfind(L"<?");
    if (open == std::wstring_view::npos) break;
    text = text.substr(0, open);
  }
  if (!text.starts_with(L'<')) return false;
  // An attribute value holds no '<': the last one opens the element's end or the empty element.
  std::wstring_view last = text.substr(text.rfind(L'<'));
  if (last.starts_with(L"</")) {
    last.remove_prefix(2);
    if (!last.starts_with(rootName)) return false;
    last.remove_prefix(rootName.size());
    while (!last.empty() && blank(last.front())) last.remove_prefix(1);
    return last == L">";
  }
  // An empty document element: its one '>' ends the text.
  return last.substr(1).starts_with(rootName) && last.ends_with(L"/>") && last.find(L'>') == last.size() - 1;
}

}  // namespace

std::size_t HexToBytes(std::wstring_view text, StatusBytes& out) { return HexToBytesOf(text, out); }

StatusTextParse ParseStatusText(std::wstring_view text) {
  StatusTextParse result;
  XmlDocument doc = XmlDocument::Create();
  const XmlResult loaded = doc.LoadText(text);
  if (!loaded) {
    result.error = ErrorXML::FromRes(kStrLoadXml, loaded.code);
    return result;
  }
  // One document and nothing else: a second top-level element or a document type (whose
  // entities the parser would not expand) means a text that is not what the server writes.
  int elements = 0;
  std::wstring rootName;
  for (XmlNode top = doc.FirstChild(); top; top = top.NextSibling())
    if (top.IsElement() && ++elements == 1) rootName = top.Name();
  if (elements != 1 || text.find(L"<!DOCTYPE") != std::wstring_view::npos ||
      !NothingOutside(text, rootName)) {
    result.error = ErrorXML::FromRes(kStrLoadXml, xmlcode::kFail);
    return result;
  }
  for (XmlNode top = doc.FirstChild(); top; top = top.NextSibling()) {
    if (!top.IsElement() || !top.NameIs(L"Status")) continue;
    for (XmlNode e = top.FirstChild(); e; e = e.NextSibling()) {
      if (!e.IsElement() || !e.NameIs(L"Lift")) continue;
      const auto idText = e.GetAttributeUtf8(L"ID");
      if (!idText) continue;
      const auto id = ReadId(*idText);
      if (!id) {
        result.error = ErrorXML::FromResParam(kStrReadError, xmlcode::kFail, L"Lift", L"ID");
        return result;
      }
      LiftStatusXml& lift = result.lifts.emplace_back();
      lift.id = *id;
      lift.sost = ReadAttr(e, L"Sost");
      lift.pic = ReadAttr(e, L"Pic");
      lift.typ = ReadAttr(e, L"Typ");
      lift.srv = ReadAttr(e, L"Srv");
    }
  }
  return result;
}

}  // namespace vexo
