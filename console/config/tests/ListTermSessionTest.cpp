/*
 * Checks how the console asks a lift's unit for its terminal devices and lists them. The plain
 * functions come first, then the session with a clock driven by hand, and last the session over
 * real UDP against simulators. A request is sent three times and starts a one-second timer;
 * received frames wait in a queue until OnFrames reads them. The unit's answer sets the title and
 * ends the wait, device answers go into the records and the view, and a refusal, a lost link or
 * the twelfth tick closes the window.
 */
#include "console/config/ListTermSession.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "console/config/tests/ListTermTestSupport.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/net/Socket.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using listterm::Answer;
using listterm::Cut;
using listterm::DrivenListClock;
using listterm::FromUnit;
using listterm::kIdent;
using listterm::Refusal;
using logtest::ShownErrors;
using vexo::test::Line;
using vexo::test::UnitSimProcess;
using vexo::test::WaitUntil;
using What = ListFrame::What;

// The title before the unit has answered; the answer appends the unit's type and version to it.
const std::wstring kTitle = L"Оконечные устройста ЛБ 4321";

TEST(ListTermFrames, TheRequestIsCommandZeroWithFlagOne) {
  const CPackV7 f = MakeListRequest(listterm::kConsole, vexo::test::Endpoint(kIdent, kSubAllDevicesV7));
  EXPECT_EQ(f.m_len, 14);
  // Only the first m_len bytes belong to the frame, so the rest of the buffer is left out. 0xE1
  // 0x10 0x00 is the identifier 4321 (0x10E1) with the low byte first, and 0xFF before it
  // addresses all devices. The last byte holds command 0 with the flag in its top bit, which gives
  // 0x80.
  EXPECT_EQ(std::vector(f.m_frame.begin(), f.m_frame.begin() + f.m_len),
            (std::vector<std::uint8_t>{4, 0, 0, 0, 0x4E, 0x61, 0xBC, 0xFF, 0xE1, 0x10, 0x00, 0, 3, 0x80}));
  EXPECT_EQ(f.m_command, 0);
  EXPECT_EQ(f.m_commandFlag, 1);
}

