#pragma once
// Base of every node of the console's object tree: the root, dispatch points, streets, homes,
// lifts, groups, the definition tables and their entries, the users file's objects. A node keeps a
// counted reference to its own DOM element, reads itself from it (XMLLoad), writes itself into it
// (XMLSave) and can create, remove and release it. A tree is used by one thread at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Utf8Text.h"
#include "platform/xml/Xml.h"

namespace vexo {
class XmlReadSource;
class XmlWriteTarget;
}  // namespace vexo

// Type identifiers (GetType).
enum : std::int32_t {
  kTypePunct = 1,
  kTypeStreet = 2,
  kTypeHome = 3,
  kTypeLift = 4,
  kTypeRoot = 5,
  kTypeOut = 6,
  kTypeTabOut = 7,
  kTypeState = 8,
  kTypeTabState = 9,
  kTypeGroup = 10,
  kTypeLiftInGroup = 11,
  kTypeTabKey = 12,
  kTypeKey = 13,
  kTypeProfiles = 14,
  kTypeGroupP = 15,
  kTypeUserDisp = 16,
  kTypeUserDispTab = 17,
  kTypeGroupDisp = 18,
  kTypeGroupDispTab = 19,
  kTypeTabUserDisp = 20,
  kTypeAlertMsg = 21,
  kTypeAlertLift = 22,
  kTypeTabAlertMsg = 23,
  kTypeTermDev = 24,
  kTypeTabTermDev = 25,
};

class CNodeB;

