/*
 * Checks how a journal record's status byte becomes an event code with flags and state words, how
 * a time of day is read out of its text, which event codes a rule treats as alarms, and how the
 * table of event texts is filled. The record tests set the input fields of a CJourRecord first and
 * then call the one method that derives or clears the others. The rule test asks the same code
 * twice with different flags, since the flags can overrule the code.
 */
#include <gtest/gtest.h>

#include "console/model/EventMsg.h"
#include "console/model/EventTexts.h"
#include "console/model/JourRecord.h"
#include "platform/text/Text.h"

TEST(JourRecord, DecodesTheStatusByteAndTheStateWords) {
  struct Case {
    const char* name;
    std::uint32_t status, flags, codeBefore;
    // The flags decide the states. StateA is 2 unless bit 1 is set, and then it is the value of
    // bit 2: flags 3 give 0, flags 6 give 1, but flags 4, without bit 1, give 2. StateB is 1 in
    // the cases with bit 0 set and 2 in those without.
    std::uint32_t code, flagsAfter, stateA, stateB;
  };
  // Bit 7 of the status marks a fault, bits 4-6 are its group and bits 0-3 its number. The cases
  // of groups 0 to 3 fit 6 * group + number: 0xB5 is group 3, number 5, so 18 + 5 = 23. In groups
  // 4 and 5 certain numbers have their own codes and the other ones shown share 43. A fault
  // overwrites the code and adds 0x10 to the flags; a status without bit 7 leaves both alone.
  const Case cases[] = {
      {"fault group 0 number 0", 0x80, 0, 0, 0, 0x10, 2, 2},
      {"fault group 0 number 5", 0x85, 0, 0, 5, 0x10, 2, 2},
      {"fault group 1 number 6", 0x96, 0, 0, 12, 0x10, 2, 2},
      {"fault group 3 number 5", 0xB5, 0, 0, 23, 0x10, 2, 2},
      {"fault group 4 number 0", 0xC0, 0, 0, 40, 0x10, 2, 2},
      {"fault group 4 other number", 0xC1, 0, 0, 43, 0x10, 2, 2},
      {"fault group 5 number 4", 0xD4, 0, 0, 41, 0x10, 2, 2},
      {"fault group 5 number 5", 0xD5, 0, 0, 42, 0x10, 2, 2},
      {"fault group 5 other number", 0xD6, 0, 0, 43, 0x10, 2, 2},
      {"fault group 6", 0xE3, 0, 0, 27, 0x10, 2, 2},
      {"fault group 7", 0xF2, 0, 0, 42, 0x10, 2, 2},
      {"fault replaces an old code", 0x81, 0, 33, 1, 0x10, 2, 2},
      {"console event keeps its code", 0x7F, 0, 9, 9, 0, 2, 2},
      {"console event of a new record", 0x05, 0, 0, 0, 0, 2, 2},
      {"operator's event with state 0", 0x05, 3, 0, 0, 3, 0, 1},
      {"state 1 by the system", 0x05, 6, 0, 0, 6, 1, 2},
      {"state bit without its marker", 0x05, 4, 0, 0, 4, 2, 2},
      {"fault keeps the other flags", 0x80, 7, 0, 0, 0x17, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CJourRecord r;
    r.Status = c.status;
    r.Flags = c.flags;
    r.Code = c.codeBefore;
    r.DecodeStatus();
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Flags, c.flagsAfter);
    EXPECT_EQ(r.StateA, c.stateA);
    EXPECT_EQ(r.StateB, c.stateB);
    r.DecodeStatus();  // shown again from the journal: nothing changes
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Flags, c.flagsAfter);
  }
}

TEST(JourRecord, InitEmptiesEveryField) {
  CJourRecord r;
  // Every field checked below first gets a value other than its empty one, or a field that Init()
  // forgets would go unnoticed.
  r.Key = -5;
  r.IdLift = 7;
  r.Time = vexo::OleDate::FromParts(2024, 1, 2);
  r.FaultBits.m_count = 4;
  r.AuxByte = r.AuxNumber = r.Flags = r.Status = r.Class = r.Origin = r.Code = r.StateA = r.StateB = 1;
  r.Text = L"x";
  r.Init();
  EXPECT_EQ(r.Key, 0);
  EXPECT_EQ(r.IdLift, 0u);
  EXPECT_TRUE(r.Time.IsNull());
  EXPECT_EQ(r.FaultBits.m_count, 0u);
  // Each of these fields held 1, so a single one left over makes the sum differ from 0.
  EXPECT_EQ(r.AuxByte + r.AuxNumber + r.Flags + r.Status + r.Class + r.Origin + r.Code + r.StateA + r.StateB,
            0u);
  EXPECT_TRUE(r.Text.empty());
}

