// The simulator's users document, as the live console's administrator gets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/link/testsupport/PeerProcess.h"
#include "console/model/LiftB.h"
#include "console/users/TabUserDisp.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tests/peers/ParkSim.h"

namespace {

// A structure root that reports nowhere, for the park with its users inside.
class Park : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

// Both ways of getting the tables are held to these same expectations. The ASSERTs leave only this
// function, so the calling test goes on after a failure.
void ExpectParkUsers(const CTabUserDisp& table, int streets) {
  ASSERT_EQ(table.Users.m_children.size(), 4u);
  // One group for each street: the groups are stored from 0, while the numbers given to HasRight
  // start at 1, so the last street's group is number streets.
  ASSERT_EQ(table.Groups.m_children.size(), static_cast<std::size_t>(streets));
  EXPECT_EQ(table.Groups.m_children[1]->Name, vexo::sim::ParkStreetName(1));
  const CUserDisp& admin = *table.Users.FindByName(L"ADMIN");
  const CUserDisp& second = *table.Users.FindByName(L"disp2");
  EXPECT_EQ(admin.Flags & Journal::UserA::kAdministrator, Journal::UserA::kAdministrator);
  EXPECT_EQ(table.Users.FindByName(L"blocked")->Flags & Journal::UserA::kBlocked, Journal::UserA::kBlocked);
  EXPECT_EQ(second.GetPathName(), L"disp1\\disp2");
  EXPECT_TRUE(second.HasRight(0, streets));  // access on every street, through the source
  EXPECT_TRUE(second.HasRight(1, 2));        // control on the first two
  EXPECT_FALSE(second.HasRight(1, 3));
  EXPECT_TRUE(second.HasRight(6, 1));  // its own
  EXPECT_FALSE(second.HasRight(6, 2));
  ASSERT_EQ(second.TabAlertMsg.m_children.size(), 1u);
  // The children are held as base pointers and the cast is not checked at run time, so the count
  // is asserted first.
  const auto& alert = *static_cast<const CAlertMsg*>(second.TabAlertMsg.m_children[0]);
  EXPECT_EQ(alert.OwnerNumber, 3);
  ASSERT_EQ(alert.m_children.size(), 1u);
  EXPECT_EQ(static_cast<const CAlertLift*>(alert.m_children[0])->CodLift, 1);
  // Tested before use, since the pointer can be null.
  ASSERT_NE(table.Profiles(), nullptr);
  const auto& profile = *static_cast<const CRootP*>(table.Profiles()->m_children.at(0));
  EXPECT_EQ(profile.Name, L"Общий");
  // The profile names its point by id, which has to be the id of the park's own point for the two
  // to fit together.
  EXPECT_EQ(static_cast<const CPunctP*>(profile.m_children.at(0))->IdPunct, vexo::sim::kParkPointIdDB);
}

TEST(ParkUsers, TheSimulatorsDocumentHoldsItsUsersGroupsAndRights) {
  vexo::test::TempDir dir;
  const auto out = dir.Path() / "users.xml";
  vexo::test::PeerProcess sim(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim",
                              {"users", "--out", out.string(), "--lifts", "40", "--streets", "3"});
  // Waits up to ten seconds for the simulator's line with the counts. It is asserted because the
  // file is read right after it.
  ASSERT_EQ(sim.NextLine(std::chrono::seconds(10)), "USERS 4 GROUPS 3");
  const auto text = vexo::ReadWholeFile(out);
  ASSERT_TRUE(text);
  CTabUserDispCfg table;
  table.LoadXMLText(vexo::FromUtf8(*text));
  ExpectParkUsers(table, 3);
}

TEST(ParkUsers, TheParkCarriesTheSameTablesForTheRemoteRoadAndItsLiftsInTheirStreetsGroups) {
  vexo::sim::ParkShape shape;
  shape.lifts = 40;
  shape.streets = 3;
  Park park;
  park.XMLCreateDoc();
  // With true as its second argument ParkText puts the users' tables into the structure text; the
  // plain park below is made without it.
  park.XMLLoadText(vexo::FromUtf8(vexo::sim::ParkText(shape, true)));
  CTabUserDispCfg table;
  table.LoadFromStructure(park);
  ExpectParkUsers(table, 3);
  // Lifts 1 to 14 stand on the first street, 15 to 27 on the second.
  EXPECT_EQ(park.FindLiftByGuid(TextToGuid(vexo::sim::ParkLiftGuid(0, 1)))->Access, 1);
  // ParkLiftGuid takes the street from 0 and the lift from 1. The mask is 1 << street: 2 for the
  // second street, and 4 for the third, where lift 40 stands.
  EXPECT_EQ(park.FindLiftByGuid(TextToGuid(vexo::sim::ParkLiftGuid(1, 15)))->Access, 2);
  EXPECT_EQ(park.FindLiftByGuid(TextToGuid(vexo::sim::ParkLiftGuid(2, 40)))->Access, 4);
  CTabUserDispCfg none;
  Park plain;
  plain.XMLCreateDoc();
  plain.XMLLoadText(vexo::FromUtf8(vexo::sim::ParkText(shape)));
  // A structure without users is not an error: the table just stays empty.
  none.LoadFromStructure(plain);
  EXPECT_TRUE(none.Users.m_children.empty());
}

}  // namespace
