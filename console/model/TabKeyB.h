#pragma once
// The service keys known to the console ("TabKey" of "Key"), in insertion order; several keys may
// share a number.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "console/model/TableB.h"

class CKeyB : public CNodeTreeB {
 public:
  explicit CKeyB(CNodeB* parent) : CNodeTreeB(parent) {}

  std::int32_t GetType() const override { return kTypeKey; }
  // Texts are taken as they stand, blanks included.
  void XMLLoad(const vexo::XmlNode& node) override;
  // Every attribute, zeros and empty texts included, then "IdDB".
  void XMLSave() override;
  void XMLCreate();

  std::int32_t Level = 0;
  std::int32_t Prefix = 0;
  std::int32_t Number = 0;  // the key's number
  std::wstring Owner;
  std::wstring Comm;  // comment
};

class CTabKeyB : public CTableB<std::list<std::unique_ptr<CKeyB>>> {
 public:
  explicit CTabKeyB(CNodeB* parent) : CTableB(parent, L"TabKey", L"Key") {}

  std::int32_t GetType() const override { return kTypeTabKey; }
  // Appends every "Key" child, duplicates included.
  void XMLLoad(const vexo::XmlNode& node) override;

  // Appends the key (the table becomes its parent).
  CKeyB* Append(std::unique_ptr<CKeyB> key);
  // The first key in list order with that number, or null.
  CKeyB* FindByNumber(std::int32_t number) const;
};
