/*
 * Gives the node tree its name order, its pointer array and its shared traversal and XML steps.
 * Names compare by UTF-16 unit in two overloads, one walking wide text unit by unit, the other
 * decoding only the first differing UTF-8 character. The array keeps its sizes and pointers in one
 * heap block, which reserve alone allocates and replaces. Tree walks recurse through the owned
 * children or climb the parent links. New elements come from the document held by the root, so a
 * node must be linked to its parent before it creates one.
 */
#include "console/model/NodeB.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Text.h"

namespace {

// The code unit at a position of the text as UTF-16 would hold it (wide texts here are UTF-32).
struct Utf16Cursor {
  std::wstring_view text;
  std::size_t index = 0;
  bool low = false;  // on the second unit of a pair

  bool AtEnd() const { return index >= text.size(); }
  std::uint32_t Unit() const {
    const auto c = static_cast<std::uint32_t>(text[index]);
    if (c < 0x10000) return c;
    // U+1F600 leaves 0xF600 after the subtraction: the first unit is 0xD800 + 0x3D = 0xD83D, the
    // second 0xDC00 + 0x200 = 0xDE00.
    return low ? 0xDC00 + ((c - 0x10000) & 0x3FF) : 0xD800 + ((c - 0x10000) >> 10);
  }
  // A supplementary character takes two calls: the first only moves to its low unit, the second
  // moves to the next character.
  void Next() {
    if (static_cast<std::uint32_t>(text[index]) >= 0x10000 && !low) {
      low = true;
      return;
    }
    low = false;
    ++index;
  }
};

}  // namespace

int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  Utf16Cursor x{a}, y{b};
  for (; !x.AtEnd() && !y.AtEnd(); x.Next(), y.Next())
    if (x.Unit() != y.Unit()) return x.Unit() < y.Unit() ? -1 : 1;
  // With no difference found, the text that ended first sorts first; two that end together are
  // equal.
  return x.AtEnd() ? (y.AtEnd() ? 0 : -1) : 1;
}

int CompareUtf16(const vexo::Utf8Text& a, const vexo::Utf8Text& b) {
  // UTF-8 bytes sort as code points, which is the order of UTF-16 units everywhere but between a
  // supplementary character (a surrogate pair) and U+E000..U+FFFF: only the first character that
  // differs is decoded.
  const std::string_view x = a.Utf8(), y = b.Utf8();
  const std::size_t n = std::min(x.size(), y.size());
  std::size_t i = std::mismatch(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin()).first - x.begin();
  // One text is a prefix of the other, or they are equal, so the length decides and nothing is
  // decoded.
  if (i == n) return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
  // The first differing byte may lie in the middle of a character. Everything before it is equal
  // in both texts, so one index steps back to the start of both characters.
  const auto inside = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  while (i > 0 && (inside(x[i]) || inside(y[i]))) --i;
  std::size_t ix = i, iy = i;
  // The bytes are well-formed, so each read gives a character.
  const char32_t cx = vexo::NextUtf8(x, ix).value_or(0), cy = vexo::NextUtf8(y, iy).value_or(0);
  // Every supplementary character begins with a unit in 0xD800..0xDBFF, and no well-formed
  // character below 0x10000 lies in the surrogate range, so 0xD800 is exact enough. U+1F600
  // against U+FF21 compares 0xD800 with 0xFF21 and sorts first, although its code point is larger.
  const auto unit = [](char32_t c) -> std::uint32_t { return c < 0x10000 ? c : 0xD800; };
  if ((cx < 0x10000) != (cy < 0x10000)) return unit(cx) < unit(cy) ? -1 : 1;
  return cx < cy ? -1 : 1;
}

bool NodeNameLess(const CNodeB* a, const CNodeB* b) { return CompareUtf16(a->Name, b->Name) < 0; }

CNodeB* CNodeVector::FindByName(std::wstring_view name) const {
  for (CNodeB* n : *this)
    if (n->Name == name) return n;
  return nullptr;
}

CNodeB* CNodeVector::FindByName(const vexo::Utf8Text& name) const {
  for (CNodeB* n : *this)
    if (n->Name == name) return n;
  return nullptr;
}

