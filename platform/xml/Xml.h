#pragma once
// The programs' XML DOM: a document of nodes with the operations the object tree and the network
// structure use (create, load from a file or a text, the document's text, save; create elements
// and processing instructions; append, replace and remove children; first child and next sibling;
// type and name; get, set and remove attributes).
//
// Handles are counted references, as the DOM objects of the earlier console are: an XmlNode keeps its
// document's storage alive, so a node stays valid after it was removed from its parent, after the
// document was loaded anew and after the last XmlDocument handle went away. A removed node lives
// on, detached, until its document's storage is freed. Appending a node of another document
// appends a deep copy of it and returns the copy; the two documents never share a node.
//
// Files: a document whose "xml" processing instruction names encoding="windows-1251" is read from
// and written in Windows-1251 (characters that code page has no byte for are written as character
// references, so nothing is lost); otherwise UTF-8 (or UTF-16 when the file starts with its byte
// order mark or the declaration asks for it). Saves go through the atomic writer.
//
// A malformed text gives an XmlResult with the parser's reason and position; the document keeps
// everything it held before. One thread at a time per document (handles are not locked); a handle
// may be copied and dropped on any thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/files/AtomicFile.h"

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace vexo {

// Result codes in the form of the platform's HRESULTs, which ErrorXML carries.
namespace xmlcode {
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kFail = 0x80004005u;         // malformed text, unusable document
constexpr std::uint32_t kPointer = 0x80004003u;      // a null handle
constexpr std::uint32_t kNoInterface = 0x80004002u;  // a node of the wrong type for the call
constexpr std::uint32_t kInvalidArg = 0x80070057u;   // a bad name or an unsupported encoding
}  // namespace xmlcode

// Numbered as the platform's DOM node types.
enum class XmlNodeType {
  Null = 0,
  Element = 1,
  Text = 3,
  CData = 4,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
};

// How a document is written out. Indented: every element on its own line, indented with tabs.
// Raw: each top-level node on a line of its own and nothing added inside the document element,
// so that the text shows exactly the white space the document holds.
enum class XmlLayout { Indented, Raw };

// Outcome of a load or a save. For a parse failure: the parser's reason and the position of the
// fault in characters of the decoded text (offset from 0, line and column from 1). For a file
// failure: the system error code (errno) and no position.
struct XmlResult {
  std::uint32_t code = xmlcode::kOk;
  std::wstring reason;
  std::size_t offset = 0;
  std::size_t line = 0;
  std::size_t column = 0;

  explicit operator bool() const { return code == xmlcode::kOk; }
  // "reason (line L, column C, offset O)", or the reason alone when there is no position.
  std::wstring Text() const;
};

struct XmlStorage;
class XmlDocument;

namespace detail {

// The count of a document's handles, kept in its storage: a handle is then one pointer, and a copy
// touches no block but the storage. Atomic, as handles of one document are dropped on the saver's
// thread and the tree's. A handle of the document itself weighs kDocument, a node's one: a single
// load then tells how many node handles there are.
class XmlCounted {
 public:
  XmlCounted(const XmlCounted&) = delete;
  XmlCounted& operator=(const XmlCounted&) = delete;

 protected:
  XmlCounted() = default;
  ~XmlCounted() = default;

  // Handles of the document's nodes, of the trees a load replaced among them.
  std::size_t NodeHandles() const noexcept {
    return m_weight.load(std::memory_order_acquire) & (kDocument - 1);
  }

 private:
  template <bool>
  friend class XmlCountedRef;
  static_assert(sizeof(std::size_t) == 8);
  static constexpr std::size_t kNode = 1;
  static constexpr std::size_t kDocument = std::size_t{1} << 32;

  // Relaxed: a new handle is made from one this thread holds already.
  void Retain(std::size_t weight) noexcept { m_weight.fetch_add(weight, std::memory_order_relaxed); }
  // True when this was the last handle.
  bool Release(std::size_t weight) noexcept {
    return m_weight.fetch_sub(weight, std::memory_order_acq_rel) == weight;
  }

  std::atomic<std::size_t> m_weight{0};
};

// A counted reference to a document's storage, which goes with the last one: a node's, or the
// document's own, weighed apart so that a load may free the trees it replaces when no node handle
// is left to reach them. Copies and drops are inline: the loaders and savers make a few per lift.
// A moved-from reference is null.
template <bool Document>
class XmlCountedRef {
 public:
  XmlCountedRef() = default;
  static XmlCountedRef Make();  // a new, empty storage
  XmlCountedRef(const XmlCountedRef& other) noexcept : XmlCountedRef(other.m_counted) {}
  XmlCountedRef(XmlCountedRef&& other) noexcept : m_counted(std::exchange(other.m_counted, nullptr)) {}
  // The same storage under the other weight.
  explicit XmlCountedRef(const XmlCountedRef<!Document>& other) noexcept : XmlCountedRef(other.m_counted) {}
  // Through a temporary, so that a reference assigned to itself never lets go first.
  XmlCountedRef& operator=(XmlCountedRef other) noexcept {
    Swap(other);
    return *this;
  }
  ~XmlCountedRef() {
    if (m_counted != nullptr && m_counted->Release(kWeight)) FreeStorage(m_counted);
  }
  void Swap(XmlCountedRef& other) noexcept { std::swap(m_counted, other.m_counted); }

  explicit operator bool() const { return m_counted != nullptr; }
  bool operator==(const XmlCountedRef& other) const { return m_counted == other.m_counted; }
  // Defined with the storage, for the files that know it.
  inline XmlStorage* operator->() const;
  inline XmlStorage& operator*() const;

 private:
  template <bool>
  friend class XmlCountedRef;
  static constexpr std::size_t kWeight = Document ? XmlCounted::kDocument : XmlCounted::kNode;
  explicit XmlCountedRef(XmlCounted* counted) noexcept : m_counted(counted) {
    if (m_counted != nullptr) m_counted->Retain(kWeight);
  }
  static void FreeStorage(XmlCounted* counted) noexcept;

  XmlCounted* m_counted = nullptr;
};

using XmlStorageRef = XmlCountedRef<false>;
using XmlDocumentRef = XmlCountedRef<true>;

}  // namespace detail

class XmlNode {
 public:
  XmlNode() = default;

  bool IsNull() const { return m_node == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  bool IsElement() const { return Type() == XmlNodeType::Element; }

  XmlNodeType Type() const;
  // Element tag, processing instruction target, "#text", "#cdata-section", "#comment",
  // "#document"; empty for a null handle.
  std::wstring Name() const;
  bool NameIs(std::wstring_view name) const;        // exact
  bool NameIsNoCase(std::wstring_view name) const;  // ASCII letters without regard to case
  // Text of text, CDATA and comment nodes, data of a processing instruction.
  std::wstring Value() const;

  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  // Null for the document node and for a node that is not (or no longer) in a tree.
  XmlNode Parent() const;
  XmlDocument OwnerDocument() const;

  // Appends the child at the end (moving it when it already sits elsewhere in this document, a
  // deep copy when it belongs to another document) and returns the node now in place; null when
  // it cannot go there (null handles, a node into its own subtree, text under the document).
  XmlNode AppendChild(const XmlNode& child) const;
  // Puts the new child in the old child's place; returns the old child, detached, or null.
  XmlNode ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild) const;
  // Detaches the child; returns it, or null when it is not a child of this node.
  XmlNode RemoveChild(const XmlNode& child) const;

  // Attributes of an element. Get gives nothing for an absent attribute and for a node that is
  // not an element; Set fails (false) on such a node and on a name that is not an XML name;
  // Remove of an absent attribute succeeds.
  std::optional<std::wstring> GetAttribute(std::wstring_view name) const;
  bool SetAttribute(std::wstring_view name, std::wstring_view value) const;
  // The same with the value as UTF-8: a view into the document, valid until the element's
  // attributes change; the set takes UTF-8 bytes.
  std::optional<std::string_view> GetAttributeUtf8(std::wstring_view name) const;
  bool SetAttributeUtf8(std::wstring_view name, std::string_view value) const;
  bool RemoveAttribute(std::wstring_view name) const;
  // Every attribute as UTF-8 name and value, in document order: views into the document that stay
  // valid until the element's attributes change. For readers that take many attributes at once.
  std::vector<std::pair<std::string_view, std::string_view>> AttributesUtf8() const;
  // The same into the caller's room, as many as fit: the number the element has (0 for a node
  // that is not an element), so that a reader of small elements needs no vector.
  std::size_t AttributesUtf8(std::span<std::pair<std::string_view, std::string_view>> out) const;
  // The same as the document's NUL-ended texts, unmeasured, for a reader that measures only what
  // it keeps; `readAhead` says whether every name given may be read XmlAttrNames::kReadAhead
  // bytes on from its start.
  std::size_t AttributesRaw(std::span<std::pair<const char*, const char*>> out,
                            bool* readAhead = nullptr) const;

  bool operator==(const XmlNode& other) const { return m_node == other.m_node; }

 private:
  friend class XmlDocument;
  friend class XmlAttrWriter;
  friend struct XmlStorage;
  XmlNode(detail::XmlStorageRef storage, pugi::xml_node_struct* node)
      : m_storage(std::move(storage)), m_node(node) {}

  detail::XmlStorageRef m_storage;
  pugi::xml_node_struct* m_node = nullptr;
};

// The object tree keeps two of these per lift, and a park has tens of thousands of lifts.
static_assert(sizeof(XmlNode) == 2 * sizeof(void*));
static_assert(std::is_nothrow_move_constructible_v<XmlNode>);  // vectors of nodes grow by moving

// Whether a UTF-8 name is the wide one, without converting either while they are ASCII. The
// cheap refusals are inline: attribute lookups try every name of an element.
bool XmlNameEqualsSlow(std::string_view utf8, std::wstring_view wide);
inline bool XmlNameEquals(std::string_view utf8, std::wstring_view wide) {
  // No character takes less than a byte; a first ASCII character must be the first byte.
  if (utf8.size() < wide.size()) return false;
  if (!wide.empty() && static_cast<std::uint32_t>(wide[0]) < 0x80 &&
      static_cast<unsigned char>(utf8[0]) != static_cast<std::uint32_t>(wide[0]))
    return false;
  // Of the same length, as an ASCII name and its match are: compared here, without a call.
  if (utf8.size() == wide.size()) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const auto w = static_cast<std::uint32_t>(wide[i]);
      if (w >= 0x80) return XmlNameEqualsSlow(utf8, wide);
      if (static_cast<unsigned char>(utf8[i]) != w) return false;
    }
    return true;
  }
  return XmlNameEqualsSlow(utf8, wide);
}

