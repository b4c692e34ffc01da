#include "console/model/TabOutB.h"

namespace {
constexpr const wchar_t* kTag = L"Out";
}

COutB::COutB(const COutB& source)
    : CNodeTreeB(source.m_parent),
      Number(source.Number),
      Defined(source.Defined),
      ShortOn(source.ShortOn),
      LongOn(source.LongOn),
      ShortOff(source.ShortOff),
      LongOff(source.LongOff),
      Disabl(source.Disabl),
      InsLog(source.InsLog) {}

void COutB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  vexo::XmlReadKeep(e, kTag, L"Number", Number);
  vexo::XmlReadKeep(e, kTag, L"ShortOn", ShortOn, true);
  vexo::XmlReadKeep(e, kTag, L"ShortOff", ShortOff, true);
  vexo::XmlReadKeep(e, kTag, L"LongOn", LongOn, true);
  vexo::XmlReadKeep(e, kTag, L"LongOff", LongOff, true);
  vexo::XmlReadKeep(e, kTag, L"Disabl", Disabl);
  vexo::XmlReadKeep(e, kTag, L"InsLog", InsLog);
  CNodeTreeB::XMLLoad(node);
  Defined = true;
}

void COutB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlSetAlways(e, kTag, L"Number", Number);
  vexo::XmlSetAlways(e, kTag, L"ShortOn", ShortOn);
  vexo::XmlSetAlways(e, kTag, L"LongOn", LongOn);
  vexo::XmlSetAlways(e, kTag, L"ShortOff", ShortOff);
  vexo::XmlSetAlways(e, kTag, L"LongOff", LongOff);
  vexo::XmlSetAlways(e, kTag, L"Disabl", Disabl);
  vexo::XmlSetAlways(e, kTag, L"InsLog", InsLog);
  CNodeTreeB::XMLSave();
}

void COutB::XMLCreate() {
  auto* table = static_cast<CTabOutB*>(m_parent);
  if (!table) return;
  table->CreateEntryElement(*this);
  Defined = true;
}

void CTabOutB::XMLLoad(const vexo::XmlNode& node) {
  LoadMap(node, [this] { return std::make_unique<COutB>(0, this); });
}

void CTabOutB::XMLCreateAll() {
  CreateAll([](std::int32_t number) { return number == 1 || number == 2; });
}