void CNodeVector::Remove(const CNodeB* node) {
  const auto it = std::find(begin(), end(), node);
  if (it != end()) erase(it);
}

bool CNodeVector::Erase(const CNodeB* node) {
  const auto it = std::find(begin(), end(), node);
  if (it == end()) return false;
  erase(it);
  return true;
}

void CNodeVector::Sort() {
  // Stable, so nodes with equal IdDB keep their present order.
  std::stable_sort(begin(), end(), [](const CNodeB* a, const CNodeB* b) { return a->IdDB < b->IdDB; });
}

// Releases only the block; the nodes it points to are left alone.
void CNodeVector::Free(Block* block) noexcept {
  if (block) ::operator delete(block);
}

void CNodeVector::Grow(size_type atLeast) {
  // Doubling keeps repeated push_back cheap: capacities run 4, 8, 16 and so on.
  size_type capacity = std::max<size_type>(this->capacity() * 2, 4);
  while (capacity < atLeast) capacity *= 2;
  reserve(capacity);
}

void CNodeVector::reserve(size_type n) {
  if (n <= capacity()) return;
  // The block stores its sizes in 32 bits, so a larger count would be cut off.
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("CNodeVector::reserve");
  // Header and pointers share one allocation: with 8-byte pointers, n = 4 takes 8 + 32 = 40 bytes.
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(CNodeB*)));
  block->size = static_cast<std::uint32_t>(size());
  block->capacity = static_cast<std::uint32_t>(n);
  if (m_block) std::copy_n(Items(m_block), m_block->size, Items(block));
  // The old block goes only after the copy, and a failed allocation throws before anything has
  // changed. Iterators into the old block are invalid from here.
  Free(m_block);
  m_block = block;
}

void CNodeVector::resize(size_type n, CNodeB* value) {
  if (n > capacity()) reserve(n);
  // Only the added slots get the value; shrinking just lowers the size and keeps the capacity.
  if (n > size()) std::fill(end(), begin() + n, value);
  if (m_block) m_block->size = static_cast<std::uint32_t>(n);
}

CNodeVector::iterator CNodeVector::insert(const_iterator at, CNodeB* node) {
  // Taken as an offset because Grow may replace the block that the iterator points into.
  const auto offset = at - begin();
  if (size() == capacity()) Grow(size() + 1);
  CNodeB** items = Items(m_block);
  // Copies from the back, since the ranges overlap by all but one slot.
  std::copy_backward(items + offset, items + m_block->size, items + m_block->size + 1);
  items[offset] = node;
  ++m_block->size;
  return items + offset;
}

CNodeVector::iterator CNodeVector::erase(const_iterator first, const_iterator last) {
  const auto offset = first - begin();
  // Also covers an empty array, which has no block to work on.
  if (first == last) return begin() + offset;
  CNodeB** items = Items(m_block);
  const auto count = last - first;
  std::copy(items + offset + count, items + m_block->size, items + offset);
  m_block->size -= static_cast<std::uint32_t>(count);
  return items + offset;
}

CNodeVector::size_type CNodeVector::Checked(size_type i) const {
  if (i >= size()) throw std::out_of_range("CNodeVector::at");
  return i;
}

CNodeB::~CNodeB() = default;

void CNodeB::XMLLoad(const vexo::XmlNode& node) { LoadIdDB(vexo::RequireElement(node, L"")); }

void CNodeB::LoadIdDB(const vexo::XmlReadSource& element) {
  using namespace std::string_view_literals;
  IdDB = XmlGetInt(element, L""sv, L"IdDB"sv, 0);
}

void CNodeB::XMLSave() { SaveIdDB(vexo::RequireElement(m_element, L"")); }

void CNodeB::SaveIdDB(const vexo::XmlWriteTarget& element) const {
  using namespace std::string_view_literals;
  XmlSetInt(element, IdDB, L""sv, L"IdDB"sv);
}

CNodeTreeB::~CNodeTreeB() { DeleteChildren(); }

