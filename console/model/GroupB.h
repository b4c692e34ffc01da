#pragma once
// A lift group ("GROUP"): a named frame of member references to lifts, with subgroups. A dispatch
// point embeds one as its root group (no parent, the point as owner); the point's lift groups are
// that group's subgroups.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/model/NodeB.h"

class CPunctB;

// A member of a group: the lift's GUID, its place in the group's picture and, once resolved, the
// lift itself (not owning).
class CLiftInGroup : public CNodeTreeB {
 public:
  explicit CLiftInGroup(CNodeB* parent) : CNodeTreeB(parent) {}
  std::int32_t GetType() const override { return kTypeLiftInGroup; }

  std::array<std::uint8_t, 16> GUID{};
  std::int32_t Point[2] = {0, 0};
  CNodeB* Lift = nullptr;
  bool Changed = false;
};

struct GroupRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CGroupB : public CNodeTreeB {
 public:
  CGroupB(CNodeB* parent, CPunctB* owner) : CNodeTreeB(parent), m_owner(owner) {}

  std::int32_t GetType() const override { return kTypeGroup; }
  bool IsModified() const override;
  void ClearModified() override;
  void XMLReleaseTree() override;

  // Family operations: a new subgroup and a new member, not attached.
  virtual std::unique_ptr<CGroupB> CreateGroup() { return std::make_unique<CGroupB>(this, m_owner); }
  virtual std::unique_ptr<CLiftInGroup> CreateMember() { return std::make_unique<CLiftInGroup>(this); }
  virtual std::int32_t GetTopOffset() const { return 0; }

  std::int32_t Number = 0;
  std::int32_t NoNewError = 0;
  std::int32_t Trasparent = 0;
  std::int32_t NoBorder = 0;
  std::int32_t Decor = 0;
  GroupRect Rect;
  std::uint32_t Color = 0;
  std::wstring FileMap;
  std::vector<std::unique_ptr<CLiftInGroup>> Members;
  std::vector<std::unique_ptr<CGroupB>> SubGroups;
  CPunctB* m_owner;  // not owning
};
