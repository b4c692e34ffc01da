#pragma once
// State definitions of the root or of a lift ("TabState" of "State"), one per fault-bit number: how
// the state is named, logged and grouped and whether it is disabled. An entry counts only while it
// is defined; a lift's defined entry overrides the root's.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/model/TableB.h"

class CStateB : public CNodeTreeB {
 public:
  CStateB(std::int32_t number, CNodeB* parent) : CNodeTreeB(parent), Number(number) {}
  // The fields and the defined flag; name, element, IdDB and modified flag start fresh.
  CStateB(const CStateB& source);

  std::int32_t GetType() const override { return kTypeState; }
  void XMLLoad(const vexo::XmlNode& node) override;
  // Every attribute, zeros and empty texts included, then "IdDB".
  void XMLSave() override;
  // Creates the entry's element in its table's element and fills it; the entry becomes defined.
  void XMLCreate();
  std::int32_t TableKey() const { return Number; }

  bool Defined = false;
  std::int32_t Number;
  std::wstring ShortName;
  std::wstring MesForLog;  // the state's journal message
  std::int32_t InsLog = 0;
  std::int32_t Pulsar = 1;
  std::int32_t GroupSost = 11;  // the state's group
  std::int32_t Disabl = 0;
};

class CTabStateB : public CMapTableB<CStateB> {
 public:
  static constexpr std::wstring_view kTag = L"TabState";

  explicit CTabStateB(CNodeB* parent) : CMapTableB(parent, kTag.data(), L"State") {}

  std::int32_t GetType() const override { return kTypeTabState; }
  // Reads the "State" children; a later entry of a number replaces the earlier one.
  void XMLLoad(const vexo::XmlNode& node) override;
  // When the table holds entries: its element, then the elements of states 32 to 35.
  void XMLCreateAll();
};
