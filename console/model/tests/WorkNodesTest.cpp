/*
 * Exercises the console's working tree of points, streets, houses and lifts: loading, default
 * values, alarm kinds, texts, access bits, groups and picture numbers. Tests that need a whole
 * tree start from Park, which loads a small park into a root and keeps typed pointers to its
 * nodes. Tests of a lift alone build one with a null parent and, where the alarm or the route text
 * depends on it, link it to the slot of a Route. Tables of cases change these objects and compare
 * the results, so the order of rows matters wherever an object is shared.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Group.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

using vexo::testing::kSmallPark;
using vexo::testing::LoadPark;
using vexo::testing::WorkRoot;

// The cast is unchecked, so the child must really be a CNodeTreeB; an index out of range throws
// from at().
CNodeTreeB& Child(const CNodeTreeB& node, std::size_t i) {
  return *static_cast<CNodeTreeB*>(node.m_children.at(i));
}

// The root holds the nodes and these are plain pointers into its tree. A test that deletes a node
// takes it out of its parent's m_children first and must not use the pointer again.
struct Park {
  WorkRoot root;
  CPunct* point = nullptr;
  CStreet* street = nullptr;
  CHome* home = nullptr;
  CHome* emptyHome = nullptr;
  CLift* unit = nullptr;        // reached by identifier
  CLift* controller = nullptr;  // a line controller's channel

  // The unchecked casts rely on the layout of the small park: the first point's first street has
  // two houses, and the first of these has two lifts, the unit before the controller. The
  // structure file test checks the node classes with dynamic_cast.
  Park() {
    LoadPark(root);
    point = static_cast<CPunct*>(root.m_children.at(0));
    street = static_cast<CStreet*>(point->m_children.at(0));
    home = static_cast<CHome*>(street->m_children.at(0));
    emptyHome = static_cast<CHome*>(street->m_children.at(1));
    unit = static_cast<CLift*>(home->m_children.at(0));
    controller = static_cast<CLift*>(home->m_children.at(1));
  }
};

// A slot of line controller um of console pult, the way a network description holds it.
struct Route {
  // Members are built in this order because um points at pult and slot points at um. A lift's
  // route text takes its numbers from this chain.
  CPult pult;
  CUM um{&pult};
  CSlot slot{&um};
  Route(std::int32_t pultNumber, std::int32_t umNumber, std::int32_t slotNumber) : pult(pultNumber) {
    um.Number = umNumber;
    slot.Number = slotNumber;
  }
};

// Sets one fault bit, with six faults to a byte: fault 14 is bit 2 of byte 2, fault 23 is bit 5 of
// byte 3. m_count is raised to at least 8 and is not lowered when already larger. A negative fault
// would index before the array, so callers filter out their -1 and -2 markers.
void SetFault(CFaultBits& bits, int fault) {
  bits.m_count = std::max<std::uint32_t>(bits.m_count, 8);
  bits.m_flags[fault / 6] |= static_cast<std::uint8_t>(1u << (fault % 6));
}

}  // namespace

TEST(WorkNodes, StructureFileLoadsAsWorkingNodesAtEveryLevel) {
  const vexo::test::TempDir temp;
  const std::filesystem::path file = temp / "park-work.XML";
  {
    // The inner block closes the stream, so the whole text is on disk before LoadFile opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << vexo::ToAnsi(kSmallPark);
  }
  WorkRoot root;
  root.XMLCreateDoc();
  ASSERT_TRUE(root.m_document.LoadFile(file));
  root.XMLLoad(root.m_document.DocumentElement());

  ASSERT_EQ(root.m_children.size(), 2u);
  // The dynamic_casts prove that loading made the console's own classes at each level and not just
  // their base nodes.
  auto* point = dynamic_cast<CPunct*>(root.m_children[0]);
  ASSERT_NE(point, nullptr);
  EXPECT_NE(dynamic_cast<CPunct*>(root.m_children[1]), nullptr);
  auto* street = dynamic_cast<CStreet*>(point->m_children.at(0));
  ASSERT_NE(street, nullptr);
  EXPECT_EQ(street->Fon, 10u | 20u << 8 | 30u << 16);  // the file's colour, not the new street's white
  for (CNodeB* h : street->m_children) EXPECT_NE(dynamic_cast<CHome*>(h), nullptr);
  auto& home = Child(*street, 0);
  ASSERT_EQ(home.m_children.size(), 2u);
  for (CNodeB* l : home.m_children) EXPECT_NE(dynamic_cast<CLift*>(l), nullptr);
  // Both lifts are also entered in the point's list and in the root's index, besides being
  // children of the house.
  EXPECT_EQ(point->Lifts.size(), 2u);
  EXPECT_EQ(root.LiftIndex.size(), 2u);

  // Groups nest here: RootGroup holds one group, which holds another, whose only member is the
  // second lift. That member refers to the lift object of the tree itself, not to a copy.
  ASSERT_EQ(point->RootGroup.SubGroups.size(), 1u);
  const CGroupB& top = *point->RootGroup.SubGroups[0];
  EXPECT_NE(dynamic_cast<const CGroup*>(&top), nullptr);
  EXPECT_EQ(top.m_parent, &point->RootGroup);
  ASSERT_EQ(top.SubGroups.size(), 1u);
  EXPECT_NE(dynamic_cast<const CGroup*>(top.SubGroups[0].get()), nullptr);
  ASSERT_EQ(top.SubGroups[0]->Members.size(), 1u);
  EXPECT_EQ(top.SubGroups[0]->Members[0]->Lift, home.m_children[1]);
  EXPECT_TRUE(root.messages.empty());
}

TEST(WorkNodes, NewNodesStartAsTheConsoleExpects) {
  WorkRoot root;
  CPunct point(&root);
  CStreet street(&point);
  // Changing one street's colour must not affect the default of streets made later.
  street.Fon = 0;
  EXPECT_EQ(CStreet(&point).Fon, 0xFFFFFFu);
  EXPECT_EQ(CStreet(&point).m_blockCol, -1);
  EXPECT_EQ(CHome(&street).m_blockRow, -1);
  // A lift may be built without a parent; many tests below depend on it.
  CLift lift(nullptr);
  EXPECT_EQ(lift.m_subState, 6);
  EXPECT_EQ(lift.m_eventWord, 1);
  EXPECT_EQ(lift.m_floorIndex, 0);
  EXPECT_EQ(lift.m_eventWords, (std::array<std::int32_t, 7>{1, 4, 4, 0, 0, 2, 0}));
  EXPECT_EQ(lift.m_blockCol, -1);
  EXPECT_EQ(lift.m_blockRow, -1);
  EXPECT_TRUE(lift.m_key.IsZero());
  // A group made by the point hangs under RootGroup and one made by a group hangs under that
  // group, yet both have the point as m_owner.
  auto group = point.CreateGroup();
  EXPECT_EQ(group->m_parent, &point.RootGroup);
  EXPECT_EQ(group->m_owner, &point);
  auto sub = group->CreateGroup();
  EXPECT_NE(dynamic_cast<CGroup*>(sub.get()), nullptr);
  EXPECT_EQ(sub->m_parent, group.get());
  EXPECT_EQ(sub->m_owner, &point);
}

// A lift with Addr 32, no identifier, no index and a subnet that is not synthetic takes its alarm
// from its slot: 12 if fault 3, 14, 15, 16 or 24 is set, otherwise 0, also without a slot. Any
// other lift in the table returns its stored m_alarmKind.
TEST(WorkNodes, LineControllerReadsItsAlarmFromItsSlot) {
  struct Case {
    const char* name;
    std::int32_t addr, ident, idPro, subNet;
    int slotFault;  // -1: no bit; -2: no slot
    std::int32_t want;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"shaft entry", 32, 0, 0, 100, 14, 12, L"????"},
      {"machine room", 32, 0, 0, 100, 3, 12, L"????"},
      {"safety device", 32, 0, 0, 100, 15, 12, L"????"},
      {"emergency stop", 32, 0, 0, 100, 16, 12, L"????"},
      {"door lock", 32, 0, 0, 100, 24, 12, L"????"},
      {"another fault", 32, 0, 0, 100, 13, 0, L"НОРМА"},
      {"no bit", 32, 0, 0, 100, -1, 0, L"НОРМА"},
      {"no slot", 32, 0, 0, 100, -2, 0, L"НОРМА"},
      {"a unit, not the controller", 4, 0, 0, 100, 14, 3, L"МП"},
      {"reached by identifier", 32, 9, 0, 100, 14, 3, L"МП"},
      {"reached by index", 32, 0, 9, 100, 14, 3, L"МП"},
      {"synthetic subnet", 32, 0, 0, 65535, 14, 3, L"МП"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Route route(100, 0, 1);
    CLift lift(nullptr);
    lift.Addr = c.addr;
    lift.Ident.Set(static_cast<std::uint32_t>(c.ident));
    lift.IDPro = c.idPro;
    lift.SubNet = c.subNet;
    // The stored 3 tells the two paths apart: it comes back only when the slot is not consulted.
    lift.m_alarmKind = 3;
    // The qualifier is needed because CLift has a number called Slot, which hides the pointer in
    // CDev.
    if (c.slotFault != -2) lift.CDev::Slot = &route.slot;
    if (c.slotFault >= 0) SetFault(route.slot.m_faults, c.slotFault);
    EXPECT_EQ(lift.GetAlarmKind(), c.want);
    EXPECT_EQ(lift.GetStateText(), c.text);
  }
}

TEST(WorkNodes, StateTextsOfEveryKind) {
  const wchar_t* texts[] = {L"НОРМА",     L"ВЫЗОВ",         L"ПОЖАР",      L"МП",      L"ШАХТА",
                            L"Кн.СТОП",   L"ОТКР.ДК",       L"ЛИФТ ОТКЛ.", L"ПРОСТОЙ", L"НЕИСПРАВНОСТЬ ЛБ",
                            L"НЕТ СВЯЗИ", L"ДОП.ИНФОРМАЦИЯ"};
  CLift lift(nullptr);
  for (int kind = 0; kind < 12; ++kind) {
    SCOPED_TRACE(kind);
    lift.m_alarmKind = kind;
    EXPECT_EQ(lift.GetStateText(), texts[kind]);
  }
  for (int kind : {12, 13, -1}) {
    lift.m_alarmKind = kind;
    EXPECT_EQ(lift.GetStateText(), L"????");
  }
}

TEST(WorkNodes, CountLiftStatesByAlarmKind) {
  struct Case {
    const char* name;
    std::int32_t kind;
    int fault;  // -1: none
    std::int32_t insContr;
    std::int32_t calls, faults, insured;
  };
  // Kind 1 counts as a call, and kinds 2, 8 and 10 as faults. Kind 9 is a fault only together with
  // bit 15 or 23, and kinds 0 and 11 add to neither count.
  const Case cases[] = {
      {"normal", 0, -1, 1, 0, 0, 1},
      {"call", 1, -1, 1, 1, 0, 1},
      {"fire", 2, -1, 0, 0, 1, 0},
      {"idle", 8, -1, 1, 0, 1, 1},
      {"no link", 10, -1, 1, 0, 1, 1},
      {"extra information", 11, -1, 1, 0, 0, 1},
      {"unit fault alone", 9, -1, 1, 0, 0, 1},
      {"unit fault, bit 15", 9, 15, 1, 0, 1, 1},
      {"unit fault, bit 23", 9, 23, 1, 0, 1, 1},
      {"unit fault, bit 14", 9, 14, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, so that no fault bit or InsContr value carries over.
    Park park;
    // The line controller's channel has no slot here: kind 0, monitored.
    park.unit->m_alarmKind = c.kind;
    park.unit->InsContr = c.insContr;
    if (c.fault >= 0) SetFault(park.unit->ReportedForWrite().m_faults, c.fault);
    // Starting at -1 keeps an output that was never written from passing as a count of 0.
    std::int32_t calls = -1, faults = -1, insured = -1;
    EXPECT_EQ(park.point->CountLiftStates(&calls, &faults, &insured), 2);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(faults, c.faults);
    // The extra one is the line controller's channel, which is monitored in each case.
    EXPECT_EQ(insured, c.insured + 1);
  }
  Park park;
  // Each output pointer may be null when only the number of lifts is wanted.
  EXPECT_EQ(park.point->CountLiftStates(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(static_cast<CPunct*>(park.root.m_children[1])->CountLiftStates(nullptr, nullptr, nullptr), 0);
}

TEST(WorkNodes, Texts) {
  Park park;
  Route route(5, 6, 7);
  CLift detached(nullptr);
  detached.CDev::Slot = &route.slot;
  // Sets all the address fields at once, so a row takes nothing over from the row before it.
  const auto set = [&detached](std::int32_t ident, std::int32_t idPro, std::int32_t subNet, std::int32_t um,
                               std::int32_t slot, std::int32_t addr) {
    detached.Ident = {};
    detached.Ident.Set(static_cast<std::uint32_t>(ident));
    detached.IDPro = idPro;
    detached.SubNet = subNet;
    detached.UM = um;
    detached.Slot = slot;
    detached.Addr = addr;
  };
  struct Row {
    const char* name;
    std::function<std::wstring()> text;
    std::wstring want;
  };
  // Rows run from top to bottom on the same park and the same detached lift. A row that changes
  // something either sets what it needs itself or, like the one that varies Typ, puts the old
  // value back.
  const Row rows[] = {
      {"id text, all zero",
       [&] {
         set(0, 0, 0, 0, 0, 0);
         return detached.GetIdText();
       },
       L""},
      {"id text, index",
       [&] {
         set(0, 7, 1, 2, 3, 4);
         return detached.GetIdText();
       },
       L" (Index:7)"},
      {"id text, identifier",
       [&] {
         set(12, 7, 1, 2, 3, 4);
         // Identifier 12 wins over index 7, and either wins over the address. Only when all are
         // zero is the text empty.
         return detached.GetIdText();
       },
       L" (ID:12)"},
      {"id text, address",
       [&] {
         set(0, 0, 1, 2, 3, 4);
         return detached.GetIdText();
       },
       L" (1:2:3:4)"},
      {"user name, address",
       [&] {
         set(0, 0, 1, 2, 3, 4);
         return detached.GetNameForUser();
       },
       L" (1:2:3:4) "},
      {"user name, identifier",
       [&] {
         set(12, 7, 1, 2, 3, 4);
         return detached.GetNameForUser();
       },
       L" (12) "},
      {"user name, index",
       [&] {
         set(0, 7, 1, 2, 3, 4);
         return detached.GetNameForUser();
       },
       L" (7) "},
      {"user name, no address",
       [&] {
         set(0, -3, 1, 2, 3, 0);
         // A negative index counts as none, and with Addr 0 the address is not shown either, which
         // leaves 0.
         return detached.GetNameForUser();
       },
       L" (0) "},
      {"user name, synthetic subnet",
       [&] {
         set(0, 0, 70000, 2, 3, 4);
         // A synthetic subnet such as 70000 has no address to show, so this ends at 0 too.
         return detached.GetNameForUser();
       },
       L" (0) "},
      {"detached display, identifier",
       [&] {
         set(12, 7, 1, 2, 3, 4);
         return detached.GetDisplayName();
       },
       L"12"},
      {"detached display, route",
       [&] {
         set(0, 0, 1, 2, 3, 4);
         // Console, line controller and slot come from the linked Route, 5:6:7, not from the
         // lift's own 1, 2 and 3. Only the last part, 4, is the lift's Addr.
         return detached.GetDisplayName();
       },
       L"5:6:7:4"},
      {"detached display, controller",
       [&] {
         set(0, 0, 1, 2, 3, 32);
         // Addr 32 is the controller itself, so the route stops at the slot.
         return detached.GetDisplayName2();
       },
       L"5:6:7"},
      {"detached display, index",
       [&] {
         set(0, 7, 1, 2, 3, 4);
         return detached.GetDisplayName();
       },
       L"7"},
      {"detached display, negative index",
       [&] {
         set(0, -4, 1, 2, 3, 0);
         return detached.GetDisplayName();
       },
       L"0"},
      {"detached number",
       [&] {
         // The detached lift has no street, house or name to show, so only the number in brackets
         // is left.
         detached.IdDB = 9;
         return detached.GetNameWithNumber();
       },
       L" (9)"},
      {"name with id", [&] { return park.unit->GetNameWithId(); }, L"п1 - Л-1 (ID:7)"},
      {"name with number", [&] { return park.unit->GetNameWithNumber(); }, L"Ленина,5,п1 (40)"},
      {"display name", [&] { return park.unit->GetDisplayName(); }, L"п1,5,Ленина"},
      {"display name 2", [&] { return park.unit->GetDisplayName2(); }, L"Ленина,5,п1 (Л-1)"},
      {"path", [&] { return park.unit->GetPathName(); }, L"Центр (ID:7)\r\nЛенина,5,п1 (Л-1)"},
      {"path with comment",
       [&] {
         // A comment adds a third line to the path; without one, as in the row above, there is no
         // trailing line break.
         park.controller->Comment = L"у входа";
         return park.controller->GetPathName();
       },
       L"Центр (100:0:1:32)\r\nЛенина,5,п2 (Л-2)\r\nу входа"},
      {"street", [&] { return park.street->GetFullName(); }, L"Центр,Ленина"},
      {"house", [&] { return park.home->GetFullName(); }, L"Центр,Ленина,5"},
      {"version 0x0312",
       [&] {
         // The expected text fits a low byte of 0x12, which is 18 and shown as 1.8, followed by
         // the high byte, 3.
         detached.m_version = 0x0312;
         detached.Type = 9;
         return detached.GetVersionText();
       },
       L"ЛБ-9 v1.8.3"},
      {"no version",
       [&] {
         // Version 0 leaves out the whole version part instead of showing zeros.
         detached.m_version = 0;
         detached.Type = 9;
         return detached.GetVersionText();
       },
       L"ЛБ-9"},
      {"point kind", [&] { return park.point->GetTypeName(); }, L"Диспетчеркая"},
      {"point prefix", [&] { return park.point->GetPrefix(); }, L""},
      {"street kind", [&] { return park.street->GetTypeName() + L"|" + park.street->GetPrefix(); },
       L"Улица|ул. "},
      {"house kind", [&] { return park.home->GetTypeName() + L"|" + park.home->GetPrefix(); }, L"Дом|д. "},
      {"lift kind (an escalator)", [&] { return park.unit->GetTypeName() + L"|" + park.unit->GetPrefix(); },
       L"Эскалатор|п. "},
      {"lift, moving walk, hoist, unknown kind",
       [&] {
         std::wstring kinds;
         for (int typ : {0, 2, 3, 4, -1}) {
           park.unit->Typ = typ;
           kinds += park.unit->GetTypeName() + L"|";
         }
         park.unit->Typ = 1;
         return kinds;
       },
       L"Лифт|Траволатор|Подъемник|????|????|"},
      {"group kind", [&] { return park.point->RootGroup.SubGroups[0]->GetTypeName(); }, L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.text(), r.want);
  }
}

TEST(WorkNodes, AccessBitsOfHousesAndStreets) {
  Park park;  // the lifts' Access: 6 and 3; the second house has none
  // 6 & 3 is 2, and 6 | 3 is 7.
  EXPECT_EQ(park.home->GetStateBitsAnd(), 2);
  EXPECT_EQ(park.home->GetStateBitsOr(), 7);
  // With no lifts the results are the neutral values: all bits set for And, none for Or. That is
  // why the empty house does not narrow the street's result below.
  EXPECT_EQ(park.emptyHome->GetStateBitsAnd(), -1);
  EXPECT_EQ(park.emptyHome->GetStateBitsOr(), 0);
  EXPECT_EQ(park.street->GetStateBitsAnd(), 2);
  EXPECT_EQ(park.home->GetFirstStateBits(), 6);
  EXPECT_EQ(park.emptyHome->GetFirstStateBits(), 6);  // from the street's first house
  // A lift with Access 0 is passed over, so the search goes on to the controller's 3. When that is
  // cleared as well, the result is 0.
  park.unit->Access = 0;
  EXPECT_EQ(park.emptyHome->GetFirstStateBits(), 3);
  park.controller->Access = 0;
  EXPECT_EQ(park.emptyHome->GetFirstStateBits(), 0);
  EXPECT_EQ(CStreet(park.point).GetStateBitsAnd(), -1);
}

TEST(WorkNodes, HouseInAnyGroupOfThePoint) {
  Park park;
  EXPECT_TRUE(park.home->InAnyGroup(park.point));
  EXPECT_FALSE(park.emptyHome->InAnyGroup(park.point));
  EXPECT_FALSE(park.home->InAnyGroup(static_cast<CPunctB*>(park.root.m_children[1])));
  park.point->RootGroup.SubGroups.RemoveLift(park.unit);
  EXPECT_TRUE(park.home->InAnyGroup(park.point));  // the nested group still holds the second lift
  // Called on the outer list, the removal also reaches the nested group that holds this lift.
  park.point->RootGroup.SubGroups.RemoveLift(park.controller);
  EXPECT_FALSE(park.home->InAnyGroup(park.point));
}

// The index is kind * 3 + phase, plus 39 when the first argument is true: 12 * 3 + 2 is 38, and 39
// + 38 is 77.
TEST(WorkNodes, StatePictureTable) {
  EXPECT_EQ(CLift::StateIconIndex(false, 0, 0), 0);
  EXPECT_EQ(CLift::StateIconIndex(false, 12, 2), 38);
  EXPECT_EQ(CLift::StateIconIndex(true, 0, 0), 39);
  EXPECT_EQ(CLift::StateIconIndex(true, 12, 2), 77);
  // Resource numbers do not follow the index: index 4 gives 151, while index 44 gives 150.
  EXPECT_EQ(CLift::StateIconResource(false, 1, 1), 151);
  EXPECT_EQ(CLift::StateIconResource(true, 1, 2), 150);
  EXPECT_EQ(CLift::StateIconResource(false, 8, 0), 158);
  EXPECT_EQ(CLift::StateIconResource(true, 8, 0), 246);
  EXPECT_EQ(CLift::StateIconResource(true, 12, 2), 288);
}

// Kind and phase have to be checked separately. Kind 1 with phase 3 would otherwise come to 1 * 3
// + 3 = 6, which is the first picture of kind 2.
TEST(WorkNodes, KindsAndSubStatesOutsideTheTablesGetTheDefaultPicture) {
  struct Case {
    const char* name;
    std::int32_t kind, phase;
  };
  const Case cases[] = {
      {"kind 13", 13, 0}, {"kind 255", 255, 1}, {"negative kind", -1, 0}, {"phase 3", 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLift::StateIconIndex(true, c.kind, c.phase), CLift::kDefaultIconIndex);
    EXPECT_EQ(CLift::StateIconResource(false, c.kind, c.phase), 133);
  }
  // Sub-states have a table of their own. Its last entry is 6, the value a new lift starts with,
  // and from 7 on the default 133 is returned.
  EXPECT_EQ(CLift::SubStateIconResource(6), 245);
  EXPECT_EQ(CLift::SubStateIconResource(0), 139);
  EXPECT_EQ(CLift::SubStateIconResource(7), 133);
  EXPECT_EQ(CLift::SubStateIconResource(200), 133);
}

TEST(WorkNodes, GroupsLeaveRoomForTheTabStripOfSeveralPoints) {
  Park park;
  const CGroupB& group = *park.point->RootGroup.SubGroups[0];
  // This setting lies outside Park and outlives it, so the test finishes with 96. The expected
  // offsets are 2 plus 18 for each 96 dpi: 20, 38 and 56.
  vexo::SetTabStripDpi(192);
  EXPECT_EQ(group.GetTopOffset(), 38);
  EXPECT_EQ(group.GetAbsRect().top, 38);
  vexo::SetTabStripDpi(1000);  // taken as 288
  EXPECT_EQ(group.GetTopOffset(), 56);
  vexo::SetTabStripDpi(96);
  EXPECT_EQ(group.GetTopOffset(), 20);
  // The point leaves the root's list before it is deleted, so the root keeps no pointer to a dead
  // node.
  CNodeB* north = park.root.m_children.back();
  park.root.m_children.pop_back();  // one point only: no tab strip
  delete north;
  EXPECT_EQ(group.GetTopOffset(), 0);
}

TEST(WorkNodes, DyingLiftLetsGoOfThePanelsCurrentLift) {
  Park park;
  park.point->m_curLift = park.unit;
  // The lift is already out of its house's list when it dies, so its destructor cannot count on
  // being found there. It still has to clear m_curLift, or the point would keep a pointer to freed
  // memory.
  park.home->m_children.erase(park.home->m_children.begin());
  delete park.unit;
  EXPECT_EQ(park.point->m_curLift, nullptr);
}
