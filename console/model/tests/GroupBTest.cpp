/*
 * Checks the tree of groups under a dispatch point: loading it from XML, saving it, keeping
 * members sorted and unique, and the geometry for hit tests, marking and spreading. A test hands
 * group text to Load(), which wraps it in a structure, makes a new point with nine lifts of known
 * GUID and lets that point read its groups; the test then works on the tree through Top(). Tree
 * and document must change together, so many tests also search the document's text. Messages
 * gather in root over several loads, so a test that counts them clears them first.
 */
#include "console/model/GroupB.h"

#include <functional>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/StreetB.h"
#include "console/model/tests/TestRoot.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

// Pads to 32 hex digits, so G(5) is 31 zeros and a 5. The number is written in hex: G(42) ends in
// 2A.
std::wstring G(int n) { return vexo::Format(L"%032X", n); }
GuidBytes Guid(int n) { return TextToGuid(G(n)); }

// A dispatch point with one street and home that hold the lifts 1 to 9 by GUID; its groups are
// made by the test's factory.
class TestPunct : public CPunctB {
 public:
  using MakeGroup = std::function<std::unique_ptr<CGroupB>(CPunctB*)>;
  // The lifts are built here without any XML because they must exist before the groups are read: a
  // member whose GUID matches no lift of the point is dropped from an ordinary group.
  TestPunct(CNodeB* parent, MakeGroup make) : CPunctB(parent), m_make(std::move(make)) {
    // release() gives the new node up to the tree. The casts here rely on AddChild() returning the
    // node it was given.
    auto* street = static_cast<CStreetB*>(AddChild(CreateStreet().release()));
    auto* home = static_cast<CHomeB*>(street->AddChild(street->CreateHome().release()));
    for (int n = 1; n <= 9; ++n) {
      auto* lift = static_cast<CLiftB*>(home->AddChild(home->CreateLift().release()));
      lift->GUID = Guid(n);
      Lifts.push_back(lift);
    }
  }
  std::unique_ptr<CGroupB> CreateGroup() override { return m_make(this); }

 private:
  MakeGroup m_make;
};

// Differs from a plain group only in the type it reports, which is enough to make loading keep
// members of unknown lifts.
class ProfileGroup : public CGroupB {
 public:
  using CGroupB::CGroupB;
  std::int32_t GetType() const override { return kTypeGroupP; }
};

// Makes subgroups of its own class, so parent and child both report an offset of 7 and an offset
// added once per level would show.
class OffsetGroup : public CGroupB {
 public:
  using CGroupB::CGroupB;
  std::unique_ptr<CGroupB> CreateGroup() override { return std::make_unique<OffsetGroup>(this, m_owner); }
  std::int32_t GetTopOffset() const override { return 7; }
};

// A structure whose "DISP" holds the text's groups, loaded the way the point loads them.
class Groups : public ::testing::Test {
 protected:
  // Loaded by the point itself, as the structure loads it.
  template <typename Group = CGroupB>
  void Load(std::wstring_view groups) {
    // Each call makes a new point and redirects punct to it. References taken from Top() before
    // belong to the earlier point and must be fetched again.
    root.Load(L"<PULT><DISP>" + std::wstring(groups) + L"</DISP></PULT>");
    // The template argument picks the class of the top-level groups; their parent is the point's
    // root group, which is only a container.
    punct = new TestPunct(&root, [](CPunctB* p) { return std::make_unique<Group>(&p->RootGroup, p); });
    root.AddChild(punct);
    punct->XMLLoad(TestRoot::Child(root.m_element, L"DISP"));
  }
  CGroupVector& Top() { return punct->RootGroup.SubGroups; }
  CGroupB& Top(std::size_t i) { return *Top()[i]; }
  std::wstring Attr(const vexo::XmlNode& e, const wchar_t* name) {
    // Tells a missing attribute from one that is present but empty.
    return e.GetAttribute(name).value_or(L"<none>");
  }

  TestRoot root;
  TestPunct* punct = nullptr;
};

}  // namespace

