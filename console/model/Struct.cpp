/*
 * Keeps the tree of consoles, line controllers and slots in step with the lifts that hang on them.
 * Lifts enter through their network address, which creates the missing levels on the way; the
 * slots' device lists only point at lifts, and the struct owns just the pseudo lifts it makes
 * itself. The same tree then serves the duplicate check, the switching off of marked lifts and the
 * forwarding of console requests to the server. A separate parser paints slots from a settings
 * text.
 */
#include "console/model/Struct.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/AlarmList.h"
#include "console/model/ConsoleShell.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/RootServerOps.h"

namespace {

constexpr std::uint32_t kStrSameAddrs = 33456;
constexpr std::uint32_t kStrSameIndex = 33503;
// Consoles made for lifts: a real one hangs on line controller 255 and speaks from slot 15, a
// synthetic one on the lift's line controller from slot 8.
constexpr std::int32_t kRealRootUM = 255;
constexpr std::int32_t kRealRootSlot = 15;
constexpr std::int32_t kSyntheticRootSlot = 8;
constexpr std::uint32_t kForwardedKinds[] = {46, 57, 58, 60};

// The address a device of a description is listed under: a lift's run-time one.
std::int32_t DevAddr(const CDev* dev) {
  // Both the duplicate check and its neighbour comparison go through here, so a lift's stored Addr
  // plays no part in them.
  if (const auto* lift = dynamic_cast<const CLift*>(dev)) return lift->m_net.addr;
  return dev->Addr;
}

template <typename Visit>
void ForEachSlot(const CDisp& doc, Visit visit) {
  for (const auto& pult : doc.Pults)
    for (const auto& um : pult->UMs)
      for (const auto& slot : um->Slots) visit(*pult, *um, *slot);
}

// The tree's lifts in order (points, streets, homes, lifts).
template <typename Visit>
bool ForEachTreeLift(const CNodeTreeB& point, Visit visit) {
  // The walk ends at the first lift for which visit returns true, and the result tells the caller
  // to stop too. The static casts rely on the fixed depth of the tree.
  for (const CNodeB* street : point.m_children)
    for (const CNodeB* home : static_cast<const CNodeTreeB*>(street)->m_children)
      for (CNodeB* node : static_cast<const CNodeTreeB*>(home)->m_children)
        if (auto* lift = dynamic_cast<CLift*>(node); lift && visit(*lift)) return true;
  return false;
}

}  // namespace

CStruct::~CStruct() { Clear(); }

// Finds or creates each level from the top down. The raw pointer is taken before the owner moves
// into its vector; the object itself stays put, so the returned reference survives later growth of
// the lists.
CSlot& CStruct::EnterSlot(std::int32_t subNet, std::int32_t um, std::int32_t slot, bool synthetic) {
  CPult* pult = FindPult(subNet);
  if (!pult) {
    auto made = std::make_unique<CPult>(subNet, this);
    made->RootUM = synthetic ? um : kRealRootUM;
    made->RootSlot = synthetic ? kSyntheticRootSlot : kRealRootSlot;
    made->Route = 0;
    made->Param = std::make_unique<CMParPult>(made.get());
    pult = made.get();
    Pults.push_back(std::move(made));
  }
  CUM* line = pult->FindUM(um);
  if (!line) {
    auto made = std::make_unique<CUM>(pult);
    made->Number = um;
    made->Param = std::make_unique<CMParUM>(made.get());
    line = made.get();
    pult->UMs.push_back(std::move(made));
  }
  CSlot* found = line->FindSlot(slot);
  if (!found) {
    auto made = std::make_unique<CSlot>(line);
    made->Number = slot;
    made->Param = std::make_unique<CMParSlot>(made.get());
    found = made.get();
    line->Slots.push_back(std::move(made));
  }
  return *found;
}

void CStruct::AddLift(CLift& lift) {
  // The address is computed first because it picks the slot, and Decode later compares this stored
  // copy.
  lift.m_net = lift.GetNetAddress();
  CSlot& slot = EnterSlot(lift.m_net.subNet, lift.m_net.um, lift.m_net.slot, lift.IsReachedByNumber());
  slot.Devs.Devs.push_back(&lift);
  // The qualifier is needed: CLift has a numeric Slot of its own, while CDev::Slot is the pointer
  // to the slot object.
  lift.CDev::Slot = &slot;
}

