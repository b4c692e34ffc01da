/*
 * Checks the direction table from both sides: the rows listed from the parameter image and the
 * editor that opens, checks and writes one record, then the live states collected from the unit's
 * answers. The table tests put raw records and domains into a fresh image, and compare what the
 * page functions return or leave in it. The state test needs no image; it feeds answers one after
 * another to a CStatusDirections, which remembers them between calls.
 */
#include "tools/configurator/Directions.h"

#include <vector>

#include <gtest/gtest.h>

#include "tools/configurator/tests/ImageBytes.h"

namespace {

using vexo::test::Bytes;
using vexo::test::DirectionRecord;

// Fills the whole 32-byte place, zeros behind the name. The name must not be longer than 32
// characters, since the loop copies up to its end without a limit; 31 leave a closing zero.
void Domain(CParamImage& image, int i, const char* name) {
  Bytes d(32, 0);
  for (std::size_t k = 0; name[k]; ++k) d[k] = static_cast<std::uint8_t>(name[k]);
  image.SetParamByte(DomainAddress(i), d);
}

using Columns = std::array<std::wstring, 6>;

TEST(Directions, TheListShowsEachKindItsWay) {
  CParamImage image;
  // Place 2 stays erased and place 6 gets kind 3; neither may appear in the list, so seven places
  // give five rows.
  image.SetParamByte(DirectionAddress(0), DirectionRecord(1, 100, 0xC0A8010A, 0xFF, 46000, 46001));
  image.SetParamByte(DirectionAddress(1), DirectionRecord(0, 200, 0xC0A8010B, 0xFF, 46000, 46001));
  image.SetParamByte(DirectionAddress(3), DirectionRecord(2, 300, 0x0A000001, 0xFF, 47000, 47001));
  image.SetParamByte(DirectionAddress(4), DirectionRecord(2, 400, 0x0A000001, 30, 47000, 47001, 0x0A000002));
  image.SetParamByte(DirectionAddress(5), DirectionRecord(2, 500, 0x0A000001, 30, 47000, 47001, 0x0A000002));
  Domain(image, 5, "unit5.example");
  image.SetParamByte(DirectionAddress(6), DirectionRecord(3, 600, 0x0A000001, 30, 47000, 47001));
  struct Case {
    const char* name;
    bool extended;
    std::vector<Columns> rows;
  };
  const Columns kind1{L"100", L"192.168.1.10", L"46000", L"46001", L"", L""};
  const Columns kind0{L"200", L"-", L"-", L"-", L"", L""};
  const Columns erasedAlt{L"300", L"*10.0.0.1", L"47000", L"47001", L"0.0.0.0", L"5"};
  const Columns alt{L"400", L"*10.0.0.1", L"47000", L"47001", L"10.0.0.2", L"30"};
  const Case cases[] = {
      {"without the extended area the domain is not read",
       false,
       {kind1, kind0, erasedAlt, alt, {L"500", L"*10.0.0.1", L"47000", L"47001", L"10.0.0.2", L"30"}}},
      {"with it a domain stands for the addresses",
       true,
       {kind1, kind0, erasedAlt, alt, {L"500", L"unit5.example", L"47000", L"47001", L"", L""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = DirectionRows(image, c.extended);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].columns, c.rows[i]) << i;
    // A row carries its place in the table, not its position in the list: with place 2 skipped,
    // the fifth row is place 5.
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[4].index, 5);
  }
  // Kind 0 is taken first by an insert; a full table has no place.
  EXPECT_EQ(InsertPlace(image), 1);
  // Fills every place, overwriting the kind 0, kind 3 and erased records, so that no place is left
  // for an insert.
  for (int i = 0; i < kDirectionCount; ++i)
    image.SetParamByte(DirectionAddress(i), DirectionRecord(1, 10 + i, 1, 0, 1000, 1001));
  EXPECT_EQ(DirectionRows(image, false).size(), 8u);
  EXPECT_EQ(InsertPlace(image), std::nullopt);
  DeleteDirection(image, 6);
  EXPECT_EQ(InsertPlace(image), 6);
  // Deleting erases the record to its last byte but clears the domain to zero, and the place
  // becomes free for an insert again.
  EXPECT_EQ(image.Byte(DirectionAddress(6) + 31), 0xFF);
  EXPECT_EQ(image.Byte(DomainAddress(6)), 0);
  EXPECT_EQ(DirectionRows(image, false).size(), 7u);
}

// A state answer: number, count, minutes, status, identifier, address, ports, address in use, return.
Bytes State(int n, int count, int minutes, int ipNumber, std::uint32_t ident = 100) {
  // The identifier goes low byte first in three bytes, the ports high byte first: 0xB3, 0xB0 is
  // 46000. The number of the address in use sits in the high four bits of its byte, so 2 is sent
  // as 0x20 and only 0..15 fit.
  return Bytes{static_cast<std::uint8_t>(n),
               static_cast<std::uint8_t>(count),
               static_cast<std::uint8_t>(minutes),
               9,
               static_cast<std::uint8_t>(ident),
               static_cast<std::uint8_t>(ident >> 8),
               static_cast<std::uint8_t>(ident >> 16),
               10,
               0,
               0,
               1,
               0xB3,
               0xB0,
               0xB3,
               0xB1,
               static_cast<std::uint8_t>(ipNumber << 4),
               15};
}

TEST(Directions, StateAnswersAskOnAndRedrawAtTheLast) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;
    std::vector<int> asked;  // by the first answer
    bool redraw;             // after the last
    std::vector<int> listed;
  };
  // The first answer of three asks for numbers 2 and 3, and the redraw comes when the number
  // reaches the count. Number 2 has 0 minutes on address 0 and is left out; number 3 also has 0
  // minutes but uses address 2, so it is listed. An answer with number and count alone still
  // completes the round but lists nothing.
  const Case cases[] = {
      {"one of one", {State(1, 1, 3, 0)}, {}, true, {1}},
      {"count 0", {State(1, 0, 3, 0)}, {}, false, {1}},
      {"three", {State(1, 3, 3, 0), State(2, 3, 0, 0), State(3, 3, 0, 2)}, {2, 3}, true, {1, 3}},
      {"idle on the main address is not listed", {State(1, 1, 0, 0)}, {}, true, {}},
      {"number and count only", {Bytes{1, 1}}, {}, true, {}},
      {"nothing", {Bytes{1}}, {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStatusDirections status;
    std::vector<int> asked;
    bool redraw = false;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      const auto step = status.Take(c.answers[i]);
      // Only the first answer's requests are kept, while redraw is overwritten each time and so
      // holds the last step's result.
      if (i == 0) asked = step.ask;
      redraw = step.redraw;
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(redraw, c.redraw);
    std::vector<int> listed;
    for (const auto& [n, s] : status.States()) listed.push_back(n);
    EXPECT_EQ(listed, c.listed);
  }
  CStatusDirections status;
  // An identifier with three different bytes shows a wrong byte order: 0x123456 must come out as
  // 1193046.
  status.Take(State(1, 1, 3, 2, 0x123456));
  const auto rows = status.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::array<std::wstring, 8>{L"1", L"3", L"1193046", L"10.0.0.1", L"46000", L"46001",
                                                  L"2", L"15"}));
  // A shorter answer later keeps what it does not carry.
  status.Take(Bytes{1, 1, 7});
  // The three-byte answer brings only new minutes; the address still comes from the full answer
  // before it.
  EXPECT_EQ(status.Rows()[0][1], L"7");
  EXPECT_EQ(status.Rows()[0][3], L"10.0.0.1");
}