TEST_F(Groups, ReadsColoursRectanglesAndFlags) {
  struct Case {
    const char* name;
    std::wstring attrs;
    GroupRect rect;
    std::uint32_t color;
    std::int32_t decor;
  };
  // Colours hold red in the lowest byte: '1,2,3' is 1 + 2 * 256 + 3 * 65536 = 0x030201. Each
  // number is cut to its low byte, so 300 becomes 300 - 256 = 44, and numbers left out count as 0.
  // A colour that can't be read gives 0, not the new group's colour, which stays only when the
  // attribute is absent.
  const Case cases[] = {
      {"nothing given keeps a new group's values", L"", {}, CGroupB::kNewColor, 0},
      {"colour of two numbers", L"Color='255,0'", {}, 0x0000FF, 0},
      {"colour takes each number's low byte", L"Color='300,0,0'", {}, 44, 0},
      {"colour order red green blue", L"Color='1,2,3'", {}, 0x030201, 0},
      {"colour that is no number", L"Color='red'", {}, 0, 0},
      {"rectangle of two numbers", L"Rect='10,20'", {10, 20, 0, 0}, CGroupB::kNewColor, 0},
      {"rectangle with blanks and signs", L"Rect=' -5, 6,+7,8'", {-5, 6, 7, 8}, CGroupB::kNewColor, 0},
      {"any decor reads as one", L"Decor='5'", {}, CGroupB::kNewColor, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The blanks around the name are part of every case; the expected name is trimmed.
    Load(L"<GROUP Name=' A ' Number='4' " + c.attrs + L"/>");
    const CGroupB& g = Top(0);
    EXPECT_EQ(g.Rect, c.rect);
    EXPECT_EQ(g.Color, c.color);
    EXPECT_EQ(g.Decor, c.decor);
    EXPECT_EQ(g.Name, L"A");
    EXPECT_EQ(g.Number, 4);
  }
}

TEST_F(Groups, IntegerThatDoesNotConvertAbortsTheLoad) {
  try {
    Load(L"<GROUP Number='4x'/>");
    // Reached only if the load returns normally. An integer with trailing letters must stop the
    // load, unlike an unreadable colour, which is read as 0.
    FAIL() << "no error";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при чтении параметра Number элемента GROUP");
  }
}

TEST_F(Groups, NestingDeeperThanAMapCanMeanIsRefused) {
  // Writes all opening tags before all closing ones, so each group is the only child of the one
  // before it and the depth equals the number of tags.
  const auto nested = [](int depth) {
    std::wstring text;
    for (int i = 0; i < depth; ++i) text += L"<GROUP>";
    for (int i = 0; i < depth; ++i) text += L"</GROUP>";
    return text;
  };
  Load(nested(CGroupB::kMaxDepth));
  int depth = 0;
  // Follows the first child down until a level is empty, counting the top level as 1.
  for (const CGroupVector* level = &Top(); !level->empty(); level = &(*level)[0]->SubGroups) ++depth;
  EXPECT_EQ(depth, CGroupB::kMaxDepth);
  // One level more, or a hundred thousand: a clear refusal, not an exhausted stack.
  for (int deeper : {CGroupB::kMaxDepth + 1, 100000}) {
    SCOPED_TRACE(deeper);
    try {
      Load(nested(deeper));
      FAIL() << "no error";
    } catch (const ErrorXML& e) {
      // The message spells the limit out as 64, so changing kMaxDepth means changing this text as
      // well.
      EXPECT_EQ(e.Text(), L"Группы вложены глубже 64 уровней");
    }
  }
}

TEST_F(Groups, WritesAttributesByTheirRules) {
  Load(L"<GROUP Name='A' Decor='5' FileMap='map.bmp' IdDB='3'/>");
  CGroupB& loaded = Top(0);
  loaded.XMLSave();
  // The 5 from the file became 1 on loading, so saving writes 1 and not the original text.
  EXPECT_EQ(Attr(loaded.m_element, L"Decor"), L"1");
  EXPECT_EQ(Attr(loaded.m_element, L"FileMap"), L"map.bmp");
  EXPECT_EQ(Attr(loaded.m_element, L"IdDB"), L"3");
  // All three attributes are in the element from the save before, so the next save has to remove
  // them and not just leave them unwritten. Of the Decor values tried here, 1 is written and 2 is
  // not.
  loaded.Decor = 2;
  loaded.FileMap.clear();
  loaded.IdDB = 0;
  loaded.XMLSave();
  EXPECT_EQ(Attr(loaded.m_element, L"Decor"), L"<none>");
  EXPECT_EQ(Attr(loaded.m_element, L"FileMap"), L"<none>");
  EXPECT_EQ(Attr(loaded.m_element, L"IdDB"), L"<none>");

  // A new top-level group hangs under "DISP", its subgroup under it, each with every attribute
  // that is always written.
  auto fresh = punct->RootGroup.CreateGroup();
  fresh->XMLCreate();
  EXPECT_EQ(fresh->m_element.Parent(), punct->m_element);
  // The colour is kNewColor written as red, green and blue. Decor and FileMap are left out at
  // their defaults, while zeros and the empty name are written.
  const struct {
    const wchar_t* name;
    const wchar_t* want;
  } written[] = {
      {L"Name", L""},         {L"Number", L"0"},     {L"Rect", L"0,0,0,0"}, {L"Color", L"255,251,240"},
      {L"NoNewError", L"0"},  {L"Trasparent", L"0"}, {L"NoBorder", L"0"},   {L"Decor", L"<none>"},
      {L"FileMap", L"<none>"}};
  for (const auto& w : written) {
    SCOPED_TRACE(vexo::ToUtf8(w.name));
    EXPECT_EQ(Attr(fresh->m_element, w.name), w.want);
  }
  // Neither fresh nor sub has been added to a SubGroups list; the place of their elements follows
  // from the parent that created them.
  auto sub = fresh->CreateGroup();
  sub->XMLCreate();
  EXPECT_EQ(sub->m_element.Parent(), fresh->m_element);
  auto member = sub->CreateMember();
  member->GUID = Guid(0xAB);
  member->Point = {-3, 4};
  member->XMLCreate();
  EXPECT_EQ(member->m_element.Parent(), sub->m_element);
  EXPECT_EQ(Attr(member->m_element, L"GUID"), G(0xAB));
  EXPECT_EQ(Attr(member->m_element, L"Point"), L"-3,4");

  // The container has no element of its own.
  punct->RootGroup.XMLCreate();
  EXPECT_TRUE(punct->RootGroup.m_element.IsNull());
}

TEST_F(Groups, UnknownContentSurvivesLoadAndSave) {
  Load(
      L"<GROUP Name='A' Extra='keep'><!--note--><NOTE a='1'/>"
      L"<LIFT GUID='" +
      G(1) +
      L"' Point='1,2' Other='x'/>"
      L"<LIFT GUID='" +
      G(42) + L"' Point='3,4'/></GROUP>");
  CGroupB& g = Top(0);
  // The tree drops that member, but its element must stay in the document, as the search below
  // requires.
  ASSERT_EQ(g.Members.size(), 1u);  // lift 42 is not in the structure
  g.Name = L"B";
  // Group and member are saved one by one, so each has the chance to lose an attribute or child it
  // does not know.
  g.XMLSave();
  g.Members[0]->XMLSave();
  const std::wstring text = root.m_document.Text();
  for (const std::wstring& part : {std::wstring(L"Extra=\"keep\""), std::wstring(L"<!--note-->"),
                                   std::wstring(L"<NOTE a=\"1\""), std::wstring(L"Other=\"x\""),
                                   L"GUID=\"" + G(42) + L"\" Point=\"3,4\"", std::wstring(L"Name=\"B\"")}) {
    SCOPED_TRACE(vexo::ToUtf8(part));
    EXPECT_NE(text.find(part), std::wstring::npos) << vexo::ToUtf8(text);
  }
}

TEST_F(Groups, MembersAreSortedByGuidAndFoundByBinarySearch) {
  // The lower-case element name counts as a member as well, and a point of one number gets 0 as
  // its second coordinate.
  Load(L"<GROUP Name='A'><lift GUID='" + G(3) + L"' Point='5'/><LIFT GUID='" + G(0x100) + L"'/><LIFT GUID='" +
       G(1) + L"' Point='7,8' IdDB='12'/></GROUP>");
  // 0x100 is no lift of the point; the others resolve.
  CGroupB& g = Top(0);
  ASSERT_EQ(g.Members.size(), 2u);
  // In the text GUID 3 comes before GUID 1, so this order is the result of sorting.
  EXPECT_EQ(g.Members[0]->GUID, Guid(1));
  EXPECT_EQ(g.Members[1]->GUID, Guid(3));
  EXPECT_EQ(g.Members[0]->Point, (GroupPoint{7, 8}));
  EXPECT_EQ(g.Members[0]->IdDB, 12);
  EXPECT_EQ(g.Members[1]->Point, (GroupPoint{5, 0}));
  EXPECT_EQ(g.Members[1]->Lift, punct->FindLiftByGuid(Guid(3)));

  // The first byte in memory decides before the last, whatever the text's order of digits.
  auto early = g.CreateMember();
  early->GUID = GuidBytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
  auto late = g.CreateMember();
  late->GUID = GuidBytes{0x01};
  // The later GUID goes in first, so AddMember() has to place the second one ahead of it.
  // Appending would break the order that the binary search needs.
  g.AddMember(std::move(late));
  g.AddMember(std::move(early));
  for (const GuidBytes& guid :
       {Guid(1), Guid(3), GuidBytes{0x01}, GuidBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}}) {
    SCOPED_TRACE(vexo::ToUtf8(GuidToText(guid)));
    ASSERT_NE(g.FindMemberByGuid(guid), nullptr);
    EXPECT_EQ(g.FindMemberByGuid(guid)->GUID, guid);
  }
  // Lift 2 belongs to the point but not to this group, which gives null.
  EXPECT_EQ(g.FindMemberByGuid(Guid(2)), nullptr);
}

