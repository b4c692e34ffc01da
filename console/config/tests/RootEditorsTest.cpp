// The common parameters editors without their windows: the check hours, the statistics interval,
// the ranges, the unviewed-faults placement, what the connection allows and the settings subset.
#include "console/config/RootEditors.h"

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/tests/TestRoot.h"

namespace {

using vexo::BoxAnswer;
using vexo::EditorEnd;
namespace rt = vexo::rt;

TEST(GetOleHour, TakesTheHourHalfASecondAwayFromZero) {
  struct Case {
    const char* name;
    double value;
    std::int32_t hour;
  };
  // Half a second is added before the hour is cut off: 08:59:59.75 becomes 09:00:00.25 and gives
  // 9, while 08:59:59 becomes 08:59:59.5 and gives 8. Whole days drop out, so 3.5 is noon. In a
  // negative date the fraction still counts forward from midnight, so -1.25 is 06:00 and not
  // 18:00.
  const Case cases[] = {
      {"a quarter second before nine", 9.0 / 24 - 0.25 / 86400, 9},
      {"a second before nine", 9.0 / 24 - 1.0 / 86400, 8},
      {"midnight", 0.0, 0},
      {"a later day's noon", 3.5, 12},
      {"last hour", 23.99 / 24, 23},
      {"before the epoch, 06:00", -1.25, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::GetOleHour(c.value), c.hour);
  }
  // A stored check time lies at half past its hour, far from the rounding edge, so each hour of
  // the day has to come back unchanged.
  for (std::int32_t h = 0; h < 24; ++h) EXPECT_EQ(vexo::GetOleHour(CRootB::TestMoveSpan(h).Value()), h) << h;
}

TEST(StatInterval, StoredValuesPickAnItemAndItemsGiveTheirValues) {
  struct Case {
    std::int32_t hours, divider;
    int index;
  };
  // Hours without an item of their own go up to the next one: 3 picks the item for 4 hours, 5 the
  // one after it. Values below 1 or above 24 pick item 0. The divider counts only with one hour,
  // so 2 over 4 stays item 2, and a divider without an item, such as 5, falls back to the plain
  // hour.
  const Case cases[] = {{0, 0, 0},  {-3, 0, 0}, {1, 0, 1},  {1, 2, 7},  {1, 3, 8},  {1, 4, 9},
                        {1, 6, 10}, {1, 5, 1},  {2, 4, 2},  {3, 0, 3},  {4, 0, 3},  {5, 0, 4},
                        {6, 0, 4},  {7, 0, 5},  {12, 0, 5}, {13, 0, 6}, {24, 0, 6}, {25, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hours << "/" << c.divider);
    EXPECT_EQ(vexo::IntervalIndex(c.hours, c.divider), c.index);
  }
  ASSERT_EQ(vexo::IntervalItems().size(), 11u);
  EXPECT_EQ(vexo::IntervalItems()[3], L"4 часа");
  // The way back is not an exact inverse: a stored 3 picks item 3, and item 3 gives 4 hours. Item
  // 9 gives one hour divided by 4, which is 15 minutes.
  EXPECT_EQ(vexo::IntervalValues(3), std::make_pair(4, 0));
  EXPECT_EQ(vexo::IntervalValues(9), std::make_pair(1, 4));
  EXPECT_EQ(vexo::IntervalValues(0), std::make_pair(0, 0));
}

TEST(RootLayout, TheConnectionDecidesNameStorageAndNotifications) {
  struct Case {
    const char* name;
    bool cloud, domain;
    vexo::RootEditLayout want;
  };
  // The cloud decides alone, so "both" equals "cloud"; a domain without the cloud changes only the
  // first of the three flags.
  const Case cases[] = {
      {"neither", false, false, {true, true, false}},
      {"cloud", true, false, {false, false, true}},
      {"domain", false, true, {false, true, false}},
      {"both", true, true, {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::RootLayout(c.cloud, c.domain), c.want);
  }
}

class Root : public ::testing::Test {
 protected:
  Root() {
    m_root.Load(
        L"<PULT Name=\"Парк\" IntervSTAT=\"3\" DivIntSTAT=\"0\" FirstTestMove=\"9\" SecondTestMove=\"18\"/>");
    m_root.XMLLoad(m_root.m_element);
  }
  // Opens the editor, lets the test edit the fields, answers Yes.
  EditorEnd Save(bool tune, const std::function<void(vexo::testing::FakeControls&)>& edit) {
    // Each call builds a new editor on the same root, so what an earlier save stored is what the
    // next one starts from.
    vexo::EditRootLogic logic(m_root, tune, [this] { ++m_resets; });
    logic.OnInitDialog(m_controls);
    edit(m_controls);
    // Marks the editor as edited. Without this call OnOK would end with Cancel, ask nothing and
    // save nothing.
    logic.Changed();
    // Drops the boxes of the call before, so LastText speaks of this save only.
    m_boxes = {};
    return logic.OnOK(m_controls, m_boxes);
  }
  // Reads the document rather than the fields of the root, so Has shows whether a save also
  // reached the attributes.
  std::wstring Text() const { return m_root.m_document.Text(vexo::XmlLayout::Raw); }
  bool Has(const std::wstring& part) const { return Text().find(part) != std::wstring::npos; }

  TestRoot m_root;
  vexo::testing::FakeControls m_controls;
  vexo::testing::FakeBoxes m_boxes;
  int m_resets = 0;
};

TEST_F(Root, CheckHoursAreBoundedByEachOtherAndSavedAtHalfPast) {
  struct Case {
    const char* name;
    std::wstring first, second;
    EditorEnd end;
    std::wstring box;
  };
  // The second hour must be at least two after the first and at most 23. After 21 that leaves just
  // 23, hence "between 23 and 23", and it caps the first hour at 21. 7 and 9 are exactly two apart
  // and pass.
  const Case cases[] = {
      {"21 then 22", L"21", L"22", EditorEnd::Stay, L"Пожалуйста введите целое число между 23 и 23."},
      {"22 first", L"22", L"23", EditorEnd::Stay, L"Пожалуйста введите целое число между 0 и 21."},
      {"21 then 23", L"21", L"23", EditorEnd::Ok, L""},
      {"7 then 9", L"7", L"9", EditorEnd::Ok, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Save(false,
                   [&](auto& ctl) {
                     ctl.texts[rt::kFirstTest] = c.first;
                     ctl.texts[rt::kSecondTest] = c.second;
                   }),
              c.end);
    EXPECT_EQ(m_boxes.LastText(), c.box);
  }
  // The checks from here on rely on the last case being an accepted one: it leaves 7 and 9. The
  // field holds 07:30, while the attribute and the editor show the bare hour.
  EXPECT_EQ(m_root.FirstTestMove, CRootB::TestMoveSpan(7)) << "07:30";
  EXPECT_TRUE(Has(L"FirstTestMove=\"7\"")) << Text();
  EXPECT_TRUE(Has(L"SecondTestMove=\"9\"")) << Text();
  // The editor is only opened and never saved, so it needs no reset callback.
  vexo::EditRootLogic again(m_root, false, nullptr);
  vexo::testing::FakeControls shown;
  again.OnInitDialog(shown);
  EXPECT_EQ(shown.texts[rt::kFirstTest], L"7");
  EXPECT_EQ(shown.texts[rt::kSecondTest], L"9");
}

TEST_F(Root, TheIntervalIsShownByItsItemAndSavedByIt) {
  struct Case {
    const char* name;
    std::int32_t hours, divider;
    int shown;
    std::int32_t savedHours, savedDivider;
  };
  const Case cases[] = {
      {"3 hours", 3, 0, 3, 4, 0},
      {"1 hour over 5", 1, 5, 1, 1, 0},
      {"15 minutes", 1, 4, 9, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.IntervSTAT = c.hours;
    m_root.DivIntSTAT = c.divider;
    // The lambda runs after the dialog is filled and before OK, so it sees the item picked for the
    // stored value. Saving then writes the item's own values: 3 hours shows item 3 and is stored
    // as 4, and 1 over 5 loses its divider.
    ASSERT_EQ(Save(false, [&](auto& ctl) { EXPECT_EQ(ctl.indexes[rt::kInterval], c.shown); }), EditorEnd::Ok);
    EXPECT_EQ(m_root.IntervSTAT, c.savedHours);
    EXPECT_EQ(m_root.DivIntSTAT, c.savedDivider);
  }
}

TEST_F(Root, TimesAreCheckedAgainstTheirRanges) {
  struct Case {
    const char* name;
    int control;
    std::wstring text;
    std::wstring box;
  };
  const Case cases[] = {
      {"voice link 5 s", rt::kTimeGGS, L"5", L"Пожалуйста введите целое число между 10 и 180."},
      {"dialog 0 s", rt::kTimeDriv, L"0", L""},
      {"dialog 241 s", rt::kTimeDriv, L"241", L"Пожалуйста введите целое число между 0 и 240."},
      {"events kept 1831 days", rt::kSavEvents, L"1831", L"Пожалуйста введите целое число между 0 и 1830."},
      {"voice kept forever", rt::kSavVoice, L"0", L""},
  };
  // A refused value stays in the controls only; the next round opens a new editor on the unchanged
  // root.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditorEnd end = Save(false, [&](auto& ctl) { ctl.texts[c.control] = c.text; });
    EXPECT_EQ(end, c.box.empty() ? EditorEnd::Ok : EditorEnd::Stay);
    EXPECT_EQ(m_boxes.LastText(), c.box);
  }
  EXPECT_EQ(m_root.TimeDriv, 0);
  // Still 180 and not the refused 5. For the dialog time, 0 was accepted and the later 241 was
  // refused, so 0 remains.
  EXPECT_EQ(m_root.TimeGGS, 180);
  EXPECT_EQ(m_root.DaySavVoice, 0);
}

TEST_F(Root, SavingWithoutAutoOpenForgetsTheFaultListPlacement) {
  ASSERT_EQ(m_root.AvtoOpenNewErr, 0);
  ASSERT_EQ(Save(false, [](auto&) {}), EditorEnd::Ok);
  // The callback runs on a save with the box off, even though the setting was off before and
  // nothing switched it.
  EXPECT_EQ(m_resets, 1) << "off already";
  ASSERT_EQ(Save(false, [](auto& ctl) { ctl.checks[rt::kAvtoOpen] = true; }), EditorEnd::Ok);
  // The count stands still: a save with the box on keeps the placement.
  EXPECT_EQ(m_resets, 1);
  EXPECT_EQ(m_root.AvtoOpenNewErr, 1);
  // The settings subset carries this box too and resets the placement in the same way.
  ASSERT_EQ(Save(true, [](auto& ctl) { ctl.checks[rt::kAvtoOpen] = false; }), EditorEnd::Ok);
  EXPECT_EQ(m_resets, 2);
  EXPECT_TRUE(m_root.m_modified);
  EXPECT_TRUE(Has(L"AvtoOpenNewErr=\"0\"")) << Text();
}

TEST_F(Root, AnUnchangedEditorEndsUnaskedAndANameIsRequired) {
  {
    // Changed is not called here, unlike in Save, so OK must close the editor without a question
    // and without the reset.
    vexo::EditRootLogic logic(m_root, false, [this] { ++m_resets; });
    logic.OnInitDialog(m_controls);
    EXPECT_EQ(logic.OnOK(m_controls, m_boxes), EditorEnd::Cancel);
    EXPECT_TRUE(m_boxes.asked.empty());
    EXPECT_EQ(m_resets, 0);
  }
  // A name of blanks counts as none. The editor stays open, and the checks below show that neither
  // the name nor the modified flag was touched.
  EXPECT_EQ(Save(false, [](auto& ctl) { ctl.texts[rt::kName] = L" "; }), EditorEnd::Stay);
  EXPECT_EQ(m_boxes.LastText(), L"Не указано наименование диспетчерской");
  EXPECT_EQ(m_root.Name, L"Парк");
  EXPECT_FALSE(m_root.m_modified);
}

TEST_F(Root, TheSettingsSubsetLeavesTheRestAlone) {
  // No item stands for 3 hours, and the full editor would store 4 instead. That makes the value
  // show whether the subset writes a setting it does not offer.
  m_root.IntervSTAT = 3;
  vexo::EditRootLogic logic(m_root, true, nullptr);
  logic.OnInitDialog(m_controls);
  // The check uses count because operator[] would insert the missing key. A missing key means that
  // the editor never filled that control.
  EXPECT_EQ(m_controls.indexes.count(rt::kInterval), 0u);
  EXPECT_EQ(m_controls.texts.count(rt::kSavCheck), 0u);
  m_controls.texts[rt::kTimeGGS] = L"60";
  logic.Changed();
  ASSERT_EQ(logic.OnOK(m_controls, m_boxes), EditorEnd::Ok);
  EXPECT_EQ(m_root.TimeGGS, 60);
  EXPECT_EQ(m_root.IntervSTAT, 3) << "not rounded to an item";
}

TEST(AlarmTimer, NoTimeKeepsAValueWithoutOneAndTheDateStays) {
  const vexo::OleDate set = vexo::OleDate::FromParts(1990, 1, 1, 7, 5, 0);
  EXPECT_EQ(vexo::TimerText(set), L"07:05:00");
  EXPECT_EQ(vexo::TimerText(vexo::OleDate::Invalid()), L"");
  // An empty text means no time: a value that was invalid stays so, and a valid one becomes
  // invalid.
  EXPECT_EQ(vexo::TimerFromText(L"", vexo::OleDate::Invalid()).GetStatus(), vexo::OleDate::Status::Invalid);
  EXPECT_FALSE(vexo::TimerFromText(L"", set).IsValid());
  // Only the time of day is replaced and the date of the old value is kept; with no valid old
  // value the date becomes 1 January 1990, as the next check shows.
  EXPECT_EQ(vexo::TimerFromText(L"21:30:15", set), vexo::OleDate::FromParts(1990, 1, 1, 21, 30, 15));
  EXPECT_EQ(vexo::TimerFromText(L"06:00:00", vexo::OleDate::Invalid()),
            vexo::OleDate::FromParts(1990, 1, 1, 6));
}

}  // namespace
