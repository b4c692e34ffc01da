#pragma once
// Base of every dispatch point ("DISP" under "PULT"): the point's display settings, its root group
// (whose subgroups are the point's lift groups), its streets as children and a flat list of its
// lifts sorted by IdDB. Its parent is the root. Lives on the tree's thread; a malformed attribute
// aborts the load with ErrorXML.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/GroupB.h"
#include "console/model/Guid.h"
#include "console/model/NodeB.h"
#include "console/model/StreetB.h"

class CLiftB;

struct LiftGroupSize {
  std::int32_t cx = 32, cy = 32;
  bool operator==(const LiftGroupSize&) const = default;
};

class CPunctB : public CNodeTreeB, public ILiftByGuid {
 public:
  static constexpr std::wstring_view kTag = L"DISP";
  // View kinds (TypViewLift).
  static constexpr std::int32_t kViewPanels = 2;
  static constexpr std::int32_t kViewStreets = 6;

  explicit CPunctB(CNodeB* parent) : CNodeTreeB(parent), RootGroup(nullptr, this) {}
  // Marks the point as closing before its lifts go, so that they leave its list and groups alone.
  ~CPunctB() override;

  std::int32_t GetType() const override { return kTypePunct; }
  // The attributes, the "STREET" children (a repeated street name is logged, both are kept), the
  // lift list sorted, then the "GROUP" children (after every lift, so members resolve), "IdDB".
  void XMLLoad(const vexo::XmlNode& node) override;
  // Every attribute but NameLock and DisGrad, which stay in the element as they were read.
  void XMLSave() override;
  bool IsModified() const override;
  void ClearModified() override;
  void XMLReleaseTree() override;
  void XMLRelease() { XMLReleaseTree(); }

  // Family operations: a new street and a new lift group of the point, not attached.
  virtual std::unique_ptr<CStreetB> CreateStreet() { return std::make_unique<CStreetB>(this); }
  virtual std::unique_ptr<CGroupB> CreateGroup() { return std::make_unique<CGroupB>(&RootGroup, this); }

  // The point's element appended to the root's, filled with every attribute.
  void XMLCreate();
  // Refills the lift list from the streets and homes in order and sorts it by IdDB.
  bool RebuildLiftList();
  // The first lift (streets, homes, lifts in order) with that GUID, or with that network address.
  CLiftB* FindLiftByGuid(const GuidBytes& guid) const override;
  CLiftB* FindLiftByAddr(std::int32_t subNet, std::int32_t um, std::int32_t slot, std::int32_t addr) const;
  // The device address (subnet, line controller, slot, address) of every lift of the point, sorted:
  // for many address lookups at once, where FindLiftByAddr would walk the point for each.
  std::vector<std::array<std::int32_t, 4>> LiftAddresses() const;
  // The first monitored lift that no group of the point holds, or null.
  CLiftB* FindUngroupedLift() const;
  // Panels fall back to streets while a lift lacks a complete network address.
  std::int32_t GetViewKind() const {
    return NumberedLifts && TypViewLift == kViewPanels ? kViewStreets : TypViewLift;
  }
  void SetViewKind(std::int32_t kind) { TypViewLift = kind; }

  std::int32_t TypViewLift = kViewPanels;  // kind of the point's lift view
  std::int32_t TestMoveLift = 0;           // monitor lifts that stand idle too long
  std::wstring NameLock;                   // only read
  std::int32_t AskLift = 0;                // forced polling of the units allowed
  std::int32_t SpeakGDP = 1;               // sound and blinking on new messages
  LiftGroupSize SizeLiftGrp;               // "%d,%d"
  std::uint32_t FonGrp = 0xFFFFFF;         // RGB, "%d,%d,%d"
  std::int32_t AvtoGGS = 1;                // voice link on in the lift control window
  std::int32_t DisGrad = 0;                // only read
  bool TwoCol = false;
  CGroupB RootGroup;
  CNodeVector Lifts;  // every lift of the point, not owning, sorted by IdDB
  // Set after a load when a lift has an identifier, an IDPro or no device address.
  bool NumberedLifts = false;
  bool Closing = false;

 private:
  template <typename Match>
  CLiftB* FindLift(Match match) const;
};
