/*
 * Exercises the network description, the console, line controller and slot tree that RebuildRoot
 * derives from a loaded park of lifts. Each test builds a Net, which loads rows into a work root;
 * a rebuild then enters the lifts in the point's description and in the root's. The tests read the
 * result through FindPult and FindSlot, or drive it with packets, alarms, deletion and switch-off.
 * Effects outside the description land in the recording shell and server, so their inputs (colour
 * text, masks, cloud flag) must be set before the rebuild or call that reads them.
 */
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/AlarmList.h"
#include "console/model/Punct.h"
#include "console/model/RootRebuild.h"
#include "console/model/Struct.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RecordingShell.h"

namespace {

using vexo::testing::LiftById;
using vexo::testing::LiftRow;
using vexo::testing::LoadPark;
using vexo::testing::NetPark;
using vexo::testing::PointAt;
using vexo::testing::RecordingServer;
using vexo::testing::RecordingShell;
using vexo::testing::WorkRoot;

// A loaded park with its root description, rebuilt as after a load.
struct Net {
  // Members are destroyed in reverse order, so rootStruct goes before the root whose lifts its
  // slots point to.
  WorkRoot root;
  CStruct rootStruct;
  RecordingShell shell;
  RecordingServer server;

  // Loading only fills the tree; nothing is entered in a description until Rebuild() runs, which
  // leaves a test time to set flags and shell inputs.
  explicit Net(const std::vector<LiftRow>& rows, int points = 1) { LoadPark(root, NetPark(rows, points)); }
  // Holds pointers to this object's members, so the result must not outlive the Net.
  StructEnv Env() { return {&root, &shell, &server, nullptr}; }
  bool Rebuild() { return RebuildRoot(root, rootStruct, Env()); }
};

// Gives the settings object of one slot for reading or passing on. The console and slot must exist
// and the slot's Param must be a CMParSlot, because nothing is checked on the way.
CMParSlot& SlotSettings(const CDisp& doc, int pult, int um, int slot) {
  CSlot* s = doc.FindPult(pult)->FindSlot(um, slot);
  return *dynamic_cast<CMParSlot*>(s->Param.get());
}

}  // namespace