// ReadListFrame sorts a frame by its content alone, without a session. What it does not recognise,
// or finds too short, has to come back as Ignored so that stray traffic changes nothing.
TEST(ListTermFrames, WhatEachFrameMeans) {
  struct Case {
    const char* name;
    CPackV7 frame;
    What what;
    std::uint32_t refusal = 0;
    std::wstring title = {};
    std::uint32_t sub = 0;
    TermRecord record = {};
  };
  const std::wstring unitTitle = kTitle + L" " + StrFromRes(41002) + L" 1.2.3";
  // The same command byte as the console's own request, with the flag set. It is long enough for
  // an answer, so only the flag can tell the two apart.
  std::vector<std::uint8_t> request(16, 0);
  request[0] = 0x80;
  std::vector<std::uint8_t> command1(16, 0);
  command1[0] = 0x01;
  // A device's version is packed into one number: 1.2.3 becomes 1 * 10 + 2 = 12 with 3 in the next
  // byte, which is 780. The cut frames end just before a byte that is needed, so they show that
  // the length is checked before reading.
  const Case cases[] = {
      {"the unit: type 8, model 3", Answer(0, 8, 3, 1, 2, 3), What::UnitAnswer, 0, unitTitle},
      {"a device: type from byte 15",
       Answer(5, 8, 2, 1, 2, 3),
       What::DeviceAnswer,
       0,
       {},
       5,
       {2, 12 | (3u << 8)}},
      {"a device with a large major",
       Answer(9, 0, 30, 30, 7, 1),
       What::DeviceAnswer,
       0,
       {},
       9,
       {30, 307 | (1u << 8)}},
      {"the unit cut before its last version byte", Cut(Answer(0, 8, 3, 1, 2, 3), 28), What::Ignored},
      {"a device cut before its last version byte", Cut(Answer(5, 8, 2, 1, 2, 3), 28), What::Ignored},
      {"a device cut after its type", Cut(Answer(5, 8, 2, 1, 2, 3), 16), What::Ignored},
      {"an answer of the command alone", FromUnit(4, 3, 5, {0x00}), What::Ignored},
      {"a request, not an answer", FromUnit(4, 3, 0, request), What::Ignored},
      {"another command", FromUnit(4, 3, 0, command1), What::Ignored},
      {"a lift-unit message", FromUnit(4, 1, 0, std::vector<std::uint8_t>(16, 0)), What::Ignored},
      {"an acknowledgement", FromUnit(4, 0, 0, {}), What::Ignored},
      {"refused: all links busy", Refusal(1), What::Refused, 34278},
      {"refused: wrong identifier", Refusal(7), What::Refused, 34279},
      {"refused for another reason", Refusal(2), What::Ignored},
      {"a refusal without its reason", FromUnit(3, 5, 0, {}), What::Ignored},
      {"a goodbye", FromUnit(3, 4, 0, {0, 0xE1, 0x10, 0}), What::Ignored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListFrame got = ReadListFrame(c.frame);
    EXPECT_EQ(got.what, c.what);
    // The other members are compared only for the kinds that fill them; the table leaves them at
    // their defaults elsewhere.
    if (c.what == What::Refused) {
      EXPECT_EQ(got.refusal, c.refusal);
    }
    if (c.what == What::UnitAnswer) {
      EXPECT_EQ(got.title, c.title);
    }
    if (c.what == What::DeviceAnswer) {
      EXPECT_EQ(got.sub, c.sub);
      EXPECT_EQ(got.record, c.record);
    }
  }
  EXPECT_EQ(StrFromRes(34278), L"В ЛБ заняты все связи, подключение невозможно");
  EXPECT_EQ(StrFromRes(34279), L"Неверный идентификатор ЛБ");
}

// The meaning of width and height depends on snap. Without it they are differences to the last
// size, so 520 x 260 gives 120 and 60. With it they are the size to restore, for which each side
// takes the larger of the new and the last value: 349 x 300 becomes 400 x 300, and 300 x 180
// becomes 400 x 200.
TEST(ListTermFrames, ResizeFollowsOrSnapsBack) {
  struct Case {
    const char* name;
    int width, height;
    ListTermResize want;
  };
  // From a last client size of 400 x 200.
  const Case cases[] = {
      {"larger", 520, 260, {false, 120, 60}},
      {"smaller, still at least 350 x 150", 350, 150, {false, -50, -50}},
      {"too narrow", 349, 300, {true, 400, 300}},
      {"too low", 500, 149, {true, 500, 200}},
      {"both too small", 100, 50, {true, 400, 200}},
      {"narrow, but between the two limits in height", 300, 180, {true, 400, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListTermResize got = ListTermResizeRule(400, 200, c.width, c.height);
    EXPECT_EQ(got.snap, c.want.snap);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
}

// Notes every put in the order of the clock's events.
class PutSpy final : public CSendV7 {
 public:
  // Writes into the clock's own list, so that puts and pauses appear in one sequence. Only a
  // reference is kept, so the clock has to outlive the spy.
  explicit PutSpy(std::vector<std::string>& events) : m_events(events) {}
  // Stops the sender while the overrides of this class still exist; in the base destructor they
  // would already be gone.
  ~PutSpy() override { Stop(); }
  bool Put(const CPackV7& frame) override {
    // Byte 13 is the last one of the 14-byte request, the command with its flag, so a list request
    // is noted as "put 128".
    m_events.push_back("put " + std::to_string(frame.m_frame[13]));
    return true;
  }
  void Notify() override {}
  void Log(std::wstring_view) override {}
  void ReportError(std::wstring_view, std::uint32_t) override {}
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  CReceivV7& Receiver() override { return m_receiver; }

 private:
  std::vector<std::string>& m_events;
  // Declared before the receiver, which is constructed with a reference to it.
  vexo::test::LogRecord m_log;
  vexo::test::TestReceiverV7 m_receiver{m_log};
};

TEST(ListTermFrames, TheRequestGoesThreeTimesWithPausesBetween) {
  DrivenListClock clock;
  PutSpy sender(clock.m_events);
  // The pauses lie between the requests only, so three puts have two pauses and nothing follows
  // the last put.
  PutListRequests(sender, MakeListRequest(listterm::kConsole, {}), clock);
  EXPECT_EQ(clock.m_events,
            (std::vector<std::string>{"put 128", "pause 200", "put 128", "pause 200", "put 128"}));
}

TEST(ListTermFrames, TheLinkGoesFromTheConsoleToTheLiftAndAllItsDevices) {
  for (const bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "through the cloud" : "directly");
    ListTermParams p = listterm::LiftAt(4997, cloud);
    p.ident = -2;  // the lift's identifier is widened with its sign
    p.server = vexo::SockAddrV4::FromOctets(10, 1, 2, 3, 5000);
    vexo::test::LogRecord log;
    vexo::test::TestReceiverV7 receiver(log);
    vexo::test::TestSenderV7 sender(receiver, log);
    SetUpListLink(p, sender, receiver);
    EXPECT_EQ(receiver.Own().m_ident, listterm::kConsole.m_ident);
    EXPECT_EQ(receiver.DefaultKey(), listterm::kLiftKey);
    EXPECT_EQ(sender.Remote().m_ident, -2);
    EXPECT_EQ(sender.Remote().m_sub, 255u);
    EXPECT_EQ(sender.LinkKey(), listterm::kLiftKey);
    EXPECT_EQ(sender.Direct(), vexo::SockAddrV4::FromOctets(10, 1, 2, 3, 4997));
    EXPECT_EQ(sender.Relay(), vexo::SockAddrV4::FromOctets(10, 1, 2, 3, 4997));
    // Both ways use the same addresses and the same key; the cloud differs only in that the sender
    // enciphers.
    EXPECT_EQ(sender.Encipher(), cloud);
  }
}

class RecordingView final : public ListTermView {
 public:
  void SetTitle(const std::wstring& title) override { m_titles.push_back(title); }
  void FillList() override { ++m_fills; }
  // Only counts the request to close. The session lives on afterwards, so a test can still look at
  // its title and records.
  void PostClose() override { ++m_closes; }
  std::vector<std::wstring> m_titles;
  int m_fills = 0;
  int m_closes = 0;
};

// The session takes the log, sink, view and clock from outside, and all of them are members here.
// It is declared last so that it is also destroyed before them.
class ListTermSessionTest : public logtest::LogFolder {
 protected:
  void SetUp() override {
    // Has to run first, because the log file is created in the folder it prepares.
    logtest::LogFolder::SetUp();
    m_log = std::make_unique<LogFile>(m_dir);
    m_log->SetClock(logtest::FixedTime);
  }
  void TearDown() override {
    // The session uses the log until it is gone, and the log has its file in the folder, so they
    // are released in this order before the folder is cleaned up.
    m_session.reset();
    m_log.reset();
    logtest::LogFolder::TearDown();
  }
  ListTermSession& Make(const ListTermParams& params = listterm::LiftAt(0)) {
    // The parameters default to a lift with port 0, for tests that never open the link. A second
    // call replaces the session of the first, which the refusal test relies on.
    m_session = std::make_unique<ListTermSession>(params, *m_log, m_sink, m_view, m_clock);
    return *m_session;
  }
  // Delivers frames as the receiver does, then the message that announces them.
  void Deliver(std::initializer_list<CPackV7> frames) {
    // Putting a frame only queues it; nothing is read until OnFrames is called, which then handles
    // all that are waiting.
    for (const auto& f : frames) m_session->Frames().Put(f);
    m_session->OnFrames();
  }
  std::vector<std::wstring> Records() {
    std::vector<std::wstring> out;
    // Compares the rows as the list shows them, in order of address and not of arrival.
    for (const auto& row : TermRows(m_session->Records().Snapshot()))
      out.push_back(row.address + L"|" + row.type + L"|" + row.version);
    return out;
  }

  std::unique_ptr<LogFile> m_log;
  vexo::test::RecordingSink m_sink;
  RecordingView m_view;
  DrivenListClock m_clock;
  ShownErrors m_shown;
  std::unique_ptr<ListTermSession> m_session;
};

// Each of the first eleven ticks adds " ." to the title. The twelfth adds nothing: it stops the
// timer, shows the message and asks the view to close.
TEST_F(ListTermSessionTest, WithoutAnAnswerTheTitleCountsElevenSecondsAndTheTwelfthCloses) {
  ListTermSession& s = Make();
  s.RequestList();
  EXPECT_EQ(m_clock.m_events.back(), "start 1000");
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(m_clock.Tick());
  std::wstring dots;
  for (int i = 0; i < 11; ++i) dots += L" .";
  EXPECT_EQ(s.Title(), dots);  // Open was not called: the title began empty
  EXPECT_EQ(m_view.m_titles.back(), dots);
  EXPECT_TRUE(m_shown.Texts().empty());
  EXPECT_EQ(m_view.m_closes, 0);

  ASSERT_TRUE(m_clock.Tick());
  EXPECT_FALSE(m_clock.Ticking());
  EXPECT_EQ(s.Title(), dots);
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"ЛБ не поддерживает оконечные устройства"});
  EXPECT_EQ(m_view.m_closes, 1);
}

TEST_F(ListTermSessionTest, ARefreshStartsTheCountAgainAndEmptiesTheRecords) {
  ListTermSession& s = Make();
  s.RequestList();
  // A device alone does not end the wait, so the count goes on. It also leaves a record behind for
  // the refresh to remove.
  Deliver({Answer(3, 0, 2, 1, 0, 0)});
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(m_clock.Tick());
  s.RequestList();
  EXPECT_TRUE(s.Records().Snapshot().empty());
  // Together 22 ticks have passed without closing, which is possible only if the second request
  // started counting from zero.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(m_clock.Tick());
  EXPECT_EQ(m_view.m_closes, 0);
  ASSERT_TRUE(m_clock.Tick());
  EXPECT_EQ(m_view.m_closes, 1);
}

TEST_F(ListTermSessionTest, TheUnitsAnswerStopsTheWaitAndNamesTheUnit) {
  ListTermSession& s = Make();
  s.RequestList();
  ASSERT_TRUE(m_clock.Tick());
  // An answer from address 0 is the unit itself. It replaces the whole title, including the dot
  // from the tick, but is not a device and so adds no record and fills no list.
  Deliver({Answer(0, 11, 130, 4, 1, 7)});  // a unit answering only for itself
  EXPECT_FALSE(m_clock.Ticking());
  EXPECT_EQ(s.Title(), kTitle + L" " + StrFromRes(41040) + L" KONEL 4.1.7");
  EXPECT_EQ(m_view.m_titles.back(), s.Title());
  EXPECT_TRUE(s.Records().Snapshot().empty());
  EXPECT_EQ(m_view.m_fills, 0);
  EXPECT_TRUE(m_shown.Texts().empty());
}

TEST_F(ListTermSessionTest, DeviceAnswersFillTheListOnlyWhenSomethingChanged) {
  ListTermSession& s = Make();
  s.RequestList();
  Deliver({Answer(5, 0, 2, 1, 2, 3), Answer(2, 0, 37, 0, 9, 1)});
  // One fill per changed record and not one per OnFrames call: both frames came in the same
  // delivery.
  EXPECT_EQ(m_view.m_fills, 2);
  EXPECT_EQ(Records(), (std::vector<std::wstring>{L"2|" + StrFromRes(43058) + L"|0.9.1",
                                                  L"5|" + StrFromRes(43006) + L"|1.2.3"}));
  EXPECT_TRUE(m_clock.Ticking());  // devices do not end the wait for the unit

  // Two repeated answers and one cut short, none of which changes a record, so the list is not
  // redrawn. The next delivery differs only in the last version number, 4 instead of 3, and that
  // is enough for a fill.
  Deliver({Answer(5, 0, 2, 1, 2, 3), Answer(2, 0, 37, 0, 9, 1), Cut(Answer(5, 0, 3, 1, 2, 3), 28)});
  EXPECT_EQ(m_view.m_fills, 2);
  Deliver({Answer(5, 0, 2, 1, 2, 4)});
  EXPECT_EQ(m_view.m_fills, 3);
  EXPECT_EQ(Records()[1], L"5|" + StrFromRes(43006) + L"|1.2.4");
}

TEST_F(ListTermSessionTest, RefusalsCloseEvenWhileDevicesAreListed) {
  struct Case {
    const char* name;
    std::uint8_t reason;
    std::vector<std::wstring> shown;
  };
  const Case cases[] = {
      {"all links busy", 1, {L"В ЛБ заняты все связи, подключение невозможно"}},
      {"wrong identifier", 7, {L"Неверный идентификатор ЛБ"}},
      {"another reason", 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view belongs to the fixture, so its counts are reset for each row; the new recorder of
    // shown errors below does the same for the messages.
    m_view = {};
    ShownErrors shown;
    ListTermSession& s = Make();
    s.RequestList();
    // The unit has already answered, so the wait is over, and a refusal still has to close the
    // window.
    Deliver({Answer(0, 8, 3, 1, 2, 3), Answer(5, 0, 2, 1, 2, 3)});
    Deliver({Refusal(c.reason)});
    EXPECT_EQ(shown.Texts(), c.shown);
    EXPECT_EQ(m_view.m_closes, c.shown.empty() ? 0 : 1);
    // Just the device, since the unit's answer is no record. Refusing does not clear what was
    // listed.
    EXPECT_EQ(s.Records().Snapshot().size(), 1u);
  }
}

// Ends the wait as the twelfth tick does, but with its own text, since here the link failed and
// the unit did not merely stay silent.
TEST_F(ListTermSessionTest, ALostLinkEndsTheWaitWithNoLink) {
  ListTermSession& s = Make();
  s.RequestList();
  s.OnLinkLost();
  EXPECT_FALSE(m_clock.Ticking());
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"Нет связи"});
  EXPECT_EQ(m_view.m_closes, 1);
}

