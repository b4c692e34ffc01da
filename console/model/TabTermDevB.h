#pragma once
// The terminal devices (intercoms) attached to a lift's unit ("TabDev" of "Dev"), keyed by the
// device's address.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/model/TableB.h"

class CTermDevB : public CNodeTreeB {
 public:
  explicit CTermDevB(CNodeB* parent) : CNodeTreeB(parent) {}

  std::int32_t GetType() const override { return kTypeTermDev; }
  // The full name is the node's name ("Full").
  void XMLLoad(const vexo::XmlNode& node) override;
  // Zeros and empty texts leave no attribute.
  void XMLSave() override;
  void XMLCreate();
  // Removes the device's element from the table's and releases it; when the table holds no entry
  // at that moment, the table's element goes as well.
  void XMLRemove();
  std::int32_t TableKey() const { return Address; }

  std::wstring Short;
  std::int32_t Address = 0;  // the table key
  std::int32_t Typ = -1;
  std::int32_t Vers = 0;
  // Not stored: bit 0 set when the lift's unit did not report a device at this address.
  std::uint32_t m_mark = 0;
};

class CTabTermDevB : public CMapTableB<CTermDevB> {
 public:
  static constexpr std::wstring_view kTag = L"TabDev";

  explicit CTabTermDevB(CNodeB* parent) : CMapTableB(parent, kTag.data(), L"Dev") {}

  std::int32_t GetType() const override { return kTypeTabTermDev; }
  void XMLLoad(const vexo::XmlNode& node) override;
  // When the table holds devices: its element, then every device's.
  void XMLCreateAll();
};
