/*
 * Drives the numbered-frame sender without a network: no route is set, so a test reads what was
 * sent from the sender's own list of frames. Time stands still until a test advances the manual
 * clock, which is what brings resends and giving up. The fixture starts the sending thread; a test
 * puts frames, polls until that thread has caught up, then calls Clear with a number in place of
 * the station's acknowledgement. State changed by the thread has to be polled before it is
 * asserted, or the result depends on scheduling.
 */
#include "common/link/v7/SendV7.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/lu/MesLU.h"
#include "common/link/testsupport/V7TestPair.h"

namespace {

using vexo::test::Endpoint;
using vexo::test::kOwn;
using vexo::test::kRemote;
using vexo::test::LogRecord;
using vexo::test::ManualTicks;
using vexo::test::Ordinary;
using vexo::test::TestReceiverV7;
using vexo::test::TestSenderV7;
using vexo::test::WaitUntil;

// Start of the loudspeaker voice link: a priority command.
CPackV7 VoiceCommand(int command, int flag = 1) {
  CPackV7 f(kOwn, kRemote);
  f.m_kind = 4;
  f.m_subkind = 3;
  f.PackHeader();
  // The flag takes the top bit and the command the low seven: 65 with flag 1 gives 193, with flag
  // 0 it stays 65, which must not count as priority.
  const std::uint8_t data[] = {static_cast<std::uint8_t>(flag * 128 + command), 0};
  EXPECT_TRUE(f.AppendData(data));
  f.UnpackHeader();
  return f;
}

// The first data byte counts itself as well as the message, hence Length() + 1. IsPriority
// compares it with the frame's length, so a wrong count here would turn an alarm into an ordinary
// frame.
CPackV7 LiftMessage(std::uint32_t kind) {
  CMesLU mes;
  EXPECT_TRUE(mes.Make(1, 2, 3, 4, 5, kind, 0));
  CPackV7 f(kOwn, kRemote);
  f.m_kind = 4;
  f.m_subkind = 1;
  f.PackHeader();
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(mes.Length() + 1)};
  data.insert(data.end(), mes.Raw().begin(), mes.Raw().end());
  EXPECT_TRUE(f.AppendData(data));
  return f;
}

// Reads the second data byte, where Ordinary leaves its argument. It has eight bits, so in a long
// run the values repeat after 256 frames.
std::uint8_t Marker(const CPackV7& f) { return f.m_frame[kHeaderSizeV7 + 1]; }

std::vector<int> Numbers(const std::vector<CPackV7>& frames) {
  std::vector<int> out;
  for (const auto& f : frames) out.push_back(f.m_seq);
  return out;
}

class SendV7Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_receiver.SetOwn(kOwn);
    m_receiver.SetDefaultKey(CLinkKey{vexo::GetSystemKeys().defaultLinkKey});
    m_sender.SetRemote(kRemote);  // no route: nothing leaves the process, LogSent sees every frame
    // The clock goes in before Start, because the sending thread runs from there on.
    m_sender.SetClock(m_ticks);
    m_sender.Start();
    ASSERT_TRUE(m_sender.IsRunning());
  }

  // Puts n ordinary frames and waits until the window is full and the sending thread holds the
  // next one.
  void FillWindow(int n) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(m_sender.Put(Ordinary(static_cast<std::uint8_t>(i))));
    // Five frames are in flight and one is held, so 8 leaves 2 in the queue and 16 leaves 10. With
    // n below 5 the wait for five sends cannot succeed.
    const std::size_t waiting = n > 6 ? n - 6 : 0;
    ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 5 && m_sender.QueueSize() == waiting; }));
  }

  // Tests assert right after this call without polling, so they count on Advance returning once
  // the sender has dealt with these ticks.
  void Ticks(int n) { ASSERT_TRUE(m_ticks.Advance(n)); }

  // Declaration order matters: the log and the receiver are passed to the objects below them, and
  // destruction in reverse order takes the sender away first.
  ManualTicks m_ticks;
  LogRecord m_log;
  TestReceiverV7 m_receiver{m_log};
  TestSenderV7 m_sender{m_receiver, m_log};
};

TEST_F(SendV7Test, FiveInFlightTheRestWait) {
  FillWindow(8);
  EXPECT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(m_sender.QueueSize(), 2u);  // the sixth is held by the sending thread

  m_sender.Clear(1);
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 6; }));
  EXPECT_EQ(m_sender.Sent().back().m_seq, 6);
  // Markers start at 0 and numbers at 1, so the frame numbered 6 carries marker 5.
  EXPECT_EQ(Marker(m_sender.Sent().back()), 5);
  EXPECT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(WaitUntil([&] { return m_sender.QueueSize() == 1; }));
}

