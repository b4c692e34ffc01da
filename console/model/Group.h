#pragma once
// The console's working lift group, and the copying and merging of a point's group trees from
// another structure tree (after a load from the server or an import the groups the operator
// arranged are carried into the new tree). Lives on the tree's thread; XML failures raise
// ErrorXML, and a member whose lift the point lacks is left out without a word.
#include <cstdint>
#include <memory>

#include "console/model/Background.h"
#include "console/model/GroupB.h"

class CGroup : public CGroupB {
 public:
  CGroup(CNodeB* parent, CPunctB* owner) : CGroupB(parent, owner) {}

  std::unique_ptr<CGroupB> CreateGroup() override { return std::make_unique<CGroup>(this, m_owner); }
  // Below the dispatch-point tab strip when the root has more than one point.
  std::int32_t GetTopOffset() const override;

  // Appends new copies of the source's members (those whose lift the group's point has) and
  // subgroups, each with its element; renumbered subgroups take the point's next free Number.
  static void CopyTree(CGroupB& group, const CGroupB& source, bool renumber);
  // Brings the group up to date from the source: its attributes, the positions of shared
  // members, the source's members of lifts in no group yet, the subgroups both know by IdDB
  // (merged in turn) and the source's subgroups the server has not numbered (copied).
  static void MergeTree(CGroupB& group, const CGroupB& source);

  // The background picture (LoadBackground) and the view's memory context (CreateBackgroundDC).
  std::int32_t m_bitmapLoaded = 0;
  std::unique_ptr<vexo::IBitmap> m_bitmap;
  vexo::BitmapInfo m_bitmapInfo;
  std::int32_t m_dcMade = 0;
  std::unique_ptr<vexo::IMemoryContext> m_dc;
};

namespace vexo {

// The height of the dispatch-point tab strip: 18 pixels at the screen's logical pixels per inch
// (taken between 96 and 288). Set once at start-up, read by the groups.
void SetTabStripDpi(std::int32_t dpi);
std::int32_t TabStripHeight();

}  // namespace vexo