// The names a loader reads or a saver writes, in the order it takes them (a name may come twice),
// made once for all the elements it goes over.
class XmlAttrNames {
 public:
  explicit XmlAttrNames(std::span<const std::wstring_view> reads);
  XmlAttrNames(std::initializer_list<std::wstring_view> reads)
      : XmlAttrNames(std::span<const std::wstring_view>(reads.begin(), reads.size())) {}
  std::size_t Reads() const { return m_reads.size(); }
  std::wstring_view Read(std::size_t i) const { return m_reads[i].name; }
  // Whether the read asks for the name. Callers pass the very literals the names were made of:
  // most compare by their address.
  bool ReadIs(std::size_t i, std::wstring_view name) const {
    const std::wstring_view own = m_reads[i].name;
    if (own.size() != name.size()) return false;
    if (own.data() == name.data()) return true;
    for (std::size_t k = 0; k < own.size(); ++k)
      if (own[k] != name[k]) return false;
    return true;
  }
  // Which of the distinct names a read asks for, and that name as the document holds it.
  std::size_t SlotOfRead(std::size_t i) const { return m_reads[i].slot; }
  std::size_t Slots() const { return m_utf8.size(); }
  const std::string& Utf8(std::size_t slot) const { return m_utf8[slot]; }
  // The slot of a name as the document holds it (NUL-ended), or kNone.
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t Find(const char* utf8) const;
  // How far past a name's first byte a reader may read when the document says it can: the names
  // of a parsed text stand in its own block, which has this room after its end.
  static constexpr std::size_t kReadAhead = 16;
  // The same for the names of an element in document order, which mostly follow the list's: the
  // slots from the one after the previous find are tried first. Start the cursor at 0. With
  // `readAhead`, a name of the list shorter than kReadAhead is compared with it a word at a time.
  std::size_t FindNext(const char* utf8, std::size_t& cursor, bool readAhead = false) const {
    const auto first = static_cast<unsigned char>(utf8[0]);
    const auto same = [&](std::size_t slot) {
      const Words& words = m_words[slot];
      return readAhead && words.fit ? words.Matches(utf8) : SameFromSecond(utf8, m_utf8[slot]);
    };
    if (const std::size_t column = first - kLaterFrom; column < kLaterBytes) {
      // Only the later names of that first byte: a lift lacks most of its optional names.
      for (std::size_t slot = m_later[cursor][column]; slot != kNoLater; slot = m_later[slot + 1][column])
        if (same(slot)) {
          cursor = slot + 1;
          return slot;
        }
    } else {
      for (std::size_t slot = cursor, end = std::min(cursor + kAhead, m_utf8.size()); slot < end; ++slot)
        if (m_first[slot] == utf8[0] && same(slot)) {  // both end at a NUL
          cursor = slot + 1;
          return slot;
        }
    }
    const std::size_t slot = Find(utf8);
    if (slot != kNone) cursor = slot + 1;
    return slot;
  }
  // Reads or writes of an element without repeats that were not where the list has them, so fell
  // back to the plain lookup: a loader or saver whose calls and list agree makes none.
  std::size_t OutOfOrder() const { return m_outOfOrder.load(std::memory_order_relaxed); }
  void NoteOutOfOrder() const { m_outOfOrder.fetch_add(1, std::memory_order_relaxed); }

