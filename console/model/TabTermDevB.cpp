/*
 * Keeps a device's element in step with its entry in a map keyed by address. Creation goes through
 * the parent table, while removal works on the table's element directly and may take that away
 * too. Entries have no defined flag, so CreateAll picks every one.
 */
#include "console/model/TabTermDevB.h"

namespace {
constexpr const wchar_t* kTag = L"Dev";
}

void CTermDevB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  Address = XmlGetInt(e, kTag, L"Address", 0);
  Short = XmlGetText(e, kTag, L"Short");
  Name = XmlGetText(e, kTag, L"Full");
  Typ = XmlGetInt(e, kTag, L"Typ", 0);
  Vers = XmlGetInt(e, kTag, L"Vers", 0);
  CNodeTreeB::XMLLoad(node);
}

void CTermDevB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  XmlSetInt(e, Address, kTag, L"Address");
  XmlSetText(e, Short, kTag, L"Short");
  XmlSetText(e, Name, kTag, L"Full");
  XmlSetInt(e, Typ, kTag, L"Typ");
  XmlSetInt(e, Vers, kTag, L"Vers");
  CNodeTreeB::XMLSave();
}

void CTermDevB::XMLCreate() {
  if (auto* table = static_cast<CTabTermDevB*>(m_parent)) table->CreateEntryElement(*this);
}

void CTermDevB::XMLRemove() {
  auto* table = static_cast<CTabTermDevB*>(m_parent);
  if (!table) return;
  if (table->m_element && m_element) table->m_element.RemoveChild(m_element);
  m_element = {};
  // Looks at entries, not elements: the last device must already be out of the map, yet still
  // alive, for the table's element to go.
  if (table->empty()) table->CNodeTreeB::XMLRemove();
}

void CTabTermDevB::XMLLoad(const vexo::XmlNode& node) {
  LoadMap(node, [this] { return std::make_unique<CTermDevB>(this); });
}

void CTabTermDevB::XMLCreateAll() {
  CreateAll([](std::int32_t) { return true; });
}