TEST_F(Groups, LiftInTwoGroupsStaysInTheFirst) {
  struct Case {
    const char* name;
    std::wstring groups;
    std::wstring keeper;  // the group that holds the lift
    std::wstring loser;   // the group that lost it
  };
  const std::wstring lift = L"<LIFT GUID='" + G(5) + L"'/>";
  // The lift stays where its element comes first in the text, whatever the depth. In the fourth
  // case subgroup C stands before its parent's own LIFT, so C keeps the lift and the parent A
  // loses it.
  const Case cases[] = {
      {"two top-level groups", L"<GROUP Name='A'>" + lift + L"</GROUP><GROUP Name='B'>" + lift + L"</GROUP>",
       L"A", L"B"},
      {"a subgroup of a later group",
       L"<GROUP Name='A'>" + lift + L"</GROUP><GROUP Name='B'><GROUP Name='C'>" + lift + L"</GROUP></GROUP>",
       L"A", L"C"},
      {"a group and its own subgroup",
       L"<GROUP Name='A'>" + lift + L"<GROUP Name='C'>" + lift + L"</GROUP></GROUP>", L"A", L"C"},
      {"a subgroup before its group's own member",
       L"<GROUP Name='A'><GROUP Name='C'>" + lift + L"</GROUP>" + lift + L"</GROUP>", L"C", L"A"},
      {"twice in one group", L"<GROUP Name='A'>" + lift + lift + L"</GROUP>", L"A", L"A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expects exactly one message, so those of the case before have to go.
    root.messages.clear();
    Load(c.groups);
    const CLiftInGroup* m = Top().FindMember(Guid(5));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Group()->Name, c.keeper);
    EXPECT_EQ(m->Lift, punct->FindLiftByGuid(Guid(5)));
    int held = 0;
    // A std::function, because the lambda calls itself by name to go down into the subgroups.
    std::function<void(const CGroupVector&)> count = [&](const CGroupVector& v) {
      for (const auto& g : v) {
        held += g->FindMemberByGuid(Guid(5)) ? 1 : 0;
        // When the lift stands twice in one group, keeper and loser are the same and that group
        // must still have it.
        if (g->Name == c.loser && g->Name != c.keeper) {
          EXPECT_EQ(g->FindMemberByGuid(Guid(5)), nullptr);
        }
        count(g->SubGroups);
      }
    };
    count(Top());
    EXPECT_EQ(held, 1);
    ASSERT_EQ(root.messages.size(), 1u);
    // The message names the group that keeps the lift, not the one that was refused it.
    EXPECT_EQ(root.messages[0], L"Лифт " + G(5) + L" уже включен в группу " + c.keeper);
  }
}

