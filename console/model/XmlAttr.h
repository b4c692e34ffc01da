#pragma once
// Attribute helpers of the tree's nodes. Each takes the element, the element's name for the error
// texts and the attribute's name. Writing an empty text, a zero integer or a real of magnitude
// below 1e-9 removes the attribute, so that reading it back gives the reader's default; reading an
// absent attribute gives the default. A failing write raises ErrorXML "Ошибка при добавлении
// параметра <attribute> элемента <element>", a failing read or conversion "Ошибка при чтении ...".
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/VariantInt.h"
#include "platform/text/Scan.h"
#include "platform/text/Utf8Text.h"
#include "platform/xml/Xml.h"

namespace vexo {

// The attributes of one element taken in a single pass, for a loader that reads many of them: a
// lookup starts after the previous hit, so names read in document order cost one comparison
// each. Valid while the element's attributes do not change (a load only reads them).
//
// Taken with the loader's names, the pass files each value under its name, and a read in the
// names' order is an index. An element that repeats one of the names, and a read out of that
// order, are looked up as without them, so that both give what the lookup gives.
class XmlAttrSnapshot {
 public:
  explicit XmlAttrSnapshot(const XmlNode& element);
  XmlAttrSnapshot(const XmlNode& element, const XmlAttrNames& names);
  ~XmlAttrSnapshot();
  XmlAttrSnapshot(const XmlAttrSnapshot&) = delete;
  XmlAttrSnapshot& operator=(const XmlAttrSnapshot&) = delete;
  const XmlNode& Element() const { return m_element; }
  bool IsElement() const { return m_isElement; }
  std::optional<std::wstring> Get(std::wstring_view name) const;
  // A read where the names have it is taken here, inline: a park's load makes some thirty per lift.
  std::optional<std::string_view> GetUtf8(std::wstring_view name) const {
    if (m_inOrder && m_read < m_reads && m_names->ReadIs(m_read, name)) {
      const std::size_t slot = m_names->SlotOfRead(m_read);
      if (slot != XmlAttrNames::kNone) {
        ++m_read;
        return FiledValue(slot);
      }
    }
    return GetUtf8Aside(name);
  }
  // The value the names' read k asks for, when the reads go by their place in the names (the
  // snapshot was taken with them); otherwise looked up by the read's name. A loader that reads every
  // name of its list in the list's order reads them so, with no name compared.
  std::optional<std::string_view> ValueOfRead(std::size_t k) const {
    if (m_inOrder && k < m_reads) {
      if (const std::size_t slot = m_names->SlotOfRead(k); slot != XmlAttrNames::kNone) {
        m_read = k + 1;
        return FiledValue(slot);
      }
    }
    return GetUtf8(m_names->Read(k));
  }

 private:
  std::optional<std::string_view> GetUtf8Aside(std::wstring_view name) const;
  std::optional<std::string_view> FiledValue(std::size_t slot) const {
    const char* value = m_filed[slot];
    if (value == nullptr) return std::nullopt;
    return std::string_view(value, ShortLength(value));
  }
  // A value's length up to its NUL, in steps of four bytes that read none past it. Most values are
  // a few bytes long, and a call to strlen cost more than the bytes.
  static std::size_t ShortLength(const char* text) {
    for (const char* p = text;; p += 4) {
      if (p[0] == '\0') return static_cast<std::size_t>(p - text);
      if (p[1] == '\0') return static_cast<std::size_t>(p + 1 - text);
      if (p[2] == '\0') return static_cast<std::size_t>(p + 2 - text);
      if (p[3] == '\0') return static_cast<std::size_t>(p + 3 - text);
    }
  }

  using Attr = std::pair<std::string_view, std::string_view>;
  using RawAttr = std::pair<const char*, const char*>;

  void TakeAll() const;
  std::optional<std::string_view> Look(std::wstring_view name) const;

  XmlNode m_element;
  bool m_isElement = false;
  // Buffers of this thread's, one per nesting level (snapshots live on the stack and nest while
  // a node loads its children), so that a load makes no vector per element.
  std::size_t m_level = 0;
  const XmlAttrNames* m_names = nullptr;
  bool m_repeats = false;
  bool m_inOrder = false;  // names given, none repeated
  std::size_t m_reads = 0;
  mutable std::size_t m_read = 0;
  std::span<const RawAttr> m_raw;
  std::span<const char*> m_filed;  // by slot, null for absent
  mutable bool m_taken = false;
  mutable std::span<const Attr> m_attrs;
  // A bit for each first byte, last byte and length of the names held: most names a loader asks
  // for and the element lacks are refused without a scan.
  mutable std::array<std::uint64_t, 4> m_shapes{};
  mutable std::size_t m_next = 0;
};

// What the readers read from: an element, or a snapshot of one.
class XmlReadSource {
 public:
  XmlReadSource(const XmlNode& element) : m_element(&element) {}  // NOLINT(google-explicit-constructor)
  XmlReadSource(const XmlAttrSnapshot& s) : m_element(&s.Element()), m_snapshot(&s) {}  // NOLINT
  const XmlNode& Element() const { return *m_element; }
  bool IsElement() const { return m_snapshot ? m_snapshot->IsElement() : m_element->IsElement(); }
  std::optional<std::wstring> Get(std::wstring_view name) const {
    return m_snapshot ? m_snapshot->Get(name) : m_element->GetAttribute(name);
  }
  // The value's UTF-8 bytes, valid while the element's attributes do not change.
  std::optional<std::string_view> GetUtf8(std::wstring_view name) const {
    return m_snapshot ? m_snapshot->GetUtf8(name) : m_element->GetAttributeUtf8(name);
  }

