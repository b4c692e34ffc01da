#pragma once
// The common part of the definition tables: a standard container of owned entries that is also a
// tree node (parent: the root or the lift; element: "TabOut", "TabState", "TabDev" or "TabKey",
// with no attributes of its own). Entries are the table's, not its children.
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "console/model/NodeB.h"
#include "console/model/XmlAttr.h"

namespace vexo::detail {

template <typename E>
E* EntryOf(const std::unique_ptr<E>& p) {
  return p.get();
}
template <typename K, typename E>
E* EntryOf(const std::pair<const K, std::unique_ptr<E>>& p) {
  return p.second.get();
}

}  // namespace vexo::detail

template <typename Container>
class CTableB : public Container, public CNodeTreeB {
 public:
  CTableB(CNodeB* parent, const wchar_t* tag, const wchar_t* entryTag)
      : CNodeTreeB(parent), m_tag(tag), m_entryTag(entryTag) {}

  // True when an entry's flag, the table's own or a child's says so.
  bool IsModified() const override {
    for (const auto& e : static_cast<const Container&>(*this))
      if (vexo::detail::EntryOf(e)->m_modified) return true;
    return CNodeTreeB::IsModified();
  }
  void ClearModified() override {
    for (const auto& e : static_cast<Container&>(*this)) vexo::detail::EntryOf(e)->m_modified = false;
    CNodeTreeB::ClearModified();
  }
  void XMLReleaseTree() override {
    for (const auto& e : static_cast<Container&>(*this)) vexo::detail::EntryOf(e)->m_element = {};
    CNodeTreeB::XMLReleaseTree();
  }
  void XMLRelease() { XMLReleaseTree(); }

  // Only checks the element: entries are saved by whoever creates or edits them.
  void XMLSave() override { vexo::RequireElement(m_element, m_tag); }

  // The table's element in its owner's element.
  void XMLCreate() {
    if (!m_parent) return;
    m_element = CreateElementIn(m_parent->m_element, m_tag);
    XMLSave();
  }

  // Deletes every entry.
  void Clear() { Container::clear(); }

  const wchar_t* Tag() const { return m_tag; }

 protected:
  // Reads every child element named exactly as the entry tag: make() gives a new entry, put()
  // files it. The table is not emptied first; an entry that fails to read is not filed.
  template <typename Make, typename Put>
  void LoadEntries(const vexo::XmlNode& node, Make make, Put put) {
    m_element = node;
    const vexo::XmlNode& element = vexo::RequireElement(node, m_tag);
    for (vexo::XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement() || !child.NameIs(m_entryTag)) continue;
      auto entry = make();
      entry->XMLLoad(child);
      put(std::move(entry));
    }
  }

  // An entry's element in the table's element, the table's own first when it has none.
  void CreateEntryElement(CNodeTreeB& entry) {
    if (!m_element) XMLCreate();
    entry.m_element = CreateElementIn(m_element, m_entryTag);
    entry.XMLSave();
  }

  friend class COutB;
  friend class CStateB;
  friend class CTermDevB;
  friend class CKeyB;

 private:
  const wchar_t* m_tag;
  const wchar_t* m_entryTag;
};

// A table that files its entries under a 32-bit key (the entry's TableKey()).
template <typename Entry>
class CMapTableB : public CTableB<std::map<std::int32_t, std::unique_ptr<Entry>>> {
  using Base = CTableB<std::map<std::int32_t, std::unique_ptr<Entry>>>;

 public:
  using Base::Base;

  // Files the entry under its key (the table becomes its parent); an entry held under that key is
  // replaced and deleted.
  Entry* Add(std::unique_ptr<Entry> entry) {
    entry->m_parent = this;
    auto& slot = (*this)[entry->TableKey()];
    slot = std::move(entry);
    return slot.get();
  }
  Entry* Find(std::int32_t key) const {
    const auto it = this->find(key);
    return it == this->end() ? nullptr : it->second.get();
  }
  // True when no entry is defined (so for an empty table).
  bool NoneDefined() const {
    for (const auto& [key, e] : *this)
      if (e->Defined) return false;
    return true;
  }
  bool IsDefined(std::int32_t key) const {
    const Entry* e = Find(key);
    return e && e->Defined;
  }

 protected:
  template <typename Make>
  void LoadMap(const vexo::XmlNode& node, Make make) {
    this->LoadEntries(node, make, [this](std::unique_ptr<Entry> e) { Add(std::move(e)); });
  }
  // When the table holds entries: its element, then the elements of the entries picked.
  template <typename Pick>
  void CreateAll(Pick pick) {
    if (this->empty()) return;
    this->XMLCreate();
    for (const auto& [key, e] : *this)
      if (pick(key)) e->XMLCreate();
  }
};