TEST_F(SendV7Test, NumbersRunOneTo127ThenStartAgainAtOne) {
  // 130 is three past the wrap. Each frame is cleared before the next is put, so neither the
  // window nor the distance to the oldest number holds the sender back.
  for (int i = 0; i < 130; ++i) {
    ASSERT_TRUE(m_sender.Put(Ordinary(0)));
    ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == static_cast<std::size_t>(i + 1); }));
    m_sender.Clear(m_sender.Sent().back().m_seq);
  }
  const auto seqs = Numbers(m_sender.Sent());
  for (int i = 0; i < 127; ++i) EXPECT_EQ(seqs[i], i + 1);
  EXPECT_EQ((std::vector<int>(seqs.begin() + 127, seqs.end())), (std::vector<int>{1, 2, 3}));
  // The header carries the number too.
  EXPECT_EQ(m_sender.Sent()[127].m_frame[1], 1);
}

TEST_F(SendV7Test, NeverNumbersSixtyFourAheadOfTheOldestInFlight) {
  // Frame 1 stays unanswered; every later one is acknowledged at once.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  // Lives outside the polled lambda so that each poll goes on where the last one stopped and
  // clears a sent frame once.
  std::size_t seen = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const auto sent = m_sender.Sent();
    for (; seen < sent.size(); ++seen)
      if (sent[seen].m_seq != 1) m_sender.Clear(sent[seen].m_seq);
    // Of 70 frames 64 are out, one is held and 5 are queued. Number 65 would be 64 ahead of the
    // unanswered 1, so it waits although four places in the window are free.
    return seen == 64 && m_sender.QueueSize() == 5;  // the sending thread holds the 65th
  }));
  EXPECT_EQ(m_sender.SentCount(), 64u);
  EXPECT_EQ(m_sender.Sent().back().m_seq, 64);
  EXPECT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{1}));

  m_sender.Clear(1);
  // Clearing 1 empties the window, so five more go out: 64 + 5 = 69. The 70th waits for a place.
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 69; }));
  EXPECT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{65, 66, 67, 68, 69}));
}

TEST_F(SendV7Test, ResendsEveryTwoSecondsAndGivesUpAfterTheFifthSend) {
  ASSERT_TRUE(m_sender.Put(Ordinary(7)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 1; }));
  struct Step {
    const char* name;
    int ticks;  // from the first send, 100 ms each
    std::size_t sends;
    std::size_t inFlight;
  };
  // Sends fall on ticks 0, 20, 40, 60 and 80. The record is dropped one tick after the fifth send,
  // at 81, without another two seconds of waiting.
  const Step steps[] = {{"1.9 s", 19, 1, 1}, {"2.0 s", 20, 2, 1}, {"4.0 s", 40, 3, 1},  {"6.0 s", 60, 4, 1},
                        {"8.0 s", 80, 5, 1}, {"8.1 s", 81, 5, 0}, {"10.0 s", 100, 5, 0}};
  int done = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // The table counts from the first send, so only the difference is advanced: 19, then 1, then
    // 20 and so on.
    Ticks(s.ticks - done);
    done = s.ticks;
    EXPECT_EQ(m_sender.SentCount(), s.sends);
    EXPECT_EQ(m_sender.Window().InFlight(), s.inFlight);
  }
  for (const auto& f : m_sender.Sent()) EXPECT_EQ(f.m_seq, 1);
  EXPECT_EQ(m_sender.Window().FailedSends(), 1u);
}

TEST_F(SendV7Test, AcknowledgementResendsTheEarlierRecordsAtTheNextTick) {
  // Moves the numbering on, so that the four frames under test carry 5 to 8.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(m_sender.Put(Ordinary(0)));
    ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == static_cast<std::size_t>(i + 1); }));
    m_sender.Clear(i + 1);
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.Window().InFlight() == 4; }));
  ASSERT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{5, 6, 7, 8}));
  // Half a second is far short of the resend period, so a resend at the next tick can only come
  // from the acknowledgement.
  Ticks(5);
  m_sender.ClearSent();

  // Acknowledging 7 removes 7 alone. The earlier 5 and 6 count as missed and fall due at once,
  // while the later 8 is left as it was.
  m_sender.Clear(7);
  EXPECT_EQ(m_sender.Window().InFlightNumbers(), (std::vector<int>{5, 6, 8}));
  Ticks(1);
  EXPECT_EQ(Numbers(m_sender.Sent()), (std::vector<int>{5, 6}));
  Ticks(13);  // frame 8 keeps its own time: due 2 s after its first send
  EXPECT_EQ(Numbers(m_sender.Sent()), (std::vector<int>{5, 6}));
  // 5 + 1 + 13 + 1 makes 20 ticks since the first send of 8. Frames 5 and 6 went again at tick 6,
  // so they are not due with it.
  Ticks(1);
  EXPECT_EQ(Numbers(m_sender.Sent()), (std::vector<int>{5, 6, 8}));
}