 private:
  const XmlNode* m_element;
  const XmlAttrSnapshot* m_snapshot = nullptr;
};

// What the writers write into: an element, or a writer running over one.
class XmlWriteTarget {
 public:
  XmlWriteTarget() : m_element(&kNone) {}  // no element: every write fails as on a null one
  XmlWriteTarget(const XmlNode& element) : m_element(&element) {}                             // NOLINT
  XmlWriteTarget(XmlAttrWriter& writer) : m_element(&writer.Element()), m_writer(&writer) {}  // NOLINT
  const XmlNode& Element() const { return *m_element; }
  bool IsElement() const { return m_writer ? m_writer->IsElement() : m_element->IsElement(); }
  bool Set(std::wstring_view name, std::wstring_view value) const {
    return m_writer ? m_writer->Set(name, value) : m_element->SetAttribute(name, value);
  }
  bool SetUtf8(std::wstring_view name, std::string_view value) const {
    return m_writer ? m_writer->SetUtf8(name, value) : m_element->SetAttributeUtf8(name, value);
  }
  bool Remove(std::wstring_view name) const {
    return m_writer ? m_writer->Remove(name) : m_element->RemoveAttribute(name);
  }
  // As the writer's: false without one.
  template <typename Stands>
  bool KeepIfStands(std::wstring_view name, Stands stands) const {
    return m_writer && m_writer->KeepIfStands(name, stands);
  }

 private:
  static inline const XmlNode kNone{};
  const XmlNode* m_element;
  XmlAttrWriter* m_writer = nullptr;
};

// The writes the helpers below share, inline: a park's save makes some thirty a lift, and most
// leave a value that stands.
namespace detail {

// ErrorXML "Ошибка при добавлении параметра <attribute> элемента <element>", with the code of a
// target that is no element, or of a write it refused.
[[noreturn]] void ThrowAddFailure(const XmlWriteTarget& element, std::wstring_view elementName,
                                  std::wstring_view attribute);

inline void WriteUtf8(const XmlWriteTarget& element, std::wstring_view elementName,
                      std::wstring_view attribute, std::string_view text) {
  if (!element.IsElement() || !element.SetUtf8(attribute, text))
    ThrowAddFailure(element, elementName, attribute);
}

// Whether the text is the number as WriteNumber writes it: most numbers of a save stand, and
// reading the old digits costs less than writing new ones.
template <typename Int>
bool IsDecimalOf(const char* text, Int value) {
  static_assert(sizeof(Int) <= 4, "the digits read must not overflow");
  using Unsigned = std::make_unsigned_t<Int>;
  const char* p = text;
  auto magnitude = static_cast<Unsigned>(value);
  if constexpr (std::is_signed_v<Int>) {
    if (value < 0) {
      if (*p++ != '-') return false;
      magnitude = static_cast<Unsigned>(Unsigned{0} - magnitude);
    }
  }
  if (*p == '0') return p[1] == '\0' && magnitude == 0;
  std::uint64_t read = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > std::numeric_limits<Unsigned>::digits10 + 1) return false;
    read = read * 10 + static_cast<unsigned>(*p - '0');
  }
  return *p == '\0' && digits > 0 && read == magnitude;
}

// "%d" and "%u" of a number, without the formatter.
template <typename Int>
void WriteNumber(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                 Int value) {
  if constexpr (sizeof(Int) <= 4)
    if (element.KeepIfStands(attribute, [value](const char* old) { return IsDecimalOf(old, value); })) return;
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteUtf8(element, elementName, attribute, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

inline void Remove(const XmlWriteTarget& element, std::wstring_view attribute) {
  element.Remove(attribute);  // never a failure
}

}  // namespace detail

}  // namespace vexo

// String numbers of the tree's XML failures.
inline constexpr std::uint32_t kStrXmlAdd = 41076;
inline constexpr std::uint32_t kStrXmlRead = 41077;
inline constexpr std::uint32_t kStrXmlCreate = 41078;
inline constexpr std::uint32_t kStrXmlInterface = 41079;
inline constexpr std::uint32_t kStrXmlFirstChild = 41084;

void XmlSetText(const vexo::XmlWriteTarget& element, std::wstring_view text, std::wstring_view elementName,
                std::wstring_view attribute);
