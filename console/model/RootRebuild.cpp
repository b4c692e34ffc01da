/*
 * Two passes over a loaded tree, both relying on its fixed nesting of point, street, house and
 * lift. RebuildRoot derives the lift index and the network descriptions from the nodes again,
 * emptying the old ones first. MergeGroupsAfterLoad pairs points and groups of two trees by IdDB
 * and saves what it changes into the XML elements on the way.
 */
#include "console/model/RootRebuild.h"

#include "console/model/ConsoleShell.h"
#include "console/model/Group.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"

namespace {

// The static casts check nothing, so the tree must have exactly these four levels. The visitor
// must not add or remove nodes, since the loops walk the child lists directly.
template <typename Visit>
void ForEachLift(CRootB& root, Visit visit) {
  for (CNodeB* point : root.m_children)
    for (CNodeB* street : static_cast<CNodeTreeB*>(point)->m_children)
      for (CNodeB* home : static_cast<CNodeTreeB*>(street)->m_children)
        for (CNodeB* lift : static_cast<CNodeTreeB*>(home)->m_children) visit(static_cast<CLiftB&>(*lift));
}

const CGroupB* FindGroupByIdDB(const CGroupVector& groups, std::int32_t idDB) {
  for (const auto& g : groups)
    if (g->IdDB == idDB) return g.get();
  return nullptr;
}

// Points hang only under the root, so the first node of the point type there is the twin.
const CPunctB* FindLocalPoint(const CRootB& local, std::int32_t idDB) {
  for (const CNodeB* node : local.m_children)
    if (node->GetType() == kTypePunct && node->IdDB == idDB) return static_cast<const CPunctB*>(node);
  return nullptr;
}

}  // namespace

bool RebuildRoot(CRootB& root, CStruct& rootStruct, const StructEnv& env) {
  rootStruct.SetEnv(env);
  // The index holds plain pointers into the tree, so it is filled afresh from the nodes now
  // present.
  root.LiftIndex.clear();
  for (CNodeB* node : root.m_children) static_cast<CPunctB*>(node)->RebuildLiftList();
  ForEachLift(root, [&root](CLiftB& lift) { root.LiftIndex.push_back(&lift); });
  root.LiftIndex.Sort();
  root.LiftIndex.ReportDuplicateGuids();
  rootStruct.Clear();
  for (CNodeB* node : root.m_children)
    if (auto* point = dynamic_cast<CPunct*>(node)) {
      point->m_struct.SetEnv(env);
      point->BuildNetDescription();
    }
  ForEachLift(root, [&rootStruct](CLiftB& lift) {
    if (auto* working = dynamic_cast<CLift*>(&lift)) rootStruct.AddLift(*working);
  });
  // Runs only after the loop above has put the working lifts of all points into the root's
  // description, which is the argument here.
  for (CNodeB* node : root.m_children)
    if (auto* point = dynamic_cast<CPunct*>(node)) point->m_struct.AddMissingLifts(rootStruct);
  if (env.shell)
    ApplySlotColours(rootStruct, env.shell->SlotColourText(),
                     [shell = env.shell](std::uint32_t rgb) { shell->SetDefaultSlotColour(rgb); });
  rootStruct.Sort();
  if (root.UseCloud) return true;
  return rootStruct.CheckDuplicates();
}

void MergeGroupsAfterLoad(CRootB& root, const CRootB& local) {
  root.CopyFields(local, CRootB::kLocalSettings);
  root.XMLSave();
  for (CNodeB* node : root.m_children) {
    auto& point = static_cast<CPunctB&>(*node);
    const CPunctB* twin = FindLocalPoint(local, point.IdDB);
    // A point without a local twin keeps what the server sent, groups included.
    if (!twin) continue;
    point.SizeLiftGrp = twin->SizeLiftGrp;
    point.FonGrp = twin->FonGrp;
    point.SpeakGDP = twin->SpeakGDP;
    point.AvtoGGS = twin->AvtoGGS;
    point.TypViewLift = twin->GetViewKind();
    point.XMLSave();
    // With server groups 5 and 8 and local groups 5, 7 and 0, group 5 is merged, 8 stays as sent,
    // 7 is dropped and the 0 group is added below.
    for (const auto& group : point.RootGroup.SubGroups)
      if (const CGroupB* source = FindGroupByIdDB(twin->RootGroup.SubGroups, group->IdDB))
        CGroup::MergeTree(*group, *source);
    for (const auto& source : twin->RootGroup.SubGroups) {
      // Made on this console and never stored on the server.
      if (source->IdDB != 0) continue;
      std::unique_ptr<CGroupB> made = point.CreateGroup();
      made->Number = source->Number;
      made->Name = source->Name;
      made->Rect = source->Rect;
      made->Color = source->Color;
      made->NoNewError = source->NoNewError;
      made->Trasparent = source->Trasparent;
      made->NoBorder = source->NoBorder;
      made->Decor = source->Decor;
      made->FileMap = source->FileMap;
      // The reference stays good after the move: the vector takes over the pointer, while the
      // group itself does not change its place.
      CGroupB& group = *made;
      point.RootGroup.SubGroups.push_back(std::move(made));
      group.XMLCreate();
      CGroup::CopyTree(group, *source, false);
    }
  }
}
