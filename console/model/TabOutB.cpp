/*
 * Loads, saves and creates output entries, with one field table driving both reading and writing
 * so that the two stay in step. An entry's element comes from its parent table, which creates its
 * own first if it has none.
 */
#include "console/model/TabOutB.h"

#include "console/model/XmlFields.h"

namespace {
constexpr const wchar_t* kTag = L"Out";

// The load has always read the four texts "on" pair first, then the "off" pair.
const vexo::XmlFieldTable<COutB, 7> kFields{{{
    {L"Number", &COutB::Number},
    {L"ShortOn", &COutB::ShortOn},
    {L"LongOn", &COutB::LongOn, vexo::XmlKind::Keep, 0, 3},
    {L"ShortOff", &COutB::ShortOff, vexo::XmlKind::Keep, 0, 2},
    {L"LongOff", &COutB::LongOff},
    {L"Disabl", &COutB::Disabl},
    {L"InsLog", &COutB::InsLog},
}}};
}  // namespace

// The copy points at the source's table but is not filed there, and it needs an element, from
// XMLCreate or XMLLoad, before XMLSave.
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
  vexo::XmlReadFields(e, kTag, *this, kFields);
  CNodeTreeB::XMLLoad(node);
  Defined = true;
}

void COutB::XMLSave() {
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlWriteFields(e, kTag, *this, kFields);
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
  // Other outputs stay in the table but get no element here: of 1, 2 and 5, entry 5 is skipped.
  CreateAll([](std::int32_t number) { return number == 1 || number == 2; });
}