inline void XmlSetText(const vexo::XmlWriteTarget& element, const vexo::Utf8Text& text,
                       std::wstring_view elementName, std::wstring_view attribute) {
  if (text.empty()) return vexo::detail::Remove(element, attribute);
  vexo::detail::WriteUtf8(element, elementName, attribute, text.Utf8());
}
inline void XmlSetInt(const vexo::XmlWriteTarget& element, std::int32_t value, std::wstring_view elementName,
                      std::wstring_view attribute) {
  if (value == 0) return vexo::detail::Remove(element, attribute);
  vexo::detail::WriteNumber(element, elementName, attribute, value);
}
void XmlSetReal(const vexo::XmlWriteTarget& element, std::wstring_view elementName,
                std::wstring_view attribute, double value);
// Trimmed of white space at both ends.
std::wstring XmlGetText(const vexo::XmlReadSource& element, std::wstring_view elementName,
                        std::wstring_view attribute);
std::int32_t XmlGetInt(const vexo::XmlReadSource& element, std::wstring_view elementName,
                       std::wstring_view attribute, std::int32_t defaultValue);
// The attribute's leading decimal number ("." as separator); a text that is no number gives 0.
double XmlGetReal(const vexo::XmlReadSource& element, std::wstring_view elementName,
                  std::wstring_view attribute, double defaultValue);

namespace vexo {

// The node as an element, or ErrorXML "Ошибка при запросе интерфейса элемента <name>" (code 0).
const XmlNode& RequireElement(const XmlNode& node, std::wstring_view elementName);

// Direct writes that keep zeros and empty texts; failure as the helpers'.
void XmlSetAlways(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::wstring_view text);
inline void XmlSetAlways(const XmlWriteTarget& element, std::wstring_view elementName,
                         std::wstring_view attribute, std::int32_t value) {
  detail::WriteNumber(element, elementName, attribute, value);
}
inline void XmlSetAlwaysUtf8(const XmlWriteTarget& element, std::wstring_view elementName,
                             std::wstring_view attribute, std::string_view utf8) {
  detail::WriteUtf8(element, elementName, attribute, utf8);
}
// Reads that leave the field as it is when the attribute is absent.
void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::int32_t& field);
void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::wstring& field, bool trim);
void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 Utf8Text& field, bool trim);
// A switch written as 1 or 0 and read as "not zero", kept when absent.
void XmlSetFlag(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                bool value);
void XmlReadFlag(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 bool& field);
// An unsigned 32-bit attribute (the variant conversion to a 4-byte unsigned), kept when absent,
// and its write.
void XmlReadKeep(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::uint32_t& field);
void XmlSetAlwaysUnsigned(const XmlWriteTarget& element, std::wstring_view elementName,
                          std::wstring_view attribute, std::uint32_t value);

// "%d,%d,..." of an attribute into out, the numbers the text does not give 0; false (out
// untouched) when the attribute is absent.
template <std::size_t N>
bool XmlReadInts(const XmlReadSource& element, std::wstring_view attribute,
                 std::array<std::int32_t, N>& out) {
  const auto text = element.Get(attribute);
  if (!text) return false;
  out.fill(0);
  ScanInts(*text, L',', out);
  return true;
}

// Colours are RGB words (red lowest) written as "%d,%d,%d"; reading keeps the low 8 bits of each
// part and 0 for the parts missing; an absent attribute keeps the field.
void XmlReadColour(const XmlReadSource& element, std::wstring_view elementName, std::wstring_view attribute,
                   std::uint32_t& colour);
void XmlSetColour(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::uint32_t colour);
// "%d,%d,..." of the numbers, always written (points, sizes, rectangles); failure as the helpers'.
void XmlSetInts(const XmlWriteTarget& element, std::wstring_view elementName, std::wstring_view attribute,
                std::span<const std::int32_t> values);

// The readers' conversions of a value already at hand. IntOf fails as XmlGetInt; RealOf reads as
// XmlGetReal.
std::int32_t IntOf(std::string_view value, std::wstring_view elementName, std::wstring_view attribute);
double RealOf(std::string_view value);
// The value with every what replaced by with, then trimmed. Both are ASCII: no byte of a longer
// UTF-8 sequence is one, so replacing bytes replaces characters.
void TakeTextReplacing(Utf8Text& field, std::string_view value, std::string_view what, std::string_view with);
// The writes of a text kept as UTF-8, byte for byte as those of its wide form.
inline void XmlSetAlways(const XmlWriteTarget& element, std::wstring_view elementName,
                         std::wstring_view attribute, const Utf8Text& text) {
  detail::WriteUtf8(element, elementName, attribute, text.Utf8());
}
// XmlSetText of the text with every what replaced by with.
void XmlSetTextReplacing(const XmlWriteTarget& element, std::wstring_view elementName,
                         std::wstring_view attribute, const Utf8Text& text, std::string_view what,
                         std::string_view with);

// Without white space (blanks, tabs, line breaks) at both ends.
std::wstring TrimWhite(std::wstring_view text);
// The blanks are ASCII and no byte of a UTF-8 sequence is one, so trimming the bytes trims the text.
// Inline: a park's load trims some ten texts a lift.
inline std::string_view TrimWhiteUtf8(std::string_view t) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  std::size_t b = 0, e = t.size();
  while (b < e && blank(t[b])) ++b;
  while (e > b && blank(t[e - 1])) --e;
  return t.substr(b, e - b);
}

}  // namespace vexo