 private:
  struct ReadAt {
    std::wstring_view name;
    std::size_t slot;
  };
  static constexpr std::size_t kAhead = 16;  // the optional names a lift lacks stand in runs
  // Whether the NUL-ended name is `own`, whose first byte it was found to have.
  static bool SameFromSecond(const char* utf8, const std::string& own) {
    std::size_t i = 1;
    while (i < own.size() && own[i] == utf8[i]) ++i;
    return i == own.size() && utf8[i] == '\0';
  }
  // A name and its NUL as two words, with the bytes that count, where they fit.
  struct Words {
    std::uint64_t word[2] = {0, 0};
    std::uint64_t mask[2] = {0, 0};
    bool fit = false;
    bool Matches(const char* utf8) const {
      std::uint64_t read[2];
      std::memcpy(read, utf8, sizeof read);
      return ((read[0] ^ word[0]) & mask[0]) == 0 && ((read[1] ^ word[1]) & mask[1]) == 0;
    }
  };
  static_assert(sizeof(Words::word) == kReadAhead);
  std::vector<ReadAt> m_reads;
  std::vector<std::string> m_utf8;
  std::vector<Words> m_words;  // by slot
  // By slot and a first byte from "@" to DEL (the letters and "_" that begin most names), the
  // first slot from that one on whose name begins with it (kNoLater for none); a row more for
  // the end.
  static constexpr std::size_t kLaterFrom = 0x40, kLaterBytes = 0x40;
  static constexpr std::uint8_t kNoLater = 0xFF;
  std::vector<std::array<std::uint8_t, kLaterBytes>> m_later;
  // Each name's first byte side by side: the scan ahead passes over a lift's absent names without
  // reaching into their strings.
  std::vector<char> m_first;
  std::array<std::uint8_t, 256> m_table{};  // slot + 1 by hash, 0 free
  mutable std::atomic<std::size_t> m_outOfOrder{0};
};

