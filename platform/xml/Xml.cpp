#include "platform/xml/Xml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/xml/detail/XmlStorage.h"

namespace vexo {

namespace detail {
namespace {

bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c >= 0x80;
}

}  // namespace

bool IsXmlName(std::wstring_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [](wchar_t c) {
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
  });
}

// Here, where the storage is known: the handles' header knows only its count.
template <bool Document>
XmlCountedRef<Document> XmlCountedRef<Document>::Make() {
  return XmlCountedRef(static_cast<XmlCounted*>(new XmlStorage()));
}

template <bool Document>
void XmlCountedRef<Document>::FreeStorage(XmlCounted* counted) noexcept {
  delete static_cast<XmlStorage*>(counted);
}

template class XmlCountedRef<false>;
template class XmlCountedRef<true>;

}  // namespace detail

using detail::IsXmlName;
using detail::Raw;

std::wstring XmlResult::Text() const {
  if (line == 0) return reason;
  return Format(L"%s (line %u, column %u, offset %u)", reason, line, column, offset);
}

// ---- XmlNode

XmlNodeType XmlNode::Type() const {
  switch (Raw(m_node).type()) {
    case pugi::node_element:
      return XmlNodeType::Element;
    case pugi::node_pcdata:
      return XmlNodeType::Text;
    case pugi::node_cdata:
      return XmlNodeType::CData;
    case pugi::node_pi:
    case pugi::node_declaration:
      return XmlNodeType::ProcessingInstruction;
    case pugi::node_comment:
      return XmlNodeType::Comment;
    case pugi::node_document:
      return XmlNodeType::Document;
    default:
      return XmlNodeType::Null;
  }
}

std::wstring XmlNode::Name() const {
  switch (Type()) {
    case XmlNodeType::Element:
    case XmlNodeType::ProcessingInstruction:
      return FromUtf8(Raw(m_node).name());
    case XmlNodeType::Text:
      return L"#text";
    case XmlNodeType::CData:
      return L"#cdata-section";
    case XmlNodeType::Comment:
      return L"#comment";
    case XmlNodeType::Document:
      return L"#document";
    case XmlNodeType::Null:
      break;
  }
  return {};
}

bool XmlNode::NameIs(std::wstring_view name) const { return !IsNull() && Name() == name; }

