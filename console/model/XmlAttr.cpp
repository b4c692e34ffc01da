#include "console/model/XmlAttr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/text/Text.h"

namespace {

std::uint32_t HandleCode(const vexo::XmlNode& element) {
  return element.IsNull() ? vexo::xmlcode::kPointer : vexo::xmlcode::kNoInterface;
}

[[noreturn]] void ThrowAdd(std::uint32_t code, std::wstring_view elementName, std::wstring_view attribute) {
  throw ErrorXML::FromResParam(kStrXmlAdd, code, elementName, attribute);
}

[[noreturn]] void ThrowRead(std::uint32_t code, std::wstring_view elementName, std::wstring_view attribute) {
  throw ErrorXML::FromResParam(kStrXmlRead, code, elementName, attribute);
}

}  // namespace

namespace vexo::detail {

void ThrowAddFailure(const XmlWriteTarget& element, std::wstring_view elementName,
                     std::wstring_view attribute) {
  ThrowAdd(element.IsElement() ? xmlcode::kInvalidArg : HandleCode(element.Element()), elementName,
           attribute);
}

}  // namespace vexo::detail

namespace {

void Write(const vexo::XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
           std::wstring_view text) {
  if (!element.IsElement() || !element.Set(attribute, text))
    vexo::detail::ThrowAddFailure(element, elementName, attribute);
}

using vexo::detail::Remove;
using vexo::detail::WriteNumber;
using vexo::detail::WriteUtf8;

std::optional<std::string_view> Read(const vexo::XmlReadSource& source, std::wstring_view elementName,
                                     std::wstring_view attribute) {
  if (!source.IsElement()) ThrowRead(HandleCode(source.Element()), elementName, attribute);
  return source.GetUtf8(attribute);
}

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Every occurrence of what in text replaced by with, into out's own room.
template <typename Char>
void ReplaceInto(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                 std::basic_string_view<Char> what, std::basic_string_view<Char> with) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = what.empty() ? text.npos : text.find(what, at);
    if (found == text.npos) {
      out.append(text.substr(at));
      return;
    }
    out.append(text.substr(at, found - at)).append(with);
    at = found + what.size();
  }
}

// Whether the NUL-ended text is the bytes with every `what` (found from the left) replaced by
// `with`, read piece by piece and no further than it matches: a lift's comment mostly stands as
// the last save wrote it, and the replaced copy cost more than the comparison.
// `first` is where the first `what` stands.
bool ReadsReplaced(const char* old, std::string_view bytes, std::size_t first, std::string_view what,
                   std::string_view with) {
  // An empty result is removed, not kept. strncmp stops at a NUL of either side: on the old
  // text's end only when the piece has none.
  if (*old == '\0' || std::memchr(bytes.data(), '\0', bytes.size()) ||
      std::memchr(with.data(), '\0', with.size()))
    return false;
  const auto matches = [&old](std::string_view piece) {
    if (std::strncmp(old, piece.data(), piece.size()) != 0) return false;
    old += piece.size();
    return true;
  };
  for (std::size_t at = 0, found = first;; found = bytes.find(what, at)) {
    if (found == bytes.npos) return matches(bytes.substr(at)) && *old == '\0';
    if (!matches(bytes.substr(at, found - at)) || !matches(with)) return false;
    at = found + what.size();
  }
}

// "%.15g" of the value. Where the value's shortest digits in fixed form are 15 or fewer and "%g"
// keeps the fixed form (a decimal exponent from -4 to 14), those are its digits, since the
// nearest 15-digit decimal of a double is the shortest one that reads back whenever that has no
// more digits; the shortest form is much cheaper to find.
std::size_t RealText(char* buf, std::size_t size, double value) {
  const double magnitude = value < 0 ? -value : value;
  if (magnitude >= 1e-4 && magnitude < 1e14) {
    const auto r = std::to_chars(buf, buf + size, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      int digits = 0;
      bool leading = true;
      for (const char* p = buf; p < r.ptr; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++digits;
      }
      if (digits <= 15) return static_cast<std::size_t>(r.ptr - buf);
    }
  }
  const auto r = std::to_chars(buf, buf + size, value, std::chars_format::general, 15);
  return static_cast<std::size_t>(r.ptr - buf);
}

