#include "console/model/TabStateB.h"

namespace {
constexpr const wchar_t* kTag = L"State";
}

CStateB::CStateB(const CStateB& source)
    : CNodeTreeB(source.m_parent),
      Defined(source.Defined),
      Number(source.Number),
      ShortName(source.ShortName),
      MesForLog(source.MesForLog),
      InsLog(source.InsLog),
      Pulsar(source.Pulsar),
      GroupSost(source.GroupSost),
      Disabl(source.Disabl) {}

void CStateB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  vexo::XmlReadKeep(e, kTag, L"Number", Number);
  vexo::XmlReadKeep(e, kTag, L"ShortName", ShortName, true);
  vexo::XmlReadKeep(e, kTag, L"MesForLog", MesForLog, true);
  vexo::XmlReadKeep(e, kTag, L"InsLog", InsLog);
  vexo::XmlReadKeep(e, kTag, L"Pulsar", Pulsar);
  vexo::XmlReadKeep(e, kTag, L"GroupSost", GroupSost);
  vexo::XmlReadKeep(e, kTag, L"Disabl", Disabl);
  CNodeTreeB::XMLLoad(node);
  Defined = true;
}

void CStateB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlSetAlways(e, kTag, L"Number", Number);
  vexo::XmlSetAlways(e, kTag, L"ShortName", ShortName);
  vexo::XmlSetAlways(e, kTag, L"MesForLog", MesForLog);
  vexo::XmlSetAlways(e, kTag, L"InsLog", InsLog);
  vexo::XmlSetAlways(e, kTag, L"Pulsar", Pulsar);
  vexo::XmlSetAlways(e, kTag, L"GroupSost", GroupSost);
  vexo::XmlSetAlways(e, kTag, L"Disabl", Disabl);
  CNodeTreeB::XMLSave();
}

void CStateB::XMLCreate() {
  auto* table = static_cast<CTabStateB*>(m_parent);
  if (!table) return;
  table->CreateEntryElement(*this);
  Defined = true;
}

void CTabStateB::XMLLoad(const vexo::XmlNode& node) {
  LoadMap(node, [this] { return std::make_unique<CStateB>(0, this); });
}

void CTabStateB::XMLCreateAll() {
  CreateAll([](std::int32_t number) { return number >= 32 && number <= 35; });
}