bool XmlNode::NameIsNoCase(std::wstring_view name) const {
  if (IsNull()) return false;
  // An element's name against an ASCII one, on its bytes: a loader asks this of every child. No
  // byte above ASCII decodes to an ASCII character, so the bytes match exactly when the text does.
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
  if (!ascii || Type() != XmlNodeType::Element) return EqualsNoCaseAscii(Name(), name);
  const std::string_view own = Raw(m_node).name();
  const auto fold = [](std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  if (own.size() != name.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (fold(static_cast<unsigned char>(own[i])) != fold(static_cast<std::uint32_t>(name[i]))) return false;
  return true;
}

std::wstring XmlNode::Value() const { return FromUtf8(Raw(m_node).value()); }

// A null answer holds no storage: most lifts of a park have no child, and the last child no
// sibling, and the reference count is an atomic one.
XmlNode XmlNode::FirstChild() const {
  if (IsNull()) return {};
  const pugi::xml_node first = m_storage->SkipLimbo(Raw(m_node).first_child());
  if (!first) return {};
  return {m_storage, first.internal_object()};
}

XmlNode XmlNode::NextSibling() const {
  if (IsNull() || m_storage->IsLimbo(Raw(m_node).parent())) return {};
  const pugi::xml_node next = m_storage->SkipLimbo(Raw(m_node).next_sibling());
  if (!next) return {};
  return {m_storage, next.internal_object()};
}

XmlNode XmlNode::Parent() const {
  if (IsNull()) return {};
  pugi::xml_node p = Raw(m_node).parent();
  if (!p || m_storage->IsLimbo(p)) return {};
  return {m_storage, p.internal_object()};
}

XmlDocument XmlNode::OwnerDocument() const { return XmlDocument(m_storage); }

namespace {

bool FitsUnder(pugi::xml_node parent, pugi::xml_node child) {
  if (parent.type() == pugi::node_document)
    return child.type() == pugi::node_element || child.type() == pugi::node_pi ||
           child.type() == pugi::node_comment;
  return parent.type() == pugi::node_element && child.type() != pugi::node_document;
}

}  // namespace

XmlNode XmlNode::AppendChild(const XmlNode& child) const {
  if (IsNull() || child.IsNull() || !m_storage->InCurrent(Raw(m_node))) return {};
  pugi::xml_node parent = Raw(m_node), moved = Raw(child.m_node);
  if (!FitsUnder(parent, moved)) return {};
  pugi::xml_node placed;
  if (child.m_storage == m_storage && m_storage->InCurrent(moved)) {
    // At the document level the limbo stays last, so that the order of what is shown holds.
    placed = parent.type() == pugi::node_document ? parent.insert_move_before(moved, m_storage->Limbo())
                                                  : parent.append_move(moved);
  } else {
    placed = parent.type() == pugi::node_document ? parent.insert_copy_before(moved, m_storage->Limbo())
                                                  : parent.append_copy(moved);
  }
  return placed ? XmlNode(m_storage, placed.internal_object()) : XmlNode();
}

XmlNode XmlNode::ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild) const {
  if (IsNull() || newChild.IsNull() || oldChild.IsNull() || newChild == oldChild) return {};
  pugi::xml_node parent = Raw(m_node), old = Raw(oldChild.m_node), fresh = Raw(newChild.m_node);
  if (old.parent() != parent || !m_storage->InCurrent(parent) || !FitsUnder(parent, fresh)) return {};
  const bool sameTree = newChild.m_storage == m_storage && m_storage->InCurrent(fresh);
  pugi::xml_node placed =
      sameTree ? parent.insert_move_before(fresh, old) : parent.insert_copy_before(fresh, old);
  if (!placed) return {};
  m_storage->Limbo().append_move(old);
  return oldChild;
}

XmlNode XmlNode::RemoveChild(const XmlNode& child) const {
  if (IsNull() || child.IsNull() || child.m_storage != m_storage) return {};
  pugi::xml_node c = Raw(child.m_node);
  if (c.parent() != Raw(m_node) || !m_storage->InCurrent(c)) return {};
  if (!m_storage->Limbo().append_move(c)) return {};
  return child;
}

namespace {

// The element's attribute of that name (its UTF-8 text, which ends at a NUL, as pugixml takes
// it); a short ASCII name goes without an allocation.
pugi::xml_attribute FindAttribute(pugi::xml_node element, std::wstring_view name) {
  if (const std::size_t nul = name.find(L'\0'); nul != std::wstring_view::npos) name = name.substr(0, nul);
  char ascii[64];
  if (name.size() < sizeof ascii) {
    std::size_t i = 0;
    for (; i < name.size() && static_cast<std::uint32_t>(name[i]) < 0x80; ++i)
      ascii[i] = static_cast<char>(name[i]);
    if (i == name.size()) {
      ascii[i] = '\0';
      // The first byte refuses most names before a whole comparison: savers ask every element
      // for names it lacks. The first match, as pugixml's own lookup gives it.
      for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (n[0] == ascii[0] && std::strcmp(n, ascii) == 0) return a;
      }
      return {};
    }
  }
  return element.attribute(ToUtf8(name).c_str());
}

bool SetUtf8(pugi::xml_node n, std::wstring_view name, std::string_view value) {
  pugi::xml_attribute a = FindAttribute(n, name);
  if (!a) a = n.append_attribute(ToUtf8(name).c_str());
  if (!a) return false;
  // A value ends at a NUL, as a C string does; the same text again changes nothing.
  value = value.substr(0, value.find('\0'));
  if (std::string_view(a.value()) == value) return true;
  return a.set_value(value.data(), value.size());
}

}  // namespace

bool XmlNameEqualsSlow(std::string_view utf8, std::wstring_view wide) {
  const std::size_t n = std::min(utf8.size(), wide.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto w = static_cast<std::uint32_t>(wide[i]);
    if (w >= 0x80) return ToUtf8(wide.substr(i)) == utf8.substr(i);
    if (static_cast<unsigned char>(utf8[i]) != w) return false;
  }
  return utf8.size() == wide.size();
}

std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view name) const {
  const auto value = GetAttributeUtf8(name);
  if (!value) return std::nullopt;
  return FromUtf8(*value);
}