TEST_F(ListTermSessionTest, AfterClosingNothingMoreIsShownOrListed) {
  ListTermSession& s = Make();
  s.RequestList();
  // Closing comes from the window's side, so the session does not ask the view to close again.
  // Everything that may still arrive late follows: a lost link, queued frames and a tick.
  s.Close();
  EXPECT_FALSE(m_clock.Ticking());
  s.OnLinkLost();
  Deliver({Refusal(1), Answer(5, 0, 2, 1, 2, 3), Answer(0, 8, 3, 1, 2, 3)});
  s.OnTick();
  EXPECT_TRUE(m_shown.Texts().empty());
  EXPECT_EQ(m_view.m_closes, 0);
  EXPECT_EQ(m_view.m_fills, 0);
  // The late frames must be taken out of the queue as well, even though they are not acted upon.
  EXPECT_TRUE(s.Frames().Lock().Items().empty());
}

TEST_F(ListTermSessionTest, ALinkThatCannotStartIsReportedAndNothingIsAsked) {
  vexo::UdpSocket taken;  // the link's port is in use
  ASSERT_FALSE(taken.Open().Failed());
  // Port 0 lets the system pick a free port. The session is then given that same address, so its
  // own bind has to fail.
  ASSERT_FALSE(taken.Bind(vexo::SockAddrV4::Loopback(0)).Failed());
  ListTermParams p = listterm::LiftAt(4997);
  p.local = *taken.LocalAddress();
  ListTermSession& s = Make(p);
  s.Open();
  // The title is set even when the link cannot start, while neither the timer nor the requests are
  // begun.
  EXPECT_EQ(s.Title(), kTitle);
  EXPECT_FALSE(s.Receiver().IsRunning());
  EXPECT_FALSE(s.Sender().IsRunning());
  EXPECT_FALSE(m_clock.Ticking());
  ASSERT_EQ(m_shown.Texts().size(), 1u);  // the bind's own report; its exception carries no text
  // Only the beginning is compared, because the system's own error text follows it.
  EXPECT_TRUE(m_shown.Texts()[0].starts_with(L"CReceivV7::Bind(): bind(): "))
      << vexo::ToUtf8(m_shown.Texts()[0]);
}