// An array of node pointers. Whether it owns them is its holder's business: a node's children
// array owns them, the other arrays (a point's lifts, a sort's working copy) do not. It takes one
// word, none of it used while empty: a park has tens of thousands of nodes, most without children.
// The part of std::vector's interface the tree uses.
class CNodeVector {
 public:
  using value_type = CNodeB*;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = CNodeB*&;
  using const_reference = CNodeB* const&;
  using iterator = CNodeB**;
  using const_iterator = CNodeB* const*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  CNodeVector() noexcept = default;
  CNodeVector(const CNodeVector& other) { assign(other.begin(), other.end()); }
  CNodeVector(CNodeVector&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
  template <typename It>
  CNodeVector(It first, It last) {
    assign(first, last);
  }
  CNodeVector& operator=(const CNodeVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  CNodeVector& operator=(CNodeVector&& other) noexcept {
    if (this != &other) {
      Free(m_block);
      m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
  }
  ~CNodeVector() { Free(m_block); }

  size_type size() const noexcept { return m_block ? m_block->size : 0; }
  size_type capacity() const noexcept { return m_block ? m_block->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  CNodeB** data() noexcept { return m_block ? Items(m_block) : nullptr; }
  CNodeB* const* data() const noexcept { return m_block ? Items(m_block) : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  CNodeB*& operator[](size_type i) noexcept { return Items(m_block)[i]; }
  CNodeB* const& operator[](size_type i) const noexcept { return Items(m_block)[i]; }
  CNodeB*& at(size_type i) { return data()[Checked(i)]; }
  CNodeB* const& at(size_type i) const { return data()[Checked(i)]; }
  CNodeB*& front() noexcept { return Items(m_block)[0]; }
  CNodeB* const& front() const noexcept { return Items(m_block)[0]; }
  CNodeB*& back() noexcept { return Items(m_block)[m_block->size - 1]; }
  CNodeB* const& back() const noexcept { return Items(m_block)[m_block->size - 1]; }

  void reserve(size_type n);
  void push_back(CNodeB* node) {
    if (size() == capacity()) Grow(size() + 1);
    Items(m_block)[m_block->size++] = node;
  }
  void pop_back() noexcept { --m_block->size; }
  void clear() noexcept {
    if (m_block) m_block->size = 0;
  }
  void resize(size_type n, CNodeB* value = nullptr);
  iterator insert(const_iterator at, CNodeB* node);
  template <typename It>
  iterator insert(const_iterator at, It first, It last) {
    const auto offset = at - begin();
    for (; first != last; ++first, ++at) at = insert(at, *first);
    return begin() + offset;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last);
  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  void swap(CNodeVector& other) noexcept { std::swap(m_block, other.m_block); }
  friend bool operator==(const CNodeVector& a, const CNodeVector& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  // The first node whose name equals the text exactly (case-sensitive), or null.
  CNodeB* FindByName(std::wstring_view name) const;
  CNodeB* FindByName(const vexo::Utf8Text& name) const;
  // Takes out the first occurrence, keeping the order of the rest; nothing when absent.
  void Remove(const CNodeB* node);
  // As Remove; false when the node was not in the array.
  bool Erase(const CNodeB* node);
  // By IdDB ascending.
  void Sort();

 private:
  // The sizes, followed in the same allocation by as many pointers as the capacity.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static CNodeB** Items(Block* block) noexcept { return reinterpret_cast<CNodeB**>(block + 1); }
  static void Free(Block* block) noexcept;
  void Grow(size_type atLeast);
  size_type Checked(size_type i) const;

  Block* m_block = nullptr;
};

class CNodeB {
 public:
  explicit CNodeB(CNodeB* parent) : m_parent(parent) {}
  CNodeB(const CNodeB&) = delete;
  CNodeB& operator=(const CNodeB&) = delete;
  virtual ~CNodeB();

  virtual std::int32_t GetType() const = 0;
  // The object's kind as shown to operators, and the abbreviation written before its name.
  virtual std::wstring GetTypeName() const { return {}; }
  virtual std::wstring GetPrefix() const { return {}; }
  // Base forms: read and write "IdDB" (absent reads 0, 0 writes no attribute). Each class keeps
  // the node as its element itself before it calls the base XMLLoad.
  virtual void XMLLoad(const vexo::XmlNode& node);
  virtual void XMLSave();

  vexo::Utf8Text Name;
  CNodeB* m_parent = nullptr;  // not owning; null for a root
  vexo::XmlNode m_element;     // none until loaded or created
  std::int32_t IdDB = 0;       // the object's identifier in the dispatch server's database
  bool m_modified = false;     // set by the editors when the object changes

 protected:
  // The base XMLLoad's read, for a class that already holds its element's attributes at hand.
  void LoadIdDB(const vexo::XmlReadSource& element);
  // What XMLSave writes, through a saver's writer of the element.
  void SaveIdDB(const vexo::XmlWriteTarget& element) const;
};

class CNodeTreeB : public CNodeB {
 public:
  explicit CNodeTreeB(CNodeB* parent) : CNodeB(parent) {}
  ~CNodeTreeB() override;

  // True when the node's own flag or any child's IsModified says so.
  virtual bool IsModified() const;
  virtual void ClearModified();
  // Releases the DOM references of the node and its subtree (the nodes stay). Classes that hold
  // nodes outside their children (tables, groups) add theirs.
  virtual void XMLReleaseTree();

  // Takes ownership of the child and appends it to the children.
  CNodeB* AddChild(CNodeB* child);
  // Removes the element from the parent's element and releases it; a node without a parent is
  // left as it is.
  void XMLRemove();
  CNodeB* GetRoot();
  // The node itself or its nearest ancestor that is a dispatch point, or null.
  CNodeB* GetPunct();
  // Depth-first, the node itself first: the first dispatch point whose IdDB equals the value.
  CNodeB* FindById(std::int32_t idDB);
  // Deletes every child, empties the name, clears the parent link and sets IdDB to 0.
  void DeleteChildren();
  // Sorts the children by name, then each child's children.
  void SortRecursive();

  CNodeVector m_children;  // owned

 protected:
  // Creates an element with the tag in the tree's document (found through the root), appends it to
  // the parent element and returns it; ErrorXML "Ошибка при создании элемента <tag>" or
  // "Ошибка при добавлении элемента <tag>" on failure.
  vexo::XmlNode CreateElementIn(const vexo::XmlNode& parentElement, std::wstring_view tag);
  // The same in a given document, for nodes that reach their root otherwise (groups).
  static vexo::XmlNode CreateElementIn(vexo::XmlDocument doc, const vexo::XmlNode& parentElement,
                                       std::wstring_view tag);
  // The node's own element with the tag, appended to the parent's and filled by XMLSave; nothing
  // for a node without a parent.
  void CreateOwnElement(std::wstring_view tag);
};

// The order of nodes sorted by name: the names' UTF-16 code units compared as plain numbers, so
// Latin capitals before Latin small letters before Cyrillic ("A" < "a" < "А" < "Б").
bool NodeNameLess(const CNodeB* a, const CNodeB* b);
int CompareUtf16(std::wstring_view a, std::wstring_view b);
int CompareUtf16(const vexo::Utf8Text& a, const vexo::Utf8Text& b);

// Sorts a range of node pointers (by name unless another order is given).
template <typename Less>
void NodePtrSortLoop(CNodeB** first, CNodeB** last, Less less) {
  std::sort(first, last, less);
}
inline void NodePtrSortLoop(CNodeB** first, CNodeB** last) { NodePtrSortLoop(first, last, NodeNameLess); }