TEST(Directions, TheEditorOpensErasedFieldsAtTheirDefaults) {
  CParamImage image;
  // Nothing has been written at place 2, so every value below is the editor's replacement for an
  // erased field.
  const OneDirectInput fresh = ReadOneDirect(image, 2);
  EXPECT_EQ(fresh.ident, L"0");
  EXPECT_EQ(fresh.dataPort, L"46000");
  EXPECT_EQ(fresh.voicePort, L"46001");
  EXPECT_EQ(fresh.ip, 0u);
  EXPECT_EQ(fresh.domain, L"");
  EXPECT_FALSE(fresh.alternative);
  EXPECT_EQ(fresh.returnTime, L"5");
  EXPECT_EQ(fresh.altIp, 0u);
  // 70000 is 0x011170, so it reads back correctly only if the identifier's third byte is used.
  image.SetParamByte(DirectionAddress(2), DirectionRecord(2, 70000, 0x0A000001, 12, 5000, 5001, 0x0A000002));
  const OneDirectInput set = ReadOneDirect(image, 2);
  EXPECT_EQ(set.ident, L"70000");
  EXPECT_TRUE(set.alternative);
  EXPECT_EQ(set.returnTime, L"12");
  EXPECT_EQ(set.altIp, 0x0A000002u);
}