// Whether `text` is what RealText writes of the value, without writing it: most reals of a save
// stand as the last save wrote them, and finding the digits costs several times reading them. Only
// the fixed form of at most 15 significant digits is recognised: a decimal of that many digits that
// reads as the value is the one nearest to it, so it is the one both of RealText's forms give.
bool IsRealTextOf(const char* text, double value) {
  const double magnitude = value < 0 ? -value : value;
  if (!(magnitude >= 1e-4 && magnitude < 1e14)) return false;
  const char* p = text;
  if (value < 0 && *p++ != '-') return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  int digits = 0;  // significant, as RealText counts them
  std::uint64_t mantissa = 0;
  int decimals = 0;
  if (*p == '0') {
    ++p;  // the one zero before the point of a value below 1
  } else if (*p >= '1' && *p <= '9') {
    for (; digit(*p) && digits <= 15; ++p, ++digits)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  } else {
    return false;
  }
  if (*p == '.') {
    const char* fraction = ++p;
    for (; digit(*p) && digits <= 15 && decimals < 20; ++p, ++decimals) {
      if (digits > 0 || *p != '0') ++digits;
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p == fraction || p[-1] == '0') return false;
  }
  if (*p != '\0' || digits == 0 || digits > 15) return false;
  // The digits as an integer below 10^15 and a power of ten to 10^20 are both exact doubles,
  // and one division rounds their quotient to the nearest: the very double a read of the text gives.
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  const double read = static_cast<double>(mantissa) / kTens[decimals];
  return (value < 0 ? -read : read) == value;
}

// Real numbers are written locale-free with the 15 significant digits of the variant conversion.
void WriteReal(const vexo::XmlWriteTarget& element, std::wstring_view elementName,
               std::wstring_view attribute, double value) {
  char buf[64];
  WriteUtf8(element, elementName, attribute, std::string_view(buf, RealText(buf, sizeof buf, value)));
}

}  // namespace

void XmlSetText(const vexo::XmlWriteTarget& element, std::wstring_view text, std::wstring_view elementName,
                std::wstring_view attribute) {
  if (text.empty()) return Remove(element, attribute);
  Write(element, elementName, attribute, text);
}

void XmlSetReal(const vexo::XmlWriteTarget& element, std::wstring_view elementName,
                std::wstring_view attribute, double value) {
  if (value > -1e-9 && value < 1e-9) return Remove(element, attribute);
  if (element.KeepIfStands(attribute, [value](const char* text) { return IsRealTextOf(text, value); }))
    return;
  WriteReal(element, elementName, attribute, value);
}

std::wstring XmlGetText(const vexo::XmlReadSource& element, std::wstring_view elementName,
                        std::wstring_view attribute) {
  const auto text = Read(element, elementName, attribute);
  return text ? vexo::FromUtf8(vexo::TrimWhiteUtf8(*text)) : std::wstring();
}

std::int32_t XmlGetInt(const vexo::XmlReadSource& element, std::wstring_view elementName,
                       std::wstring_view attribute, std::int32_t defaultValue) {
  const auto text = Read(element, elementName, attribute);
  return text ? vexo::IntOf(*text, elementName, attribute) : defaultValue;
}

double XmlGetReal(const vexo::XmlReadSource& element, std::wstring_view elementName,
                  std::wstring_view attribute, double defaultValue) {
  const auto text = Read(element, elementName, attribute);
  return text ? vexo::RealOf(*text) : defaultValue;
}

namespace vexo {

std::int32_t IntOf(std::string_view text, std::wstring_view elementName, std::wstring_view attribute) {
  std::uint32_t error = 0;
  const std::int32_t value = ParseVariantInt(text, &error);
  if (error != 0) ThrowRead(error, elementName, attribute);
  return value;
}

double RealOf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  const std::string_view rest = text.substr(i);
  double value = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return r.ec == std::errc() ? value : 0.0;
}

void TakeTextReplacing(Utf8Text& field, std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty() || text.find(what) == std::string_view::npos)
    return field.AssignUtf8(vexo::TrimWhiteUtf8(text));
  thread_local std::string replaced;
  ReplaceInto(replaced, text, what, with);
  field.AssignUtf8(vexo::TrimWhiteUtf8(replaced));
}

std::optional<std::wstring> XmlAttrSnapshot::Get(std::wstring_view name) const {
  const auto value = GetUtf8(name);
  if (!value) return std::nullopt;
  return FromUtf8(*value);
}

