/*
 * Loads and saves a house's element and answers for its position. XMLLoad reads the house's own
 * attributes, then creates, loads and registers a lift for each LIFT child. XMLSave writes the
 * attributes back to the element kept in m_element and leaves the lifts' elements alone. The
 * position queries fall back from the house's own coordinates to those of its lifts.
 */
#include "console/model/HomeB.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "common/link/errors/ErrorXML.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"

namespace {
constexpr std::wstring_view kTag = CHomeB::kTag;
constexpr std::uint32_t kStrRepeatedLift = 42013;
}  // namespace

void CHomeB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  const vexo::XmlAttrSnapshot a(e);
  vexo::XmlReadKeep(a, kTag, L"Name", Name, true);
  Lat = XmlGetReal(a, kTag, L"Lat", 0.0);
  Long = XmlGetReal(a, kTag, L"Long", 0.0);
  CRootB* root = FindRootB(this);
  auto* point = dynamic_cast<CPunctB*>(m_parent ? m_parent->m_parent : nullptr);
  // Names seen so far: a house of a few lifts is scanned, a set keeps one of many from costing a
  // scan per lift. The set holds views of the lifts' own names, which stay put while they load.
  constexpr std::size_t kScanUpTo = 16;
  std::unordered_set<std::string_view> names;
  // Must be asked before the lift is added, or the lift would find itself. With 17 lifts present,
  // the 18th is the first to use the set: it is filled with the 17 names, then tried with the new
  // one.
  const auto repeated = [&](const vexo::Utf8Text& name) {
    if (m_children.size() <= kScanUpTo)
      return std::any_of(m_children.begin(), m_children.end(),
                         [&](const CNodeB* c) { return c->Name == name; });
    if (names.empty())
      for (const CNodeB* c : m_children) names.insert(c->Name.Utf8());
    return !names.insert(name.Utf8()).second;
  };
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CLiftB::kTag)) continue;
    std::unique_ptr<CLiftB> lift = CreateLift();
    // Loaded while still owned here, so a throw destroys the lift before any list points to it.
    lift->XMLLoad(child);
    if (repeated(lift->Name) && root)
      root->Message((m_parent ? m_parent->Name : std::wstring()) + L"," + Name + L"," + lift->Name +
                        StrFromRes(kStrRepeatedLift),
                    false);
    // AddChild takes over the ownership; the point's list and the root's index hold plain pointers
    // to the same lift.
    CLiftB* placed = lift.release();
    AddChild(placed);
    if (point) point->Lifts.push_back(placed);
    if (root) root->LiftIndex.push_back(placed);
  }
  CNodeTreeB::XMLLoad(node);
}

void CHomeB::XMLSave() {
  // In the names' order, so that the writer can leave the reals that stand.
  static const vexo::XmlAttrNames names{L"Name", L"Lat", L"Long", L"IdDB"};
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag), names);
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  XmlSetReal(e, kTag, L"Lat", Lat);
  XmlSetReal(e, kTag, L"Long", Long);
  SaveIdDB(e);
}

void CHomeB::XMLCreate() { CreateOwnElement(kTag); }

void CHomeB::XMLCreateAll() {
  XMLCreate();
  for (CNodeB* c : m_children) static_cast<CLiftB*>(c)->XMLCreateAll();
}

namespace {

template <typename Pick>
double FirstAboveZero(const CHomeB& home, double own, Pick pick) {
  // NaN compares false and is passed over like 0; an own 0 with lifts at 0 and 55.5 gives 55.5.
  if (own > 0) return own;
  for (const CNodeB* c : home.m_children)
    if (const double v = pick(*static_cast<const CLiftB*>(c)); v > 0) return v;
  return 0;
}

bool Positive(double v) { return !std::isnan(v) && v > 0; }

}  // namespace

double CHomeB::GetLat() const {
  return FirstAboveZero(*this, Lat, [](const CLiftB& l) { return l.Lat; });
}

double CHomeB::GetLong() const {
  return FirstAboveZero(*this, Long, [](const CLiftB& l) { return l.Long; });
}

bool CHomeB::HasCoords() const {
  if (Positive(Lat) && Positive(Long)) return true;
  for (const CNodeB* c : m_children) {
    const auto* lift = static_cast<const CLiftB*>(c);
    // The first lift with either coordinate decides: if it has just one of them the answer is
    // false, and later lifts are not asked.
    if (Positive(lift->Lat) || Positive(lift->Long)) return Positive(lift->Lat) && Positive(lift->Long);
  }
  return false;
}
