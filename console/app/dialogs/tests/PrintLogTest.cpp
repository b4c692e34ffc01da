// The journal selection's masks, lists and request, and the dialog offscreen.
#include "console/app/dialogs/PrintLogLogic.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>

#include "console/app/dialogs/PrintLog.h"
#include "platform/text/Text.h"
#include "console/views/tests/ViewsFixture.h"

namespace {

using namespace vexo::printlog;

// The second mask's bits are a subset of the first's in each row, so a choice has three forms: bit
// in neither mask (no filter), in both (operator, {1, 1}), or in the first alone (lift, {1, 0}).
// Record type uses bit 0 and state kind uses bits 1 and 2, and the two parts are OR-ed: lift {1,
// 0} with reset {2, 0} gives {3, 0}. A state of -1 adds nothing, while 0 is a real choice.
TEST(PrintLogMasks, FromRecordTypeStateKindAndAllOperators) {
  struct Row {
    const char* name;
    int type, state;
    bool all;
    Masks masks;
  } rows[] = {
      {"everything", 0, -1, false, {0, 0}},
      {"operator", 1, -1, false, {1, 1}},
      {"lift", 2, -1, false, {1, 0}},
      {"set", 0, 0, false, {2, 2}},
      {"set with key", 0, 1, false, {6, 6}},
      {"reset", 0, 2, false, {2, 0}},
      {"all operators", 0, -1, true, {0x80000000u, 0x80000000u}},
      {"lift reset", 2, 2, false, {3, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ComputeMasks(row.type, row.state, row.all), row.masks);
  }
}

// The start is later than the end on purpose: the request must carry the period as given, without
// swapping the dates. The end day counts whole, so 1 March becomes 1 March 23:59:59.
TEST(PrintLogRequest, EndsAtTheLastSecondAndKeepsAReversedPeriod) {
  vexo::journal::LogSelection s;
  s.start = vexo::OleDate::FromParts(2026, 3, 9);
  s.end = vexo::OleDate::FromParts(2026, 3, 1);
  s.code = -1;
  s.mask1 = 3;
  s.mask2 = 1;
  s.serviceKey = 7;
  s.owner = L"ЖЭК";
  const auto r = Request(s);
  EXPECT_EQ(r.from, s.start);
  // OleDate counts in days, so the added time is 86399/86400 of a day; the tolerance of 1e-9 day
  // is under a tenth of a millisecond.
  EXPECT_NEAR(r.to.Value() - s.end.Value(), 86'399.0 / 86'400.0, 1e-9);
  const auto end = r.to.ToParts();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->day, 1);
  EXPECT_EQ(end->hour, 23);
  EXPECT_EQ(end->second, 59);
  EXPECT_EQ(r.n1, 0u);
  EXPECT_EQ(r.b1, -1);
  EXPECT_EQ(r.n2, 3u);
  EXPECT_EQ(r.n3, 1u);
  EXPECT_EQ(r.w1, 7);
  EXPECT_EQ(r.text1, L"ЖЭК");
}

// Owners Б, А, Б come back as one empty entry, then А and Б: sorted, with the duplicate merged.
// The lifts that have no mechanic add no entry of their own.
TEST(PrintLogLists, LiftsMessagesOwnersAndMechanics) {
  viewstest::ParkRoot park;
  park.Load(viewstest::ParkText(1, 3));
  park.Lift(1).Owner = L"Б";
  park.Lift(2).Owner = L"А";
  park.Lift(3).Owner = L"Б";
  park.Lift(2).Refs().Mehan = L"Иванов";
  const auto lifts = LiftEntries(park.root);
  ASSERT_EQ(lifts.size(), 4u);
  EXPECT_EQ(lifts[0].text, L"<все>");
  EXPECT_EQ(lifts[0].lift, nullptr);
  EXPECT_EQ(lifts[2].text, L"Улица 1,дом 1,п2");
  EXPECT_EQ(lifts[2].lift, &park.Lift(2));
  EXPECT_EQ(OwnerEntries(park.root), (std::vector<std::wstring>{L"", L"А", L"Б"}));
  EXPECT_EQ(MechanicEntries(park.root), (std::vector<std::wstring>{L"", L"Иванов"}));
  EventTextTable events;
  for (std::size_t i = 0; i < events.size(); ++i) events[i] = L"e" + std::to_wstring(i);
  const auto messages = MessageEntries(events);
  // Index 0 is the choice of all messages with code -1, indexes 1 to 37 hold codes from 0x80 to
  // 0xD5, and the last 46 take their texts from the event table. The table's entry 0 is not
  // listed, so index 38 shows e1.
  ASSERT_EQ(messages.size(), 1u + 37u + 46u);
  EXPECT_EQ(messages[0].code, -1);
  EXPECT_EQ(messages[1].code, 0x80);
  EXPECT_EQ(messages[37].code, 0xD5);
  EXPECT_EQ(messages[37].text, L"Нет связи");
  EXPECT_EQ(messages[38].code, 1);
  EXPECT_EQ(messages[38].text, L"e1");
  EXPECT_EQ(messages.back().code, 46);
  // The console's own texts, as the list shows them: no format is left for the operator to read.
  FillEventTexts(events);
  const auto listed = MessageEntries(events);
  for (const auto& m : listed) EXPECT_EQ(m.text.find(L'%'), std::wstring::npos) << vexo::ToUtf8(m.text);
  EXPECT_EQ(listed[38 + 4].text, L"Потерянa связь с КЛШ в слоте …");
  EXPECT_EQ(listed[38 + 7].text, L"Рестарт ЛБ - код рестарта …");
  EXPECT_EQ(ListedEventText(L"В слоте %d:%d:%d вставлен СК"), L"В слоте … вставлен СК");
  // Only a format specifier turns into an ellipsis, and a run joined by colons into a single one;
  // a bare percent sign stays.
  EXPECT_EQ(ListedEventText(L"Сброс 100%"), L"Сброс 100%");
}

TEST(PrintLogDialog, OkSendsTheSelectionAndCancelWaitsForTheRequest) {
  viewstest::ParkRoot park;
  park.Load(viewstest::ParkText(1, 2));
  vexo::journal::LogSelection s;
  s.start = vexo::OleDate::FromParts(2026, 3, 1, 12, 30);
  s.end = vexo::OleDate::FromParts(2026, 3, 9);
  s.lift = &park.Lift(2);
  s.code = 0x91;
  s.recordType = 2;
  s.stateKind = 1;
  CDispMsg::OpenJour sent;
  // The callback needs the dialog that is being constructed with it, so it goes through this
  // pointer, which must be set before accept() runs the request.
  CPrintLog* dialogAt = nullptr;
  bool cancelIgnored = false;
  CPrintLog dialog(park.root, s, [&](const CDispMsg::OpenJour& r, std::uint32_t& found) {
    sent = r;
    dialogAt->reject();  // no way out while the request runs
    // QDialog::Rejected is also 0, so the result alone would not show that reject() was ignored;
    // the window must still be visible as well.
    cancelIgnored = dialogAt->result() == 0 && dialogAt->isVisible();
    found = 12;
    return true;
  });
  dialogAt = &dialog;
  dialog.show();
  viewstest::Screenshot(dialog, "print-log-dialog.png");
  EXPECT_EQ(dialog.LiftList()->currentText(), QStringLiteral("Улица 1,дом 1,п2"));
  EXPECT_EQ(dialog.MessageList()->currentData().toInt(), 0x91);
  dialog.accept();
  EXPECT_TRUE(cancelIgnored);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Found(), 12u);
  EXPECT_EQ(sent.n1, 2u);
  EXPECT_EQ(sent.n2, 7u);  // lift record, set with key
  EXPECT_EQ(sent.n3, 6u);
  EXPECT_EQ(sent.b1, 0x91);
  // The selection was opened with 12:30 as its start time; the dialog gives back the bare date.
  EXPECT_EQ(dialog.Selection().start, vexo::OleDate::FromParts(2026, 3, 1));
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

}  // namespace
