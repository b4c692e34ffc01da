/*
 * Drives ServikLogic, a keypad and two-line display for a unit, by calling its events directly:
 * Open, OnAnswer, OnTimer, OnKey and Close. The order matters: the identification answer must
 * arrive after Open, and the next tick starts the session, after which keys send requests. Timers
 * are fakes that record what runs, so a test makes each tick itself. Results are read from the
 * packets sent, from Screen() and from the recording host. Tests whose cases need a fresh session
 * or other rights build their own logic for each case.
 */
#include "console/lifttools/tooldlg/ServikLogic.h"

#include <gtest/gtest.h>

#include <set>

#include "console/lifttools/tooldlg/tests/SentRequests.h"

namespace vexo::tooldlg::test {
namespace {

// ShowDisplay carries no content, so it is counted here and the text is read from the logic's
// Screen().
class Host : public ServikLogic::IHost {
 public:
  void FailAndClose(const std::wstring& text) override { failures.push_back(text); }
  void ShowDisplay() override { ++shown; }
  void ShowShift(bool shifted) override { shift.push_back(shifted); }
  void Relabel(const ServikLogic::KeyTexts& texts) override { relabelled.push_back(texts.id); }
  std::vector<std::wstring> failures;
  int shown = 0;
  std::vector<bool> shift;
  std::vector<int> relabelled;
};

// Six answer bytes as the unit packs them: three bytes into four 6-bit values, twice, then the
// two bytes that fill the answer to 18.
std::vector<std::uint8_t> Packed(std::array<std::uint8_t, 6> d) {
  // Each value keeps six bits, low bits first. The bytes 1, 2, 3 become 1, 8, 48, 0: the low four
  // bits of 2 move up by two to give 8, and the low two bits of 3 move up by four to give 48.
  std::vector<std::uint8_t> c;
  for (int h = 0; h < 2; ++h) {
    const std::uint8_t* b = d.data() + 3 * h;
    c.push_back(b[0] & 63);
    c.push_back(static_cast<std::uint8_t>((b[0] >> 6) | ((b[1] & 15) << 2)));
    c.push_back(static_cast<std::uint8_t>((b[1] >> 4) | ((b[2] & 3) << 4)));
    c.push_back(static_cast<std::uint8_t>(b[2] >> 2));
  }
  c.push_back(0);
  c.push_back(0);
  return c;
}

class Servik : public ::testing::Test {
 protected:
  // The tick after the identification is needed: it sends the version request and replaces the
  // opening timers. Those packets are then dropped, so a test sees just its own. In the
  // identification, byte 0 is the unit's type and bit 0x08 of byte 1 announces RMEM.
  void Connect(std::vector<std::uint8_t> ident = {6, 0x08, 0, 1, 0, 0}) {
    m_logic.Open();
    m_logic.OnAnswer(Answer(26, 0, std::move(ident)));
    m_logic.OnTimer(ServikLogic::kTimerTick);
    m_net.sent.clear();
  }
  void Press(std::initializer_list<int> keys) {
    for (const int k : keys) m_logic.OnKey(k);
  }
  void Rmem(std::array<std::uint8_t, 6> d) { m_logic.OnAnswer(Answer(26, 14, Packed(d))); }