void CStruct::Clear() {
  // Lifts can outlive the slots, so their back pointers are cut before CDisp::Clear. A device that
  // points at another slot keeps its pointer, as the pseudo lifts do, which refer to the root's
  // slots.
  ForEachSlot(*this, [](CPult&, CUM&, CSlot& slot) {
    for (CDev* dev : slot.Devs.Devs)
      if (dev->Slot == &slot) dev->Slot = nullptr;
    slot.Devs.Devs.clear();
  });
  // The alarm list must let go of each pseudo lift before the next step destroys it.
  for (const auto& lift : m_pseudoLifts)
    if (m_env.alarms) m_env.alarms->Forget(*lift);
  m_pseudoLifts.clear();
  Name.clear();
  Number = 0;
  CDisp::Clear();
}

void CStruct::RemoveLift(const CLift& lift) {
  const CDev* dev = &lift;
  ForEachSlot(*this, [dev](CPult&, CUM&, CSlot& slot) { std::erase(slot.Devs.Devs, dev); });
}

void CStruct::AddMissingLifts(const CStruct& rootStruct) {
  ForEachSlot(*this, [&](CPult& pult, CUM& um, CSlot& slot) {
    // Synthetic subnets are passed over, and so is a slot that the root's structure lacks.
    if (pult.Number >= kFirstSyntheticSubNet) return;
    const CPult* rootPult = rootStruct.FindPult(pult.Number);
    CSlot* rootSlot = rootPult ? rootPult->FindSlot(um.Number, slot.Number) : nullptr;
    if (!rootSlot) return;
    auto lift = std::make_unique<CLift>(nullptr);
    lift->NewGuid();
    lift->SubNet = pult.Number;
    lift->UM = um.Number;
    lift->Slot = slot.Number;
    lift->Addr = CDev::kIntercomOnly;
    lift->m_net = lift->GetNetAddress();
    // The back pointer goes to the root's slot, while the device list that receives the lift is
    // this struct's own.
    lift->CDev::Slot = rootSlot;
    slot.Devs.Devs.push_back(lift.get());
    m_pseudoLifts.push_back(std::move(lift));
  });
}

bool CStruct::CheckDuplicates() const {
  for (const auto& pult : Pults)
    for (const auto& um : pult->UMs)
      for (const auto& slot : um->Slots) {
        const auto& devs = slot->Devs.Devs;
        // Only neighbours are compared, so equal addresses are found when they stand side by side
        // in the list. Address 0 never counts as a duplicate, and the first pair found ends the
        // check.
        for (std::size_t i = 1; i < devs.size(); ++i) {
          const std::int32_t addr = DevAddr(devs[i - 1]);
          if (addr == 0 || addr != DevAddr(devs[i])) continue;
          if (m_env.shell) {
            const auto name = [](const CDev* dev) {
              const auto* lift = dynamic_cast<const CLift*>(dev);
              return lift ? lift->GetDisplayName2() : std::wstring();
            };
            m_env.shell->BeepWarning();
            m_env.shell->ErrorBox(
                StrFromRes(pult->Number > kFirstSyntheticSubNet ? kStrSameIndex : kStrSameAddrs) + L" " +
                name(devs[i - 1]) + L" - " + name(devs[i]));
          }
          return false;
        }
      }
  return true;
}

std::int32_t CStruct::CountSlots() const {
  std::int32_t count = 0;
  ForEachSlot(*this, [&count](CPult&, CUM&, CSlot&) { ++count; });
  return count;
}

void CStruct::GradOffMarkedLifts(const CMParSlot& settings) const {
  if (!settings.Owner || !m_env.server || !m_env.shell) return;
  const auto masks = m_env.shell->GradOffMasks();
  // One shared bit with any of the three masks is enough: masks 1, 2 and 4 give 7, so Access 4
  // matches and Access 8 does not.
  const std::uint32_t any = masks[0] | masks[1] | masks[2];
  for (const CDev* dev : settings.Owner->Devs.Devs) {
    const auto* lift = dynamic_cast<const CLiftB*>(dev);
    if (!lift || lift->InsContr == 0 || lift->IdDB == 0) continue;
    if ((static_cast<std::uint32_t>(lift->Access) & any) != 0) m_env.server->GradOff(lift->IdDB);
  }
}