// Sets and removes a run of one element's attributes, for a saver that writes many of them. The
// writer keeps the element's names hashed in document order: a lookup starts after the previous
// hit and an absent name is known without walking the element, so a save in document order costs
// about one comparison per attribute. Results as the element's own Set and Remove, the first of
// repeated names included. Valid while nothing else changes the element's attributes.
//
// Taken with the saver's names, the writer files each attribute under its name in one pass, and a
// write in the names' order goes straight to its attribute, with no name looked up. A write out of
// that order, and an element that repeats one of the names, go by the lookups instead.
class XmlAttrWriter {
 public:
  explicit XmlAttrWriter(const XmlNode& element);
  XmlAttrWriter(const XmlNode& element, const XmlAttrNames& names);
  XmlAttrWriter(const XmlAttrWriter&) = delete;
  XmlAttrWriter& operator=(const XmlAttrWriter&) = delete;
  const XmlNode& Element() const { return m_element; }
  bool IsElement() const { return m_isElement; }
  bool Set(std::wstring_view name, std::wstring_view value);
  // A write where the names have it, to an attribute the element holds, or the removal of one it
  // lacks, is taken here, inline: a park's save makes some thirty per lift.
  bool SetUtf8(std::wstring_view name, std::string_view value) {
    if (const std::size_t slot = InOrder(name); slot != XmlAttrNames::kNone && m_filed[slot] != nullptr) {
      ++m_write;
      // Most values of a save already stand: compared here, and only a change goes out of line.
      // The old value is read no further than it matches, so never past its end.
      const char* old = m_values[slot];
      if (value.size() >= kWordValue) return Stands(old, value) || SetFiled(slot, value);
      std::size_t i = 0;
      while (i < value.size() && old[i] == value[i] && value[i] != '\0') ++i;
      if (i == value.size() && old[i] == '\0') return true;
      return SetFiled(slot, value);
    }
    return SetUtf8Aside(name, value);
  }
  // Takes the write of the name in the names' order as one that leaves the value standing, when
  // `stands` says of that value that the write would give it; else false, and nothing taken. For a
  // value that costs more to make than to recognise.
  template <typename Stands>
  bool KeepIfStands(std::wstring_view name, Stands stands) {
    const std::size_t slot = InOrder(name);
    if (slot == XmlAttrNames::kNone || m_filed[slot] == nullptr || !stands(m_values[slot])) return false;
    ++m_write;
    return true;
  }
  bool Remove(std::wstring_view name) {
    if (const std::size_t slot = InOrder(name); slot != XmlAttrNames::kNone && m_filed[slot] == nullptr) {
      ++m_write;
      return true;
    }
    return RemoveAside(name);
  }