  UnitLift m_unit;
  // Refers into m_unit, so it must stay declared after it.
  SentPackets& m_net = m_unit.net;
  FakeTimers m_timers;
  Host m_host;
  std::set<int> m_rights;
  // The rights are looked up when the logic asks, and the set is empty unless a test fills it.
  ServikLogic m_logic{m_unit.lift, m_timers, m_host, [this](int r) { return m_rights.count(r) != 0; }};
};

TEST_F(Servik, ConnectsThenAsksTheVersionAndKeepsTheSessionAlive) {
  EXPECT_EQ(m_logic.Caption(), L"Tulvix (3:2:1:5) ");
  m_logic.Open();
  m_logic.OnKey(2005);  // before the connection: nothing
  // The key pressed before the connection left no packet; the one request here is the
  // identification that Open sent.
  EXPECT_EQ(SentRequests(m_net), (std::vector<SentRequest>{{8, 58, 0, {}}}));
  EXPECT_TRUE(m_timers.Runs(ServikLogic::kTimerAsk, 5000));
  EXPECT_TRUE(m_timers.Runs(ServikLogic::kTimerTick, 1000));
  // Each tick adds one dot to the second line, so three ticks give three dots.
  for (int tick = 1; tick <= 3; ++tick) m_logic.OnTimer(ServikLogic::kTimerTick);
  EXPECT_EQ(m_logic.Screen().line1, L"ПОДКЛЮЧЕНИЕ");
  EXPECT_EQ(m_logic.Screen().line2, L"...");

  m_logic.OnAnswer(Answer(26, 0, {6, 0x08, 0, 1, 0, 0}));
  EXPECT_EQ(m_logic.Screen().line1, L"Подключено");
  EXPECT_EQ(m_logic.Screen().line2, L"Протокол RMEM");
  EXPECT_TRUE(m_host.relabelled.empty());
  m_net.sent.clear();
  m_logic.OnTimer(ServikLogic::kTimerTick);
  // The whole map is compared, which also proves that the ask and tick timers have stopped.
  EXPECT_EQ(m_timers.running,
            (std::map<int, int>{{ServikLogic::kTimerAlive, 20000}, {ServikLogic::kTimerChart, 500}}));
  // The payload is packed like the answers: 0x2D, 0x3F, 0x0F, 0x3C unpack to 0xED, 255, 240. The
  // message that keeps the session alive has no payload and goes under header 60 instead of 8.
  const std::vector<SentRequest> versionThenAlive{
      {8, 58, 14, Tail({0x2D, 0x3F, 0x0F, 0x3C}, kTrailer65)},  // (255, 240)
      {60, 58, 14, kTrailer65},
  };
  EXPECT_EQ(SentRequests(m_net), versionThenAlive);
  m_net.sent.clear();
  m_logic.OnTimer(ServikLogic::kTimerAlive);
  EXPECT_EQ(SentRequests(m_net), (std::vector<SentRequest>{{60, 58, 14, kTrailer65}}));

  m_net.sent.clear();
  m_logic.Close();
  // Closing a live session sends one last request, with trailer 0 where the others carry 65.
  EXPECT_EQ(SentRequests(m_net),
            (std::vector<SentRequest>{{8, 58, 14, Tail({0x2F, 0x03, 0, 0}, kTrailer0)}}));
  EXPECT_TRUE(m_host.failures.empty());
}

TEST_F(Servik, GivesUpOnTheFourteenthTickOrARefusal) {
  struct Case {
    const char* name;
    int ticks;                                       // before the answer
    std::optional<std::vector<std::uint8_t>> ident;  // none: no answer
    bool marked;
    const wchar_t* failure;
    int failedAt;  // ticks counted when it failed
  };
  // Silence fails on tick 14, while a marked or unsuitable identification fails as soon as it
  // arrives. A one-byte identification has no byte to hold the RMEM bit and counts as not
  // supporting it.
  const Case cases[] = {
      {"silence", 14, std::nullopt, false, kNoAnswerText, 14},
      {"marked identification", 2, std::vector<std::uint8_t>{6, 0x08, 0, 1, 0, 0}, true, kNoAnswerText, 2},
      {"no RMEM bit", 1, std::vector<std::uint8_t>{6, 0x04, 0, 1, 0, 0}, false,
       L"Протокол RMEM не поддерживается", 1},
      {"too short to tell", 0, std::vector<std::uint8_t>{6}, false, L"Протокол RMEM не поддерживается", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitLift unit;
    FakeTimers timers;
    Host host;
    ServikLogic logic(unit.lift, timers, host, [](int) { return true; });
    logic.Open();
    for (int t = 1; t <= c.ticks; ++t) {
      logic.OnTimer(ServikLogic::kTimerTick);
      if (t == 13) {
        EXPECT_EQ(logic.Screen().line2, std::wstring(13, L'.'));
      }
      // Checked after every tick, so a failure that comes too early is caught as well as one that
      // comes too late.
      EXPECT_EQ(host.failures.empty(), t < 14);
    }
    if (c.ident) {
      auto payload = *c.ident;
      if (c.marked) payload.back() |= 0x20;
      logic.OnAnswer(Answer(26, 0, payload));
    }
    // Comparing the whole vector means the failure is reported exactly once.
    EXPECT_EQ(host.failures, std::vector<std::wstring>{c.failure});
    EXPECT_FALSE(timers.running.count(ServikLogic::kTimerTick));
    EXPECT_FALSE(logic.Connected());
    unit.net.sent.clear();
    logic.Close();
    EXPECT_TRUE(unit.net.sent.empty()) << "no session to end";
  }
}

TEST_F(Servik, AUnitOfType16RelabelsFiveKeys) {
  // Type 16 in the first byte is the sole difference from the default identification, with which
  // nothing is relabelled.
  Connect({16, 0x08, 0, 1, 0, 0});
  EXPECT_EQ(m_host.relabelled, (std::vector<int>{2006, 2007, 2009, 2011, 2014}));
}

TEST_F(Servik, KeysSendTheirRequests) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::set<int> rights;
    std::vector<std::uint8_t> payload;  // empty: nothing sent
  };
  // Unpacked, key 7 sends 0xED, 7, 0xF0 and its shifted form 0xED, 0xF8, 0xF8. Right 11 is enough
  // for shifted 9, but shifted 1 is refused with 11 and 6 and allowed with 2, while shifted 0 goes
  // out with 11 and 6.
  const Case cases[] = {
      {"7", {2005}, {}, {0x2D, 0x1F, 0x00, 0x3C}},
      {"shifted 7", {2004, 2005}, {}, {0x2D, 0x23, 0x0F, 0x3E}},
      {"shifted 9 without right 2 or 11", {2004, 2007}, {1, 6, 7}, {}},
      {"shifted 9 with right 11", {2004, 2007}, {11}, {0x2D, 0x27, 0x07, 0x3E}},
      {"shifted 1 with right 11 but none to switch on", {2004, 2011}, {11, 6}, {}},
      {"shifted 1 with right 2", {2004, 2011}, {2}, {0x2D, 0x2B, 0x0C, 0x3E}},
      {"shifted 0 with rights 11 and 6", {2004, 2014}, {11, 6}, {0x2D, 0x2F, 0x0C, 0x3E}},
      {"shifted MP does nothing", {2004, 2002}, {2}, {}},
      {"shift twice is no shift", {2004, 2004, 2012}, {}, {0x2D, 0x0B, 0x0, 0x3C}},
      {"address entry", {2003}, {}, {0x2D, 0x07, 0x0F, 0x3C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitLift unit;
    FakeTimers timers;
    Host host;
    ServikLogic logic(unit.lift, timers, host, [&c](int r) { return c.rights.count(r) != 0; });
    logic.Open();
    logic.OnAnswer(Answer(26, 0, {6, 0x08, 0, 1, 0, 0}));
    logic.OnTimer(ServikLogic::kTimerTick);
    unit.net.sent.clear();
    for (const int k : c.keys) logic.OnKey(k);
    std::vector<SentRequest> expected;
    if (!c.payload.empty()) expected.push_back({8, 58, 14, Tail(c.payload, kTrailer65)});
    EXPECT_EQ(SentRequests(unit.net), expected);
    // The shift lasts for one key, and is used up even when that key is refused or has no shifted
    // meaning.
    EXPECT_FALSE(logic.Shifted());
    // A case that did not press shift has no report to look at; otherwise the last report must
    // have switched it off.
    if (!host.shift.empty()) {
      EXPECT_FALSE(host.shift.back());
    }
  }
}

TEST_F(Servik, RmemAnswersShowALine) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 6> d;
    const wchar_t* line1;
    const wchar_t* line2;
  };
  // The first byte picks the layout. For W, the top bit of the next byte asks for the prompt and
  // the rest is the number, 0x85 giving 5; 0x45 in the third byte adds the error. L halves two
  // values and drops the remainder: 14 gives 7 and 201 gives 100. A first byte that is no letter
  // shows five bytes in hex.
  const Case cases[] = {
      {"break prompt", {'W', 0x85, 0, 0, 0, 0}, L"W: 5", L"Press \"V\"->BREAK!"},
      {"percent and error", {'W', 40, 0x45, 3, 0, 0}, L"W: 40% E 3", L""},
      {"percent", {'W', 40, 0x44, 3, 0, 0}, L"W: 40%", L""},
      {"level", {'L', 14, 201, 4, 250, 0}, L"L: 7", L"   100 4 250"},
      {"version", {'V', 1, 2, 3, 0, 0}, L"V: 1 2 3", L""},
      {"state", {'S', 1, 200, 0, 0, 0}, L"S: 1 200", L""},
      {"another letter", {'Q', 1, 2, 3, 4, 0}, L"Q: 1 2 3 4", L""},
      {"a code byte", {0x12, 0xAB, 0, 0x7F, 1, 0}, L"12 AB 00 7F 01", L""},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_logic.OnAnswer(Answer(26, 14, Packed({'L', 2, 2, 0, 0, 0})));  // a line 2 to be replaced
    const int shown = m_host.shown;
    Rmem(c.d);
    EXPECT_EQ(m_logic.Screen().line1, c.line1);
    EXPECT_EQ(m_logic.Screen().line2, c.line2);
    // One answer redraws the display once, even when both lines change.
    EXPECT_EQ(m_host.shown, shown + 1);
  }
}

TEST_F(Servik, OtherAnswersLeaveTheDisplayAsItWas) {
  Connect();
  Rmem({'V', 1, 2, 3, 0, 0});
  auto shorter = Packed({'E', 9, 0, 0, 0, 0});
  shorter.pop_back();
  auto longer = Packed({'E', 9, 0, 0, 0, 0});
  longer.push_back(0);
  const CMesLU others[] = {Answer(26, 14, shorter), Answer(26, 14, longer),
                           Answer(25, 14, Packed({'E', 9, 0, 0, 0, 0})),
                           Answer(26, 13, Packed({'E', 9, 0, 0, 0, 0})), Answer(26, 0, {6, 0x08})};
  for (const CMesLU& mes : others) m_logic.OnAnswer(mes);
  EXPECT_EQ(m_logic.Screen().line1, L"V: 1 2 3");
}

TEST_F(Servik, AChartPromptScrollsAndTheKeysChooseItsBit) {
  Connect();
  Rmem({'L', 2, 2, 0, 0, 0});
  // The top bit on the letter opens the chart. The next four bytes are one 32-bit value, low byte
  // first: 78 56 34 12 gives 0x12345678.
  Rmem({0x80 | 'D', 0x78, 0x56, 0x34, 0x12, 0});
  EXPECT_TRUE(m_logic.ChartEntry());
  EXPECT_TRUE(m_logic.Screen().chart);
  EXPECT_EQ(m_logic.Screen().letter, L'D');
  EXPECT_EQ(m_logic.Screen().line2, L"");
  m_logic.OnTimer(ServikLogic::kTimerChart);
  Rmem({0x80 | 'D', 1, 0, 0, 0, 0});
  m_logic.OnTimer(ServikLogic::kTimerChart);
  const auto& rows = m_logic.Screen().rows;
  // Each chart tick moves the rows down by four and fills the top four with the latest value.
  // After two ticks the newer value 1 holds rows 0 to 3, the older one rows 4 to 7, and row 8 is
  // still empty.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(rows[r], 1u) << r;
  for (int r = 4; r < 8; ++r) EXPECT_EQ(rows[r], 0x12345678u) << r;
  EXPECT_EQ(rows[8], 0u);

  struct Step {
    int key;
    int selected;
  };
  // A digit is appended if the result fits: 1 and 1 give 11, but 112 is too large, so 2 starts
  // anew, and then 4 gives 24. Keys 2015 and 2016 step down and up and wrap between 1 and 32,
  // passing over the 0 that digits can reach.
  const Step steps[] = {{2011, 11}, {2012, 2},  {2008, 24}, {2014, 0},
                        {2011, 1},  {2015, 32}, {2016, 1},  {2016, 2}};
  m_net.sent.clear();
  for (const Step& s : steps) {
    m_logic.OnKey(s.key);
    EXPECT_EQ(m_logic.Screen().selected, s.selected) << s.key;
  }
  EXPECT_TRUE(m_net.sent.empty()) << "digits choose, they do not ask";
  m_logic.OnKey(2001);
  EXPECT_EQ(SentRequests(m_net).size(), 1u) << "the version key still asks";

  Rmem({0x80 | 'F', 9, 0, 0, 0, 0});
  EXPECT_EQ(m_logic.Screen().letter, L'F');
  EXPECT_EQ(m_logic.Screen().rows[4], 0u) << "another letter starts a new chart";
  // A letter without the top bit ends the chart and returns the keys to their requests.
  Rmem({'V', 1, 2, 3, 0, 0});
  EXPECT_FALSE(m_logic.ChartEntry());
  EXPECT_FALSE(m_logic.Screen().chart);
  // This must be a copy, unlike the reference rows above; a reference would compare the screen
  // with itself and hide a scroll after the chart has ended.
  const auto before = m_logic.Screen().rows;
  m_logic.OnTimer(ServikLogic::kTimerChart);
  EXPECT_EQ(m_logic.Screen().rows, before);
}

}  // namespace
}  // namespace vexo::tooldlg::test