void CStruct::Decode(CPult& pult, const CPackLU& pack) {
  const auto raw = pack.Raw();
  std::size_t at = 1;
  // The messages start one byte later when the top two bits of byte 1 are binary 10: 0x85 gives
  // start 2, 0xC5 gives start 1.
  if (raw.size() > 1 && (raw[1] & 0xC0) == 0x80) at = 2;
  const auto tag = static_cast<std::uint8_t>(pack.m_words[1] & 0xFF);
  CMesLU mes;
  // MesAt has to move the position on by itself, since the continue statements below go straight
  // back to it.
  while (pack.MesAt(at, mes)) {
    if (std::find(std::begin(kForwardedKinds), std::end(kForwardedKinds), mes.Kind()) ==
        std::end(kForwardedKinds))
      continue;
    if (!m_env.root || !m_env.server) continue;
    // The console's requests name the unit as their target; the source is the console's own slot.
    const CLift::NetAddress wanted{pult.Number, static_cast<std::int32_t>(mes.DstLC()),
                                   static_cast<std::int32_t>(mes.DstSlot()),
                                   static_cast<std::int32_t>(mes.Addr())};
    CLift* found = nullptr;
    for (const CNodeB* point : m_env.root->m_children)
      if (ForEachTreeLift(*static_cast<const CNodeTreeB*>(point), [&](CLift& lift) {
            // All four parts of the address must agree; the first match in tree order wins.
            if (lift.m_net != wanted) return false;
            found = &lift;
            return true;
          }))
        break;
    if (!found) continue;
    // Each message travels in a pack of its own, because neighbours in the received pack may be
    // for other lifts; the tag of the received pack goes with it.
    CPackLU one;
    one.Append(mes.Raw());
    m_env.server->SendMsg(found->IdDB, tag, one.Raw());
  }
}

// Reads entries of fields split by colons and ended by a semicolon. "255:0:0:2:7:3;" paints slot 3
// of controller 7 in subnet 2 red, and "255:0:0;" sets the default colour. Text after the last
// semicolon has no effect.
void ApplySlotColours(CDisp& doc, std::wstring_view text,
                      const std::function<void(std::uint32_t)>& setDefault) {
  if (text.size() < 2) return;
  // Each field's bound and default: red, green, blue, subnet, line controller, slot.
  constexpr std::uint32_t kLimit[6] = {256, 256, 256, 65535, 255, 8};
  constexpr std::uint32_t kDefault[6] = {255, 251, 240, 0, 0, 0};
  std::uint32_t fields[6];
  std::copy(std::begin(kDefault), std::end(kDefault), fields);
  std::uint64_t number = 0;
  std::size_t field = 0;
  const auto close = [&] {
    // A value at or over its bound leaves the default, so red 300 becomes 255, while an empty
    // field counts as 0. Fields past the sixth are only counted.
    if (field < 6 && number < kLimit[field]) fields[field] = static_cast<std::uint32_t>(number);
    ++field;
    number = 0;
  };
  const auto colour = [](CSlot& slot, std::uint32_t rgb) {
    if (auto* settings = dynamic_cast<CMParSlot*>(slot.Param.get())) {
      settings->Color = rgb;
      settings->ColorSet = 1;
    }
  };
  for (const wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      // Stays above every bound once it passed them, without overflowing.
      number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(c - L'0'), 1u << 31);
    } else if (c == L':') {
      close();
    } else if (c == L';') {
      close();
      // Red is the lowest byte: 255, 128, 0 gives 0x0080FF.
      const std::uint32_t rgb = fields[0] | fields[1] << 8 | fields[2] << 16;
      // The number of closed fields sets the scope: up to three the default, four a whole subnet,
      // five one line controller, six or more a single slot.
      if (field <= 3) {
        if (setDefault) setDefault(rgb);
      } else if (CPult* pult = doc.FindPult(static_cast<std::int32_t>(fields[3]))) {
        for (const auto& um : pult->UMs) {
          if (field >= 5 && um->Number != static_cast<std::int32_t>(fields[4])) continue;
          for (const auto& slot : um->Slots)
            if (field < 6 || slot->Number == static_cast<std::int32_t>(fields[5])) colour(*slot, rgb);
        }
      }
      // Without this reset, an out-of-range field would inherit the previous entry's value.
      std::copy(std::begin(kDefault), std::end(kDefault), fields);
      field = 0;
    }
  }
}
