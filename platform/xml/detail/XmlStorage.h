#pragma once
// What the files of the XML DOM share: the storage of one document, a text in the parser's own
// buffer, the parse options and the name rules.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/files/AtomicFile.h"
#include "platform/xml/Xml.h"

namespace vexo {

// The storage of one document. pugixml frees a node as soon as it leaves its tree, while handles
// of the object tree outlive that; so no node is freed here while a handle may reach it: removed
// and created-but-unplaced nodes wait under a hidden top-level element ("limbo"), and the trees
// that a load replaced are kept whole until their storage goes or a load finds no node handle.
struct XmlStorage : detail::XmlCounted {
  std::unique_ptr<pugi::xml_document> current;
  std::vector<std::unique_ptr<pugi::xml_document>> retired;
  std::vector<pugi::xml_node_struct*> limbos;
  bool preserveWhiteSpace = false;
  // Bytes of the text last loaded or written: a writer reserves that much instead of growing.
  mutable std::size_t textSize = 0;
  // The parsed text of `current` up to its NUL, where pugixml keeps the names it read: its block
  // has room for XmlAttrNames::kReadAhead bytes to be read from any of those bytes.
  const char* parsedBegin = nullptr;
  const char* parsedEnd = nullptr;
  bool ReadsAhead(const char* p) const {
    return std::less_equal<const char*>()(parsedBegin, p) && std::less<const char*>()(p, parsedEnd);
  }

  XmlStorage() : current(std::make_unique<pugi::xml_document>()) { AddLimbo(); }

  void AddLimbo() { limbos.push_back(current->append_child(pugi::node_element).internal_object()); }
  pugi::xml_node Limbo() const { return pugi::xml_node(limbos.back()); }
  bool IsLimbo(pugi::xml_node n) const {
    return n && std::find(limbos.begin(), limbos.end(), n.internal_object()) != limbos.end();
  }
  bool InCurrent(pugi::xml_node n) const { return n.root() == *current; }
  pugi::xml_node SkipLimbo(pugi::xml_node n) const {
    while (n && IsLimbo(n)) n = n.next_sibling();
    return n;
  }
  // The replaced trees are freed when no node handle is left to reach them, as after a new
  // document's first load; else kept.
  void Replace(std::unique_ptr<pugi::xml_document> doc) {
    if (NodeHandles() == 0) {
      retired.clear();
      limbos.clear();
    } else {
      retired.push_back(std::move(current));
    }
    current = std::move(doc);
    parsedBegin = parsedEnd = nullptr;
    AddLimbo();
  }
};

namespace detail {

template <bool Document>
inline XmlStorage* XmlCountedRef<Document>::operator->() const {
  return static_cast<XmlStorage*>(m_counted);
}
template <bool Document>
inline XmlStorage& XmlCountedRef<Document>::operator*() const {
  return *operator->();
}

inline constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments;

inline pugi::xml_node Raw(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

// An element name, attribute name or instruction target as XML takes it.
bool IsXmlName(std::wstring_view name);

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A text in a buffer of pugixml's allocator, which a parse in place takes over; so the file's
// converted text is parsed where it lies instead of being copied once more. A NUL follows the
// text, as in the copy the parser would otherwise make, so that both parse alike; room follows
// the NUL, so that the names the parse leaves in the text can be compared a word at a time.
class OwnedText {
 public:
  static constexpr std::size_t kRoom = XmlAttrNames::kReadAhead - 1;
  OwnedText() = default;
  explicit OwnedText(std::size_t size)
      : m_data(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1 + kRoom))), m_size(size) {
    if (!m_data) throw std::bad_alloc();
    std::memset(m_data + size, 0, 1 + kRoom);
  }
  OwnedText(OwnedText&& o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(o.m_size) {}
  OwnedText& operator=(OwnedText&& o) noexcept {
    std::swap(m_data, o.m_data);
    m_size = o.m_size;
    return *this;
  }
  ~OwnedText() {
    if (m_data) pugi::get_memory_deallocation_function()(m_data);
  }
  static OwnedText Copy(std::string_view text) {
    OwnedText t(text.size());
    std::memcpy(t.m_data, text.data(), text.size());
    return t;
  }
  // The file's bytes, NUL after them, read straight into a block of pugixml's.
  static std::optional<OwnedText> Read(const std::filesystem::path& path) {
    OwnedText t;
    std::size_t held = 0;
    const auto size = ReadWholeFileInto(path, [&](std::size_t n) -> char* {
      auto* grown = static_cast<char*>(pugi::get_memory_allocation_function()(n + kRoom));
      if (!grown) return nullptr;
      if (t.m_data) {
        std::memcpy(grown, t.m_data, held);
        pugi::get_memory_deallocation_function()(t.m_data);
      }
      t.m_data = grown;
      held = n;
      return grown;
    });
    if (!size) return std::nullopt;
    t.m_size = *size;
    std::memset(t.m_data + *size, 0, 1 + kRoom);  // each block asked for was that much larger
    return t;
  }
  char* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  std::string_view View() const { return {m_data, m_size}; }
  // Drops the first n bytes (a byte order mark) where they lie.
  void DropFront(std::size_t n) {
    std::memmove(m_data, m_data + n, m_size - n + 1);
    m_size -= n;
  }
  char* Release() { return std::exchange(m_data, nullptr); }

 private:
  char* m_data = nullptr;
  std::size_t m_size = 0;
};

}  // namespace detail
}  // namespace vexo
