#pragma once
// A house of a street ("HOME" under "STREET"): a name and its geographic position; it owns its
// lifts as children. Lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/model/LiftB.h"
#include "console/model/NodeB.h"

class CHomeB : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"HOME";

  explicit CHomeB(CNodeB* parent) : CNodeTreeB(parent) {}

  std::int32_t GetType() const override { return kTypeHome; }
  // "Name", "Lat", "Long", the "LIFT" children, "IdDB". Each lift goes into the home, its point's
  // lift list and the root's index; a repeated lift name is logged and the lift kept.
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;

  // A new lift of this house, not attached.
  virtual std::unique_ptr<CLiftB> CreateLift() { return std::make_unique<CLiftB>(this); }

  void XMLCreate();
  // XMLCreate, then every lift's element with its tables.
  void XMLCreateAll();

  // The house's own value when above 0, else the first of its lifts' above 0, else 0.
  double GetLat() const;
  double GetLong() const;
  // The house, or its first lift with coordinates, has both above 0.
  bool HasCoords() const;

  double Lat = 0.0;
  double Long = 0.0;
};
