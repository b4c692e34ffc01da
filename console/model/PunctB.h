#pragma once
// Base of every dispatch point ("DISP"): the point's display settings, its root group (whose
// subgroups are the point's lift groups) and a flat list of its lifts. Its parent is the root.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/GroupB.h"
#include "console/model/NodeB.h"

struct LiftGroupSize {
  std::int32_t cx = 32, cy = 32;
  bool operator==(const LiftGroupSize&) const = default;
};

class CPunctB : public CNodeTreeB {
 public:
  explicit CPunctB(CNodeB* parent) : CNodeTreeB(parent), RootGroup(nullptr, this) {}
  ~CPunctB() override;

  std::int32_t GetType() const override { return kTypePunct; }
  bool IsModified() const override;
  void ClearModified() override;
  void XMLReleaseTree() override;
  void XMLRelease() { XMLReleaseTree(); }

  // Family operation: a new lift group of the point, not attached.
  virtual std::unique_ptr<CGroupB> CreateGroup() { return std::make_unique<CGroupB>(this, this); }

  // 6 while the grouped view is on and TypViewLift is 2, else TypViewLift.
  std::int32_t GetViewKind() const { return GroupedView && TypViewLift == 2 ? 6 : TypViewLift; }

  // The point's element; its attributes carry the fields below under their own names.
  static constexpr const wchar_t* kTag = L"DISP";

  std::int32_t TypViewLift = 2;  // kind of the point's lift view
  std::int32_t TestMoveLift = 0;
  std::wstring NameLock;  // only read
  std::int32_t AskLift = 0;
  std::int32_t SpeakGDP = 1;
  LiftGroupSize SizeLiftGrp;     // "%d,%d"
  std::uint32_t FonGrp = 0xFFFFFF;  // RGB, "%d,%d,%d"
  std::int32_t AvtoGGS = 1;
  std::int32_t DisGrad = 0;  // only read
  bool TwoCol = false;
  CGroupB RootGroup;
  CNodeVector Lifts;  // every lift of the point, not owning, sorted by IdDB
  bool GroupedView = false;
  // Set before the point is torn down, so that lifts destroyed with it do not update it.
  bool Closing = false;
};