TEST_F(Groups, MemberOfAnUnknownLiftIsDroppedUnlessTheGroupIsAProfiles) {
  const std::wstring groups = L"<GROUP Name='A'><LIFT GUID='" + G(77) + L"'/></GROUP>";
  Load(groups);
  EXPECT_TRUE(Top(0).Members.empty());
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_EQ(root.messages[0], L"Лифт " + G(77) + L" указаный в группе A, не заведен в структуре");

  root.messages.clear();
  Load<ProfileGroup>(groups);
  ASSERT_EQ(Top(0).Members.size(), 1u);
  // The member stays with a null Lift, so code that walks a profile's members must check the
  // pointer before using it.
  EXPECT_EQ(Top(0).Members[0]->Lift, nullptr);
  EXPECT_TRUE(root.messages.empty());
}

TEST_F(Groups, NestedRectanglesAndHitTests) {
  Load<OffsetGroup>(
      L"<GROUP Name='top' Rect='100,50,300,250'><GROUP Name='sub' Rect='10,20,60,70'>"
      L"<LIFT GUID='" +
      G(1) +
      L"' Point='3,4'/></GROUP></GROUP>"
      L"<GROUP Name='other' Rect='400,0,500,100'/>");
  const CGroupB& top = Top(0);
  const CGroupB& sub = *top.SubGroups[0];
  // The top offset moves the rectangle down without resizing it: 50 + 7 = 57 and 250 + 7 = 257.
  EXPECT_EQ(top.GetAbsRect(), (GroupRect{100, 57, 300, 257}));
  // A subgroup's coordinates start at its parent's absolute corner: 100 + 10 = 110 and 57 + 20 =
  // 77 for the left top, 100 + 60 = 160 and 57 + 70 = 127 for the right bottom.
  EXPECT_EQ(sub.GetAbsRect(), (GroupRect{110, 77, 160, 127}));  // the offset counts once
  // A member's point counts from its group's absolute corner: 110 + 3 and 77 + 4.
  EXPECT_EQ(sub.Members[0]->GetPoint(), (GroupPoint{113, 81}));

  struct Case {
    const char* name;
    std::int32_t x, y;
    const CGroupB* want;
  };
  // Left and top edges belong to a rectangle, right and bottom edges do not: (110, 77) hits the
  // subgroup, while x = 160 already falls to the group around it. The deepest group under the
  // point wins.
  const Case cases[] = {
      {"inside the subgroup", 110, 77, &sub},        {"inside the top group only", 200, 200, &top},
      {"subgroup's right edge", 160, 80, &top},      {"subgroup's bottom edge", 120, 127, &top},
      {"top group's right edge", 300, 100, nullptr}, {"top group's bottom edge", 150, 257, nullptr},
      {"above the offset", 150, 56, nullptr},        {"second group", 450, 50, Top()[1].get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Values that no group has, so a miss can be seen to leave the caller's rectangle untouched.
    GroupRect rect{-1, -1, -1, -1};
    EXPECT_EQ(Top().HitGroup(&rect, c.x, c.y), c.want);
    EXPECT_EQ(rect, (c.want ? c.want->GetAbsRect() : GroupRect{-1, -1, -1, -1}));
    // The rectangle is optional; passing null must find the same group.
    EXPECT_EQ(Top().HitGroup(nullptr, c.x, c.y), c.want);
  }
}

TEST_F(Groups, MarksMembersWhosePicturesMeetTheRectangle) {
  Load(L"<GROUP Name='A' Rect='100,100,400,400'><LIFT GUID='" + G(1) + L"' Point='0,0'/><LIFT GUID='" + G(2) +
       L"' Point='50,0'/><LIFT GUID='" + G(3) + L"' Point='0,50'/></GROUP>");
  // A picture reaches from the member's absolute point by this size, so the marking below depends
  // on it.
  punct->SizeLiftGrp = {20, 10};
  CGroupB& g = Top(0);
  // Pictures: 1 at 100..120 x 100..110, 2 at 150..170 x 100..110, 3 at 100..120 x 150..160.
  EXPECT_EQ(g.MarkMembersInRect({119, 109, 151, 151}), 3);
  // Returns whether anything was marked, so the next call, after a rectangle that met nothing,
  // gives false.
  EXPECT_TRUE(g.ClearSelection());
  EXPECT_EQ(g.MarkMembersInRect({120, 100, 150, 150}), 0);  // touching edges only
  EXPECT_FALSE(g.ClearSelection());
  // Overlaps the first picture by a single pixel each way, from 100 to 101, which is enough.
  EXPECT_EQ(g.MarkMembersInRect({0, 0, 101, 101}), 1);
  // The result counts what this rectangle meets, so it is 1 although the first member is still
  // marked from the call before.
  EXPECT_EQ(g.MarkMembersInRect({160, 105, 161, 106}), 1);
  EXPECT_TRUE(g.Members[0]->Selected);  // marks stay
  EXPECT_TRUE(g.Members[1]->Selected);
  EXPECT_FALSE(g.Members[2]->Selected);
}

TEST_F(Groups, SpreadsMarkedPicturesBetweenTheOutermost) {
  struct Case {
    const char* name;
    bool alongX;
    std::vector<std::int32_t> coords;  // of members 1, 2, ... in GUID order
    std::vector<bool> marked;
    std::vector<std::int32_t> want;
  };
  // The outermost marked pictures stay and the others are set at whole steps from the lowest. For
  // 0, 1, 1, 10 the step is 10 / 3 = 3, giving 0, 3, 6 and 10; the lost remainder widens the last
  // gap. For -10, 0, 20 the step is 30 / 2 = 15, so the middle one lands on 5.
  const Case cases[] = {
      {"three at 0, 7, 10", true, {0, 7, 10}, {true, true, true}, {0, 5, 10}},
      {"order by coordinate, not membership", true, {10, 0, 7}, {true, true, true}, {10, 0, 5}},
      {"step drops the remainder", true, {0, 1, 1, 10}, {true, true, true, true}, {0, 3, 6, 10}},
      {"unmarked stay", true, {0, 99, 3, 10}, {true, false, true, true}, {0, 99, 5, 10}},
      {"two marked move nothing", true, {0, 7, 10}, {true, false, true}, {0, 7, 10}},
      {"along y", false, {-10, 0, 20}, {true, true, true}, {-10, 5, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring lifts;
    // GUIDs rise with the index, so the sorted members line up with the case's lists. A case can
    // have at most nine coordinates, as the point has nine lifts.
    for (std::size_t i = 0; i < c.coords.size(); ++i)
      lifts += L"<LIFT GUID='" + G(static_cast<int>(i) + 1) + L"' Point='" +
               (c.alongX ? vexo::Format(L"%d,9", c.coords[i]) : vexo::Format(L"9,%d", c.coords[i])) + L"'/>";
    Load(L"<GROUP Name='A'>" + lifts + L"</GROUP>");
    CGroupB& g = Top(0);
    for (std::size_t i = 0; i < c.marked.size(); ++i) g.Members[i]->Selected = c.marked[i];
    c.alongX ? g.SpreadSelectedX() : g.SpreadSelectedY();
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const CLiftInGroup& m = *g.Members[i];
      // Only a picture whose place really changed may carry the Moved and modified marks; the
      // outermost and the unmarked ones must not.
      const bool moved = m.Point != m.SavedPoint;
      EXPECT_EQ(c.alongX ? m.Point.x : m.Point.y, c.want[i]) << i;
      EXPECT_EQ(c.alongX ? m.Point.y : m.Point.x, 9) << i;
      // The saved point still holds the position from the file, which is what makes the move
      // detectable.
      EXPECT_EQ(m.SavedPoint, c.alongX ? (GroupPoint{c.coords[i], 9}) : (GroupPoint{9, c.coords[i]})) << i;
      EXPECT_EQ(m.Moved, moved) << i;
      EXPECT_EQ(m.m_modified, moved) << i;
      // The element already has the new position without a call to XMLSave().
      EXPECT_EQ(Attr(m.m_element, L"Point"), vexo::Format(L"%d,%d", m.Point.x, m.Point.y)) << i;
      EXPECT_EQ(m.Selected, c.marked[i]) << i;
    }
  }
}

TEST_F(Groups, HighestNumberAndFindByNumber) {
  struct Case {
    const char* name;
    std::wstring groups;
    std::int32_t max;
  };
  // The search starts from 0, so negative numbers do not count and a tree without groups gives 0
  // as well.
  const Case cases[] = {
      {"no groups", L"", 0},
      {"only negative numbers", L"<GROUP Number='-3'/><GROUP Number='-1'/>", 0},
      {"a subgroup holds the highest", L"<GROUP Number='2'><GROUP Number='9'/></GROUP><GROUP Number='4'/>",
       9},
      {"deep subgroup", L"<GROUP Number='1'><GROUP Number='1'><GROUP Number='12'/></GROUP></GROUP>", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.groups);
    EXPECT_EQ(Top().MaxNumber(), c.max);
  }
  Load(L"<GROUP Number='2'><GROUP Number='9'/></GROUP><GROUP Number='4'/><GROUP Number='4'/>");
  // Two groups carry the number 4; the first in order is returned.
  EXPECT_EQ(Top().FindByNumber(4), Top()[1].get());
  EXPECT_EQ(Top().FindByNumber(9), nullptr);  // subgroups are not searched
}

TEST_F(Groups, RemovesLiftsAndGroupsFromTreeAndDocument) {
  const std::wstring l1 = L"<LIFT GUID='" + G(1) + L"'/>", l2 = L"<LIFT GUID='" + G(2) + L"'/>";
  Load(L"<GROUP Name='A'>" + l1 + L"<GROUP Name='B'>" + l2 +
       L"<GROUP Name='C'/></GROUP></GROUP><GROUP Name='D'/>");
  CGroupB& a = Top(0);
  CGroupB& b = *a.SubGroups[0];
  // The lift belongs to the point's street and home, so taking it out of a group does not end its
  // life.
  CLiftB* lift2 = punct->FindLiftByGuid(Guid(2));

  Top().RemoveLift(lift2);
  EXPECT_EQ(Top().FindMember(Guid(2)), nullptr);
  EXPECT_TRUE(b.m_modified);
  // Only the group that held the lift is marked as changed, not the groups above it.
  EXPECT_FALSE(a.m_modified);
  EXPECT_EQ(root.m_document.Text().find(G(2)), std::wstring::npos);

  Top().RemoveLiftByGuid(Guid(1));
  EXPECT_TRUE(a.Members.empty());
  EXPECT_TRUE(a.m_modified);
  EXPECT_EQ(root.m_document.Text().find(G(1)), std::wstring::npos);

  // The raw pointer is kept for the second removal below. By then the group is out of the tree, so
  // RemoveGroup() may compare the address but must not read through it.
  const CGroupB* c = b.SubGroups[0].get();
  EXPECT_TRUE(Top().RemoveGroup(c));
  EXPECT_TRUE(b.SubGroups.empty());
  // Removing a group marks the point itself, in contrast to removing a lift, which marks the
  // group.
  EXPECT_TRUE(punct->m_modified);
  EXPECT_EQ(root.m_document.Text().find(L"\"C\""), std::wstring::npos);
  EXPECT_FALSE(Top().RemoveGroup(c));

  EXPECT_TRUE(Top().RemoveGroup(Top()[1].get()));
  ASSERT_EQ(Top().size(), 1u);
  EXPECT_EQ(root.m_document.Text().find(L"\"D\""), std::wstring::npos);
  // Removing other groups must leave the elements of those that stay.
  EXPECT_NE(root.m_document.Text().find(L"\"B\""), std::wstring::npos);
}

TEST_F(Groups, ModifiedFlagsReachMembersAndSubgroups) {
  Load(L"<GROUP Name='A'><LIFT GUID='" + G(1) + L"'/><GROUP Name='B'><LIFT GUID='" + G(2) +
       L"'/></GROUP></GROUP>");
  CGroupB& a = Top(0);
  struct Case {
    const char* name;
    bool* flag;
  };
  // The pointers reach into the loaded tree and stay valid because nothing is reloaded during the
  // test.
  const Case cases[] = {
      {"own", &a.m_modified},
      {"member", &a.Members[0]->m_modified},
      {"subgroup", &a.SubGroups[0]->m_modified},
      {"subgroup's member", &a.SubGroups[0]->Members[0]->m_modified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading leaves every flag clear, and for the later cases this also checks that the clearing
    // before it was complete.
    EXPECT_FALSE(punct->IsModified());
    *c.flag = true;
    EXPECT_TRUE(a.IsModified());
    EXPECT_TRUE(punct->IsModified());
    // Called on the point, so the flag has to be cleared all the way down, even on a subgroup's
    // member.
    punct->ClearModified();
    EXPECT_FALSE(*c.flag);
  }
}
