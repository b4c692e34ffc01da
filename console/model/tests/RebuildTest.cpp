/*
 * Checks two steps that follow loading a structure: merging the console's saved copy into the one
 * the server sent, and rebuilding the lift index of the root. Both start from the small park text
 * of the fixture, edited by string replacement so that each side differs just where a rule is
 * tested. The merge changes the server's root in place and reads the local one.
 */
#include <string>

#include <gtest/gtest.h>

#include "console/model/Group.h"
#include "console/model/Punct.h"
#include "console/model/RootRebuild.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RecordingShell.h"

namespace {

using vexo::testing::kSmallPark;
using vexo::testing::LoadPark;
using vexo::testing::NetPark;
using vexo::testing::ParkLiftGuid;
using vexo::testing::PointAt;
using vexo::testing::RecordingShell;
using vexo::testing::WorkRoot;

// Replaces the first occurrence. If the fixture no longer holds the text, the expectation fails
// and the text returns unchanged, so the test goes on without reading past the end.
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::wstring::npos) << "fixture text";
  return at == std::wstring::npos ? text : text.replace(at, from.size(), to);
}

// The structure saved on this console: its own window settings, and beside the server's groups
// one the server has since deleted (IdDB 5) and one made here (IdDB 0).
std::wstring LocalPark() {
  // TypProfil stands in the local text alone, so the 0 expected after the merge shows that this
  // attribute is not carried over.
  std::wstring x = Replace(kSmallPark, L"CRC=\"77\"",
                           L"CRC=\"77\" AvtoOpenNewErr=\"1\" TreePos=\"1,2,3\" TypProfil=\"1\"");
  x = Replace(x, L"TypViewLift=\"2\" AskLift=\"1\"",
              L"TypViewLift=\"2\" AskLift=\"1\" SpeakGDP=\"0\" FonGrp=\"1,2,3\"");
  return Replace(
      x, L"</GROUP></GROUP>\r\n",
      L"</GROUP></GROUP>\r\n<GROUP Number=\"3\" Name=\"Старая\" Rect=\"1,2,3,4\" IdDB=\"5\"/>"
      L"<GROUP Number=\"4\" Name=\"Новая\" Rect=\"5,6,70,80\" Color=\"255,0,0\" FileMap=\"plan.bmp\" "
      L"NoBorder=\"1\"/>");
}

std::wstring ServerPark() {
  std::wstring x = Replace(kSmallPark, L"TimeDriv=\"90\" CRC=\"77\"", L"TimeDriv=\"300\" CRC=\"99\"");
  return Replace(x, L"Name=\"Парк\"", L"Name=\"Сервер\"");
}

}  // namespace

TEST(MergeAfterLoad, TakesTheConsolesSettingsAndTheGroupsMadeHere) {
  WorkRoot local, root;
  LoadPark(local, LocalPark());
  LoadPark(root, ServerPark());
  ASSERT_EQ(PointAt(local, 0)->GetViewKind(), 6);  // panels with a lift known by identifier
  ASSERT_EQ(PointAt(root, 0)->TypViewLift, 2);

  MergeGroupsAfterLoad(root, local);

  EXPECT_EQ(root.Name, L"Парк");
  EXPECT_EQ(root.TimeDriv, 90);
  EXPECT_EQ(root.AvtoOpenNewErr, 1);
  EXPECT_EQ(root.TreePos, L"1,2,3");
  EXPECT_EQ(root.CRC, 99u);  // the server's
  EXPECT_EQ(root.TypProfil, 0);
  EXPECT_EQ(root.m_element.GetAttribute(L"TimeDriv").value_or(L""), L"90");

  CPunct& point = *PointAt(root, 0);
  // The merge stores the kind the local point resolves to, 6, and not the 2 written in its text.
  EXPECT_EQ(point.TypViewLift, 6);
  EXPECT_EQ(point.SpeakGDP, 0);
  // The three numbers are packed lowest byte first: 1, 2, 3 gives 0x030201. The group's colour
  // follows the same order, so "255,0,0" reads as 255.
  EXPECT_EQ(point.FonGrp, 1u | 2u << 8 | 3u << 16);
  EXPECT_EQ(point.m_element.GetAttribute(L"TypViewLift").value_or(L""), L"6");

  const auto& groups = point.RootGroup.SubGroups;
  ASSERT_EQ(groups.size(), 2u);  // the server's 50 and the one made here; 5 is gone
  EXPECT_EQ(groups[0]->IdDB, 50);
  const CGroupB& made = *groups[1];
  EXPECT_NE(dynamic_cast<const CGroup*>(&made), nullptr);
  EXPECT_EQ(made.IdDB, 0);
  EXPECT_EQ(made.Number, 4);
  EXPECT_EQ(made.Name, L"Новая");
  EXPECT_EQ(made.Rect, (GroupRect{5, 6, 70, 80}));
  EXPECT_EQ(made.Color, 255u);
  EXPECT_EQ(made.NoBorder, 1);
  EXPECT_EQ(made.FileMap, L"plan.bmp");
  EXPECT_EQ(made.m_element.GetAttribute(L"Name").value_or(L""), L"Новая");
  // A point without a twin stays as the server sent it.
  EXPECT_EQ(PointAt(root, 1)->SpeakGDP, 1);
}

TEST(Rebuild, IndexesEveryLiftByIdDBAndReportsSharedGuids) {
  WorkRoot root;
  // The identifiers come as 42, 40, 41, out of order, and lift 41 carries the GUID of lift 40.
  LoadPark(root, NetPark({{0, 1, 0, 1, 4, 0, 0, 42},
                          {1, 1, 0, 1, 5, 0, 0, 40},
                          {0, 1, 0, 2, 4, 0, 0, 41, L"GUID=\"" + ParkLiftGuid(40) + L"\""}},
                         2));
  // Emptied first so that the entries checked below can come from the rebuild alone.
  root.LiftIndex.clear();
  CStruct rootStruct;
  RecordingShell shell;
  EXPECT_TRUE(RebuildRoot(root, rootStruct, {&root, &shell, nullptr, nullptr}));
  // A shared GUID drops no lift: all three are indexed in ascending IdDB, the rebuild still
  // returns true, and the clash shows as a single message.
  ASSERT_EQ(root.LiftIndex.size(), 3u);
  EXPECT_EQ(root.LiftIndex[0]->IdDB, 40);
  EXPECT_EQ(root.LiftIndex[2]->IdDB, 42);
  EXPECT_EQ(root.LiftIndex.Find(41)->IdDB, 41);
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_NE(root.messages[0].find(L"Одинаковые идентификаторы"), std::wstring::npos);
  EXPECT_EQ(PointAt(root, 0)->Lifts.size(), 2u);
  EXPECT_EQ(rootStruct.CountSlots(), 2);
}
