/*
 * Merges a source structure tree into a working one, adding what is lacking and updating lifts
 * that match. MergeStructure settles the root, the keys and the definitions, then sends each
 * source point to MergePunct when the target has that name, or to NewPunct when it has not. The
 * New functions build a branch from the top down: a node is filled, handed to its parent and given
 * its element before its children follow. Groups come after the lifts, because their members are
 * looked up among the lifts of the point.
 */
#include "console/views/TreeImport.h"

#include <memory>

#include "console/model/Group.h"
#include "console/model/HomeB.h"
#include "console/model/KeyTabFile.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"

namespace vexo::tree {

namespace {

// The cast is unchecked, so the caller must know which level of the tree the node stands on. A
// const Node gives the constness back for source nodes, while target nodes come out writable.
template <typename Node>
Node& ChildAt(const CNodeB* node) {
  return *static_cast<Node*>(const_cast<CNodeB*>(node));
}

// Every defined entry of the source table whose number the target has not defined, as a copy
// with its element.
template <typename Table, typename Make>
void CopyDefinitions(Table& target, const Table& source, Make make) {
  for (const auto& [number, entry] : source) {
    // The target's own definition wins. If the source defines 3 and 7 and the target already
    // defines 3, only 7 is copied.
    if (!entry->Defined || target.IsDefined(number)) continue;
    auto copy = make(*entry);
    // The copy is pointed at the target table before it is filed and gets its element, so it does
    // not go in with the source table as its parent.
    copy->m_parent = &target;
    // Add takes over the ownership, so the entry is reached through the returned pointer from here
    // on; copy is empty after the move.
    auto* filed = target.Add(std::move(copy));
    filed->XMLCreate();
  }
}

void CopyLiftTables(CLiftB& lift, const CLiftB& source) {
  CopyDefinitions(lift.TabState(), source.TabState(),
                  [](const CStateB& e) { return std::make_unique<CStateB>(e); });
  CopyDefinitions(lift.TabOut(), source.TabOut(), [](const COutB& e) { return std::make_unique<COutB>(e); });
}

// The values the earlier console keeps of a lift; the camera command only for a new one.
void CopyLiftValues(CLiftB& to, const CLiftB& from, bool withCamera) {
  // The GUID is not among these values: NewLift sets it itself, and UpdateLift runs only for lifts
  // whose GUIDs already agree.
  to.Name = from.Name;
  to.ID = from.ID;
  to.SubNet = from.SubNet;
  to.UM = from.UM;
  to.Slot = from.Slot;
  to.Addr = from.Addr;
  to.IDPro = from.IDPro;
  to.InsContr = from.InsContr;
  to.NameLock = from.NameLock;
  to.Owner = from.Owner;
  to.Model = from.Model;
  to.Wight = from.Wight;
  // The reference texts travel; the video phone and SIP settings stay the lift's own, and so
  // does the camera command of a lift already there.
  const CLiftB::References mine = std::as_const(to).Refs();
  // This overwrites the lift's references as a whole, which is why mine was taken as a value
  // beforehand.
  to.CopyReferences(from);
  // Despite the name, these are the target lift's own references as they stand after the copy.
  const CLiftB::References& theirs = std::as_const(to).Refs();
  // The writable Refs() is asked for only when the copy changed a value that has to stay. With a
  // camera command as the only difference, a new lift skips this block and an existing one enters
  // it.
  if (theirs.VideoPhone != mine.VideoPhone || theirs.SIPAddr != mine.SIPAddr ||
      theirs.SIPLogin != mine.SIPLogin || theirs.SIPPasswd != mine.SIPPasswd ||
      (!withCamera && theirs.VideoCmd != mine.VideoCmd)) {
    CLiftB::References& refs = to.Refs();
    refs.VideoPhone = mine.VideoPhone;
    refs.SIPAddr = mine.SIPAddr;
    refs.SIPLogin = mine.SIPLogin;
    refs.SIPPasswd = mine.SIPPasswd;
    if (!withCamera) refs.VideoCmd = mine.VideoCmd;
  }
  to.SignalMan = from.SignalMan;
  to.FactoryNumLU = from.FactoryNumLU;
  to.Typ = from.Typ;
  to.TotLvlUnder = from.TotLvlUnder;
  to.NameFloor = from.NameFloor;
  to.Comment = from.Comment;
}

void NewLift(CHomeB& home, const CLiftB& source) {
  std::unique_ptr<CLiftB> owned = home.CreateLift();
  CLiftB& lift = *owned;
  CopyLiftValues(lift, source, true);
  lift.GUID = source.GUID;
  // The house takes over the raw pointer, and the reference lift stays valid because the object
  // itself does not move. Values and GUID are set before the element is made; the table entries
  // follow, as they make elements of their own.
  home.AddChild(owned.release());
  lift.XMLCreate();
  CopyLiftTables(lift, source);
}

void UpdateLift(CLiftB& lift, const CLiftB& source) {
  CopyLiftValues(lift, source, false);
  lift.m_modified = true;
  lift.XMLSave();
  // Only adds definitions the lift lacks; a number it has already defined keeps its present entry.
  CopyLiftTables(lift, source);
}

// The source house's lifts that the working structure lacks by GUID.
void NewLifts(CRootB& target, CHomeB& home, const CHomeB& source) {
  for (const CNodeB* l : source.m_children) {
    const auto& lift = ChildAt<const CLiftB>(l);
    // The search covers the whole target, not just this house, so a lift that now stands in
    // another house or point stays there and is not doubled.
    if (!target.FindLiftByGuid(lift.GUID)) NewLift(home, lift);
  }
}

CHomeB& NewHome(CRootB& target, CStreetB& street, const CHomeB& source) {
  std::unique_ptr<CHomeB> owned = street.CreateHome();
  CHomeB& home = *owned;
  home.Name = source.Name;
  street.AddChild(owned.release());
  home.XMLCreate();
  // The house is made even if the target already has each of its lifts elsewhere; it then stays
  // empty.
  NewLifts(target, home, source);
  return home;
}

void NewStreet(CRootB& target, CPunctB& point, const CStreetB& source) {
  std::unique_ptr<CStreetB> owned = point.CreateStreet();
  CStreetB& street = *owned;
  street.Name = source.Name;
  point.AddChild(owned.release());
  street.XMLCreate();
  // Houses go in without a search by name, since the street is new and has nothing to match.
  for (const CNodeB* h : source.m_children) NewHome(target, street, ChildAt<const CHomeB>(h));
}

// A new group of the point with the source's look (not its map picture), numbered as given.
CGroupB& NewGroup(CPunctB& point, const CGroupB& source, std::int32_t number) {
  std::unique_ptr<CGroupB> owned = point.CreateGroup();
  CGroupB& group = *owned;
  // The caller picks the number: NewPunct counts on from the point's highest, MergePunct keeps the
  // source's number.
  group.Number = number;
  group.Name = source.Name;
  group.NoNewError = source.NoNewError;
  group.Trasparent = source.Trasparent;
  group.NoBorder = source.NoBorder;
  group.Decor = source.Decor;
  group.Rect = source.Rect;
  group.Color = source.Color;
  point.RootGroup.SubGroups.push_back(std::move(owned));
  group.XMLCreate();
  return group;
}

// The source group's members whose lift the point has and no group of it holds yet.
void MergeMembers(CGroupB& group, const CGroupB& source) {
  // The owner is used unchecked, so the group must already belong to a point.
  CPunctB& point = *group.m_owner;
  for (const auto& m : source.Members) {
    // A lift that the working structure has put in some group stays in that one, even if the
    // source has it in another. This also keeps a repeated merge from adding the member twice.
    if (point.RootGroup.SubGroups.FindMember(m->GUID)) continue;
    CLiftB* lift = point.FindLiftByGuid(m->GUID);
    // The lift may stand under another point of the target and so was not brought into this one.
    if (!lift) continue;
    std::unique_ptr<CLiftInGroup> member = group.CreateMember();
    member->GUID = m->GUID;
    member->Point = m->Point;
    member->Lift = lift;
    CLiftInGroup* filed = group.AddMember(std::move(member));
    filed->XMLCreate();
  }
  group.m_modified = true;
}

void NewPunct(CRootB& target, const CPunctB& source) {
  std::unique_ptr<CPunctB> owned = target.CreatePunct();
  CPunctB& point = *owned;
  point.Name = source.Name;
  point.SpeakGDP = source.SpeakGDP;
  point.TestMoveLift = source.TestMoveLift;
  point.AskLift = source.AskLift;
  point.AvtoGGS = source.AvtoGGS;
  point.SizeLiftGrp = source.SizeLiftGrp;
  point.FonGrp = source.FonGrp;
  point.TypViewLift = source.GetViewKind();
  target.AddChild(owned.release());
  point.XMLCreate();
  for (const CNodeB* s : source.m_children) NewStreet(target, point, ChildAt<const CStreetB>(s));
  // The list has to take in the lifts just added before the groups are copied.
  point.RebuildLiftList();
  for (const auto& g : source.RootGroup.SubGroups) {
    // The source's number is not kept: with a present maximum of 2 the next group becomes 3,
    // whatever it was called by before.
    CGroupB& group = NewGroup(point, *g, point.RootGroup.SubGroups.MaxNumber() + 1);
    CGroup::CopyTree(group, *g, true);
  }
}

// Looks at the top-level groups only and gives the first with exactly this name, or null.
CGroupB* GroupNamed(const CPunctB& point, const std::wstring& name) {
  for (const auto& g : point.RootGroup.SubGroups)
    if (g->Name == name) return g.get();
  return nullptr;
}

void MergePunct(CRootB& target, CPunctB& point, const CPunctB& source) {
  for (const CNodeB* s : source.m_children) {
    const auto& sourceStreet = ChildAt<const CStreetB>(s);
    CNodeB* street = point.m_children.FindByName(sourceStreet.Name);
    if (!street) {
      // A street the point lacks is brought over whole, so there is nothing left to compare below
      // it.
      NewStreet(target, point, sourceStreet);
      continue;
    }
    for (const CNodeB* h : sourceStreet.m_children) {
      const auto& sourceHome = ChildAt<const CHomeB>(h);
      CNodeB* home = static_cast<CNodeTreeB*>(street)->m_children.FindByName(sourceHome.Name);
      if (!home) {
        NewHome(target, ChildAt<CStreetB>(street), sourceHome);
        continue;
      }
      for (const CNodeB* l : sourceHome.m_children) {
        const auto& lift = ChildAt<const CLiftB>(l);
        // Say the house has L1 with GUID A. A source L1 with GUID A updates it; a source L1 with
        // GUID B changes nothing and is not added. A source L2 is added only if its GUID is
        // nowhere in the target.
        CNodeB* same = static_cast<CNodeTreeB*>(home)->m_children.FindByName(lift.Name);
        if (!same) {
          if (!target.FindLiftByGuid(lift.GUID)) NewLift(ChildAt<CHomeB>(home), lift);
        } else if (ChildAt<CLiftB>(same).GUID == lift.GUID) {
          UpdateLift(ChildAt<CLiftB>(same), lift);
        }
      }
    }
  }
  // MergeMembers looks up lifts in the point, so the list is renewed after the last lift is added
  // and before the first group is merged.
  point.RebuildLiftList();
  // With target groups 1 and 2 and source groups 2 and 3, this loop merges 2; the next one skips 2
  // and deals with 3, by name or as a new group.
  for (const auto& g : point.RootGroup.SubGroups)
    if (const CGroupB* twin = source.RootGroup.SubGroups.FindByNumber(g->Number)) MergeMembers(*g, *twin);
  for (const auto& g : source.RootGroup.SubGroups) {
    if (point.RootGroup.SubGroups.FindByNumber(g->Number)) continue;
    // A point made by an earlier import numbered the groups anew: there they are known by name.
    if (CGroupB* named = GroupNamed(point, g->Name)) {
      MergeMembers(*named, *g);
      continue;
    }
    // The number is known to be free in the point, so the new group can keep it, and a later merge
    // will find it by number.
    CGroupB& group = NewGroup(point, *g, g->Number);
    CGroup::CopyTree(group, *g, false);
  }
}

void CopyRootSettings(CRootB& to, const CRootB& from) {
  to.Name = from.Name;
  to.TimeAsk = from.TimeAsk;
  to.TimeDriv = from.TimeDriv;
  to.TimeGGS = from.TimeGGS;
  to.OnLift = from.OnLift;
  to.LockOut = from.LockOut;
  to.OnTimer = from.OnTimer;
  to.Timer = from.Timer;
  to.IntervSTAT = from.IntervSTAT;
  to.DivIntSTAT = from.DivIntSTAT;
  to.NameLock = from.NameLock;
  to.AvtoOpenNewErr = from.AvtoOpenNewErr;
  to.AvtoCloseNewErr = from.AvtoCloseNewErr;
  to.AdrLift = from.AdrLift;
  to.DisGrad = from.DisGrad;
  to.AlarmAdmin = from.AlarmAdmin;
  to.FirstTestMove = from.FirstTestMove;
  to.SecondTestMove = from.SecondTestMove;
}

}  // namespace

void MergeStructure(CRootB& target, const CRootB& source, const CKeyTabFile& keys) {
  // A root without an element is a new one and takes the source's settings. A root that has one
  // keeps its own, and only the content below is merged.
  if (!target.m_element) {
    CopyRootSettings(target, source);
    target.XMLCreate();
  }
  ImportKeys(keys, target);
  CopyDefinitions(target.TabState, source.TabState,
                  [](const CStateB& e) { return std::make_unique<CStateB>(e); });
  CopyDefinitions(target.TabOut, source.TabOut, [](const COutB& e) { return std::make_unique<COutB>(e); });
  for (const CNodeB* p : source.m_children) {
    const auto& sourcePoint = ChildAt<const CPunctB>(p);
    if (CNodeB* point = target.m_children.FindByName(sourcePoint.Name))
      MergePunct(target, ChildAt<CPunctB>(point), sourcePoint);
    else
      NewPunct(target, sourcePoint);
  }
}

}  // namespace vexo::tree
