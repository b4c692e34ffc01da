/*
 * Carries state entries between their elements and a map keyed by number, using one field table
 * for both directions. Loading an entry or creating its element marks it defined, which is what
 * IsDefined and NoneDefined test. A copy takes that mark along but not the element.
 */
#include "console/model/TabStateB.h"

#include "console/model/XmlFields.h"

namespace {
constexpr const wchar_t* kTag = L"State";

const vexo::XmlFieldTable<CStateB, 7> kFields{{{
    {L"Number", &CStateB::Number},
    {L"ShortName", &CStateB::ShortName},
    {L"MesForLog", &CStateB::MesForLog},
    {L"InsLog", &CStateB::InsLog},
    {L"Pulsar", &CStateB::Pulsar},
    {L"GroupSost", &CStateB::GroupSost},
    {L"Disabl", &CStateB::Disabl},
}}};
}  // namespace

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
  vexo::XmlReadFields(e, kTag, *this, kFields);
  CNodeTreeB::XMLLoad(node);
  // Reached only when the reads above succeed; if one throws, the entry is neither marked nor
  // filed.
  Defined = true;
}

void CStateB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlWriteFields(e, kTag, *this, kFields);
  CNodeTreeB::XMLSave();
}

void CStateB::XMLCreate() {
  auto* table = static_cast<CTabStateB*>(m_parent);
  if (!table) return;
  table->CreateEntryElement(*this);
  Defined = true;
}

void CTabStateB::XMLLoad(const vexo::XmlNode& node) {
  // Built with number 0 but filed under what Number holds after XMLLoad, which runs before Add
  // asks for TableKey().
  LoadMap(node, [this] { return std::make_unique<CStateB>(0, this); });
}

void CTabStateB::XMLCreateAll() {
  // Both ends count: 32 and 35 are picked, 31 and 36 are not.
  CreateAll([](std::int32_t number) { return number >= 32 && number <= 35; });
}
