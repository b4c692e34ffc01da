#include <gtest/gtest.h>

#include "console/model/Group.h"
#include "console/model/Punct.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/text/Format.h"

namespace {

using vexo::testing::DumpGroups;
using vexo::testing::kSmallPark;
using vexo::testing::LoadPark;
using vexo::testing::WorkRoot;

constexpr wchar_t kG1[] = L"000000010000400080000000000000A1";
constexpr wchar_t kG2[] = L"000000020000400080000000000000A2";
constexpr wchar_t kG3[] = L"000000030000400080000000000000A3";

// The console's own copy of the park: the same lifts and a third one, the groups rearranged, a
// subgroup renamed and two new ones the server has not numbered.
std::wstring LocalPark() {
  return vexo::Format(
      L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><PULT Name=\"Парк\"><DISP Name=\"Центр\" "
      L"IdDB=\"10\">"
      L"<STREET Name=\"Ленина\"><HOME Name=\"5\"><LIFT Name=\"п1\" GUID=\"%s\"/><LIFT Name=\"п2\" "
      L"GUID=\"%s\"/>"
      L"<LIFT Name=\"п3\" GUID=\"%s\"/></HOME></STREET>"
      L"<GROUP Number=\"1\" Name=\"Все лифты\" Rect=\"0,0,800,500\" Color=\"1,2,3\" NoBorder=\"1\" "
      L"IdDB=\"50\">"
      L"<LIFT GUID=\"%s\" Point=\"70,80\"/><LIFT GUID=\"%s\" Point=\"1,2\"/><LIFT GUID=\"%s\" Point=\"3,3\"/>"
      L"<GROUP Number=\"2\" Name=\"Двор-2\" Rect=\"5,6,7,8\" IdDB=\"51\"/>"
      L"<GROUP Number=\"9\" Name=\"Новая\" Rect=\"1,1,90,90\" FileMap=\"plan.bmp\">"
      L"<GROUP Number=\"4\" Name=\"Вложенная\" Rect=\"2,2,20,20\"/></GROUP>"
      L"</GROUP></DISP></PULT>",
      kG1, kG2, kG3, kG1, kG2, kG3);
}

CPunct& FirstPoint(CRootB& root) { return *static_cast<CPunct*>(root.m_children.at(0)); }

// The groups as the park's document holds them, read back by a fresh root.
std::wstring GroupsSaved(CRootB& root) {
  WorkRoot again;
  LoadPark(again, root.m_document.Text());
  return DumpGroups(FirstPoint(again).RootGroup.SubGroups, 0);
}

}  // namespace

TEST(GroupTree, MergeTakesTheLocalArrangement) {
  WorkRoot park;
  LoadPark(park);
  CPunct& point = FirstPoint(park);
  // The second lift is in no group of the new tree, so the local member of it joins.
  point.RootGroup.SubGroups.RemoveLiftByGuid(TextToGuid(kG2));
  WorkRoot local;
  LoadPark(local, LocalPark());
  ASSERT_EQ(FirstPoint(local).RootGroup.SubGroups[0]->Members.size(), 3u);

  CGroup::MergeTree(*point.RootGroup.SubGroups[0], *FirstPoint(local).RootGroup.SubGroups[0]);

  const std::wstring want = vexo::Format(
      L"GROUP Все лифты 1 0,0,800,500 30201\n"
      L" MEMBER %s 70,80 -> Центр,Ленина,5,п1\n"
      L" MEMBER %s 1,2 -> Центр,Ленина,5,п2\n"
      L" GROUP Двор-2 2 5,6,7,8 f0fbff\n"
      L" GROUP Новая 9 1,1,90,90 f0fbff\n"
      L"  GROUP Вложенная 4 2,2,20,20 f0fbff\n",
      kG1, kG2);
  EXPECT_EQ(DumpGroups(point.RootGroup.SubGroups, 0), want);
  EXPECT_EQ(GroupsSaved(park), want);
  const CGroupB& added = *point.RootGroup.SubGroups[0]->SubGroups[1];
  EXPECT_NE(dynamic_cast<const CGroup*>(&added), nullptr);
  EXPECT_EQ(added.FileMap, L"plan.bmp");
  // The third lift is not in the new tree: its member is dropped.
  EXPECT_EQ(point.RootGroup.SubGroups.FindMember(TextToGuid(kG3)), nullptr);
  EXPECT_EQ(point.RootGroup.SubGroups[0]->NoBorder, 1);
}

TEST(GroupTree, CopyWithRenumberingTakesTheNextFreeNumbers) {
  WorkRoot park;
  LoadPark(park);
  CPunct& point = FirstPoint(park);
  WorkRoot local;
  LoadPark(local, LocalPark());
  const CGroupB& source = *FirstPoint(local).RootGroup.SubGroups[0]->SubGroups[1];  // "Новая" and its child

  for (const bool renumber : {true, false}) {
    SCOPED_TRACE(renumber);
    auto group = point.CreateGroup();
    group->Number = 5;
    group->Name = L"Копия";
    CGroupB& made = *point.RootGroup.SubGroups.emplace_back(std::move(group));
    made.XMLCreate();
    const std::int32_t before = point.RootGroup.SubGroups.MaxNumber();
    CGroup::CopyTree(made, *FirstPoint(local).RootGroup.SubGroups[0], renumber);
    ASSERT_EQ(made.SubGroups.size(), 2u);
    EXPECT_EQ(made.SubGroups[0]->Number, renumber ? before + 1 : 2);
    EXPECT_EQ(made.SubGroups[1]->Number, renumber ? before + 2 : 9);
    ASSERT_EQ(made.SubGroups[1]->SubGroups.size(), 1u);
    EXPECT_EQ(made.SubGroups[1]->SubGroups[0]->Number, renumber ? before + 3 : 4);
    EXPECT_EQ(made.SubGroups[1]->SubGroups[0]->Name, source.SubGroups[0]->Name);
    // Both members' lifts are in the point (each is copied even though another group holds it);
    // the third lift's is not.
    ASSERT_EQ(made.Members.size(), 2u);
    EXPECT_EQ(made.Members[0]->Lift, point.FindLiftByGuid(TextToGuid(kG1)));
    EXPECT_EQ(made.Members[1]->Point, (GroupPoint{1, 2}));
    point.RootGroup.SubGroups.RemoveGroup(&made);
  }
}
