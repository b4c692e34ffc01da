/*
 * Runs SonvelLogic, the logic behind a window that tests a lift unit's voice path, against a
 * simulated unit, with no real window, clock or link. What the logic sends lands in a recording
 * list; the fixture hands it to the unit model and feeds the answers back until nothing new is
 * sent. Host and the fake timers keep what the logic asked of the window, while the tests fire
 * timers and clicks themselves. Each window starts with Fresh, which resets that record but not
 * the list of sent packets, so packet indexes count from the start of a test.
 */
#include "console/lifttools/tooldlg/SonvelLogic.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

class Host : public SonvelLogic::IHost {
 public:
  void FailAndClose(const std::wstring& text) override { failures.push_back(text); }
  void SetCaption(const std::wstring& text) override { captions.push_back(text); }
  void ShowValues() override { ++shown; }
  void EnableButton(int control, bool on) override { enabled[control] = on; }
  void Beep() override { ++beeps; }
  std::vector<std::wstring> failures, captions;
  std::map<int, bool> enabled;
  int shown = 0, beeps = 0;
};

// A sixth-generation unit that checks its own voice path, answering what the lift's slot sends.
class Sonvel : public ::testing::Test {
 protected:
  // Hands every message of the packets sent since the last call to the unit and its answers to
  // the logic, until the exchange comes to rest.
  void Exchange() {
    // The size is read again on each pass because OnAnswer may send further packets, which are
    // then answered in the same call.
    while (m_answered < m_net.sent.size()) {
      // A copy, not a reference: OnAnswer can append to the sent list, and a reallocation would
      // leave a reference dangling while the packet is still being walked.
      const CPackLU packet = m_net.sent[m_answered++];
      std::size_t at = 1;
      CMesLU mes;
      while (packet.MesAt(at, mes))
        if (auto answer = m_model.Answer(mes)) m_logic->OnAnswer(*answer);
    }
  }
  // A new window on the unit as it stands, its answers from here on.
  SonvelLogic& Fresh(bool rights = true) {
    m_rights = rights;
    m_host = {};
    m_timers = {};
    // Packets of an earlier window stay in the list, so the exchange starts behind them and the
    // new logic gets no answers to old requests.
    m_answered = m_net.sent.size();
    // The callback reads m_rights when it is called, so a change of the field reaches a window
    // that is already open.
    m_logic = std::make_unique<SonvelLogic>(m_lift, m_timers, m_host, [this] { return m_rights; });
    return *m_logic;
  }
  // The header value and the payload values of packet i's one message.
  std::pair<int, std::vector<std::uint8_t>> Sent(std::size_t i) const {
    CMesLU mes;
    std::size_t at = 1;
    EXPECT_TRUE(m_net.sent.at(i).MesAt(at, mes));
    std::vector<std::uint8_t> values;
    // A message is 8 longer than its payload: length 12 gives four values, length 8 gives none.
    // Adding on the left keeps the unsigned arithmetic from wrapping for lengths under 8.
    for (std::size_t k = 0; k + 8 < mes.Length(); ++k) values.push_back(mes.DataAt(k));
    return {static_cast<int>(m_net.sent[i].m_words[1] & 0xFF), values};
  }
  // Opens a window and runs the exchange to its end, so callers start with word 8 read. The checks
  // are EXPECT because gtest's ASSERT macros need a function that returns void.
  SonvelLogic& OpenReady(bool rights = true) {
    SonvelLogic& logic = Fresh(rights);
    logic.Open();
    Exchange();
    EXPECT_TRUE(m_host.failures.empty());
    EXPECT_TRUE(logic.Word8Known());
    return logic;
  }

  // Comes before the two references bound to its members, since fields are initialised in
  // declaration order.
  UnitLift m_unit;
  CLift& m_lift = m_unit.lift;
  SentPackets& m_net = m_unit.net;
  std::size_t m_answered = 0;
  peers::UnitModel m_model{peers::UnitIdentity{.type = 12, .capabilities = 0x0C}};
  FakeTimers m_timers;
  Host m_host;
  bool m_rights = true;
  // Last, so that it is destroyed first, while the lift, timers and host it was built on still
  // exist.
  std::unique_ptr<SonvelLogic> m_logic;
};

