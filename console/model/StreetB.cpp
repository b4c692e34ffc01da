/*
 * Loads a street and its houses from XML and writes its attributes back. Loading keeps the element
 * in m_element, and saving later writes into that same element, so it needs a load or a create
 * first.
 */
#include "console/model/StreetB.h"

#include <unordered_set>

#include "common/link/errors/ErrorXML.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"

namespace {
constexpr std::wstring_view kTag = CStreetB::kTag;
constexpr std::uint32_t kStrRepeatedHome = 42012;
}  // namespace

void CStreetB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  const vexo::XmlAttrSnapshot a(e);
  vexo::XmlReadKeep(a, kTag, L"Name", Name, true);
  vexo::XmlReadColour(a, kTag, L"Fon", Fon);
  CRootB* root = FindRootB(this);
  // Views of the names in the nodes, which stay put while the children load.
  std::unordered_set<std::string_view> names;
  // Children already attached count too, so a second load reports their names as repeated.
  for (const CNodeB* c : m_children) names.insert(c->Name.Utf8());
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CHomeB::kTag)) continue;
    std::unique_ptr<CHomeB> home = CreateHome();
    home->XMLLoad(child);
    // The insert fails for a name already seen; the house is still attached below, and without a
    // root the repeat passes silently.
    if (!names.insert(home->Name.Utf8()).second && root)
      root->Message(Name + L"," + home->Name + StrFromRes(kStrRepeatedHome), false);
    AddChild(home.release());
  }
  CNodeTreeB::XMLLoad(node);
}

void CStreetB::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  vexo::XmlSetColour(e, kTag, L"Fon", Fon);
  SaveIdDB(e);
}

void CStreetB::XMLCreate() { CreateOwnElement(kTag); }

void CStreetB::XMLCreateAll() {
  XMLCreate();
  // Houses follow once the street has its own element.
  for (CNodeB* c : m_children) static_cast<CHomeB*>(c)->XMLCreateAll();
}
