/*
 * Loads, saves and prunes the profile tree: a CProfilesP holds CRootP profiles, whose CPunctP
 * entries are found by IdPunct. The Create methods supply the node types of this tree behind
 * base-class pointers, and the lookups here depend on them, since they use dynamic_cast and pass
 * over nodes of other types. Removal goes from the list through each profile down to the entry.
 */
#include "console/users/Profiles.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/XmlAttr.h"

void CProfilesP::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CRootB::kTag)) continue;
    std::unique_ptr<CRootP> profile = CreateRoot();
    profile->XMLLoad(child);
    // Ownership passes to the tree only after the profile has loaded; if loading throws, the
    // unique_ptr still frees it.
    AddChild(profile.release());
  }
  CNodeTreeB::XMLLoad(node);
}

void CProfilesP::XMLSave() {
  vexo::RequireElement(m_element, kTag);
  CNodeTreeB::XMLSave();
}

std::unique_ptr<CRootP> CProfilesP::CreateRoot() { return std::make_unique<CRootP>(this); }

void CProfilesP::RemovePunct(std::int32_t idPunct) {
  // Each profile changes its own child list, not the one walked here, so the loop stays valid.
  for (CNodeB* c : m_children)
    if (auto* profile = dynamic_cast<CRootP*>(c)) profile->RemoveChild(idPunct);
}

void CProfilesP::RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) {
  for (CNodeB* c : m_children) {
    const auto* profile = dynamic_cast<CRootP*>(c);
    // A profile without an entry for this number is passed over; the others lose the lift from the
    // groups below the entry's RootGroup.
    if (CPunctP* entry = profile ? profile->FindPunct(idPunct) : nullptr)
      entry->RootGroup.SubGroups.RemoveLiftByGuid(guid);
  }
}

std::unique_ptr<CPunctB> CRootP::CreatePunct() { return std::make_unique<CPunctP>(this); }

// The first entry with the number, or null. The tree keeps ownership of it.
CPunctP* CRootP::FindPunct(std::int32_t idPunct) const {
  for (CNodeB* c : m_children)
    if (auto* entry = dynamic_cast<CPunctP*>(c); entry && entry->IdPunct == idPunct) return entry;
  return nullptr;
}

void CRootP::RemoveChild(std::int32_t idPunct) {
  CPunctP* entry = FindPunct(idPunct);
  if (!entry) return;
  // The order matters: the entry must still exist for XMLRemove and has to leave the child list
  // before the delete, or the list would keep a dangling pointer. The profile is marked modified
  // only when an entry was found.
  entry->XMLRemove();
  m_children.Remove(entry);
  delete entry;
  m_modified = true;
}

void CPunctP::XMLLoad(const vexo::XmlNode& node) {
  IdPunct = XmlGetInt(vexo::RequireElement(node, L""), L"", L"IdPunct", IdPunct);
  CPunctB::XMLLoad(node);
}

void CPunctP::XMLSave() {
  vexo::XmlSetAlways(vexo::RequireElement(m_element, L""), L"", L"IdPunct", IdPunct);
  CPunctB::XMLSave();
}

std::unique_ptr<CGroupB> CPunctP::CreateGroup() { return std::make_unique<CGroupP>(&RootGroup, this); }

std::unique_ptr<CLiftInGroup> CGroupP::CreateMember() { return std::make_unique<CLiftInGroupP>(this); }

// Looks at the direct children only, not deeper; null when none is a CProfilesP.
CProfilesP* FirstProfiles(const CNodeTreeB& node) {
  for (CNodeB* c : node.m_children)
    if (auto* list = dynamic_cast<CProfilesP*>(c)) return list;
  return nullptr;
}