// Over real UDP: the requests reach the unit, its answers come back through the message sink.
TEST_F(ListTermSessionTest, TheUnitAndItsDevicesAnswerOverTheLink) {
  UnitSimProcess sim(listterm::UnitArgs("0,3"));
  ASSERT_NE(sim.Port(), 0);
  ListTermSession& s = Make(listterm::LiftAt(sim.Port()));
  s.Open();
  // Open sends the first request by itself, so there is no call to RequestList here. The real
  // sender does not write to the clock's list, which is why only pauses and the timer's start
  // appear.
  EXPECT_EQ((std::vector<std::string>(m_clock.m_events.begin(), m_clock.m_events.end())),
            (std::vector<std::string>{"pause 200", "pause 200", "start 1000"}));
  const auto request = Line("RX", {{"kind", 4}, {"sub", 3}, {"len", 14}});
  ASSERT_TRUE(sim.WaitLines(request, 3));
  for (const auto& line : sim.Matching(request)) {
    EXPECT_EQ(vexo::test::FieldText(line, "data"), "80");
    EXPECT_EQ(vexo::test::FieldText(line, "dst"), "4321.255");
  }
  // Each request is answered by the unit and by device 3, with the unit's acknowledgement.
  ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(vexo::kMsgFramesV7) >= 9; }));
  // The sink only counts the messages and no message loop runs, so the test passes the frames on
  // itself, all in one call.
  s.OnFrames();
  EXPECT_FALSE(m_clock.Ticking());
  EXPECT_EQ(s.Title(), kTitle + L" " + StrFromRes(41001) + L" 1.2.3");
  EXPECT_EQ(Records(), std::vector<std::wstring>{L"3| (43)|1.2.3"});
  // Device 3 answered three times with the same data, and only the first answer changed the list.
  EXPECT_EQ(m_view.m_fills, 1);

  s.Close();
  EXPECT_FALSE(s.Sender().IsRunning());
  EXPECT_FALSE(s.Receiver().IsRunning());
  // Closing also says goodbye to the unit, so the simulator sees the link end and does not have to
  // wait for a timeout.
  EXPECT_TRUE(sim.WaitLines(Line("BYE"), 1));
  EXPECT_EQ(m_sink.Count(vexo::kMsgSendFailsV7), 0u);
}

