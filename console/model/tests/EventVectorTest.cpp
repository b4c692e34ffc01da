/*
 * Checks the list that keeps journal records ordered by number, and how a record is tied to its
 * lift when it is inserted, looked up or assigned. Each test builds a small park with the lifts 40
 * and 41 and passes the park's lift index with every call, because the tie is made by looking up
 * the record's lift id there. The bound pointers refer to lifts of that park, so it must outlive
 * their use.
 */
#include <gtest/gtest.h>

#include "console/model/EventVector.h"
#include "console/model/tests/NetParkFixture.h"

namespace {

using vexo::testing::LiftById;
using vexo::testing::LoadPark;
using vexo::testing::NetPark;
using vexo::testing::WorkRoot;

struct Park {
  WorkRoot root;
  Park() {
    LoadPark(root, NetPark({{0, 1, 0, 1, 4, 0, 0, 41}, {0, 1, 0, 1, 2, 0, 0, 40}}));
    // The park names lift 41 before lift 40, so the index is put in order before any test looks up
    // an id.
    root.LiftIndex.Sort();
  }
};

CJourRecord Record(std::uint32_t number, std::uint32_t lift, const wchar_t* text) {
  CJourRecord r;
  r.Number = number;
  r.IdLift = lift;
  // Derived from the number, so a key shows which record it came from: record 3 has 1003.
  r.Key = 1000 + number;
  r.Text = text;
  r.Status = 0x83;  // a fault-bit event
  return r;
}

std::vector<std::uint32_t> Numbers(const CEventVector& v) {
  std::vector<std::uint32_t> out;
  for (const auto& r : v) out.push_back(r.Number);
  return out;
}

}  // namespace

TEST(EventVector, InsertKeepsNumbersSortedAndAPresentNumberChangesNothing) {
  Park park;
  CEventVector v;
  for (std::uint32_t n : {5u, 2u, 9u, 7u}) v.Insert(Record(n, 40, L"новое"), park.root.LiftIndex);
  EXPECT_EQ(Numbers(v), (std::vector<std::uint32_t>{2, 5, 7, 9}));
  // Carries another lift and text under a number already present; the stored record must keep both
  // of its own.
  v.Insert(Record(7, 41, L"другое"), park.root.LiftIndex);
  EXPECT_EQ(Numbers(v), (std::vector<std::uint32_t>{2, 5, 7, 9}));
  EXPECT_EQ(v[2].Text, L"новое");
  EXPECT_EQ(v[2].IdLift, 40u);
  // The stored copy is decoded and bound.
  EXPECT_EQ(v[2].Lift, LiftById(park.root, 40));
  EXPECT_NE(v[2].Flags & kJourFaultBit, 0u);
}

TEST(EventVector, FindCopiesTheStoredRecordAndBindsItsLift) {
  Park park;
  CEventVector v;
  CJourRecord stored = Record(3, 41, L"Авария");
  stored.FaultBits.m_count = 4;
  stored.FaultBits.m_flags[0] = 0x21;
  stored.FaultBits.m_extraCount = 1;
  stored.FaultBits.m_extra[0] = 1;
  stored.Origin = 6;
  v.Insert(stored, park.root.LiftIndex);

  // Only the number is set; Find() has to supply everything else.
  CJourRecord asked;
  asked.Number = 3;
  ASSERT_TRUE(v.Find(asked, park.root.LiftIndex));
  EXPECT_EQ(asked.Lift, LiftById(park.root, 41));
  EXPECT_EQ(asked.Key, 1003);
  EXPECT_EQ(asked.Text, L"Авария");
  EXPECT_EQ(asked.FaultBits, stored.FaultBits);
  EXPECT_EQ(asked.Origin, 6u);
  EXPECT_NE(asked.Flags & kJourFaultBit, 0u);

  CJourRecord missing = Record(4, 40, L"нет");
  // The status of this record marks a fault and lift 40 is in the index, so decoding or binding it
  // despite the failed search would show in Flags or Lift.
  const CJourRecord before = missing;
  EXPECT_FALSE(v.Find(missing, park.root.LiftIndex));
  EXPECT_EQ(missing.Text, before.Text);
  EXPECT_EQ(missing.Lift, nullptr);
  EXPECT_EQ(missing.Flags, before.Flags);
}

TEST(EventVector, AssignResolveTakesFlagBytesOnlyWhenTheyFit) {
  Park park;
  CJourRecord target = Record(1, 40, L"");
  target.FaultBits.m_count = 2;
  target.FaultBits.m_flags[0] = 0x11;
  CJourRecord source = Record(2, 999, L"");
  // Pointer and id disagree here: id 999 is not in the index, so a plain copy would leave the
  // target bound to lift 41.
  source.Lift = LiftById(park.root, 41);
  // A count of 9 does not fit, so the target keeps its own count and flag byte. The extra bytes
  // are judged separately: their count of 2 fits and they are taken.
  source.FaultBits.m_count = 9;
  source.FaultBits.m_flags[0] = 0x3F;
  source.FaultBits.m_extraCount = 2;
  source.FaultBits.m_extra[1] = 0x10;
  target.AssignResolve(source, park.root.LiftIndex);
  EXPECT_EQ(target.FaultBits.m_count, 2u);
  EXPECT_EQ(target.FaultBits.m_flags[0], 0x11);
  EXPECT_EQ(target.FaultBits.m_extraCount, 2u);
  EXPECT_EQ(target.FaultBits.m_extra[1], 0x10);
  // A lift id the index lacks unbinds; id 0 keeps the copied pointer.
  EXPECT_EQ(target.Lift, nullptr);
  source.IdLift = 0;
  target.AssignResolve(source, park.root.LiftIndex);
  EXPECT_EQ(target.Lift, LiftById(park.root, 41));
}