namespace {

// One of 256 bits; the first, last and length tell apart most names of one element.
std::uint32_t Shape(std::uint32_t first, std::uint32_t last, std::size_t size) {
  const std::uint32_t h = first * 961u + last * 31u + static_cast<std::uint32_t>(size);
  return (h * 2654435761u) >> 24;
}

template <typename Name>
std::uint32_t ShapeOf(const Name& name) {
  if (name.empty()) return Shape(0, 0, 0);
  return Shape(static_cast<std::make_unsigned_t<typename Name::value_type>>(name.front()),
               static_cast<std::make_unsigned_t<typename Name::value_type>>(name.back()), name.size());
}

}  // namespace

namespace {

struct Level {
  std::vector<std::pair<std::string_view, std::string_view>> attrs;
  std::vector<std::pair<const char*, const char*>> raw;
  std::vector<const char*> filed;
};
thread_local std::vector<Level> t_levels;
thread_local std::size_t t_depth = 0;

}  // namespace

XmlAttrSnapshot::XmlAttrSnapshot(const XmlNode& element)
    : m_element(element), m_isElement(element.IsElement()), m_level(t_depth++) {
  // Moving the outer vector keeps each level's buffers where they are.
  if (t_levels.size() <= m_level) t_levels.resize(m_level + 1);
  TakeAll();
}

XmlAttrSnapshot::XmlAttrSnapshot(const XmlNode& element, const XmlAttrNames& names)
    : m_element(element), m_isElement(element.IsElement()), m_level(t_depth++), m_names(&names) {
  if (t_levels.size() <= m_level) t_levels.resize(m_level + 1);
  Level& room = t_levels[m_level];
  bool readAhead = false;
  std::size_t n = element.AttributesRaw(room.raw, &readAhead);
  if (n > room.raw.size()) {
    room.raw.resize(n);
    n = element.AttributesRaw(room.raw, &readAhead);
  }
  m_raw = std::span<const RawAttr>(room.raw.data(), n);
  room.filed.assign(names.Slots(), nullptr);
  m_filed = std::span<const char*>(room.filed.data(), room.filed.size());
  std::size_t cursor = 0;
  for (const auto& [name, value] : m_raw) {
    const std::size_t slot = names.FindNext(name, cursor, readAhead);
    if (slot == XmlAttrNames::kNone) continue;
    if (m_filed[slot] != nullptr) m_repeats = true;
    m_filed[slot] = value;
  }
  m_inOrder = !m_repeats;
  m_reads = names.Reads();
}

XmlAttrSnapshot::~XmlAttrSnapshot() { --t_depth; }

// The measured attributes and their filter, made when a lookup first needs them.
void XmlAttrSnapshot::TakeAll() const {
  m_taken = true;
  Level& room = t_levels[m_level];
  std::size_t n = 0;
  if (m_names) {
    room.attrs.resize(m_raw.size());
    for (const auto& [name, value] : m_raw) room.attrs[n++] = {name, value};
  } else {
    n = m_element.AttributesUtf8(room.attrs);
    if (n > room.attrs.size()) {
      room.attrs.resize(n);
      n = m_element.AttributesUtf8(room.attrs);
    }
  }
  m_attrs = std::span<const Attr>(room.attrs.data(), n);
  for (const auto& [name, value] : m_attrs) {
    const std::uint32_t shape = ShapeOf(name);
    m_shapes[shape >> 6] |= std::uint64_t{1} << (shape & 63);
  }
}

std::optional<std::string_view> XmlAttrSnapshot::GetUtf8Aside(std::wstring_view name) const {
  if (m_names && !m_repeats) {
    // A read the loader skips (of a text it reads only when another is there) is passed over.
    for (std::size_t k = m_read, end = std::min(m_read + 3, m_names->Reads()); k < end; ++k) {
      if (!m_names->ReadIs(k, name)) continue;
      m_read = k + 1;
      const std::size_t slot = m_names->SlotOfRead(k);
      if (slot == XmlAttrNames::kNone) break;
      const char* value = m_filed[slot];
      if (value == nullptr) return std::nullopt;
      return std::string_view(value);
    }
    m_names->NoteOutOfOrder();
  }
  if (!m_taken) TakeAll();
  return Look(name);
}