// The park simulator's units, where a park lift's list goes: the tool port of the simulated
// server. The park's lifts carry neither unit number nor key of their own, as the console loads them.
TEST_F(ListTermSessionTest, TheParkSimulatorsUnitsAnswerAParkLiftsList) {
  vexo::test::PeerProcess sim(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  // The simulator chooses its port and prints it on its first line, so nothing can be sent before
  // that line is read.
  const auto line = sim.NextLine(std::chrono::seconds(10));
  ASSERT_TRUE(line && line->starts_with("TOOLS ")) << line.value_or("");
  // The port follows the six characters of "TOOLS ".
  ListTermParams p = listterm::LiftAt(static_cast<std::uint16_t>(std::stoi(line->substr(6))));
  p.ident = 0;
  p.linkKey = CLinkKey{};
  ListTermSession& s = Make(p);
  s.Open();
  ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(vexo::kMsgFramesV7) >= 9; }));
  s.OnFrames();
  EXPECT_FALSE(m_clock.Ticking()) << "the unit's own answer ends the wait";
  // The title shows identifier 0 as it stands; the unit's type and version are appended as for a
  // numbered lift.
  EXPECT_EQ(s.Title(), L"Оконечные устройста ЛБ 0 " + StrFromRes(41001) + L" 1.2.3");
  EXPECT_EQ(Records(), (std::vector<std::wstring>{L"1| (41)|1.2.3", L"2| (42)|1.2.3"}));
  EXPECT_TRUE(m_shown.Texts().empty());
  s.Close();
  EXPECT_EQ(m_sink.Count(vexo::kMsgSendFailsV7), 0u) << "every numbered frame was acknowledged";
}

}  // namespace
