#pragma once
// Lift groups of a dispatch point's map ("GROUP"): named rectangles that may nest, each holding
// member references ("LIFT" inside "GROUP") that place a lift of the point inside the group. A
// dispatch point embeds one group as its container (no parent, no element, the point as owner);
// its subgroups are the point's top-level groups. Coordinates are map units; a group's Rect is
// relative to its parent group's, a member's Point to its group's absolute rectangle.
//
// Members refer to lifts by GUID and are kept sorted by the GUID's bytes, so membership tests are
// binary searches. Used on the thread that owns the tree; nothing locks. A malformed element
// raises ErrorXML; a member whose lift is unknown or already grouped is dropped and logged.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/Guid.h"
#include "console/model/NodeB.h"

class CPunctB;
class CLiftB;
class CGroupB;
class CLiftInGroup;

struct GroupRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GroupRect&) const = default;
  // Left and top inclusive, right and bottom exclusive.
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  // True when the two share a non-empty area.
  bool Intersects(const GroupRect& other) const;
};

struct GroupPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const GroupPoint&) const = default;
};

// What the groups need of their dispatch point while they load: its lift with a GUID, or null.
class ILiftByGuid {
 public:
  virtual CLiftB* FindLiftByGuid(const GuidBytes& guid) const = 0;

 protected:
  ~ILiftByGuid() = default;
};

// A member of a group: the lift's GUID, the place of its picture and, once resolved, the lift.
class CLiftInGroup : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"LIFT";

  explicit CLiftInGroup(CNodeB* parent) : CNodeTreeB(parent) {}
  std::int32_t GetType() const override { return kTypeLiftInGroup; }

  // Reads "GUID" and "Point" (each kept when absent), then "IdDB". The lift is the group's to set.
  void XMLLoad(const vexo::XmlNode& node) override;
  // Writes "GUID" and "Point" always, "IdDB" when not 0.
  void XMLSave() override;
  // Creates the element in the parent group's element; nothing without a parent group.
  void XMLCreate();

  // The picture's top-left corner on the map: Point plus the group's absolute top-left.
  GroupPoint GetPoint() const;
  CGroupB* Group() const;

  GuidBytes GUID{};
  GroupPoint Point;
  CLiftB* Lift = nullptr;  // not owning
  bool Selected = false;   // rubber-band marking
  bool Moved = false;      // moved since the last SavePositions
  GroupPoint SavedPoint;   // Point at the last SavePositions, for undoing a move
};

// The subgroups of a group, or the top-level groups of a dispatch point's container.
class CGroupVector : public std::vector<std::unique_ptr<CGroupB>> {
 public:
  // Each group's members, then its subgroups, in order: the first member with the GUID.
  CLiftInGroup* FindMember(const GuidBytes& guid) const;
  // Removes every member referring to the lift (or with the GUID) from every group and subgroup,
  // taking its element out of the document and marking the group modified.
  void RemoveLift(const CLiftB* lift);
  void RemoveLiftByGuid(const GuidBytes& guid);
  // Finds the group at any depth, takes its element out of the document, marks the owner
  // modified and deletes it with its members and subgroups; false when it is not there.
  bool RemoveGroup(const CGroupB* group);
  // Only this vector's groups, not their subgroups.
  CGroupB* FindByNumber(std::int32_t number) const;
  // The largest Number at any depth, never below 0.
  std::int32_t MaxNumber() const;
  // The deepest group whose absolute rectangle holds the point, and that rectangle; null when no
  // group of the vector holds it (the rectangle is then left as it was).
  CGroupB* HitGroup(GroupRect* rect, std::int32_t x, std::int32_t y) const;

 private:
  template <typename Match>
  void RemoveMembersIf(const Match& match);
};

class CGroupB : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"GROUP";
  static constexpr std::uint32_t kNewColor = 255u | 251u << 8 | 240u << 16;
  // Groups are frames nested on a map; a file nesting them deeper is refused at load.
  static constexpr int kMaxDepth = 64;

  CGroupB(CNodeB* parent, CPunctB* owner) : CNodeTreeB(parent), m_owner(owner) {}

  std::int32_t GetType() const override { return kTypeGroup; }
  // Members' flags, then subgroups, then the own flag and the base children.
  bool IsModified() const override;
  void ClearModified() override;
  // Members' elements, the subgroups' references, then the own element.
  void XMLReleaseTree() override;
  void XMLRelease() { XMLReleaseTree(); }

  // Reads the attributes, then the "LIFT" and "GROUP" children (names without regard to ASCII
  // case; anything else stays in the document untouched), sorts the members, then reads "IdDB".
  void XMLLoad(const vexo::XmlNode& node) override;
  // Writes the group's own attributes; members and subgroups write theirs themselves.
  void XMLSave() override;
  // Creates the element under the owner's "DISP" (a top-level group) or the parent group's
  // element; nothing for the container.
  void XMLCreate();

  // Family operations: a new subgroup and a new member, not attached.
  virtual std::unique_ptr<CGroupB> CreateGroup() { return std::make_unique<CGroupB>(this, m_owner); }
  virtual std::unique_ptr<CLiftInGroup> CreateMember() { return std::make_unique<CLiftInGroup>(this); }
  // Room above the map that the views keep for their tab strip.
  virtual std::int32_t GetTopOffset() const { return 0; }

  // The top node above the owner; null without an owner.
  CNodeB* GetRoot() const;
  // Rect moved by every enclosing group's top-left, then down by GetTopOffset.
  GroupRect GetAbsRect() const;
  // Marks the members whose picture (at GetPoint, of the owner's lift picture size) meets the
  // rectangle; gives their number. Marks already set stay.
  std::int32_t MarkMembersInRect(const GroupRect& rect);
  // True when any member was marked.
  bool ClearSelection();
  void SavePositions();
  // Spreads the marked pictures evenly between the outermost two (three or more marked).
  void SpreadSelectedX() { SpreadSelected(true); }
  void SpreadSelectedY() { SpreadSelected(false); }

  CLiftInGroup* FindMemberByGuid(const GuidBytes& guid) const;
  // This group's members, then each subgroup's at any depth.
  CLiftInGroup* FindMemberDeep(const GuidBytes& guid) const;
  // Appends a member and restores the GUID order.
  CLiftInGroup* AddMember(std::unique_ptr<CLiftInGroup> member);
  void SortMembers();

  std::int32_t Number = 0;
  std::int32_t NoNewError = 0;
  std::int32_t Trasparent = 0;
  std::int32_t NoBorder = 0;
  std::int32_t Decor = 0;
  GroupRect Rect;
  std::uint32_t Color = kNewColor;  // red in the low byte
  std::wstring FileMap;
  CPunctB* m_owner;                                    // not owning
  std::vector<std::unique_ptr<CLiftInGroup>> Members;  // sorted by GUID
  CGroupVector SubGroups;                              // document order

 private:
  friend class CGroupVector;
  friend class CLiftInGroup;

  // Where the group's element hangs: the owner's element for a top-level group.
  vexo::XmlNode ParentElement() const;
  // The enclosing group; null for a top-level group (under the container or the point).
  CGroupB* ParentGroup() const;
  // A member already held by a loaded group of the owner, or by a group still loading above it.
  CLiftInGroup* FindLoadedMember(const GuidBytes& guid) const;
  void LoadMember(const vexo::XmlNode& node);
  void SpreadSelected(bool alongX);
};