TEST_F(SendV7Test, TwoFailedSendsNotifyOnceAtTheNextSend) {
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 2; }));
  Ticks(80);
  EXPECT_EQ(m_sender.Notified(), 0);
  Ticks(1);  // both given up
  EXPECT_EQ(m_sender.Window().FailedSends(), 2u);
  // Giving up only counts the failures; the notification waits for the next new frame to be sent,
  // which also sets the count back to 0.
  EXPECT_EQ(m_sender.Notified(), 0);

  ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.Notified() == 1; }));
  EXPECT_EQ(m_sender.Window().FailedSends(), 0u);
  Ticks(20);  // a resend alone does not notify again
  EXPECT_EQ(m_sender.Notified(), 1);
}

TEST_F(SendV7Test, AFrameFromTheStationClearsTheFailedSends) {
  ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 1; }));
  Ticks(81);
  ASSERT_EQ(m_sender.Window().FailedSends(), 1u);
  // 0 is no frame number, so this acknowledges nothing; it only tells the sender that the station
  // was heard.
  m_sender.Clear(0);
  EXPECT_EQ(m_sender.Window().FailedSends(), 0u);
}

TEST_F(SendV7Test, KeepPendingFrameIsPutAgainWhenTheStationIsHeard) {
  CPackV7 f = Ordinary(42);
  f.m_keepPending = 1;
  ASSERT_TRUE(m_sender.Put(f));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 1; }));
  // At tick 81 the frame is given up after five sends, and m_keepPending makes the window keep a
  // copy instead of losing it.
  Ticks(81);
  ASSERT_EQ(Marker(m_sender.Window().Pending()), 42);

  ASSERT_EQ(m_sender.SentCount(), 5u);
  m_sender.Clear(0);
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 6; }));
  EXPECT_EQ(Marker(m_sender.Sent().back()), 42);
  // The frame goes out as a new one under the next number, not as a sixth send of number 1, and
  // the kept copy is emptied so that it is not put twice.
  EXPECT_EQ(m_sender.Sent().back().m_seq, 2);
  EXPECT_EQ(m_sender.Window().Pending().m_len, 0);
}

TEST_F(SendV7Test, QueueKeepsItsBoundWhateverThePriority) {
  // Five in flight and one held leave the queue empty, and with nothing cleared it cannot drain,
  // so the sizes below are exact.
  FillWindow(6);
  // 1,001 ordinary frames wait: one more pushes out the oldest.
  for (int i = 0; i < 1001; ++i) ASSERT_TRUE(m_sender.Put(Ordinary(static_cast<std::uint8_t>(i))));
  ASSERT_EQ(m_sender.QueueSize(), 1001u);
  ASSERT_TRUE(m_sender.Put(Ordinary(0xEE)));
  auto queued = m_sender.Queued();
  ASSERT_EQ(queued.size(), 1001u);
  EXPECT_EQ(Marker(queued.front()), 1);
  EXPECT_EQ(Marker(queued.back()), 0xEE);

  // Priority frames go to the front and do not shield the ordinary ones behind them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_sender.Put(VoiceCommand(65)));
  queued = m_sender.Queued();
  ASSERT_EQ(queued.size(), 1001u);
  EXPECT_TRUE(CSendV7::IsPriority(queued.front()));
  // The three priority frames pushed out markers 1, 2 and 3, the oldest ordinary ones, so 4 now
  // stands right behind them. The next ordinary frame pushes out 4 in turn.
  EXPECT_EQ(Marker(queued[3]), 4);
  ASSERT_TRUE(m_sender.Put(Ordinary(0xEF)));
  queued = m_sender.Queued();
  ASSERT_EQ(queued.size(), 1001u);
  EXPECT_EQ(std::count_if(queued.begin(), queued.end(), CSendV7::IsPriority), 3);
  EXPECT_EQ(Marker(queued[3]), 5);

  // A queue of nothing but priority frames still keeps its bound.
  for (int i = 0; i < 1200; ++i) ASSERT_TRUE(m_sender.Put(VoiceCommand(66)));
  queued = m_sender.Queued();
  EXPECT_EQ(queued.size(), 1001u);
  EXPECT_TRUE(std::all_of(queued.begin(), queued.end(), CSendV7::IsPriority));
}

TEST_F(SendV7Test, PriorityFrameOvertakesTheWaitingFrames) {
  FillWindow(16);  // 10 wait behind the one the sending thread holds
  ASSERT_TRUE(m_sender.Put(LiftMessage(48)));
  // Cleared from the oldest up, so no acknowledgement passes over an earlier frame and marks it
  // for resending.
  for (int seq = 1; seq <= 5; ++seq) m_sender.Clear(seq);
  // Five freed places take the held frame 5, the alarm, then 6, 7 and 8.
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 10; }));
  const auto sent = m_sender.Sent();
  EXPECT_EQ(Marker(sent[5]), 5);  // already held
  EXPECT_TRUE(CSendV7::IsPriority(sent[6]));
  EXPECT_EQ(Marker(sent[7]), 6);
}