std::optional<std::string_view> XmlAttrSnapshot::Look(std::wstring_view name) const {
  // A loader reading in document order finds most names at the cursor: try it before the filter.
  if (m_next < m_attrs.size() && XmlNameEquals(m_attrs[m_next].first, name)) return m_attrs[m_next++].second;
  // An ASCII name has as many bytes as characters.
  if (std::all_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; })) {
    const std::uint32_t shape = ShapeOf(name);
    if (!(m_shapes[shape >> 6] & (std::uint64_t{1} << (shape & 63)))) return std::nullopt;
  }
  for (std::size_t n = 0, i = m_next; n < m_attrs.size(); ++n, ++i) {
    if (i == m_attrs.size()) i = 0;
    if (!XmlNameEquals(m_attrs[i].first, name)) continue;
    m_next = i + 1;
    return m_attrs[i].second;
  }
  return std::nullopt;
}

std::wstring TrimWhite(std::wstring_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  return std::wstring(t.substr(b, e - b));
}

const XmlNode& RequireElement(const XmlNode& node, std::wstring_view elementName) {
  if (!node.IsElement()) throw ErrorXML::FromResElement(kStrXmlInterface, 0, elementName);
  return node;
}

void XmlSetAlways(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::wstring_view text) {
  Write(element, elementName, attribute, text);
}

void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::int32_t& field) {
  field = XmlGetInt(element, elementName, attribute, field);
}

void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::wstring& field, bool trim) {
  if (const auto text = Read(element, elementName, attribute))
    AssignUtf8(field, trim ? vexo::TrimWhiteUtf8(*text) : *text);
}

void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 Utf8Text& field, bool trim) {
  if (const auto text = Read(element, elementName, attribute))
    field.AssignUtf8(trim ? vexo::TrimWhiteUtf8(*text) : *text);
}

}  // namespace vexo

namespace vexo {

void XmlSetFlag(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                bool value) {
  WriteNumber(element, elementName, attribute, value ? 1 : 0);
}

void XmlReadFlag(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 bool& field) {
  field = XmlGetInt(element, elementName, attribute, field ? 1 : 0) != 0;
}

void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::uint32_t& field) {
  const auto text = Read(element, elementName, attribute);
  if (!text) return;
  std::uint32_t error = 0;
  const std::uint32_t value = ParseVariantUInt(*text, &error);
  if (error != 0) ThrowRead(error, elementName, attribute);
  field = value;
}

void XmlSetAlwaysUnsigned(const XmlWriteTarget& element, std::wstring_view elementName,
                          std::wstring_view attribute, std::uint32_t value) {
  WriteNumber(element, elementName, attribute, value);
}

void XmlReadColour(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                   std::uint32_t& colour) {
  const auto text = Read(element, elementName, attribute);
  if (!text) return;
  std::array<std::int32_t, 3> rgb{};
  ScanInts(FromUtf8(*text), L',', rgb);
  colour = (static_cast<std::uint32_t>(rgb[0]) & 0xFF) | (static_cast<std::uint32_t>(rgb[1]) & 0xFF) << 8 |
           (static_cast<std::uint32_t>(rgb[2]) & 0xFF) << 16;
}

void XmlSetColour(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::uint32_t colour) {
  const std::array<std::int32_t, 3> rgb = {static_cast<std::int32_t>(colour & 0xFF),
                                           static_cast<std::int32_t>((colour >> 8) & 0xFF),
                                           static_cast<std::int32_t>((colour >> 16) & 0xFF)};
  XmlSetInts(element, elementName, attribute, rgb);
}

void XmlSetInts(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                std::span<const std::int32_t> values) {
  // The digits of "%d" without the formatter: a save writes thousands of these, short enough to
  // stay in the string's own room.
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    char digits[12];
    if (i) text += ',';
    text.append(digits, std::to_chars(digits, digits + sizeof digits, values[i]).ptr);
  }
  WriteUtf8(element, elementName, attribute, text);
}

void XmlSetTextReplacing(const XmlWriteTarget& element, std::wstring_view elementName,
                         std::wstring_view attribute, const Utf8Text& text, std::string_view what,
                         std::string_view with) {
  const std::string_view bytes = text.Utf8();
  const std::size_t first = what.empty() ? bytes.npos : bytes.find(what);
  if (first == bytes.npos) return XmlSetText(element, text, elementName, attribute);
  if (element.KeepIfStands(attribute,
                           [&](const char* old) { return ReadsReplaced(old, bytes, first, what, with); }))
    return;
  thread_local std::string replaced;
  ReplaceInto(replaced, bytes, what, with);
  if (replaced.empty()) return Remove(element, attribute);
  WriteUtf8(element, elementName, attribute, replaced);
}

}  // namespace vexo