 private:
  // The slot of a write in the names' order, without taking it; else kNone.
  std::size_t InOrder(std::wstring_view name) const {
    if (m_order == nullptr || m_write >= m_writes || !m_order->ReadIs(m_write, name))
      return XmlAttrNames::kNone;
    return m_order->SlotOfRead(m_write);
  }
  bool SetFiled(std::size_t slot, std::string_view value);
  // From this length a comparison out of line, a word or more a step, costs less than a byte at a
  // time here.
  static constexpr std::size_t kWordValue = 8;
  // Whether the value, without a NUL, is the old one: by the library's comparison from 16 bytes,
  // by two words that overlap below where the old value stands in the parsed text, which has
  // room to read it that far.
  bool Stands(const char* old, std::string_view value) const;
  bool SetUtf8Aside(std::wstring_view name, std::string_view value);
  bool RemoveAside(std::wstring_view name);

  struct Entry {
    std::uint32_t hash;
    std::uint32_t length;  // of the name
    const char* name;      // the attribute's own, which a writer never renames
    pugi::xml_attribute_struct* attribute;
  };
  static constexpr std::size_t kRoom = 64;  // more attributes than this: plain lookups

  // The entries of the element's attributes as they stand, for the lookups.
  void Index();
  // The index of the name's entry, or m_count when absent.
  std::size_t Find(std::string_view utf8, std::uint32_t hash) const;
  // The slot of the write in the names' order; else kNone, and the lookups from now on.
  std::size_t Filed(std::wstring_view name);