TEST(SendV7Priority, AlarmMessagesAndVoiceLinkCommandsOnly) {
  CPackV7 lying = LiftMessage(48);
  lying.m_frame[kHeaderSizeV7] += 1;  // count no longer matches the length
  struct Case {
    const char* name;
    CPackV7 frame;
    bool priority;
  };
  // Kind 48 and commands 65 and 66 with the flag set are priority. A frame without data must come
  // out as ordinary too.
  const Case cases[] = {
      {"alarm message", LiftMessage(48), true},
      {"other message", LiftMessage(25), false},
      {"count lies", lying, false},
      {"voice start", VoiceCommand(65), true},
      {"voice stop", VoiceCommand(66), true},
      {"other command", VoiceCommand(67), false},
      {"voice reply flag 0", VoiceCommand(65, 0), false},
      {"empty frame", CPackV7(kOwn, kRemote), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CSendV7::IsPriority(c.frame), c.priority);
  }
}

TEST_F(SendV7Test, Kind3FramesGoToTheStationItself) {
  m_sender.SetRemote(Endpoint(4321, 255));
  // Built with sub 255, so the zeros below show that sending rewrote the address, in the target as
  // well as in header byte 7.
  CPackV7 f(kOwn, Endpoint(4321, 255));
  f.m_kind = 3;
  f.m_subkind = 5;
  f.PackHeader();
  ASSERT_TRUE(m_sender.Put(f));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 1; }));
  const CPackV7 sent = m_sender.Sent().front();
  EXPECT_EQ(sent.m_target.m_ident, 4321);
  EXPECT_EQ(sent.m_target.m_sub, 0u);
  EXPECT_EQ(sent.m_frame[7], 0);
  // Number 0 means not numbered: the frame takes no place in the window and is not resent.
  EXPECT_EQ(sent.m_seq, 0);
  EXPECT_EQ(m_sender.Window().InFlight(), 0u);
}

TEST_F(SendV7Test, AnOwedAcknowledgementRidesOnTheNextFrame) {
  ASSERT_TRUE(m_sender.NoteReceived(9, 0, 0));
  ASSERT_TRUE(m_sender.Put(Ordinary(0)));
  ASSERT_TRUE(WaitUntil([&] { return m_sender.SentCount() == 1; }));
  EXPECT_EQ(m_sender.Sent().front().m_ack, 9);
  EXPECT_EQ(m_sender.Sent().front().m_frame[2], 9);
  // Riding on a frame does not remove the entry; it stays listed with m_sent at 1.
  ASSERT_EQ(m_sender.AckList().size(), 1u);
  EXPECT_EQ(m_sender.AckList().front().m_sent, 1);
}

TEST_F(SendV7Test, RefusesFramesWhenDisabledOrStopped) {
  m_sender.SetDisabled(true);
  EXPECT_FALSE(m_sender.Put(Ordinary(0)));
  m_sender.SetDisabled(false);
  m_sender.Stop();
  EXPECT_FALSE(m_sender.Put(Ordinary(0)));
  // Stop is not final: the same sender can be started again and takes frames as before.
  m_sender.Start();
  EXPECT_TRUE(m_sender.Put(Ordinary(0)));
}

// A client draws a new random identifier when it starts again: what its earlier run numbered is
// no repetition. A station heard under its own and under the empty identifier is one station.
TEST(SendV7Sources, AClientUnderANewIdentifierNumbersAfresh) {
  struct Case {
    const char* name;
    CEndpointV7 first, then;
    bool isNew;
  };
  const Case cases[] = {
      {"another client identifier", Endpoint(kFirstClientIdentV7 + 1), Endpoint(kFirstClientIdentV7 + 2),
       true},
      {"the same client", Endpoint(kFirstClientIdentV7 + 1), Endpoint(kFirstClientIdentV7 + 1), false},
      {"a station answering as identifier 0", kRemote, Endpoint(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each case, or number 5 from one case would still be remembered in the next.
    LogRecord log;
    TestReceiverV7 receiver(log);
    TestSenderV7 sender(receiver, log);
    sender.NoteSource(c.first, 0);
    ASSERT_TRUE(sender.NoteReceived(5, 0, 0));
    sender.NoteSource(c.then, 10);
    // The same number comes again only 10 later, so nothing but the change of source can make it
    // new.
    EXPECT_EQ(sender.NoteReceived(5, 0, 10), c.isNew);
  }
}

}  // namespace