bool CNodeTreeB::IsModified() const {
  if (m_modified) return true;
  // IsModified starts at CNodeTreeB, so children that are plain CNodeB take no part.
  for (const CNodeB* c : m_children)
    if (const auto* t = dynamic_cast<const CNodeTreeB*>(c); t && t->IsModified()) return true;
  return false;
}

void CNodeTreeB::ClearModified() {
  m_modified = false;
  for (CNodeB* c : m_children)
    if (auto* t = dynamic_cast<CNodeTreeB*>(c)) t->ClearModified();
}

void CNodeTreeB::XMLReleaseTree() {
  m_element = {};
  for (CNodeB* c : m_children)
    if (auto* t = dynamic_cast<CNodeTreeB*>(c))
      t->XMLReleaseTree();
    else
      c->m_element = {};
}

CNodeB* CNodeTreeB::AddChild(CNodeB* child) {
  m_children.push_back(child);
  return child;
}

void CNodeTreeB::XMLRemove() {
  // Uses the element before dropping it; the elements held by the node's children are not released
  // here.
  if (!m_parent) return;
  // A parent without an element has nothing to remove the element from; the reference still goes.
  if (m_parent->m_element && m_element) m_parent->m_element.RemoveChild(m_element);
  m_element = {};
}

CNodeB* CNodeTreeB::GetRoot() {
  CNodeB* n = this;
  while (n->m_parent) n = n->m_parent;
  return n;
}

CNodeB* CNodeTreeB::GetPunct() {
  for (CNodeB* n = this; n; n = n->m_parent)
    if (n->GetType() == kTypePunct) return n;
  return nullptr;
}

CNodeB* CNodeTreeB::FindById(std::int32_t idDB) {
  // Other kinds of node with the same IdDB do not match, but the search still goes on through
  // their children.
  if (GetType() == kTypePunct && IdDB == idDB) return this;
  for (CNodeB* c : m_children)
    if (auto* t = dynamic_cast<CNodeTreeB*>(c))
      if (CNodeB* found = t->FindById(idDB)) return found;
  return nullptr;
}

// Each delete runs the child's virtual destructor, which for a tree node deletes its own children
// in turn. The node's element and modified flag stay as they were.
void CNodeTreeB::DeleteChildren() {
  for (CNodeB* c : m_children) delete c;
  m_children.clear();
  Name.clear();
  m_parent = nullptr;
  IdDB = 0;
}

void CNodeTreeB::SortRecursive() {
  // Not a stable sort: nodes with equal names may end up in either order.
  NodePtrSortLoop(m_children.data(), m_children.data() + m_children.size());
  for (CNodeB* c : m_children)
    if (auto* t = dynamic_cast<CNodeTreeB*>(c)) t->SortRecursive();
}

vexo::XmlNode CNodeTreeB::CreateElementIn(const vexo::XmlNode& parentElement, std::wstring_view tag) {
  // If the topmost node is not a CRootB, an empty document is passed on, and a creation that fails
  // there is reported with kPointer rather than kInvalidArg.
  auto* root = dynamic_cast<CRootB*>(GetRoot());
  return CreateElementIn(root ? root->m_document : vexo::XmlDocument(), parentElement, tag);
}

vexo::XmlNode CNodeTreeB::CreateElementIn(vexo::XmlDocument doc, const vexo::XmlNode& parentElement,
                                          std::wstring_view tag) {
  const vexo::XmlNode created = doc.CreateElement(tag);
  if (created.IsNull())
    throw ErrorXML::FromResElement(kStrXmlCreate, doc ? vexo::xmlcode::kInvalidArg : vexo::xmlcode::kPointer,
                                   tag);
  const vexo::XmlNode placed = parentElement.AppendChild(created);
  if (placed.IsNull()) throw ErrorXML::FromResElement(kStrXmlAdd, vexo::xmlcode::kFail, tag);
  return placed;
}

void CNodeTreeB::CreateOwnElement(std::wstring_view tag) {
  if (!m_parent) return;
  // Must precede XMLSave, which writes into m_element. If creation throws, the previous reference
  // is kept. XMLSave is virtual, so a derived class writes its own attributes too.
  m_element = CreateElementIn(m_parent->m_element, tag);
  XMLSave();
}
