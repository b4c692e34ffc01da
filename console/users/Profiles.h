#pragma once
// Saved placement profiles of the users document: a "PROFILES" list of "PULT" profiles, each
// describing which dispatch points a console shows and how their lifts are grouped and placed.
// A profile is a structure root restricted to placements; its groups keep members of lifts that
// the profile itself does not hold. Lives on the tree's thread; a malformed element raises
// ErrorXML and what was read so far stays.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/GroupB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"

class CRootP;

class CProfilesP : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"PROFILES";

  explicit CProfilesP(CNodeB* parent) : CNodeTreeB(parent) {}
  std::int32_t GetType() const override { return kTypeProfiles; }
  // The "PULT" children as profiles, then the list's "IdDB".
  void XMLLoad(const vexo::XmlNode& node) override;
  // Only "IdDB".
  void XMLSave() override;

  std::unique_ptr<CRootP> CreateRoot();
  // Every profile drops its entry for the point, or the lift from that entry's groups.
  void RemovePunct(std::int32_t idPunct);
  void RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid);
};

class CRootP : public CRootB {
 public:
  explicit CRootP(CNodeB* parent) : CRootB(parent) {}
  std::unique_ptr<CPunctB> CreatePunct() override;
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}

  // The first entry for the point leaves the profile with its element; the profile is then
  // modified. No entry: nothing changes.
  void RemoveChild(std::int32_t idPunct);
  class CPunctP* FindPunct(std::int32_t idPunct) const;
};

class CPunctP : public CPunctB {
 public:
  explicit CPunctP(CNodeB* parent) : CPunctB(parent) {}
  // "IdPunct", then the dispatch point's own attributes and children.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;
  std::unique_ptr<CGroupB> CreateGroup() override;

  std::int32_t IdPunct = 0;  // the IdDB of the structure's point this entry describes
};

class CGroupP : public CGroupB {
 public:
  CGroupP(CNodeB* parent, CPunctB* owner) : CGroupB(parent, owner) {}
  std::int32_t GetType() const override { return kTypeGroupP; }
  std::unique_ptr<CGroupB> CreateGroup() override { return std::make_unique<CGroupP>(this, m_owner); }
  std::unique_ptr<CLiftInGroup> CreateMember() override;
};

// A member reference of a profile group: the lift's GUID and the place of its picture.
class CLiftInGroupP : public CLiftInGroup {
 public:
  explicit CLiftInGroupP(CNodeB* parent) : CLiftInGroup(parent) {}
};

// The first "PROFILES" list among the node's children, or null.
CProfilesP* FirstProfiles(const CNodeTreeB& node);