  XmlNode m_element;
  bool m_isElement = false;
  const XmlAttrNames* m_order = nullptr;                   // while writes come in its order
  std::size_t m_write = 0;                                 // of the names' list
  std::size_t m_writes = 0;                                // the list's length
  std::array<pugi::xml_attribute_struct*, kRoom> m_filed;  // by slot, null for absent
  std::array<const char*, kRoom> m_values;                 // by slot, the filed attribute's value
  bool m_repeats = false;                                  // some name stands twice: look from the first
  bool m_overflow = false;
  std::uint64_t m_names = 0;   // a bit for each name's hash: most absent names need no walk
  std::uint64_t m_firsts = 0;  // a bit for each name's first byte, known without the hash
  std::size_t m_count = 0;
  std::size_t m_next = 0;  // where the next lookup starts
  std::array<Entry, kRoom> m_entries;
};

class XmlDocument {
 public:
  XmlDocument() = default;  // no document
  static XmlDocument Create();

  bool IsNull() const { return !m_storage; }
  explicit operator bool() const { return !IsNull(); }

  XmlNode Node() const;  // the document node: parent of the top-level nodes
  XmlNode FirstChild() const { return Node().FirstChild(); }
  XmlNode DocumentElement() const;  // the top-level element, or null
  XmlNode AppendChild(const XmlNode& child) const { return Node().AppendChild(child); }

  // Replace the document's content on success only. White space between elements is dropped
  // unless the document was told to keep it (as the platform DOM's preserveWhiteSpace).
  XmlResult LoadFile(const std::filesystem::path& path);
  XmlResult LoadText(std::wstring_view text);
  // The same for UTF-8 bytes; a sequence that is no character reads as the wide text's
  // replacement character would, so both loads give the same document.
  XmlResult LoadUtf8(std::string_view text);
  void SetPreserveWhiteSpace(bool keep);

  // The whole document as text, declaration included.
  std::wstring Text(XmlLayout layout = XmlLayout::Indented) const;
  // The same text as UTF-8 bytes, for a caller that would only convert it back.
  std::string TextUtf8(XmlLayout layout = XmlLayout::Indented) const;
  // The Raw text with a line feed put between every ">" and a "<" that follows it, opened by a
  // declaration of that data in place of the document's own: as a load of that text and a save of
  // the result would write it, without the load. Nothing where the load could read the text
  // otherwise than it stands or refuse it (an instruction besides the declaration, a carriage
  // return, bytes that are no character, not one document element, a declaration the parser does
  // not take): the caller settles those with the load.
  std::optional<std::string> TextUtf8BrokenBetweenTags(std::string_view declaration) const;
  XmlResult Save(const std::filesystem::path& path, XmlLayout layout = XmlLayout::Indented,
                 FileAccess access = FileAccess::KeepOld) const;

  // Detached new nodes of this document, to be appended where they belong. An element name must
  // be an XML name; a processing instruction's target too. Null on failure.
  XmlNode CreateElement(std::wstring_view name);
  XmlNode CreateProcessingInstruction(std::wstring_view target, std::wstring_view data);

  bool operator==(const XmlDocument& other) const { return m_storage == other.m_storage; }

 private:
  friend class XmlNode;
  explicit XmlDocument(detail::XmlStorageRef storage) : m_storage(std::move(storage)) {}
  detail::XmlDocumentRef m_storage;
};

static_assert(sizeof(XmlDocument) == sizeof(void*));

}  // namespace vexo