TEST_F(Sonvel, FromTheIdentificationToTheValuesAndWordEight) {
  SonvelLogic& logic = Fresh();
  logic.Open();
  // Nothing is answered before Exchange runs, so these two checks see the window while it still
  // waits.
  EXPECT_EQ(m_host.enabled, (std::map<int, bool>{{3006, false}, {3007, false}, {3008, false}}));
  EXPECT_EQ(m_timers.running, (std::map<int, int>{{1, 500}, {2, 5000}}));
  Exchange();
  using Request = std::pair<int, std::vector<std::uint8_t>>;
  // Identification, capability ('?'), values (8), then the NVRAM read of word 8 under header 16.
  ASSERT_EQ(m_net.sent.size(), 4u);
  EXPECT_EQ(Sent(0), (Request{8, {}}));
  EXPECT_EQ(Sent(1), (Request{8, {63, 0, 0, 0}}));
  EXPECT_EQ(Sent(2), (Request{8, {8, 0, 0, 0}}));
  EXPECT_EQ(Sent(3), (Request{16, {8, 0, 0, 0}}));
  EXPECT_TRUE(m_timers.running.empty());
  // The numbers are the lift's subnet 3, line controller 2, slot 1 and address 5; no spinner mark
  // is left at the end.
  EXPECT_EQ(m_host.captions.back(), L"Sonvel (3:2:1:5) ");
  EXPECT_EQ(logic.Criterion(), 50);
  EXPECT_EQ(logic.Attempts(), 3);
  EXPECT_TRUE(logic.MeasurementEnabled());
  EXPECT_EQ(m_host.beeps, 1);
  // 3007, the save button, stays off because nothing has been changed yet.
  EXPECT_EQ(m_host.enabled, (std::map<int, bool>{{3006, true}, {3007, false}, {3008, true}}));

  // A measurement: 8 with a data byte 1, in four values.
  m_model.quality.channel = 41;
  logic.OnMeasure();
  Exchange();
  // Three bytes travel as four 6-bit values: from 8, 1, 0 the first is 8, the second is (8 >> 6) |
  // (1 << 2) = 4, and the other two are 0.
  EXPECT_EQ(Sent(4), (Request{8, {8, 4, 0, 0}}));
  // 41 lies below the criterion of 50, which costs one of the three attempts.
  EXPECT_EQ(logic.Measured(), 41);
  EXPECT_EQ(logic.Average(), 41);
  EXPECT_EQ(logic.Attempts(), 2) << "under the criterion";
  EXPECT_EQ(m_net.sent.size(), 5u) << "word 8 is read once";
}

TEST_F(Sonvel, UnitsThatCannotTestAreRefusedAndTheWindowCloses) {
  struct Case {
    const char* name;
    std::string knob, value;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"type 13", "type", "13", L"Устройство должно быть лифтовым блоком v6"},
      {"no self-check", "self-check", "0", L"Лифтовой блок не поддерживает самопроверку тракта ГГС"},
      {"no quality measurement", "quality-test", "0", L"Лифтовой блок не поддерживает самопроверку тракта ГГС"},
      {"marked identification", "marked", "1", L"Устройство не отвечает"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so that a knob set for one does not carry over to the next.
    peers::UnitModel model{peers::UnitIdentity{.type = 12, .capabilities = 0x0C}};
    ASSERT_TRUE(model.Set(c.knob, c.value));
    m_model = model;
    SonvelLogic& logic = Fresh();
    logic.Open();
    Exchange();
    EXPECT_EQ(m_host.failures, std::vector<std::wstring>{c.text});
    EXPECT_TRUE(m_timers.running.empty());
    const std::size_t sent = m_net.sent.size();
    // The timers are fired by hand although they are already stopped: a late tick must neither
    // report a second failure nor send a packet.
    logic.OnTimer(SonvelLogic::kTimerIdent);
    logic.OnTimer(SonvelLogic::kTimerSpin);
    EXPECT_EQ(m_host.failures.size(), 1u) << "nothing after the close";
    EXPECT_EQ(m_net.sent.size(), sent);
  }
}

TEST_F(Sonvel, TheSpinnerTurnsForTwelveAndAHalfSecondsThenTheWindowGivesUp) {
  for (const bool identified : {false, true}) {
    SCOPED_TRACE(identified);
    SonvelLogic& logic = Fresh();
    Host& host = m_host;
    FakeTimers& timers = m_timers;
    logic.Open();
    // Exchange is not called, so this hand-made identification of type 12 is all the logic hears.
    // The wait then moves from the identification timer to the capability timer.
    if (identified) logic.OnAnswer(Answer(26, 0, {12, 0, 0x04, 1, 0}));
    EXPECT_EQ(timers.Runs(SonvelLogic::kTimerCapability, 5000), identified);
    EXPECT_EQ(timers.Runs(SonvelLogic::kTimerIdent, 5000), !identified);
    // Only the spinner is driven, so the giving up below comes from its count alone: 25 ticks of
    // 500 ms make 12.5 seconds, and the 26th ends the wait.
    for (int tick = 1; tick <= 25; ++tick) logic.OnTimer(SonvelLogic::kTimerSpin);
    ASSERT_EQ(host.captions.size(), 25u);
    // Caption() leaves out the spinner mark, which is added only to the text given to the host.
    const std::wstring caption = logic.Caption();
    EXPECT_EQ(host.captions[0], caption + L" \\");
    EXPECT_EQ(host.captions[1], caption + L" |");
    EXPECT_EQ(host.captions[2], caption + L" /");
    EXPECT_EQ(host.captions[3], caption + L" -");
    EXPECT_TRUE(host.failures.empty());
    logic.OnTimer(SonvelLogic::kTimerSpin);
    EXPECT_EQ(host.failures, std::vector<std::wstring>{identified ? L"Лифтовой блок не поддерживает самопроверку тракта ГГС"
                                                                  : L"Устройство не отвечает"});
    EXPECT_TRUE(timers.running.empty());
  }
}

