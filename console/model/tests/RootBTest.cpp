/*
 * Checks the plain data model with no server or link involved: the values a new root and a new
 * point start with, the parent links its factory methods hand out, and the life of its XML
 * document. Each test builds its own TestRoot, so nothing carries over. The last test depends on
 * its order: elements are created, then released while the objects stay alive, and only then is
 * the tree cleared.
 */
#include "console/model/RootB.h"

#include <gtest/gtest.h>

#include "console/model/tests/TestRoot.h"

TEST(RootB, NewRootDefaults) {
  TestRoot root;
  EXPECT_EQ(root.GetType(), kTypeRoot);
  EXPECT_EQ(root.MaxVisibleRec, 5000);
  EXPECT_EQ(root.TimeAsk, 1);
  EXPECT_EQ(root.TimeDriv, 180);
  EXPECT_EQ(root.TimeGGS, 180);
  EXPECT_EQ(root.IntervSTAT, 1);
  EXPECT_EQ(root.AvtoCloseNewErr, 1);
  EXPECT_EQ(root.AdrLift, 1);
  for (int days : {root.DaySavCheck, root.DaySavEvents, root.DaySavVoice, root.DaySavStat})
    EXPECT_EQ(days, 366);
  // The value is in days, so 8.5 / 24 is eight and a half hours and 18.5 / 24 is eighteen and a
  // half.
  EXPECT_DOUBLE_EQ(root.FirstTestMove.Value(), 8.5 / 24);
  EXPECT_DOUBLE_EQ(root.SecondTestMove.Value(), 18.5 / 24);
  EXPECT_TRUE(root.FirstTestMove.IsValid());
  EXPECT_DOUBLE_EQ(root.Timer.Value(), 32874.0);  // 1 January 1990
  EXPECT_TRUE(root.Timer.IsValid());
  EXPECT_TRUE(root.m_document.IsNull());
  EXPECT_TRUE(root.TabState.empty() && root.TabOut.empty() && root.TabKey.empty());
  EXPECT_EQ(root.TabState.m_parent, &root);
  EXPECT_EQ(root.TabOut.m_parent, &root);
  EXPECT_EQ(root.TabKey.m_parent, &root);
  EXPECT_EQ(root.CreateState()->m_parent, &root.TabState);
  EXPECT_EQ(root.CreateOut()->Number, 0);
  EXPECT_EQ(root.CreateKey()->m_parent, &root.TabKey);
}

TEST(PunctB, NewPointDefaultsAndViewKind) {
  TestRoot root;
  const auto point = root.CreatePunct();
  EXPECT_EQ(point->GetType(), kTypePunct);
  EXPECT_EQ(point->m_parent, &root);
  EXPECT_EQ(point->TypViewLift, 2);
  EXPECT_EQ(point->SizeLiftGrp, (LiftGroupSize{32, 32}));
  EXPECT_EQ(point->FonGrp, 0xFFFFFFu);
  EXPECT_EQ(point->SpeakGDP, 1);
  EXPECT_EQ(point->AvtoGGS, 1);
  EXPECT_FALSE(point->TwoCol);
  EXPECT_EQ(point->RootGroup.m_parent, nullptr);
  EXPECT_EQ(point->RootGroup.m_owner, point.get());
  EXPECT_EQ(point->GetViewKind(), 2);
  point->NumberedLifts = true;
  EXPECT_EQ(point->GetViewKind(), 6);
  // NumberedLifts is still set here: the flag turns kind 2 into 6 but leaves 3 as it is.
  point->TypViewLift = 3;
  EXPECT_EQ(point->GetViewKind(), 3);
}

TEST(RootB, DocumentClearAndRelease) {
  TestRoot root;
  root.XMLCreateDoc();
  EXPECT_EQ(root.m_document.Text(), L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n");
  root.m_element = root.m_document.AppendChild(root.m_document.CreateElement(CRootB::kTag));
  auto key = root.CreateKey();
  key->Number = 3;
  key->XMLCreate();  // the table's element comes first
  // The table now owns the key; the raw pointer is good only until Clear empties the table.
  CKeyB* held = root.TabKey.Append(std::move(key));
  auto* point = static_cast<CPunctB*>(root.AddChild(root.CreatePunct().release()));
  point->RootGroup.SubGroups.push_back(point->CreateGroup());
  // Borrowing the root's element gives XMLRelease a nested handle to drop, while the text below
  // gains no element for the group.
  point->RootGroup.SubGroups[0]->m_element = root.m_element;
  EXPECT_EQ(root.m_document.Text(),
            L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<PULT>\n\t<TabKey>\n\t\t<Key Level=\"0\" "
            L"Prefix=\"0\" Number=\"3\" Owner=\"\" Comm=\"\" />\n\t</TabKey>\n</PULT>\n");

  // Only the XML handles go; the key and the point must survive, as both are read next.
  root.XMLRelease();
  EXPECT_TRUE(root.m_document.IsNull());
  EXPECT_TRUE(root.m_element.IsNull());
  EXPECT_TRUE(held->m_element.IsNull());
  EXPECT_TRUE(root.TabKey.m_element.IsNull());
  EXPECT_TRUE(point->RootGroup.SubGroups[0]->m_element.IsNull());

  root.Clear();
  EXPECT_TRUE(root.TabKey.empty());
  EXPECT_TRUE(root.m_children.empty());
  EXPECT_EQ(root.MaxVisibleRec, 5000);
}