TEST(JourRecord, ReadsTheTimeAfterAWordAndABlank) {
  struct Case {
    const char* name;
    std::wstring text;
    bool ok;
    std::int32_t h, m, s;
  };
  // What stands before the first colon has to be a word, a blank and the hours. In "a b: 12:30:05"
  // the first colon follows the b, so no time is found although a valid one comes later. Signs are
  // accepted and ranges are not checked, so callers must check the numbers themselves.
  const Case cases[] = {
      {"word and time", L"Будильник 12:30:05", true, 12, 30, 5},
      {"several words, text after", L"Звонок в 7:08:09 мастеру", true, 7, 8, 9},
      {"not range-checked", L"at 99:75:-1", true, 99, 75, -1},
      {"empty", L"", false, 0, 0, 0},
      {"no colon", L"Будильник 123005", false, 0, 0, 0},
      {"colon first", L":12 1:2:3", false, 0, 0, 0},
      {"starts with the time", L"12:30:05 Будильник", false, 0, 0, 0},
      {"blank first", L" 12:30:05", false, 0, 0, 0},
      {"two parts only", L"Будильник 12:30", false, 0, 0, 0},
      {"word glued to the time", L"a b12:30:05", false, 0, 0, 0},
      {"colon in the first word", L"a b: 12:30:05", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CJourRecord r;
    r.Text = c.text;
    // No case yields -100, so an untouched output can't be mistaken for a parsed one, not even for
    // the parsed -1.
    std::int32_t h = -100, m = -100, s = -100;
    EXPECT_EQ(r.ParseTimeText(h, m, s), c.ok);
    if (c.ok) {
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(m, c.m);
      EXPECT_EQ(s, c.s);
    } else {
      EXPECT_EQ(h, -100);  // the outputs are left alone
    }
  }
}

TEST(EventMsg, ClassifiesEventCodesForTheRules) {
  // Per code 0 to 46: does the event concern one lift, and may it notify.
  struct Case {
    std::int32_t code;
    bool alarm, notify;
  };
  // Codes 36 and 44 are the ones that concern a lift but must not notify. The codes listed above
  // 46 do both, and the negative code does neither.
  const Case cases[] = {
      {0, false, false},  {1, false, false},  {2, false, false},  {3, false, false},  {4, false, false},
      {5, false, false},  {6, false, false},  {7, false, false},  {8, true, true},    {9, false, false},
      {10, false, false}, {11, false, false}, {12, true, true},   {13, true, true},   {14, true, true},
      {15, true, true},   {16, true, true},   {17, true, true},   {18, true, true},   {19, true, true},
      {20, false, false}, {21, false, false}, {22, false, false}, {23, false, false}, {24, false, false},
      {25, false, false}, {26, false, false}, {27, false, false}, {28, false, false}, {29, false, false},
      {30, true, true},   {31, false, false}, {32, false, false}, {33, false, false}, {34, false, false},
      {35, false, false}, {36, true, false},  {37, false, false}, {38, false, false}, {39, true, true},
      {40, true, true},   {41, false, false}, {42, false, false}, {43, false, false}, {44, true, false},
      {45, true, true},   {46, false, false}, {47, true, true},   {127, true, true},  {128, true, true},
      {255, true, true},  {-1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CEventMsg rule;
    rule.NumMsg = c.code;
    rule.Flags = 0xEF;  // every option but the server's errors
    EXPECT_EQ(rule.IsAlarmCode(), c.alarm);
    EXPECT_EQ(rule.IsAlarmCodeNotify(), c.notify);
    // This flag alone turns both answers off, even for a code such as 8 that gave true twice just
    // before.
    rule.Flags = CEventMsg::kFlagServerErrors;
    EXPECT_FALSE(rule.IsAlarmCode());
    EXPECT_FALSE(rule.IsAlarmCodeNotify());
  }
}

TEST(EventTexts, FillsEveryCodeFromTheStringTable) {
  EventTextTable table;
  // Old content shows that filling also empties entry 0 instead of skipping it.
  table.fill(L"stale");
  FillEventTexts(table);
  EXPECT_EQ(table[0], L"");
  EXPECT_EQ(table[7], L"- - -");
  EXPECT_EQ(table[1], L"Запуск");
  EXPECT_EQ(table[8], L"Рестарт ЛБ - код рестарта 0x%02X");
  EXPECT_EQ(table[32], L"КЛШ %d:%d:%d не описан в структуре сети (VEXODrvCfg)");
  EXPECT_EQ(table[46], L"Неисправен голосовой кодек в слоте %d:%d:%d");
  // Starts at 1 because code 0 has an empty text by rule.
  for (std::size_t code = 1; code < kEventTextCount; ++code) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(table[code].empty());
    // A text that begins with a Latin S is taken as the sign of a string the table lacks.
    EXPECT_NE(table[code].front(), L'S') << "missing string: " << vexo::ToUtf8(table[code]);
  }
}