TEST(Directions, TheEditorOpensTheDomainOrTheAddresses) {
  struct Case {
    const char* name;
    bool extended, domain, alternative;
    OneDirectEnabled want;
  };
  // A domain counts only on an extended unit, where it closes every other field listed here.
  // Otherwise the return time and the alternative address open with the tick alone.
  const Case cases[] = {{"plain unit", false, false, false, {false, true, true, false, false}},
                        {"plain unit ignores a domain", false, true, true, {false, true, true, true, true}},
                        {"extended, no domain", true, false, true, {true, true, true, true, true}},
                        {"extended with a domain", true, true, true, {true, false, false, false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = OneDirectEnabling(c.extended, c.domain, c.alternative);
    // Both arrays must name the members in the same order, or different fields would be compared.
    EXPECT_EQ(
        (std::array<bool, 5>{e.domain, e.ip, e.alternative, e.returnTime, e.altIp}),
        (std::array<bool, 5>{c.want.domain, c.want.ip, c.want.alternative, c.want.returnTime, c.want.altIp}));
  }
}

TEST(Directions, TheEditorsChecks) {
  CParamImage image;
  image.SetParamByte(DirectionAddress(0), DirectionRecord(1, 100, 1, 0xFF, 46000, 46001));
  image.SetParamByte(DirectionAddress(1), DirectionRecord(1, 200, 1, 0xFF, 46000, 46001));
  // The rows carry identifiers 100 and 200. The checks below run for place 0, so 100 is its own
  // and 200 belongs to another row.
  const auto rows = DirectionRows(image, true);
  // Return time 0 and alternative address 0 pass here because the alternative is not ticked; the
  // ticked cases below show both refused.
  const OneDirectInput good{L"100", L"46000", L"46001", 0x0A000001, L"", false, L"0", 0};
  struct Case {
    const char* name;
    std::function<void(OneDirectInput&)> edit;
    std::optional<PageError> want;
  };
  // Each failing case breaks one rule and leaves the other fields valid, so the expected error
  // cannot come from another check. The numbers lie just outside their ranges: 16711679 is one
  // above the top, 499 one below the bottom.
  const Case cases[] = {
      {"its own identifier", {}, std::nullopt},
      {"another row's identifier", [](OneDirectInput& i) { i.ident = L"200"; },
       PageError{kCtlDirIdent, kStrIdentTaken, {}}},
      {"identifier above the link's", [](OneDirectInput& i) { i.ident = L"16711679"; },
       PageError{kCtlDirIdent, 0, L"Введите целое число от 1 до 16711678."}},
      {"data port 499", [](OneDirectInput& i) { i.dataPort = L"499"; },
       PageError{kCtlDirDataPort, 0, L"Введите целое число от 500 до 65534."}},
      {"neither address nor domain", [](OneDirectInput& i) { i.ip = 0; },
       PageError{kCtlDirIp, kStrNoAddress, {}}},
      {"a domain without an address",
       [](OneDirectInput& i) {
         // The same address 0 as in the case before, but a domain takes its place.
         i.ip = 0;
         i.domain = L"unit.example";
       },
       std::nullopt},
      {"return 0 ticked",
       [](OneDirectInput& i) {
         // The tick makes the unchanged return time "0" count; the alternative address is set so
         // that only the time is wrong.
         i.alternative = true;
         i.altIp = 1;
       },
       PageError{kCtlDirReturn, 0, L"Введите целое число от 1 до 240."}},
      {"return 241 ticked",
       [](OneDirectInput& i) {
         i.alternative = true;
         i.altIp = 1;
         i.returnTime = L"241";
       },
       PageError{kCtlDirReturn, 0, L"Введите целое число от 1 до 240."}},
      {"ticked without the alternative address",
       [](OneDirectInput& i) {
         // The return time is made valid, leaving the missing address as the only error.
         i.alternative = true;
         i.returnTime = L"5";
       },
       PageError{kCtlDirAltIp, kStrNoAltAddress, {}}},
      {"equal ports", [](OneDirectInput& i) { i.voicePort = L"46000"; },
       PageError{kCtlDirVoicePort, kStrSamePorts, {}}},
      {"domain of 32", [](OneDirectInput& i) { i.domain = std::wstring(32, L'd'); },
       PageError{kCtlDirDomain, 0, L"Введите не более 31 символов."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneDirectInput in = good;
    // The first case has no edit, and calling an empty std::function would throw.
    if (c.edit) c.edit(in);
    EXPECT_EQ(CheckOneDirect(in, 0, rows), c.want);
  }
}

TEST(Directions, TheEditorWritesTheRecordAndItsDomain) {
  CParamImage image;
  // The return time 0 with the tick would fail CheckOneDirect; the write stores it as given,
  // without checking.
  const OneDirectInput in{L"70000", L"5000", L"5001", 0x0A000001, L"unit.example", true, L"0", 0x0A000002};
  WriteOneDirect(image, 3, in);
  // The input has no kind, yet the record is expected with kind 2.
  const Bytes want = DirectionRecord(2, 70000, 0x0A000001, 0, 5000, 5001, 0x0A000002);
  // Byte 21 ends the alternative address; the record's bytes from 22 on are not compared.
  for (std::size_t i = 0; i < 22; ++i) {
    if (i >= 14 && i < 18) continue;  // not the configurator's
    EXPECT_EQ(image.Byte(DirectionAddress(3) + i), want[i]) << i;
  }
  EXPECT_EQ(image.Byte(DomainAddress(3)), 'u');
  // The name has 12 characters, so byte 12 must be its closing zero.
  EXPECT_EQ(image.Byte(DomainAddress(3) + 12), 0);
  EXPECT_EQ(ReadOneDirect(image, 3).domain, L"unit.example");
  const auto rows = DirectionRows(image, true);
  ASSERT_EQ(rows.size(), 1u);
  // With the extended area on, the list shows the domain although the record also holds an
  // address.
  EXPECT_EQ(rows[0].columns[1], L"unit.example");
}

}  // namespace
