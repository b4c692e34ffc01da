/*
 * Checks SvetraLogic, a remote terminal that sends key codes to a lift unit and shows the unit's
 * two-line display. A session opens with an identification request, needs an answer that offers
 * MECS, and on the next tick sends the MODULE key and starts polling the display. The tests play
 * the unit by passing hand-made answers to OnAnswer and firing the timers, then compare the
 * recorded requests and the shown text. Keys count only between a successful connection and the
 * close, so most key and display checks go through Terminal::Connect first.
 */
#include "console/lifttools/tooldlg/SvetraLogic.h"

#include <gtest/gtest.h>

#include <set>

#include "console/lifttools/tooldlg/ServikLogic.h"
#include "console/lifttools/tooldlg/tests/SentRequests.h"

namespace vexo::tooldlg::test {
namespace {

class Host : public SvetraLogic::IHost {
 public:
  void FailAndClose(const std::wstring& text) override { failures.push_back(text); }
  void ShowDisplay() override { ++shown; }
  void ShowShift(bool shifted) override { shift.push_back(shifted); }
  std::vector<std::wstring> failures;
  int shown = 0;
  std::vector<bool> shift;
};

// The second value carries the MECS bit 0x04. In the last value 0x20 would mark the
// identification, which the logic treats as no answer.
const std::vector<std::uint8_t> kMecsIdent{6, 0x04, 0, 1, 0, 0};

// The terminal's 33 display bytes packed three into four 6-bit values, then two more values.
std::vector<std::uint8_t> DisplayAnswer(const std::string& text) {
  // Shorter text is padded with zero bytes and text beyond 33 bytes is cut.
  std::array<std::uint8_t, 33> b{};
  for (std::size_t i = 0; i < text.size() && i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(text[i]);
  std::vector<std::uint8_t> c;
  // Eleven groups give 44 values, 46 with the two zeros at the end. Each value takes six bits,
  // lowest first: "ALA" (0x41, 0x4C, 0x41) becomes 1, 49, 20, 16.
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint8_t* t = &b[3 * g];
    c.push_back(t[0] & 63);
    c.push_back(static_cast<std::uint8_t>((t[0] >> 6) | ((t[1] & 15) << 2)));
    c.push_back(static_cast<std::uint8_t>((t[1] >> 4) | ((t[2] & 3) << 4)));
    c.push_back(static_cast<std::uint8_t>(t[2] >> 2));
  }
  c.push_back(0);
  c.push_back(0);
  return c;
}

struct Terminal {
  explicit Terminal(std::set<int> held = {}) : rights(std::move(held)) {}
  // The tick after the answer is what completes the connection. It also sends the MODULE key and
  // the first poll, which are cleared here so that a test sees only its own requests.
  void Connect() {
    logic.Open();
    logic.OnAnswer(Answer(26, 0, kMecsIdent));
    logic.OnTimer(SvetraLogic::kTimerTick);
    unit.net.sent.clear();
  }
  std::set<int> rights;
  UnitLift unit;
  FakeTimers timers;
  Host host;
  // Declared last because it is built on the fields above. The callback looks into rights at each
  // call.
  SvetraLogic logic{unit.lift, timers, host, [this](int r) { return rights.count(r) != 0; }};
};

// The code is split into its low six bits and its high two: 0x58 goes out as 0x18 and 1.
std::vector<SentRequest> KeySent(std::uint8_t code) {
  return {
      {8, 58, 14,
       Tail({static_cast<std::uint8_t>(code & 63), static_cast<std::uint8_t>(code >> 6), 0, 0}, kTrailer65)}};
}

TEST(Svetra, ConnectsThenSendsModuleAndPollsTheDisplay) {
  Terminal t;
  EXPECT_EQ(t.logic.Caption(), L"Удаленный терминал (3:2:1:5) ");
  t.logic.Open();
  // The request list below still holds the identification alone, so the key is dropped and not
  // kept for later.
  t.logic.OnKey(1005);  // before the connection: nothing
  EXPECT_EQ(SentRequests(t.unit.net), (std::vector<SentRequest>{{8, 58, 0, {}}}));
  EXPECT_EQ(t.logic.Text(), L"Подключение");
  t.logic.OnTimer(SvetraLogic::kTimerTick);
  t.logic.OnTimer(SvetraLogic::kTimerTick);
  EXPECT_EQ(t.logic.Text(), L"Подключение\r\n..");
  t.logic.OnAnswer(Answer(26, 0, kMecsIdent));
  EXPECT_EQ(t.logic.Text(), L"Подключено\r\nПротокол MECS");
  t.unit.net.sent.clear();
  // This tick replaces the connection timer with the 20-second poll timer, the only one left
  // running.
  t.logic.OnTimer(SvetraLogic::kTimerTick);
  EXPECT_EQ(t.timers.running, (std::map<int, int>{{SvetraLogic::kTimerPoll, 20000}}));
  // 0x0D and 0x01 join to 0x4D, the code that key 1001 (MODULE) sends.
  const std::vector<SentRequest> moduleThenPoll{
      {8, 58, 14, Tail({0x0D, 0x01, 0, 0}, kTrailer65)},
      {60, 58, 14, kTrailer65},
  };
  EXPECT_EQ(SentRequests(t.unit.net), moduleThenPoll);
  t.unit.net.sent.clear();
  t.logic.OnTimer(SvetraLogic::kTimerPoll);
  EXPECT_EQ(SentRequests(t.unit.net), (std::vector<SentRequest>{{60, 58, 14, kTrailer65}}));

  t.unit.net.sent.clear();
  // Closing a live connection sends one more code, 0x2F + 3 * 64 = 0xEF, with kTrailer0 in place
  // of the kTrailer65 used so far.
  t.logic.Close();
  EXPECT_EQ(SentRequests(t.unit.net),
            (std::vector<SentRequest>{{8, 58, 14, Tail({0x2F, 0x03, 0, 0}, kTrailer0)}}));
}

TEST(Svetra, GivesUpOnSilenceOrARefusalAndClosesNothing) {
  struct Case {
    const char* name;
    int ticks;
    std::optional<std::vector<std::uint8_t>> ident;
    const wchar_t* failure;
  };
  const Case cases[] = {
      {"silence", 14, std::nullopt, kNoAnswerText},
      {"marked identification", 3, std::vector<std::uint8_t>{6, 0x04, 0, 1, 0, 0x20}, kNoAnswerText},
      {"no MECS bit", 1, std::vector<std::uint8_t>{6, 0x08, 0, 1, 0, 0}, L"Протокол MECS не поддерживается"},
      {"no payload", 0, std::vector<std::uint8_t>{}, L"Протокол MECS не поддерживается"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    t.logic.Open();
    for (int tick = 1; tick <= c.ticks; ++tick) {
      t.logic.OnTimer(SvetraLogic::kTimerTick);
      // Silence is reported on the 14th tick and not before; the 13th still shows a full row of 13
      // dots. The other cases stop earlier and fail on their answer instead.
      EXPECT_EQ(t.host.failures.empty(), tick < 14);
      if (tick == 13) {
        EXPECT_EQ(t.logic.Text(), L"Подключение\r\n" + std::wstring(13, L'.'));
      }
    }
    // An answer with no payload is reported as a missing protocol, not as silence.
    if (c.ident) t.logic.OnAnswer(Answer(26, 0, *c.ident));
    EXPECT_EQ(t.host.failures, std::vector<std::wstring>{c.failure});
    EXPECT_TRUE(t.timers.running.empty());
    t.unit.net.sent.clear();
    // After a failure there is no connection, so neither a key nor the close may send anything.
    t.logic.OnKey(1005);
    t.logic.Close();
    EXPECT_TRUE(t.unit.net.sent.empty());
  }
}

TEST(Svetra, KeysSendTheirCodes) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::set<int> rights;
    std::vector<int> codes;
  };
  // 1004 is the shift key: it sends nothing and stays in force until pressed again. 1017 is CLEAR
  // unshifted and ENTER shifted, and only ENTER asks for a right, where either 2 or 9 is enough.
  const Case cases[] = {
      {"7", {1005}, {}, {0x37}},
      {"shifted 7", {1004, 1005}, {}, {0x58}},
      {"shift stays until pressed again", {1004, 1005, 1015, 1004, 1005}, {}, {0x58, 0x61, 0x37}},
      {"GO BACK", {1004, 1016}, {}, {0x3C}},
      {"MODULE is the same shifted", {1004, 1001}, {}, {0x4D}},
      {"CLEAR", {1017}, {}, {0x7F}},
      {"ENTER without right 2 or 9", {1004, 1017}, {1, 11}, {}},
      {"ENTER with right 9", {1004, 1017}, {9}, {0x0D}},
      {"ENTER with right 2", {1004, 1017}, {2}, {0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t(c.rights);
    t.Connect();
    for (const int k : c.keys) t.logic.OnKey(k);
    std::vector<SentRequest> expected;
    for (const int code : c.codes) {
      const auto one = KeySent(static_cast<std::uint8_t>(code));
      expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(SentRequests(t.unit.net), expected);
  }
}

TEST(Svetra, TheDisplayAnswerShowsTwoLines) {
  Terminal t;
  t.Connect();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::uint32_t kind, subkind;
    const wchar_t* text;  // nullptr: unchanged
  };
  // The first 16 bytes end before FLOOR and the next 16 end with the exclamation mark. The X is
  // the 33rd byte and is not shown.
  std::string bell = "ALARM\x07 LIFT 3   FLOOR 5 DOOR\x80OK!X";
  std::string cyr = "\xCB\xE8\xF4\xF2 1           OK              ";
  // 45 and 47 values, one to each side of the 46 the logic accepts.
  auto shorter = DisplayAnswer("IGNORED");
  shorter.pop_back();
  auto longer = DisplayAnswer("IGNORED");
  longer.push_back(0);
  const Case cases[] = {
      {"a bell and a byte above 0x7F", DisplayAnswer(bell), 26, 14, L"ALARM. LIFT 3   \r\nFLOOR 5 DOOR.OK!"},
      {"code-page letters are not shown", DisplayAnswer(cyr), 26, 14,
       L".... 1          \r\n OK             "},
      {"shorter", shorter, 26, 14, nullptr},
      {"longer", longer, 26, 14, nullptr},
      {"another kind", DisplayAnswer("IGNORED"), 25, 14, nullptr},
      {"another sub-code", DisplayAnswer("IGNORED"), 26, 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One terminal serves all the cases, so a refused answer must leave the text of the case
    // before it.
    const std::wstring before = t.logic.Text();
    t.logic.OnAnswer(Answer(c.kind, c.subkind, c.payload));
    EXPECT_EQ(t.logic.Text(), c.text ? std::wstring(c.text) : before);
  }
}

}  // namespace
}  // namespace vexo::tooldlg::test