TEST_F(Sonvel, TheBoxIsOnOnlyForACriterionInRangeWithTheTableActive) {
  struct Case {
    const char* name;
    int criterion;
    bool active;
    bool enabled;
  };
  const Case cases[] = {{"criterion 50", 50, true, true},
                        {"criterion 0", 0, true, false},
                        {"criterion 120", 120, true, false},
                        {"table inactive", 50, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Type 14 gets through the identification as type 12 does, while 13 is refused.
    peers::UnitModel model{peers::UnitIdentity{.type = 14, .capabilities = 0x0C}};
    // NVRAM byte 10 holds the criterion. It is reported as stored even when it is out of range, as
    // with 120.
    model.nvram[10] = static_cast<std::uint8_t>(c.criterion);
    model.Set("nvram-active", c.active ? "1" : "0");
    m_model = model;
    SonvelLogic& logic = OpenReady();
    EXPECT_EQ(logic.Criterion(), c.criterion);
    EXPECT_EQ(logic.MeasurementEnabled(), c.enabled);
    EXPECT_EQ(m_host.enabled[3006], c.enabled);
  }
}

TEST_F(Sonvel, TickingTheBoxSetsFiftyAndOpensMeasureAndSaveUnderTheRights) {
  for (const bool rights : {true, false}) {
    SCOPED_TRACE(rights);
    // A stored 0 makes the window open with the measurement off, so that the tick has something to
    // change.
    m_model.nvram[10] = 0;
    SonvelLogic& logic = OpenReady(rights);
    ASSERT_FALSE(logic.MeasurementEnabled());
    logic.OnEnabledClicked(true);
    EXPECT_EQ(logic.Criterion(), 50);
    // The state changes with or without the rights; only the buttons are held back.
    EXPECT_TRUE(logic.MeasurementEnabled());
    EXPECT_EQ(m_host.enabled[3006], rights);
    EXPECT_EQ(m_host.enabled[3007], rights);
    EXPECT_EQ(logic.SaveAllowed(), rights);
    logic.OnEnabledClicked(false);
    EXPECT_EQ(logic.Criterion(), 0);
    EXPECT_FALSE(m_host.enabled[3006]);
  }
}

TEST_F(Sonvel, TheSaveAsksToSwitchTheTableOnWritesTheCriterionOrSwitchesTheTestOff) {
  m_model.Set("nvram-active", "0");
  SonvelLogic& logic = OpenReady();
  logic.OnEnabledClicked(true);
  logic.OnCriterionDragged(64);
  std::vector<std::wstring> asked;
  bool yes = false;
  const auto ask = [&](const std::wstring& q) {
    asked.push_back(q);
    return yes;
  };
  // With the table inactive a plan needs consent. A No gives no plan and leaves the save button
  // on, so the user can try again.
  EXPECT_FALSE(logic.PlanSave(ask)) << "No writes nothing";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].substr(0, 35), L"Для записи разрешения измерения кач");
  EXPECT_TRUE(m_host.enabled[3007]);
  yes = true;
  const auto plan = logic.PlanSave(ask);
  ASSERT_TRUE(plan);
  using Writes = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
  // Byte 17 switches the table on first, then byte 10 takes the dragged 64.
  EXPECT_EQ(plan->writes, (Writes{{17, 0x55}, {10, 64}}));
  EXPECT_EQ(plan->done, L"Разрешены измерения качества канал ГГС и сохранена граница принятия решения");
  // PlanSave only describes the writes. Saved tells the logic that they were made, and after it
  // the save is off and the table counts as active.
  logic.Saved(*plan);
  EXPECT_FALSE(m_host.enabled[3007]);
  EXPECT_FALSE(logic.SaveAllowed());
  EXPECT_EQ(logic.PlanSave(ask)->writes, (Writes{{10, 64}})) << "the table is on now";

  logic.OnEnabledClicked(false);
  const auto off = logic.PlanSave(ask);
  EXPECT_EQ(off->writes, (Writes{{10, 0}}));
  EXPECT_EQ(off->done, L"Измерения качества канал ГГС запрещены");
  // The No and the Yes are the only questions: once the table is on, planning a save does not ask
  // again.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Sonvel, DraggingTheMarkerAllowsTheSaveOnceUnderTheRights) {
  for (const bool rights : {false, true}) {
    SCOPED_TRACE(rights);
    SonvelLogic& logic = OpenReady(rights);
    logic.OnCriterionDragged(30);
    EXPECT_EQ(logic.Criterion(), 30);
    EXPECT_EQ(m_host.enabled[3007], rights);
  }
}

}  // namespace
}  // namespace vexo::tooldlg::test