std::optional<std::string_view> XmlNode::GetAttributeUtf8(std::wstring_view name) const {
  if (!IsElement()) return std::nullopt;
  pugi::xml_attribute a = FindAttribute(Raw(m_node), name);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

bool XmlNode::SetAttribute(std::wstring_view name, std::wstring_view value) const {
  if (!IsElement() || !IsXmlName(name)) return false;
  return SetUtf8(Raw(m_node), name, ToUtf8(value));
}

bool XmlNode::SetAttributeUtf8(std::wstring_view name, std::string_view value) const {
  if (!IsElement() || !IsXmlName(name)) return false;
  return SetUtf8(Raw(m_node), name, value);
}

bool XmlNode::RemoveAttribute(std::wstring_view name) const {
  if (!IsElement()) return false;
  pugi::xml_node n = Raw(m_node);
  pugi::xml_attribute a = FindAttribute(n, name);
  return !a || n.remove_attribute(a);
}

std::vector<std::pair<std::string_view, std::string_view>> XmlNode::AttributesUtf8() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  if (!IsElement()) return out;
  for (pugi::xml_attribute a : Raw(m_node).attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

std::size_t XmlNode::AttributesUtf8(std::span<std::pair<std::string_view, std::string_view>> out) const {
  if (!IsElement()) return 0;
  // The library's calls are out of line: the plain walk makes fewer of them than its iterator.
  std::size_t n = 0;
  for (pugi::xml_attribute a = Raw(m_node).first_attribute(); a; a = a.next_attribute(), ++n)
    if (n < out.size()) out[n] = {a.name(), a.value()};
  return n;
}

std::size_t XmlNode::AttributesRaw(std::span<std::pair<const char*, const char*>> out,
                                   bool* readAhead) const {
  if (readAhead) *readAhead = false;
  if (!IsElement()) return 0;
  std::size_t n = 0;
  bool ahead = true;
  for (pugi::xml_attribute a = Raw(m_node).first_attribute(); a; a = a.next_attribute(), ++n)
    if (n < out.size()) {
      out[n] = {a.name(), a.value()};
      ahead = ahead && m_storage->ReadsAhead(out[n].first);
    }
  if (readAhead) *readAhead = ahead && n <= out.size();
  return n;
}

// ---- XmlAttrNames

namespace {

// Of a name up to its NUL; the length goes in, so that a name and a longer one part early.
std::uint32_t SlotHash(const char* name, std::size_t& length) {
  std::uint32_t h = 0;
  std::size_t n = 0;
  for (; name[n] != '\0'; ++n) h = ((h << 5) | (h >> 27)) ^ static_cast<unsigned char>(name[n]);
  length = n;
  return (h ^ static_cast<std::uint32_t>(n)) * 2654435761u;
}

}  // namespace

XmlAttrNames::XmlAttrNames(std::span<const std::wstring_view> reads) {
  for (const std::wstring_view name : reads) {
    const std::string utf8 = ToUtf8(name);
    std::size_t slot = 0;
    while (slot < m_utf8.size() && m_utf8[slot] != utf8) ++slot;
    if (slot == m_utf8.size()) {
      // A name with a NUL is never the document's: it is left to the plain lookup.
      if (utf8.find('\0') != std::string::npos || m_utf8.size() + 1 >= m_table.size() / 2) {
        m_reads.push_back({name, kNone});
        continue;
      }
      m_utf8.push_back(utf8);
      m_first.push_back(utf8.empty() ? '\0' : utf8[0]);
      std::size_t length = 0;
      std::size_t at = SlotHash(m_utf8.back().c_str(), length) % m_table.size();
      while (m_table[at] != 0) at = (at + 1) % m_table.size();
      m_table[at] = static_cast<std::uint8_t>(slot + 1);
    }
    m_reads.push_back({name, slot});
  }
  m_later.resize(m_utf8.size() + 1);
  m_later.back().fill(kNoLater);
  for (std::size_t slot = m_utf8.size(); slot-- > 0;) {
    m_later[slot] = m_later[slot + 1];
    if (const std::size_t column = static_cast<unsigned char>(m_first[slot]) - kLaterFrom;
        column < kLaterBytes)
      m_later[slot][column] = static_cast<std::uint8_t>(slot);
  }
  m_words.resize(m_utf8.size());
  for (std::size_t slot = 0; slot < m_utf8.size(); ++slot) {
    const std::string& own = m_utf8[slot];
    Words& w = m_words[slot];
    if (own.size() >= kReadAhead) continue;
    // Byte by byte in memory order, as the read takes them: the same on either byte order.
    std::array<char, kReadAhead> bytes{}, mask{};
    std::memcpy(bytes.data(), own.data(), own.size());
    std::fill_n(mask.begin(), own.size() + 1, '\xFF');
    std::memcpy(w.word, bytes.data(), kReadAhead);
    std::memcpy(w.mask, mask.data(), kReadAhead);
    w.fit = true;
  }
}

std::size_t XmlAttrNames::Find(const char* utf8) const {
  std::size_t length = 0;
  for (std::size_t at = SlotHash(utf8, length) % m_table.size(); m_table[at] != 0;
       at = (at + 1) % m_table.size()) {
    const std::string& name = m_utf8[m_table[at] - 1u];
    if (name.size() != length) continue;
    // Short names: a loop costs less than the call to memcmp.
    std::size_t i = 0;
    while (i < length && name[i] == utf8[i]) ++i;
    if (i == length) return m_table[at] - 1u;
  }
  return kNone;
}

// ---- XmlAttrWriter

namespace {

// A short dependency chain per byte, mixed once at the end: names are hashed on every call.
constexpr std::uint32_t kHashStart = 0;

std::uint32_t HashStep(std::uint32_t h, unsigned char c) { return ((h << 5) | (h >> 27)) ^ c; }

std::uint32_t HashEnd(std::uint32_t h, std::size_t length) {
  return (h ^ static_cast<std::uint32_t>(length)) * 0x9E3779B1u;
}

std::uint32_t NameHash(std::string_view utf8) {
  std::uint32_t h = kHashStart;
  for (const char c : utf8) h = HashStep(h, static_cast<unsigned char>(c));
  return HashEnd(h, utf8.size());
}

// Names are short: a loop here costs less than the call to memcmp.
bool SameBytes(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::uint64_t NameBit(std::uint32_t hash) { return std::uint64_t{1} << (hash >> 26); }
std::uint64_t FirstBit(unsigned first) { return std::uint64_t{1} << (first & 63); }

// The name as pugixml compares it (up to a NUL, which cut tells) and its hash, in the caller's
// room while it is short ASCII: one pass over the wide name.
std::string_view Utf8Name(std::wstring_view name, std::array<char, 64>& room, std::string& spill, bool& cut,
                          std::uint32_t& hash) {
  cut = false;
  std::uint32_t h = kHashStart;
  std::size_t i = 0;
  for (; i < name.size() && i < room.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(name[i]);
    if (c == 0) {
      cut = true;
      hash = HashEnd(h, i);
      return std::string_view(room.data(), i);
    }
    if (c >= 0x80) break;
    room[i] = static_cast<char>(c);
    h = HashStep(h, static_cast<unsigned char>(c));
  }
  if (i == name.size()) {
    hash = HashEnd(h, i);
    return std::string_view(room.data(), i);
  }
  if (const std::size_t nul = name.find(L'\0'); nul != std::wstring_view::npos) {
    cut = true;
    name = name.substr(0, nul);
  }
  spill = ToUtf8(name);
  hash = NameHash(spill);
  return spill;
}

// The value unless it already stands. A value ends at a NUL, as a C string does; the comparison
// stops at the first difference, which for most values of a save is none.
bool SetValue(pugi::xml_attribute a, std::string_view value) {
  const char* old = a.value();
  std::size_t i = 0;
  while (i < value.size() && value[i] != '\0' && old[i] == value[i]) ++i;
  if ((i == value.size() || value[i] == '\0') && old[i] == '\0') return true;
  value = value.substr(0, value.find('\0', i));
  return a.set_value(value.data(), value.size());
}

}  // namespace

XmlAttrWriter::XmlAttrWriter(const XmlNode& element) : m_element(element), m_isElement(element.IsElement()) {
  if (m_isElement) Index();
}

XmlAttrWriter::XmlAttrWriter(const XmlNode& element, const XmlAttrNames& names)
    : m_element(element), m_isElement(element.IsElement()) {
  if (!m_isElement) return;
  if (names.Slots() <= m_filed.size()) {
    // A value is read only where its slot is filed. Each of pugixml's accessors is a call: the
    // attribute's own pointer stands for the test of the end.
    std::fill_n(m_filed.begin(), names.Slots(), nullptr);
    const XmlStorage& storage = *m_element.m_storage;
    bool repeats = false;
    std::size_t cursor = 0;
    for (pugi::xml_attribute a = Raw(m_element.m_node).first_attribute(); !repeats; a = a.next_attribute()) {
      pugi::xml_attribute_struct* const filed = a.internal_object();
      if (filed == nullptr) break;
      const char* const name = a.name();
      const std::size_t slot = names.FindNext(name, cursor, storage.ReadsAhead(name));
      if (slot == XmlAttrNames::kNone) continue;
      repeats = m_filed[slot] != nullptr;
      m_filed[slot] = filed;
      m_values[slot] = a.value();
    }
    if (!repeats) {
      m_order = &names;
      m_writes = names.Reads();
      return;
    }
  }
  Index();
}

std::size_t XmlAttrWriter::Filed(std::wstring_view name) {
  if (const std::size_t slot = InOrder(name); slot != XmlAttrNames::kNone) {
    ++m_write;
    return slot;
  }
  m_order->NoteOutOfOrder();
  m_order = nullptr;
  Index();
  return XmlAttrNames::kNone;
}

void XmlAttrWriter::Index() {
  for (pugi::xml_attribute a = Raw(m_element.m_node).first_attribute(); a; a = a.next_attribute()) {
    if (m_count == kRoom) {
      m_overflow = true;
      return;
    }
    // The name's length and hash in one pass.
    const char* name = a.name();
    std::uint32_t hash = kHashStart;
    std::size_t length = 0;
    for (; name[length]; ++length) hash = HashStep(hash, static_cast<unsigned char>(name[length]));
    hash = HashEnd(hash, length);
    if (m_names & NameBit(hash))
      for (std::size_t i = 0; i < m_count && !m_repeats; ++i)
        m_repeats = m_entries[i].hash == hash && m_entries[i].length == length &&
                    std::memcmp(m_entries[i].name, name, length) == 0;
    m_names |= NameBit(hash);
    m_firsts |= FirstBit(static_cast<unsigned char>(name[0]));
    m_entries[m_count++] = {hash, static_cast<std::uint32_t>(length), name, a.internal_object()};
  }
}

std::size_t XmlAttrWriter::Find(std::string_view utf8, std::uint32_t hash) const {
  // Savers ask every element for the optional names it lacks: most are known absent here.
  if (!(m_names & NameBit(hash))) return m_count;
  const std::size_t start = m_repeats || m_next >= m_count ? 0 : m_next;
  for (std::size_t n = 0, i = start; n < m_count; ++n, ++i) {
    if (i == m_count) i = 0;
    const Entry& e = m_entries[i];
    if (e.hash == hash && e.length == utf8.size() && SameBytes(e.name, utf8)) return i;
  }
  return m_count;
}

bool XmlAttrWriter::Set(std::wstring_view name, std::wstring_view value) {
  // A short value is converted on the stack: a save mostly sets the values that already stand.
  std::array<char, 1024> room;
  if (value.size() <= room.size() / 4)
    return SetUtf8(name, std::string_view(room.data(), ToUtf8Into(value, room.data())));
  return SetUtf8(name, ToUtf8(value));
}

bool XmlAttrWriter::Stands(const char* old, std::string_view value) const {
  const std::size_t n = value.size();
  if (n < XmlAttrNames::kReadAhead && m_element.m_storage->ReadsAhead(old)) {
    // A value with a NUL matches only an old one that ends there, which is what a set, cutting
    // the value at its NUL, leaves.
    std::uint64_t o[2], v[2];
    std::memcpy(&o[0], old, 8);
    std::memcpy(&o[1], old + n - 8, 8);
    std::memcpy(&v[0], value.data(), 8);
    std::memcpy(&v[1], value.data() + n - 8, 8);
    return o[0] == v[0] && o[1] == v[1] && old[n] == '\0';
  }
  if (n < 16) {
    std::size_t i = 0;
    while (i < n && old[i] == value[i] && value[i] != '\0') ++i;
    return i == n && old[i] == '\0';
  }
  // strncmp reads the old value no further than its NUL; equal, it has none before the end.
  return std::memchr(value.data(), '\0', n) == nullptr && std::strncmp(old, value.data(), n) == 0 &&
         old[n] == '\0';
}

bool XmlAttrWriter::SetFiled(std::size_t slot, std::string_view value) {
  const pugi::xml_attribute a(m_filed[slot]);
  const bool set = SetValue(a, value);
  m_values[slot] = a.value();  // a new value may stand elsewhere
  return set;
}

bool XmlAttrWriter::SetUtf8Aside(std::wstring_view name, std::string_view value) {
  if (!m_isElement) return false;
  if (m_order) {
    if (const std::size_t slot = Filed(name); slot != XmlAttrNames::kNone) {
      pugi::xml_attribute a(m_filed[slot]);
      if (!a) {
        // The name is the document's own only once it stands there.
        if (!IsXmlName(name)) return false;
        a = Raw(m_element.m_node).append_attribute(m_order->Utf8(slot).c_str());
        if (!a) return false;
        m_filed[slot] = a.internal_object();
      }
      const bool set = SetValue(a, value);
      m_values[slot] = a.value();
      return set;
    }
  }
  if (m_overflow) return m_element.SetAttributeUtf8(name, value);
  std::array<char, 64> room;
  std::string spill;
  bool cut = false;
  std::uint32_t hash = 0;
  const std::string_view utf8 = Utf8Name(name, room, spill, cut, hash);
  std::size_t i = Find(utf8, hash);
  // A name the element holds is an XML name (it was checked, or the parser took it), as is the
  // wide one with the same bytes; only a new name, or one cut at a NUL, needs the check.
  if ((i == m_count || cut || name.empty()) && !IsXmlName(name)) return false;
  if (i == m_count) {
    const pugi::xml_attribute added = Raw(m_element.m_node).append_attribute(std::string(utf8).c_str());
    if (!added) return false;
    if (m_count == kRoom) {
      m_overflow = true;
      return m_element.SetAttributeUtf8(name, value);
    }
    m_names |= NameBit(hash);
    m_firsts |= FirstBit(utf8.empty() ? 0u : static_cast<unsigned char>(utf8[0]));
    m_entries[m_count++] = {hash, static_cast<std::uint32_t>(utf8.size()), added.name(),
                            added.internal_object()};
  }
  m_next = i + 1;
  return SetValue(pugi::xml_attribute(m_entries[i].attribute), value);
}

bool XmlAttrWriter::RemoveAside(std::wstring_view name) {
  if (!m_isElement) return false;
  if (m_order) {
    if (const std::size_t slot = Filed(name); slot != XmlAttrNames::kNone) {
      // No other attribute has the name: the element repeats none of the list's.
      if (!m_filed[slot]) return true;
      if (!Raw(m_element.m_node).remove_attribute(pugi::xml_attribute(m_filed[slot]))) return false;
      m_filed[slot] = nullptr;
      return true;
    }
  }
  if (m_overflow) return m_element.RemoveAttribute(name);
  // An ASCII first character is the name's first byte: no name begins so, nothing to remove.
  if (!name.empty() && name[0] != 0 && static_cast<std::uint32_t>(name[0]) < 0x80 &&
      !(m_firsts & FirstBit(static_cast<unsigned>(name[0]))))
    return true;
  std::array<char, 64> room;
  std::string spill;
  bool cut = false;
  std::uint32_t hash = 0;
  const std::string_view utf8 = Utf8Name(name, room, spill, cut, hash);
  const std::size_t i = Find(utf8, hash);
  if (i == m_count) return true;
  if (!Raw(m_element.m_node).remove_attribute(pugi::xml_attribute(m_entries[i].attribute))) return false;
  std::copy(m_entries.begin() + static_cast<std::ptrdiff_t>(i + 1),
            m_entries.begin() + static_cast<std::ptrdiff_t>(m_count),
            m_entries.begin() + static_cast<std::ptrdiff_t>(i));
  --m_count;
  m_next = i;
  return true;
}

// ---- XmlDocument

XmlDocument XmlDocument::Create() { return XmlDocument(detail::XmlStorageRef::Make()); }

XmlNode XmlDocument::Node() const {
  if (IsNull()) return {};
  return {detail::XmlStorageRef(m_storage), m_storage->current->internal_object()};
}

XmlNode XmlDocument::DocumentElement() const {
  for (XmlNode n = FirstChild(); n; n = n.NextSibling())
    if (n.IsElement()) return n;
  return {};
}

void XmlDocument::SetPreserveWhiteSpace(bool keep) {
  if (!IsNull()) m_storage->preserveWhiteSpace = keep;
}

XmlNode XmlDocument::CreateElement(std::wstring_view name) {
  if (IsNull() || !IsXmlName(name)) return {};
  pugi::xml_node n = m_storage->Limbo().append_child(pugi::node_element);
  n.set_name(ToUtf8(name).c_str());
  return {detail::XmlStorageRef(m_storage), n.internal_object()};
}

XmlNode XmlDocument::CreateProcessingInstruction(std::wstring_view target, std::wstring_view data) {
  if (IsNull() || !IsXmlName(target) || data.find(L"?>") != std::wstring_view::npos) return {};
  pugi::xml_node n = m_storage->Limbo().append_child(pugi::node_pi);
  n.set_name(ToUtf8(target).c_str());
  n.set_value(ToUtf8(data).c_str());
  return {detail::XmlStorageRef(m_storage), n.internal_object()};
}

}  // namespace vexo
