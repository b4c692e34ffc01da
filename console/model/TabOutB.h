#pragma once
// Output definitions of the root or of a lift ("TabOut" of "Out"): the short and long texts of
// switching a lift unit's output on and off and whether switching is disabled. An entry counts
// only while it is defined; a lift's defined entry overrides the root's.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "console/model/TableB.h"

class COutB : public CNodeTreeB {
 public:
  COutB(std::int32_t number, CNodeB* parent) : CNodeTreeB(parent), Number(number) {}
  // The fields and the defined flag; name, element, IdDB and modified flag start fresh.
  COutB(const COutB& source);

  std::int32_t GetType() const override { return kTypeOut; }
  void XMLLoad(const vexo::XmlNode& node) override;
  // Every attribute, zeros and empty texts included, then "IdDB".
  void XMLSave() override;
  // Creates the entry's element in its table's element and fills it; the entry becomes defined.
  void XMLCreate();
  std::int32_t TableKey() const { return Number; }

  std::int32_t Number;
  bool Defined = false;
  std::wstring ShortOn;
  std::wstring LongOn;
  std::wstring ShortOff;
  std::wstring LongOff;
  std::int32_t Disabl = 0;
  std::int32_t InsLog = 0;
};

class CTabOutB : public CMapTableB<COutB> {
 public:
  static constexpr std::wstring_view kTag = L"TabOut";

  explicit CTabOutB(CNodeB* parent) : CMapTableB(parent, kTag.data(), L"Out") {}

  std::int32_t GetType() const override { return kTypeTabOut; }
  // Reads the "Out" children; a later entry of a number replaces the earlier one.
  void XMLLoad(const vexo::XmlNode& node) override;
  // When the table holds entries: its element, then the elements of outputs 1 and 2.
  void XMLCreateAll();
};
