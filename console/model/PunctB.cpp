/*
 * Loads, saves and searches a dispatch point and its tree of streets, homes and lifts. Loading
 * runs in a fixed order: attributes, streets, sorting of the lift list, groups, and the base class
 * last; the element kept on load is the one saving writes to. Lookups and list building go through
 * FindLift, one walk that stops at the first match. The root group is no child of the tree, so the
 * change and release methods handle it beside the base class.
 */
#include "console/model/PunctB.h"

#include <algorithm>

#include <unordered_set>

#include "common/link/errors/ErrorXML.h"
#include "console/model/LiftB.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"

namespace {

constexpr std::wstring_view kTag = CPunctB::kTag;
constexpr std::uint32_t kStrRepeatedStreet = 42010;

}  // namespace

CPunctB::~CPunctB() {
  Closing = true;
  // Emptied before the streets are deleted, so neither the list nor the groups still hold lifts
  // that are going away.
  Lifts.clear();
  RootGroup.SubGroups.clear();
  RootGroup.Members.clear();
  // The streets go here, while the flag and the list they look at still exist.
  DeleteChildren();
}

void CPunctB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  const vexo::XmlAttrSnapshot a(e);
  vexo::XmlReadKeep(a, kTag, L"Name", Name, true);
  vexo::XmlReadKeep(a, kTag, L"TestMoveLift", TestMoveLift);
  vexo::XmlReadKeep(a, kTag, L"NameLock", NameLock, true);
  vexo::XmlReadKeep(a, kTag, L"AskLift", AskLift);
  vexo::XmlReadKeep(a, kTag, L"SpeakGDP", SpeakGDP);
  vexo::XmlReadKeep(a, kTag, L"TypViewLift", TypViewLift);
  // Taken over only when the read succeeds; otherwise the size stays as it was, 32 x 32 in a new
  // point.
  if (std::array<std::int32_t, 2> wh{}; vexo::XmlReadInts(a, L"SizeLiftGrp", wh))
    SizeLiftGrp = {wh[0], wh[1]};
  vexo::XmlReadColour(a, kTag, L"FonGrp", FonGrp);
  vexo::XmlReadKeep(a, kTag, L"AvtoGGS", AvtoGGS);
  vexo::XmlReadKeep(a, kTag, L"DisGrad", DisGrad);
  TwoCol = XmlGetInt(a, kTag, L"TwoCol", 0) != 0;

  CRootB* root = FindRootB(this);
  // Views of the names in the nodes, which stay put while the children load.
  std::unordered_set<std::string_view> names;
  // Children already present count too, so a loaded street repeating one of their names is
  // reported.
  for (const CNodeB* c : m_children) names.insert(c->Name.Utf8());
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CStreetB::kTag)) continue;
    std::unique_ptr<CStreetB> street = CreateStreet();
    street->XMLLoad(child);
    if (!names.insert(street->Name.Utf8()).second && root)
      root->Message(street->Name + StrFromRes(kStrRepeatedStreet), false);
    AddChild(street.release());
  }
  Lifts.Sort();
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CGroupB::kTag)) continue;
    std::unique_ptr<CGroupB> group = CreateGroup();
    group->XMLLoad(child);
    RootGroup.SubGroups.push_back(std::move(group));
  }
  // One matching lift is enough, for example one with Addr 0; GetViewKind then turns view kind 2
  // into 6. RebuildLiftList leaves the flag as it is.
  NumberedLifts = FindLift([](const CLiftB& l) {
                    return static_cast<std::int32_t>(l.Ident.Number()) > 0 || l.IDPro > 0 || l.Addr == 0;
                  }) != nullptr;
  CNodeTreeB::XMLLoad(node);
}

void CPunctB::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  vexo::XmlSetAlways(e, kTag, L"TestMoveLift", TestMoveLift);
  vexo::XmlSetAlways(e, kTag, L"AskLift", AskLift);
  vexo::XmlSetAlways(e, kTag, L"TypViewLift", TypViewLift);
  vexo::XmlSetInts(e, kTag, L"SizeLiftGrp", std::array<std::int32_t, 2>{SizeLiftGrp.cx, SizeLiftGrp.cy});
  vexo::XmlSetAlways(e, kTag, L"SpeakGDP", SpeakGDP);
  vexo::XmlSetColour(e, kTag, L"FonGrp", FonGrp);
  vexo::XmlSetAlways(e, kTag, L"AvtoGGS", AvtoGGS);
  XmlSetInt(e, TwoCol ? 1 : 0, kTag, L"TwoCol");
  SaveIdDB(e);
}

bool CPunctB::IsModified() const { return RootGroup.IsModified() || CNodeTreeB::IsModified(); }

void CPunctB::ClearModified() {
  RootGroup.ClearModified();
  CNodeTreeB::ClearModified();
}

void CPunctB::XMLReleaseTree() {
  RootGroup.XMLReleaseTree();
  CNodeTreeB::XMLReleaseTree();
}

void CPunctB::XMLCreate() { CreateOwnElement(kTag); }

// A match that returns false for each lift turns the search into a full walk, as RebuildLiftList
// and LiftAddresses do. The casts rely on streets holding homes and homes holding lifts.
template <typename Match>
CLiftB* CPunctB::FindLift(Match match) const {
  for (const CNodeB* street : m_children)
    for (const CNodeB* home : static_cast<const CNodeTreeB*>(street)->m_children)
      for (CNodeB* lift : static_cast<const CNodeTreeB*>(home)->m_children)
        if (match(*static_cast<CLiftB*>(lift))) return static_cast<CLiftB*>(lift);
  return nullptr;
}

bool CPunctB::RebuildLiftList() {
  Lifts.clear();
  FindLift([this](CLiftB& l) {
    Lifts.push_back(&l);
    return false;
  });
  Lifts.Sort();
  return true;
}

CLiftB* CPunctB::FindLiftByGuid(const GuidBytes& guid) const {
  return FindLift([&guid](const CLiftB& l) { return l.GUID == guid; });
}

CLiftB* CPunctB::FindLiftByAddr(std::int32_t subNet, std::int32_t um, std::int32_t slot,
                                std::int32_t addr) const {
  return FindLift(
      [=](const CLiftB& l) { return l.SubNet == subNet && l.UM == um && l.Slot == slot && l.Addr == addr; });
}

std::vector<std::array<std::int32_t, 4>> CPunctB::LiftAddresses() const {
  std::vector<std::array<std::int32_t, 4>> out;
  FindLift([&out](const CLiftB& l) {
    out.push_back({l.SubNet, l.UM, l.Slot, l.Addr});
    return false;
  });
  // Compared field by field from the subnet on, so {1, 2, 3, 9} comes before {1, 2, 4, 0};
  // repeated addresses stay in.
  std::sort(out.begin(), out.end());
  return out;
}

CLiftB* CPunctB::FindUngroupedLift() const {
  return FindLift([this](const CLiftB& l) {
    // Lifts with InsContr 0 are passed over before the group search, which runs anew for each
    // remaining lift until one has no group.
    return l.InsContr != 0 && RootGroup.SubGroups.FindMember(l.GUID) == nullptr;
  });
}
