/*
 * Moves service keys between XML elements and the list that owns them. Loading makes one key for
 * each matching child and appends it once it has been read; creating runs through the parent
 * table, which makes the element and has the key save itself there.
 */
#include "console/model/TabKeyB.h"

namespace {
constexpr const wchar_t* kTag = L"Key";
}

void CKeyB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  vexo::XmlReadKeep(e, kTag, L"Level", Level);
  vexo::XmlReadKeep(e, kTag, L"Prefix", Prefix);
  vexo::XmlReadKeep(e, kTag, L"Number", Number);
  vexo::XmlReadKeep(e, kTag, L"Owner", Owner, false);
  vexo::XmlReadKeep(e, kTag, L"Comm", Comm, false);
  CNodeTreeB::XMLLoad(node);
}

void CKeyB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlSetAlways(e, kTag, L"Level", Level);
  vexo::XmlSetAlways(e, kTag, L"Prefix", Prefix);
  vexo::XmlSetAlways(e, kTag, L"Number", Number);
  vexo::XmlSetAlways(e, kTag, L"Owner", Owner);
  vexo::XmlSetAlways(e, kTag, L"Comm", Comm);
  CNodeTreeB::XMLSave();
}

void CKeyB::XMLCreate() {
  // The cast is unchecked, so the parent must be a CTabKeyB or null; with null nothing happens.
  if (auto* table = static_cast<CTabKeyB*>(m_parent)) table->CreateEntryElement(*this);
}

void CTabKeyB::XMLLoad(const vexo::XmlNode& node) {
  LoadEntries(
      node, [this] { return std::make_unique<CKeyB>(this); }, [this](auto e) { Append(std::move(e)); });
}

CKeyB* CTabKeyB::Append(std::unique_ptr<CKeyB> key) {
  // Set before the move, which leaves key null; XMLCreate reaches the table through this pointer.
  key->m_parent = this;
  push_back(std::move(key));
  return back().get();
}

CKeyB* CTabKeyB::FindByNumber(std::int32_t number) const {
  for (const auto& k : *this)
    if (k->Number == number) return k.get();
  return nullptr;
}