// A row's second to fifth numbers are subnet, line controller, slot and address, followed by
// identifier, index and database id. An identifier or index overrides the loaded address with a
// made-up one at 0:7:1, whose subnet carries the number: identifier 12 gives 0x20000 + 12 =
// 131084, index 9 gives 0x10000 + 9. The two bases keep identifiers and indexes from meeting, and
// the identifier wins when both are set.
TEST(NetDescription, EntersEachLiftAtItsAddressTheMadeUpOnesOnlyAtRunTime) {
  struct Case {
    const char* name;
    LiftRow lift;
    CLift::NetAddress want;
    int rootUM, rootSlot;
  };
  const Case cases[] = {
      {"by address", {0, 3, 2, 1, 5, 0, 0, 40}, {3, 2, 1, 5}, 255, 15},
      {"by identifier", {0, 3, 2, 1, 5, 12, 0, 41}, {131084, 0, 7, 1}, 0, 8},
      {"by index", {0, 3, 2, 1, 5, 0, 9, 42}, {0x10009, 0, 7, 1}, 0, 8},
      {"identifier before index", {0, 0, 0, 0, 0, 12, 9, 43}, {131084, 0, 7, 1}, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Net net({c.lift});
    ASSERT_TRUE(net.Rebuild());
    CLift* lift = LiftById(net.root, c.lift.idDB);
    EXPECT_EQ(lift->m_net, c.want);
    const CPult* pult = net.rootStruct.FindPult(c.want.subNet);
    ASSERT_NE(pult, nullptr);
    // The console's own root slot depends on the kind of subnet: 255:15 for a real one, 0:8 for a
    // made-up one.
    EXPECT_EQ(pult->RootUM, c.rootUM);
    EXPECT_EQ(pult->RootSlot, c.rootSlot);
    EXPECT_EQ(pult->Route, 0);
    CSlot* slot = pult->FindSlot(c.want.um, c.want.slot);
    ASSERT_NE(slot, nullptr);
    // CLift has a numeric Slot, the loaded field, that hides the base class's Slot pointer, hence
    // the qualified name. The same lift also sits in the point's slot, but the pointer can name
    // only one.
    EXPECT_EQ(lift->CDev::Slot, slot);  // the root's description was entered last
    // Exactly one entry: entering the lift again in the same slot would show here as 2.
    EXPECT_EQ(std::count(slot->Devs.Devs.begin(), slot->Devs.Devs.end(), lift), 1);
    EXPECT_EQ(dynamic_cast<CMParSlot*>(slot->Param.get())->Color, 0xF0FBFFu);
    // The point's description holds it too.
    EXPECT_NE(PointAt(net.root, 0)->m_struct.FindPult(c.want.subNet), nullptr);

    // What was loaded stays, in the fields and in what is saved.
    EXPECT_EQ(lift->SubNet, c.lift.subNet);
    EXPECT_EQ(lift->UM, c.lift.um);
    EXPECT_EQ(lift->Slot, c.lift.slot);
    EXPECT_EQ(lift->Addr, c.lift.addr);
    // Saving must write the loaded numbers and not m_net, or a made-up subnet such as 131084 would
    // be read back as a real one at the next load.
    lift->XMLSave();
    // The fallbacks differ: a missing SubNet reads as empty text and fails even for subnet 0,
    // while a missing Addr is accepted as 0.
    EXPECT_EQ(lift->m_element.GetAttribute(L"SubNet").value_or(L""), std::to_wstring(c.lift.subNet));
    EXPECT_EQ(lift->m_element.GetAttribute(L"Addr").value_or(L"0"), std::to_wstring(c.lift.addr));
  }
}

// A clash makes the rebuild return false with one beep and one box, although the pair sits in both
// the point's and the root's description. The wording depends on the subnet: a real one names
// equal addresses, while index and identifier clashes share the other text. Address 0 does not
// count as a clash.
TEST(NetDescription, TwoLiftsOfOneAddressInASlotAreReportedOnce) {
  struct Case {
    const char* name;
    std::vector<LiftRow> lifts;
    bool cloud;
    bool want;
    // Null where the rebuild must succeed without a beep or box.
    const wchar_t* box;
  };
  const Case cases[] = {
      {"real subnet",
       {{0, 3, 2, 1, 5, 0, 0, 40}, {0, 3, 2, 1, 5, 0, 0, 41}},
       false,
       false,
       L"Одинаковые адреса на ЛШ Мира,1,п40 (Л-40) - Мира,1,п41 (Л-41)"},
      {"same index",
       {{0, 0, 0, 0, 0, 0, 7, 40}, {0, 0, 0, 0, 0, 0, 7, 41}},
       false,
       false,
       L"Лифт с указанным индексом уже заведен Мира,1,п40 (Л-40) - Мира,1,п41 (Л-41)"},
      {"same identifier",
       {{0, 0, 0, 0, 0, 7, 0, 40}, {0, 0, 0, 0, 0, 7, 0, 41}},
       false,
       false,
       L"Лифт с указанным индексом уже заведен Мира,1,п40 (Л-40) - Мира,1,п41 (Л-41)"},
      {"other slot", {{0, 3, 2, 1, 5, 0, 0, 40}, {0, 3, 2, 2, 5, 0, 0, 41}}, false, true, nullptr},
      {"address 0 twice", {{0, 3, 2, 1, 0, 0, 0, 40}, {0, 3, 2, 1, 0, 0, 0, 41}}, false, true, nullptr},
      {"cloud runs no check", {{0, 3, 2, 1, 5, 0, 0, 40}, {0, 3, 2, 1, 5, 0, 0, 41}}, true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Net net(c.lifts);
    // Must be set before Rebuild(), since the duplicate check is skipped during the rebuild
    // itself.
    net.root.UseCloud = c.cloud;
    EXPECT_EQ(net.Rebuild(), c.want);
    if (c.box) {
      EXPECT_EQ(net.shell.beeps, 1);
      ASSERT_EQ(net.shell.boxes.size(), 1u);
      EXPECT_EQ(net.shell.boxes[0], c.box);
    } else {
      EXPECT_EQ(net.shell.beeps, 0);
      EXPECT_TRUE(net.shell.boxes.empty());
    }
  }
}

TEST(NetDescription, SlotColourTextColoursSlotsOrSetsTheDefault) {
  // Console 10 has line controllers 2 (slots 3 and 4) and 5 (slot 3); console 11 one slot.
  const std::vector<LiftRow> lifts = {{0, 10, 2, 3, 1, 0, 0, 40},
                                      {0, 10, 2, 4, 1, 0, 0, 41},
                                      {0, 10, 5, 3, 1, 0, 0, 42},
                                      {0, 11, 2, 3, 1, 0, 0, 43}};
  // Text gives red, green, blue, but the stored number keeps red in the lowest byte: 0:128:0
  // becomes 0x008000 and 0:0:255 becomes 0xFF0000. kNew is what a slot holds when no record
  // reaches it.
  constexpr std::uint32_t kNew = 0xF0FBFF, kGreen = 0x008000, kBlue = 0xFF0000;
  struct Case {
    const char* name;
    const wchar_t* text;
    std::uint32_t want[4];  // 10:2:3, 10:2:4, 10:5:3, 11:2:3
    std::uint32_t wantDefault;
  };
  // A record is red:green:blue, then optionally console, line controller and slot, each narrowing
  // the slots it colours; with the colour alone it sets the default. Only a semicolon applies a
  // record. In 300:0:0:10 red is rejected and stays at 0xFF from 0xF0FBFF, while green and blue
  // become 0, giving 0x0000FF.
  const Case cases[] = {
      {"console", L"0:128:0:10;", {kGreen, kGreen, kGreen, kNew}, kNew},
      {"default", L"255:0:0;", {kNew, kNew, kNew, kNew}, 0x0000FF},
      {"no closing semicolon", L"0:128:0:10", {kNew, kNew, kNew, kNew}, kNew},
      {"line controller", L"0:0:255:10:2;", {kBlue, kBlue, kNew, kNew}, kNew},
      {"slot", L"0:0:255:10:2:4;", {kNew, kBlue, kNew, kNew}, kNew},
      {"two records, other chars skipped",
       L"0:128:0:11; 0:0:255:10:5:3;x",
       {kNew, kNew, kBlue, kGreen},
       kNew},
      {"red out of range keeps its default", L"300:0:0:10;", {0x0000FF, 0x0000FF, 0x0000FF, kNew}, kNew},
      {"unknown console", L"0:128:0:12;", {kNew, kNew, kNew, kNew}, kNew},
      {"fields start again after a record", L"0:0:0:10:5;1:2:3;", {kNew, kNew, 0, kNew}, 0x030201},
      {"one character", L";", {kNew, kNew, kNew, kNew}, kNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Net net(lifts);
    net.shell.slotColours = c.text;
    ASSERT_TRUE(net.Rebuild());
    const int at[4][3] = {{10, 2, 3}, {10, 2, 4}, {10, 5, 3}, {11, 2, 3}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const CMParSlot& root = SlotSettings(net.rootStruct, at[i][0], at[i][1], at[i][2]);
      EXPECT_EQ(root.Color, c.want[i]);
      // ColorSet tells a slot coloured by a record from one still on its initial colour, so it
      // stays 0 even when the text changed the default.
      EXPECT_EQ(root.ColorSet, c.want[i] == kNew ? 0 : 1);
      // The point's description is coloured by the same text.
      EXPECT_EQ(SlotSettings(PointAt(net.root, 0)->m_struct, at[i][0], at[i][1], at[i][2]).Color, c.want[i]);
    }
    EXPECT_EQ(net.shell.defaultColour, c.wantDefault);
  }
}

// SendPack splits a packet into messages and passes on those of kinds 46, 57, 58 and 60 that are
// addressed to a known lift's slot, one server call per message, under the lift's database id.
TEST(NetDescription, DecodeForwardsTheLiftMessagesOfFourKinds) {
  Net net({{0, 3, 2, 1, 5, 0, 0, 40}});
  ASSERT_TRUE(net.Rebuild());
  CPult& pult = *net.rootStruct.FindPult(3);
  // From the console's root slot (255:15) to the unit on slot 1 of line controller 2, or back.
  const auto message = [](std::uint32_t kind, std::uint32_t addr, bool toUnit = true) {
    // Checks inside are EXPECT, since the ASSERT forms return without a value and cannot stand in
    // a lambda that returns a message.
    CMesLU mes;
    const std::uint32_t lc = toUnit ? 2 : 255, slot = toUnit ? 1 : 15, fromLc = toUnit ? 255 : 2,
                        fromSlot = toUnit ? 15 : 1;
    // The address is split over two bytes, its low two bits in bits 4 and 5 of the second: 5 gives
    // 0x01 and 0x10. Addr() must put them together again.
    if (kind == 46)  // raw data: the unit's address sits in bytes 11 and 12
      EXPECT_TRUE(mes.MakeRaw(lc, slot, fromLc, fromSlot,
                              std::vector<std::uint8_t>{9, 9, 9, 9, 9, static_cast<std::uint8_t>(addr >> 2),
                                                        static_cast<std::uint8_t>((addr & 3) << 4)}));
    else
      EXPECT_TRUE(mes.Make(lc, slot, fromLc, fromSlot, addr, kind, 0, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(mes.Addr(), addr);
    EXPECT_EQ(mes.Kind(), kind);
    return mes;
  };
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::uint32_t addr;
    bool sent;
    bool toUnit = true;
  };
  const Case cases[] = {
      {"46", 46, 5, true},
      {"57", 57, 5, true},
      {"58", 58, 5, true},
      {"60", 60, 5, true},
      {"25", 25, 5, false},
      {"59", 59, 5, false},
      {"unknown lift", 46, 6, false},
      {"from the lift's slot, not to it", 58, 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One server serves all the cases, so sends left from the previous one would spoil the counts.
    net.server.sent.clear();
    CPackLU pack;
    const CMesLU mes = message(c.kind, c.addr, c.toUnit);
    ASSERT_TRUE(pack.Append(mes.Raw()));
    // Only the low byte travels on as the value: 0x1A7 arrives as 0xA7.
    pack.m_words[1] = 0x1A7;
    net.rootStruct.SendPack(pult, pack);
    if (!c.sent) {
      EXPECT_TRUE(net.server.sent.empty());
      continue;
    }
    ASSERT_EQ(net.server.sent.size(), 1u);
    EXPECT_EQ(net.server.sent[0].unit, 40);
    EXPECT_EQ(net.server.sent[0].value, 0xA7);
    // The expected bytes come from a fresh packet holding just this message. Its second word is
    // left alone, so the value is passed beside the bytes and not inside them.
    CPackLU one;
    one.Append(mes.Raw());
    EXPECT_EQ(net.server.sent[0].bytes, std::vector<std::uint8_t>(one.Raw().begin(), one.Raw().end()));
  }

  // Two messages behind a leading value: each goes on its own.
  net.server.sent.clear();
  // Here 0x85 in second place is the leading value; in the last packet a plain 5 at the same place
  // is taken as a block length.
  std::vector<std::uint8_t> bytes{0, 0x80 | 5};
  for (std::uint32_t kind : {57u, 60u}) {
    const CMesLU mes = message(kind, 5);
    // The length byte counts itself, hence the + 1; in the same way the block of length 5 below is
    // the 5 and four more bytes.
    bytes.push_back(static_cast<std::uint8_t>(mes.Length() + 1));
    bytes.insert(bytes.end(), mes.Raw().begin(), mes.Raw().end());
  }
  CPackLU two;
  two.FromBytes(bytes);
  net.rootStruct.SendPack(pult, two);
  EXPECT_EQ(net.server.sent.size(), 2u);

  // A first block of length 5 ends the packet before the good block behind it.
  net.server.sent.clear();
  std::vector<std::uint8_t> cut{0, 5, 1, 2, 3, 4};
  // This message would be sent if reached, as case 46 shows, so an empty list proves that reading
  // stopped at the first block.
  const CMesLU good = message(46, 5);
  cut.push_back(static_cast<std::uint8_t>(good.Length() + 1));
  cut.insert(cut.end(), good.Raw().begin(), good.Raw().end());
  CPackLU bad;
  bad.FromBytes(cut);
  net.rootStruct.SendPack(pult, bad);
  EXPECT_TRUE(net.server.sent.empty());
}

TEST(NetDescription, PseudoLiftsHangOnEveryPointSlotAndDieWithTheDescription) {
  Net net({{0, 3, 2, 1, 5, 0, 0, 40}, {0, 3, 2, 1, 6, 0, 0, 41}, {0, 0, 0, 0, 0, 12, 0, 42}});
  CAlarmList alarms({&net.shell, nullptr, &net.root});
  StructEnv env = net.Env();
  env.alarms = &alarms;
  // Called directly because Net::Rebuild() makes a fresh Env() each time and would lose the alarm
  // list set in this one.
  ASSERT_TRUE(RebuildRoot(net.root, net.rootStruct, env));
  CStruct& pointStruct = PointAt(net.root, 0)->m_struct;
  // One for the real slot 3:2:1; the synthetic console gets none.
  ASSERT_EQ(pointStruct.PseudoLiftCount(), 1u);
  CSlot* pointSlot = pointStruct.FindPult(3)->FindSlot(2, 1);
  CSlot* rootSlot = net.rootStruct.FindPult(3)->FindSlot(2, 1);
  ASSERT_EQ(pointSlot->Devs.Devs.size(), 3u);
  auto* pseudo = dynamic_cast<CLift*>(pointSlot->Devs.Devs.back());  // address 32 sorts last
  ASSERT_NE(pseudo, nullptr);
  // No parent means the pseudo-lift is outside the tree, so the point's description has to delete
  // it.
  EXPECT_EQ(pseudo->m_parent, nullptr);
  EXPECT_EQ(pseudo->Addr, 32);
  EXPECT_EQ(pseudo->m_net, (CLift::NetAddress{3, 2, 1, 32}));
  EXPECT_NE(pseudo->GUID, GuidBytes{});
  // It sits in the point's slot but points at the root's slot, from which it reads its faults
  // below.
  EXPECT_EQ(pseudo->CDev::Slot, rootSlot);
  // Its alarm follows the root slot's line controller.
  EXPECT_EQ(pseudo->GetAlarmKind(), 0);
  rootSlot->m_faults.m_count = 4;
  rootSlot->m_faults.m_flags[0] = 1 << 3;
  EXPECT_EQ(pseudo->GetAlarmKind(), CLift::kKindLineController);
  alarms.Add(*pseudo);
  ASSERT_EQ(alarms.Lifts().size(), 1u);

  // A rebuild deletes the pseudo-lifts (the alarm list lets go of them) and keeps the tree's.
  ASSERT_TRUE(RebuildRoot(net.root, net.rootStruct, env));
  // Fetched anew so that the later comparisons use the slot of the rebuilt description.
  rootSlot = net.rootStruct.FindPult(3)->FindSlot(2, 1);
  EXPECT_TRUE(alarms.Lifts().empty());
  EXPECT_EQ(pointStruct.PseudoLiftCount(), 1u);
  for (int id : {40, 41, 42}) ASSERT_NE(LiftById(net.root, id), nullptr);

  pointStruct.Clear();
  EXPECT_EQ(pointStruct.PseudoLiftCount(), 0u);
  EXPECT_TRUE(pointStruct.Pults.empty());
  // The tree's lifts live on; those entered last in the root's description keep its slot.
  EXPECT_EQ(LiftById(net.root, 40)->CDev::Slot, rootSlot);
  net.rootStruct.Clear();
  // Clearing a description also resets the pointers its lifts held into it; otherwise they would
  // point at deleted slots.
  EXPECT_EQ(LiftById(net.root, 40)->CDev::Slot, nullptr);
  EXPECT_EQ(LiftById(net.root, 41)->Addr, 6);
}

TEST(NetDescription, ADeletedLiftLeavesThePointsAndTheRootsDescription) {
  Net net({{0, 3, 2, 1, 5, 0, 0, 40}, {0, 3, 2, 1, 6, 0, 0, 41}});
  ASSERT_TRUE(net.Rebuild());
  CLift* lift = LiftById(net.root, 40);
  auto& home = static_cast<CNodeTreeB&>(*lift->m_parent);
  // Detached first, so that the tree keeps no pointer to a deleted lift. No rebuild follows: both
  // descriptions must already be free of it. Lift 41 shares the slot, which keeps the lookups in
  // holds valid.
  home.m_children.Remove(lift);
  delete lift;
  const auto holds = [](const CStruct& s, int id) {
    const auto& devs = s.FindPult(3)->FindSlot(2, 1)->Devs.Devs;
    return std::any_of(devs.begin(), devs.end(), [id](const CDev* d) {
      return dynamic_cast<const CLift*>(d) && dynamic_cast<const CLift*>(d)->IdDB == id;
    });
  };
  EXPECT_FALSE(holds(net.rootStruct, 40));
  EXPECT_FALSE(holds(PointAt(net.root, 0)->m_struct, 40));
  EXPECT_TRUE(holds(net.rootStruct, 41));
  EXPECT_TRUE(net.rootStruct.CheckDuplicates());
}

// Only lifts of the slot passed in are asked for: 40 and 43 fit masks 4 and 16. Lift 41 has Access
// 8, which fits no mask, 42 is switched out of monitoring by InsContr 0, and 44 is on slot 2.
TEST(NetDescription, SmoothSwitchOffAsksForMarkedMonitoredLifts) {
  Net net({{0, 3, 2, 1, 1, 0, 0, 40, L"Access=\"4\""},
           {0, 3, 2, 1, 2, 0, 0, 41, L"Access=\"8\""},
           {0, 3, 2, 1, 3, 0, 0, 42, L"Access=\"4\" InsContr=\"0\""},
           {0, 3, 2, 1, 4, 0, 0, 43, L"Access=\"16\""},
           {0, 3, 2, 2, 1, 0, 0, 44, L"Access=\"4\""}});
  net.shell.masks = {0, 4, 16};
  ASSERT_TRUE(net.Rebuild());
  net.rootStruct.GradOffMarkedLifts(SlotSettings(net.rootStruct, 3, 2, 1));
  EXPECT_EQ(net.server.gradOff, (std::vector<std::int32_t>{40, 43}));
  // The five lifts share two slots, 3:2:1 and 3:2:2, and slots are counted, not lifts.
  EXPECT_EQ(net.rootStruct.CountSlots(), 2);
}
