#pragma once
// The network description of a dispatch point or of the whole park: the consoles, line
// controllers and slots of the network-structure document, built from the lifts themselves.
// Every lift is entered by its network address into the slot that serves it (a unit reached by
// identifier or index gets a synthetic address, kept in the lift's run-time fields only), so
// the console knows the lifts behind every slot. The description also forwards the lift
// messages of the lift-unit packets its consoles receive, checks that no slot holds two lifts of
// one address, hangs a line-controller pseudo-lift on every slot of a point and colours slots.
//
// The tree's lifts are only listed in the slots; the pseudo-lifts belong to the description.
// Used on the tree's thread (the GUI thread, or the connect worker while the GUI waits).
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Param.h"

class CAlarmList;
class CLift;
class CRootB;
class CSlot;
class CUM;

namespace vexo {
class ConsoleShell;
class RootServerOps;
}  // namespace vexo

// Settings objects of the description's records: they hold their owner, and a slot's its colour.
class CMParPult : public CParam {
 public:
  explicit CMParPult(CPult* owner) : Owner(owner) {}
  CPult* Owner;
};

class CMParUM : public CParam {
 public:
  explicit CMParUM(CUM* owner) : Owner(owner) {}
  CUM* Owner;
};

class CMParSlot : public CParam {
 public:
  static constexpr std::uint32_t kNewColor = 0xF0FBFF;
  explicit CMParSlot(CSlot* owner) : Owner(owner) {}
  CSlot* Owner;
  std::uint32_t Color = kNewColor;  // RGB, red in the low byte
  std::uint8_t ColorSet = 0;
};

// What a description reaches beyond itself; none of it is owned.
struct StructEnv {
  const CRootB* root = nullptr;           // whose points Decode searches
  vexo::ConsoleShell* shell = nullptr;    // beep, boxes, lift masks, slot colours
  vexo::RootServerOps* server = nullptr;  // SendMsg, GradOff
  CAlarmList* alarms = nullptr;           // lets go of the pseudo-lifts that Clear deletes
};

class CStruct : public CDisp {
 public:
  // Subnets from here up are made up: 0x10000 + IDPro, 0x20000 + Ident.
  static constexpr std::int32_t kFirstSyntheticSubNet = 0x10000;
  static constexpr std::int32_t kIdentSubNet = 0x20000;

  CStruct() = default;
  // Clears, so that no lift keeps a slot pointer into it.
  ~CStruct() override;

  void SetEnv(const StructEnv& env) { m_env = env; }
  const StructEnv& Env() const { return m_env; }

  // Enters the lift into the slot of its network address (creating console, line controller and
  // slot as needed) and points the lift's slot at it; the last description entered wins.
  void AddLift(CLift& lift);
  // Deletes the pseudo-lifts, empties every slot's device list (the tree's lifts stay, their
  // slot pointers into this description cleared), then deletes consoles, line controllers and
  // slots; name and number back to empty and 0.
  void Clear();
  // Takes the lift out of every slot's device list.
  void RemoveLift(const CLift& lift);
  // For every slot of a real subnet of this (a point's) description that the root's description
  // also has, a line-controller pseudo-lift (Addr 32) on this slot, reading its alarm from the
  // root's slot.
  void AddMissingLifts(const CStruct& rootStruct);
  // False at the first slot holding two lifts of one non-zero address, after the warning beep and
  // an error box naming both; true when there is none. The devices must be sorted (Sort).
  bool CheckDuplicates() const;
  std::int32_t CountSlots() const;
  // Asks the server to switch off smoothly each monitored lift of the settings' slot whose Access
  // meets one of the console's lift masks.
  void GradOffMarkedLifts(const CMParSlot& settings) const;
  // A lift-unit packet for one of the description's consoles: each message of kind 46, 57, 58 or
  // 60 from a lift the root has goes to the server as a packet of its own with the tag byte.
  // Decoding stops silently at a block of a wrong length.
  void Decode(CPult& pult, const CPackLU& pack);
  void SendPack(CPult& pult, const CPackLU& pack) override { Decode(pult, pack); }

  std::size_t PseudoLiftCount() const { return m_pseudoLifts.size(); }

 private:
  CSlot& EnterSlot(std::int32_t subNet, std::int32_t um, std::int32_t slot, bool synthetic);

  StructEnv m_env;
  std::vector<std::unique_ptr<CLift>> m_pseudoLifts;
};

// The console's slot colour text applied to a description: records "r:g:b[:subnet[:um[:slot]]];".
// A record of three fields or fewer sets the default colour (through setDefault); otherwise the
// slots of that console, line controller or slot take the colour. Fields out of range keep their
// defaults; unknown consoles, line controllers and slots are skipped; text after the last ";" and
// a text shorter than two characters do nothing.
void ApplySlotColours(CDisp& doc, std::wstring_view text,
                      const std::function<void(std::uint32_t)>& setDefault);
