#pragma once
// A street of a dispatch point ("STREET" under "DISP"): a name and a background colour; it owns
// its houses as children. Lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/model/HomeB.h"
#include "console/model/NodeB.h"

class CStreetB : public CNodeTreeB {
 public:
  static constexpr std::wstring_view kTag = L"STREET";

  explicit CStreetB(CNodeB* parent) : CNodeTreeB(parent) {}

  std::int32_t GetType() const override { return kTypeStreet; }
  // "Name", "Fon", the "HOME" children (a repeated house name is logged, both are kept), "IdDB".
  void XMLLoad(const vexo::XmlNode& node) override;
  void XMLSave() override;

  // A new house of this street, not attached.
  virtual std::unique_ptr<CHomeB> CreateHome() { return std::make_unique<CHomeB>(this); }

  // The street's element appended to its point's; then, for XMLCreateAll, every house's.
  void XMLCreate();
  void XMLCreateAll();

  std::uint32_t Fon = 0xFFFFFF;  // RGB, red lowest
};
