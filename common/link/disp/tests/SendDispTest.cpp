#include "common/link/disp/SendDisp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/testsupport/DispLinkSupport.h"

namespace {

using vexo::test::CaptureLink;
using vexo::test::Ids;
using vexo::test::ManualTicks;
using vexo::test::NumberedMes;
using vexo::test::PeerDatagram;
using vexo::test::TestSchedule;

using Bytes = std::vector<std::uint8_t>;

Bytes TrailerOf(const CPackDisp& f) { return {f.Trailer().begin(), f.Trailer().end()}; }

struct LinkFixture : ::testing::Test {
  ManualTicks ticks;
  CaptureLink link{ticks};

  // Puts one message and waits until it has gone out as its own frame.
  void PutAlone(std::uint32_t id) {
    const std::size_t before = link.Sent().size();
    link.Put(NumberedMes(id));
    ASSERT_TRUE(link.WaitSent(before + 1));
  }
  void Ack(std::uint8_t seq) { link.Handling(PeerDatagram(0, {}, {seq})); }
};

TEST_F(LinkFixture, PacksQueuedMessagesIntoFullFramesInOrder) {
  for (std::uint32_t id = 0; id < 20; ++id) link.Put(NumberedMes(id, 100));
  link.Start();
  ASSERT_TRUE(link.WaitSent(4));
  const auto sent = link.Sent();
  ASSERT_EQ(sent.size(), 4u);
  std::vector<std::uint32_t> all;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].Seq(), i + 1);
    EXPECT_EQ(sent[i].Length(), 504);
    const auto ids = Ids(sent[i]);
    EXPECT_EQ(ids.size(), 5u);
    all.insert(all.end(), ids.begin(), ids.end());
  }
  std::vector<std::uint32_t> want(20);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(all, want);
  EXPECT_EQ(link.InFlight(), 4u);
}

TEST(SendDispStamp, FullFramesGoWithoutItAcknowledgementsWithIt) {
  ManualTicks ticks;
  CaptureLink link(ticks, 2);
  for (std::uint32_t id = 0; id < 5; ++id) link.Put(NumberedMes(id, 100));
  link.Start();
  ASSERT_TRUE(link.WaitSent(1));
  link.Handling(PeerDatagram(9, {NumberedMes(99)}));
  ASSERT_TRUE(link.WaitSent(2));
  const auto sent = link.Sent();
  auto hasStamp = [](CPackDisp f) {
    CDispMsg m;
    while (f.NextMes(m))
      if (m.Type() == CDispMsg::kTypeSenderStamp) return true;
    return false;
  };
  EXPECT_EQ(sent[0].Length(), 504);
  EXPECT_FALSE(hasStamp(sent[0]));
  EXPECT_EQ(sent[1].Seq(), 0);
  EXPECT_EQ(TrailerOf(sent[1]), Bytes{9});
  EXPECT_TRUE(hasStamp(sent[1]));
}

// The stamp's seconds come from the link's clock, not from the system's.
TEST(SendDispStamp, CarriesTheClocksSeconds) {
  struct FixedClock : ManualTicks {
    std::uint32_t TickMs() override { return 0; }
    std::int64_t UnixSeconds() override { return 0x12345678AB; }
  } clock;
  CaptureLink link(clock, 2);
  link.Start();
  link.Put(NumberedMes(1));
  ASSERT_TRUE(link.WaitSent(1));
  CPackDisp f = link.Sent()[0];
  CDispMsg m;
  std::optional<CDispMsg::SenderStamp> stamp;
  while (f.NextMes(m)) {
    CDispMsg::SenderStamp got;
    if (m.Type() == CDispMsg::kTypeSenderStamp && m.ParseSenderStamp(got)) stamp = got;
  }
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->seconds, 0x12345678ABu);
}

TEST_F(LinkFixture, AnswersANumberedFrameWithAnAcknowledgementOnly) {
  link.Start();
  link.Handling(PeerDatagram(5, {NumberedMes(1)}));
  ASSERT_TRUE(link.WaitSent(1));
  const auto reply = link.Sent()[0];
  EXPECT_EQ(reply.Seq(), 0);
  EXPECT_FALSE(reply.HasMessages());
  EXPECT_EQ(TrailerOf(reply), Bytes{5});
  EXPECT_EQ(link.Handled().size(), 1u);

  // Two unsent acknowledgements go out together in one frame.
  EXPECT_TRUE(link.MngIdentInp(6, 0));
  EXPECT_TRUE(link.MngIdentInp(7, 0));
  link.SendReply();
  ASSERT_TRUE(link.WaitSent(2));
  EXPECT_EQ(TrailerOf(link.Sent()[1]), (Bytes{6, 7}));
  // Nothing left to acknowledge: nothing is sent.
  link.SendReply();
  EXPECT_EQ(link.Sent().size(), 2u);
}

TEST_F(LinkFixture, AcknowledgingTheThirdResendsTheFirstTwoAtTheNextTick) {
  link.Start();
  for (std::uint32_t id = 1; id <= 3; ++id) PutAlone(id);
  EXPECT_EQ(link.InFlight(), 3u);
  Ack(3);
  EXPECT_EQ(link.InFlight(), 2u);
  const std::size_t before = link.Sent().size();
  ASSERT_TRUE(ticks.Advance(1));
  const auto sent = link.Sent();
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(sent[before].Seq(), 1);
  EXPECT_EQ(sent[before + 1].Seq(), 2);
  EXPECT_EQ(link.LostCount(), 0);
}

TEST_F(LinkFixture, ResendsEveryTwoSecondsFiveTimesThenGivesUp) {
  link.Start();
  PutAlone(1);
  std::vector<int> sendTicks = {0};
  for (int tick = 1; tick <= 81; ++tick) {
    const std::size_t before = link.Sent().size();
    ASSERT_TRUE(ticks.Advance(1));
    if (link.Sent().size() > before) sendTicks.push_back(tick);
    if (tick == 80) {
      EXPECT_EQ(link.InFlight(), 1u);
    }
  }
  EXPECT_EQ(sendTicks, (std::vector<int>{0, 20, 40, 60, 80}));
  EXPECT_EQ(link.InFlight(), 0u);
  EXPECT_EQ(link.LostCount(), 1);
  for (const auto& f : link.Sent()) EXPECT_EQ(f.Seq(), 1);
}

TEST_F(LinkFixture, EighthFrameWaitsForRoom) {
  link.Start();
  for (std::uint32_t id = 1; id <= 7; ++id) PutAlone(id);
  // With room and nothing queued a Put sends on the calling thread: a window that wrongly had
  // room would have sent the frame before Put returned.
  const std::size_t before = link.Sent().size();
  link.Put(NumberedMes(8));
  EXPECT_EQ(link.Sent().size(), before);
  EXPECT_EQ(link.InFlight(), 7u);
  Ack(2);
  ASSERT_TRUE(link.WaitSent(8));
  EXPECT_EQ(link.Sent()[7].Seq(), 8);
}

TEST_F(LinkFixture, ElevenFramesGivenUpLoseThePeerOnce) {
  link.Start();
  for (std::uint32_t id = 1; id <= 7; ++id) PutAlone(id);
  ASSERT_TRUE(ticks.Advance(81));
  EXPECT_EQ(link.LostCount(), 7);
  for (std::uint32_t id = 8; id <= 11; ++id) PutAlone(id);
  EXPECT_FALSE(ticks.Advance(81));  // the timer thread leaves with the disconnect
  EXPECT_EQ(link.LostCalls(), 1);
  EXPECT_EQ(link.LostCount(), 0);
  const auto logs = link.Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"CDispWind::TimerProc - Disconnect 127.0.0.1:4000 "), 1);
}

TEST_F(LinkFixture, NumbersWrapFrom255To1) {
  link.Start();
  std::vector<std::uint8_t> seqs;
  for (std::uint32_t id = 1; id <= 257; ++id) {
    PutAlone(id);
    const std::uint8_t seq = link.Sent().back().Seq();
    seqs.push_back(seq);
    Ack(seq);
  }
  EXPECT_EQ(seqs[253], 254);
  EXPECT_EQ(seqs[254], 255);
  EXPECT_EQ(seqs[255], 1);
  EXPECT_EQ(seqs[256], 2);
  EXPECT_EQ(std::count(seqs.begin(), seqs.end(), 0), 0);
}

TEST_F(LinkFixture, StopSendsLinkClosedAndIsHarmlessTwice) {
  link.Start();
  PutAlone(1);
  link.Stop();
  EXPECT_FALSE(link.Running());
  const auto sent = link.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Seq(), 0);
  EXPECT_TRUE(sent[1].HasType27());
  EXPECT_EQ(link.InFlight(), 0u);
  link.Stop();
  EXPECT_EQ(link.Sent().size(), 2u);
  EXPECT_EQ(link.Bad(), 0);
}

TEST_F(LinkFixture, VoiceGoesAtOnceUnnumbered) {
  link.Start();
  CDispMsg voice;
  ASSERT_TRUE(voice.MakeVoice(5, 0, {}, 0, {}));
  link.Put(voice);
  ASSERT_TRUE(link.WaitSent(1));
  EXPECT_EQ(link.Sent()[0].Seq(), 0);
  EXPECT_TRUE(link.Sent()[0].IsVoice());
  EXPECT_EQ(link.InFlight(), 0u);
}

// The clock of the repetition filter, moved by hand; its ticks pass when the test says.
struct StepClock : ManualTicks {
  std::uint32_t TickMs() override { return ms; }
  std::int64_t UnixSeconds() override { return 1'700'000'000; }
  std::atomic<std::uint32_t> ms{0xFFFFE000u};  // the tick count wraps during the test
};

CDispMsg Stamp(std::uint8_t who, std::uint64_t seconds = 1'700'000'000) {
  CDispMsg m;
  CSendDisp::Ident16 ident{};
  ident[0] = who;
  EXPECT_TRUE(m.MakeSenderStamp(seconds, ident));
  return m;
}

// A peer that runs again from the same address and port numbers from 1 again: every message of
// its second run is handled, whether it said it stopped, crashed silently (heard again after the
// resend span) or stamps its frames as another sender. Within the span a resend is handled once.
TEST(SendDispRestart, ASecondRunOfThePeerIsHandledWholeAndALateResendOnce) {
  constexpr std::uint32_t kSpan = vexo::ResendSpanMs(CDispWind::kMaxSends, CDispWind::kResendMs);
  struct Case {
    const char* name;
    std::optional<CDispMsg> between;  // what the peer sends between its runs, unnumbered
    std::uint32_t ageMs;              // of each number when it comes again
    bool stamped;                     // each run stamps its frames with its own identifier
    std::size_t secondRunHandled;
  };
  CDispMsg close;
  ASSERT_TRUE(close.MakeClose());
  const Case cases[] = {
      {"after type 27", close, 2000, false, 100},
      {"after a silent crash, once the span has passed", std::nullopt, kSpan + 1, false, 100},
      {"as another stamped sender", std::nullopt, 2000, true, 100},
      {"a resend of the first run within the span", std::nullopt, kSpan, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepClock clock;
    CaptureLink link(clock);
    link.Start();
    auto run = [&](std::uint8_t who) {
      for (std::uint8_t seq = 1; seq <= 100; ++seq) {
        std::vector<CDispMsg> mes = {NumberedMes(seq)};
        if (c.stamped) mes.push_back(Stamp(who));
        link.Handling(PeerDatagram(seq, mes));
        clock.ms += 20;
      }
    };
    run(1);
    ASSERT_EQ(link.Handled().size(), 100u);
    if (c.between) link.Handling(PeerDatagram(0, {*c.between}));
    clock.ms += c.ageMs - 100 * 20;  // a run lasts 2000 ms
    run(2);
    std::size_t numbered = 0;
    for (const auto& f : link.Handled())
      if (f.Seq() != 0) ++numbered;
    EXPECT_EQ(numbered - 100, c.secondRunHandled);
  }
}

// A peer killed and started again at once numbers from 1 well within the resend span; its new
// frames differ from the old ones under the same numbers and are handled. A true resend carries
// the same messages under its number, though with the acknowledgements owed at its send and, in
// mode 2, a stamp of its own: it is handled once.
TEST(SendDispRestart, APeerRestartedAtOnceIsHandledWholeAndATrueResendOnce) {
  struct Case {
    const char* name;
    bool stamped;           // both runs stamp their frames as one sender (mode 2)
    std::uint32_t content;  // added to the message identifiers of the second run
    bool trailer;           // the second run's frames acknowledge something
    std::size_t secondRunHandled;
  };
  const Case cases[] = {
      {"mode 0, other messages", false, 1000, false, 100},
      {"mode 0, other messages with acknowledgements", false, 1000, true, 100},
      {"mode 2, same sender, other messages", true, 1000, false, 100},
      {"mode 0, resend with acknowledgements", false, 0, true, 0},
      {"mode 2, resend with a later stamp and acknowledgements", true, 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepClock clock;
    CaptureLink link(clock);
    link.Start();
    auto run = [&](std::uint32_t content, std::uint32_t seconds, bool trailer) {
      for (std::uint8_t seq = 1; seq <= 100; ++seq) {
        std::vector<CDispMsg> mes = {NumberedMes(seq + content)};
        if (c.stamped) mes.push_back(Stamp(7, seconds));
        link.Handling(
            PeerDatagram(seq, mes, trailer ? std::vector<std::uint8_t>{seq} : std::vector<std::uint8_t>{}));
        clock.ms += 20;
      }
    };
    run(0, 1'700'000'000, false);
    ASSERT_EQ(link.Handled().size(), 100u);
    run(c.content, 1'700'000'003, c.trailer);
    std::size_t numbered = 0;
    for (const auto& f : link.Handled())
      if (f.Seq() != 0) ++numbered;
    EXPECT_EQ(numbered - 100, c.secondRunHandled);
  }
}

// The sender's own resend, as it leaves in mode 2 with a fresh stamp, is handled once by the
// receiving link.
TEST(SendDispRestart, TheLinksOwnResendIsHandledOnce) {
  struct CountingClock : ManualTicks {
    std::int64_t UnixSeconds() override { return 1'700'000'000 + seconds++; }
    std::atomic<std::int64_t> seconds{0};
  } ticks;
  CaptureLink sender(ticks, 2);
  sender.Start();
  sender.Put(NumberedMes(42));
  ASSERT_TRUE(sender.WaitSent(1));
  ASSERT_TRUE(ticks.Advance(20));  // the first resend
  const auto sent = sender.Sent();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].Seq(), sent[0].Seq());
  ASSERT_NE(std::vector<std::uint8_t>(sent[0].Bytes().begin(), sent[0].Bytes().end() - 2),
            std::vector<std::uint8_t>(sent[1].Bytes().begin(), sent[1].Bytes().end() - 2));

  StepClock clock;
  CaptureLink receiver(clock);
  receiver.Start();
  for (CPackDisp f : sent) {
    std::uint8_t wire[CPackDisp::kMaxDatagram];
    const IdeaSchedule key = TestSchedule();
    const std::size_t n = f.Encode(wire, &key);
    ASSERT_NE(n, 0u);
    receiver.Handling(std::span<const std::uint8_t>(wire, n));
    clock.ms += 2000;
  }
  EXPECT_EQ(receiver.Handled().size(), 1u);
}

// A frame whose acknowledgement was lost comes again after the peer has numbered more than the
// 14 numbers the acknowledgement list keeps; it must be acknowledged again but not handled twice.
TEST_F(LinkFixture, LateRepetitionIsAcknowledgedButNotHandledTwice) {
  link.Start();
  for (std::uint8_t seq = 1; seq <= 20; ++seq) link.Handling(PeerDatagram(seq, {NumberedMes(seq)}));
  link.Handling(PeerDatagram(3, {NumberedMes(3)}));
  EXPECT_EQ(link.Handled().size(), 20u);
  const auto acks = link.Acks();
  ASSERT_EQ(acks.size(), CSendDisp::kMaxAcks);
  EXPECT_EQ(acks.back(), (CSendDisp::Ack{3, true}));
  const auto sent = link.Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(TrailerOf(sent.back()), Bytes{3});
}

TEST_F(LinkFixture, RightsInFrameOneRestartTheNumbering) {
  link.Start();
  for (std::uint8_t seq = 1; seq <= 3; ++seq) link.Handling(PeerDatagram(seq, {NumberedMes(seq)}));
  CDispMsg rights;
  ASSERT_TRUE(rights.MakeRights({}));
  link.Handling(PeerDatagram(1, {rights}));
  link.Handling(PeerDatagram(2, {NumberedMes(2)}));
  EXPECT_EQ(link.Handled().size(), 5u);
}

// With seven frames in flight and more queued, no queued frame can carry the acknowledgement
// soon: it goes at once, or both ends would wait for each other until a resend.
TEST_F(LinkFixture, AcknowledgesAtOnceWhileTheWindowIsFull) {
  link.Start();
  for (std::uint32_t id = 1; id <= 7; ++id) PutAlone(id);
  link.Put(NumberedMes(8, 300));  // waits for room
  link.Put(NumberedMes(9, 300));  // too long to share its frame: stays queued
  link.Handling(PeerDatagram(1, {NumberedMes(100)}));
  ASSERT_TRUE(link.WaitSent(8));
  const auto sent = link.Sent();
  EXPECT_EQ(sent.back().Seq(), 0);
  EXPECT_FALSE(sent.back().HasMessages());
  EXPECT_EQ(TrailerOf(sent.back()), Bytes{1});
}

TEST_F(LinkFixture, NeverNumbersFarAheadOfTheOldestInFlight) {
  link.Start();
  PutAlone(1);  // never acknowledged
  for (std::uint32_t id = 2; id <= 127; ++id) {
    PutAlone(id);
    Ack(link.Sent().back().Seq());
  }
  EXPECT_EQ(link.Sent().back().Seq(), 127);
  PutAlone(128);  // 127 ahead of frame 1: still allowed
  EXPECT_EQ(link.Sent().back().Seq(), 128);
  const std::size_t before = link.Sent().size();
  link.Put(NumberedMes(129));  // would be 128 ahead: waits for frame 1 (sent at once otherwise)
  EXPECT_EQ(link.Sent().size(), before);
  Ack(1);
  ASSERT_TRUE(link.WaitSent(129));
  EXPECT_EQ(link.Sent().back().Seq(), 129);
  EXPECT_EQ(Ids(link.Sent().back()), std::vector<std::uint32_t>{129});
}

// A link that notes which thread sent each datagram.
class ThreadNotingLink : public CaptureLink {
 public:
  using CaptureLink::CaptureLink;
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override {
    {
      std::lock_guard lock(m_threadsMutex);
      m_threads.push_back(std::this_thread::get_id());
    }
    return CaptureLink::Send(data, length, address, port);
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_threadsMutex);
    return m_threads;
  }

 private:
  std::mutex m_threadsMutex;
  std::vector<std::thread::id> m_threads;
};

// With nothing queued and room in the window a message goes out before Put returns, from the
// caller's thread; a link not yet running keeps it queued for its sending thread.
TEST(SendDispDirect, AMessageWithNothingAheadGoesOnTheCallersThread) {
  ManualTicks ticks;
  ThreadNotingLink link(ticks);
  link.Put(NumberedMes(1));
  EXPECT_TRUE(link.Sent().empty());
  link.Start();
  ASSERT_TRUE(link.WaitSent(1));
  EXPECT_NE(link.Threads().at(0), std::this_thread::get_id());
  // The link's thread is still in its send for a moment after the datagram left.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (link.Sending() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  link.Put(NumberedMes(2));
  ASSERT_EQ(link.Sent().size(), 2u);
  EXPECT_EQ(link.Threads().at(1), std::this_thread::get_id());
  EXPECT_EQ(link.Sent().back().Seq(), 2);
  EXPECT_EQ(Ids(link.Sent().back()), std::vector<std::uint32_t>{2});
}

// A send that takes long (a full socket buffer, the outside protocol server) holds up only other
// sends: the receiving thread still records what came, and a Put still queues.
TEST(SendDispLocks, ASlowSendHoldsUpNeitherTheBookkeepingNorAPut) {
  class GatedLink : public CaptureLink {
   public:
    using CaptureLink::CaptureLink;
    int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
             std::uint32_t port) override {
      entered.set_value();
      gate.get_future().wait();
      return CaptureLink::Send(data, length, address, port);
    }
    std::promise<void> entered, gate;
  };
  ManualTicks ticks;
  GatedLink link(ticks);
  ASSERT_TRUE(link.MngIdentInp(5, 0));
  auto sending = std::async(std::launch::async, [&] { link.SendReply(); });
  link.entered.get_future().wait();
  auto booking = std::async(std::launch::async, [&] {
    link.MngIdentInp(6, 0);
    link.Put(NumberedMes(1));  // the link is not running: queued
    return link.Acks().size();
  });
  const bool free = booking.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  link.gate.set_value();
  EXPECT_TRUE(free);
  EXPECT_EQ(booking.get(), 2u);
  sending.get();
  ASSERT_EQ(link.Sent().size(), 1u);
  EXPECT_EQ(TrailerOf(link.Sent()[0]), Bytes{5});
}

// The failure's report runs with no lock of the link held, so that it may use the link.
TEST(SendDispLocks, AFailedSendIsReportedWithTheLinkFree) {
  class FailingLink : public CaptureLink {
   public:
    using CaptureLink::CaptureLink;
    int Send(const std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t) override { return -1; }
    void ReportError(const std::wstring& text, std::uint32_t code) override {
      Schedule();  // the key lock
      Acks();      // the queue lock
      reports.push_back(text);
      CaptureLink::ReportError(text, code);
    }
    std::vector<std::wstring> reports;
  };
  ManualTicks ticks;
  // Left to leak should the report hang: its thread still uses it.
  auto* link = new FailingLink(ticks);
  auto sent = std::make_shared<std::promise<bool>>();
  auto result = sent->get_future();
  std::thread([link, sent] { sent->set_value(link->SendSocket(CPackDisp(NumberedMes(1)))); }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "the report waits on a lock";
  EXPECT_FALSE(result.get());
  EXPECT_EQ(link->reports, std::vector<std::wstring>{L"CSendDisp::SendSocket: Send()"});
  delete link;
}

// Callers on several threads, the window kept open by acknowledging every numbered frame: each
// message goes exactly once, and each caller's messages go in the order it put them, whether a
// frame went from a caller's thread or from the link's.
TEST_F(LinkFixture, MessagesFromSeveralThreadsGoOnceInEachCallersOrder) {
  link.Start();
  constexpr std::uint32_t kThreads = 4, kEach = 150;
  std::vector<std::thread> putters;
  for (std::uint32_t t = 0; t < kThreads; ++t)
    putters.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kEach; ++i) link.Put(NumberedMes(t * 1000 + i, 20 + i % 7 * 30));
    });
  std::vector<std::uint32_t> ids;
  std::size_t seen = 0;
  while (ids.size() < kThreads * kEach) {
    if (!link.WaitSent(seen + 1)) {
      ADD_FAILURE() << "only " << ids.size() << " messages went";
      break;
    }
    const auto sent = link.Sent();
    for (; seen < sent.size(); ++seen) {
      const auto got = Ids(sent[seen]);
      ids.insert(ids.end(), got.begin(), got.end());
      if (sent[seen].Seq() != 0) Ack(sent[seen].Seq());
    }
  }
  link.Stop();  // frees any caller still waiting for room
  for (auto& p : putters) p.join();
  ASSERT_EQ(ids.size(), kThreads * kEach);
  std::vector<std::uint32_t> next(kThreads, 0);
  for (const std::uint32_t id : ids) {
    const std::uint32_t t = id / 1000;
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(id % 1000, next[t]) << "thread " << t;
    ++next[t];
  }
}

struct Steps {
  std::mutex mutex;
  std::condition_variable cv;
  bool lost = false, deleting = false, deleted = false;
  std::vector<std::string> order;
  bool WaitFor(const std::function<bool()>& p, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, p);
  }
  void Note(bool& flag, const char* step) {
    std::lock_guard lock(mutex);
    flag = true;
    if (step) order.push_back(step);
    cv.notify_all();
  }
};

class SelfStopping : public CaptureLink {
 public:
  SelfStopping(ManualTicks& ticks, Steps& steps) : CaptureLink(ticks), m_steps(steps) {}
  ~SelfStopping() override { Stop(); }  // the reaction below is this class's own
  void Lost(std::uint32_t, std::uint32_t) override {
    Stop();
    m_steps.Note(m_steps.lost, nullptr);
    m_steps.WaitFor([&] { return m_steps.deleting; }, std::chrono::seconds(10));
    // A delete that does not wait for this thread ends meanwhile; one that waits cannot.
    m_steps.WaitFor([&] { return m_steps.deleted; }, std::chrono::milliseconds(200));
    bool done = false;
    m_steps.Note(done, "reaction done");
  }

 private:
  Steps& m_steps;
};

// A lost peer makes the link stop itself from its own timer thread, which then still runs the
// rest of its reaction in the link. Deleting the link meanwhile must wait for that thread rather
// than free the link under it: the reaction ends before the delete returns.
TEST(SendDispSelfStop, DeletingTheLinkWaitsForTheTimerThreadThatStoppedIt) {
  Steps steps;
  ManualTicks ticks;
  auto link = std::make_unique<SelfStopping>(ticks, steps);
  link->Start();
  for (std::uint32_t id = 1; id <= 11; ++id) {
    const std::size_t before = link->Sent().size();
    link->Put(NumberedMes(id));
    ASSERT_TRUE(link->WaitSent(before + 1));
    if (id == 7) {
      ASSERT_TRUE(ticks.Advance(81));
    }
  }
  // The timer thread leaves with the disconnect, once its reaction has ended.
  auto left = std::async(std::launch::async, [&] { return ticks.Advance(81); });
  ASSERT_TRUE(steps.WaitFor([&] { return steps.lost; }, std::chrono::seconds(10)));
  steps.Note(steps.deleting, nullptr);
  link.reset();
  steps.Note(steps.deleted, "deleted");
  EXPECT_FALSE(left.get());
  EXPECT_EQ(steps.order, (std::vector<std::string>{"reaction done", "deleted"}));
}

// A receiver whose queue holds only a few messages: it admits a frame when the frame's messages
// fit, and counts every message that would have gone past the bound.
class SmallQueueLink : public CaptureLink {
 public:
  static constexpr std::size_t kBound = 4;
  using CaptureLink::CaptureLink;
  using CaptureLink::Handling;
  std::size_t Takes(const CPackDisp& frame) override { return Ids(frame).size(); }
  bool HasRoom(std::size_t items) override {
    const bool room = queue.size() + items <= kBound;
    refused += !room;
    return room;
  }
  void Handling(CPackDisp& frame) override {
    frames.push_back(frame.Seq());
    for (std::uint32_t id : Ids(frame)) {
      if (queue.size() >= kBound) ++overflow;
      queue.push_back(id);
      handled.push_back(id);
    }
  }
  // The test's thread only: it hands every datagram in and takes from the queue.
  std::deque<std::uint32_t> queue;
  std::vector<std::uint32_t> handled;
  std::vector<int> frames;  // the numbers of the frames handled
  int refused = 0, overflow = 0;
};

// A peer with the link's window (seven frames in flight, each resent until acknowledged) sends
// 1,200 messages in frames of one or two through several wraps of the numbers to a receiver whose
// queue is emptied slowly: the receiver holds what does not fit, and every message is handled
// once, in order while no datagram is lost, and the queue never goes past its bound.
TEST(SendDispHold, AFullReceiverHoldsThePeerAndLosesNothing) {
  struct Case {
    const char* name;
    int lossPercent, doublePercent;
  };
  const Case cases[] = {{"a clean way", 0, 0}, {"datagrams lost and doubled", 15, 15}};
  constexpr std::uint32_t kMessages = 1200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepClock clock;
    SmallQueueLink receiver(clock);
    receiver.Start();
    std::mt19937 random(66);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    struct Frame {
      std::uint8_t seq;
      std::vector<std::uint8_t> wire;
    };
    std::deque<Frame> inFlight;
    std::uint32_t nextId = 1, lastSeq = 0;
    std::size_t acksRead = 0;
    const auto deliver = [&](const Frame& f) {
      if (chance(c.lossPercent)) return;
      receiver.Handling(f.wire);
      if (chance(c.doublePercent)) receiver.Handling(f.wire);
    };
    int rounds = 0;
    for (; rounds < 5000 && (nextId <= kMessages || !inFlight.empty()); ++rounds) {
      for (const Frame& f : inFlight) deliver(f);  // the resends, oldest first
      const auto sent = receiver.Sent();
      for (; acksRead < sent.size(); ++acksRead) {
        for (std::uint8_t seq : sent[acksRead].Trailer())
          std::erase_if(inFlight, [&](const Frame& f) { return f.seq == seq; });
      }
      while (inFlight.size() < CDispWind::kMaxInFlight && nextId <= kMessages) {
        std::vector<CDispMsg> mes{NumberedMes(nextId++, 200)};
        if (nextId % 3 == 0 && nextId <= kMessages) mes.push_back(NumberedMes(nextId++, 200));
        lastSeq = CDispWind::NextSeq(lastSeq);
        inFlight.push_back({static_cast<std::uint8_t>(lastSeq), PeerDatagram(lastSeq, mes)});
        deliver(inFlight.back());
      }
      for (std::size_t take = random() % 3; take > 0 && !receiver.queue.empty(); --take)
        receiver.queue.pop_front();
      clock.ms += 500;
    }
    EXPECT_LT(rounds, 5000);
    EXPECT_GT(receiver.refused, 100);
    EXPECT_EQ(receiver.overflow, 0);
    std::vector<std::uint32_t> all(kMessages);
    std::iota(all.begin(), all.end(), 1u);
    std::vector<std::uint32_t> handled = receiver.handled;
    if (c.lossPercent != 0) std::sort(handled.begin(), handled.end());
    EXPECT_EQ(handled, all);
  }
}

// Behind a held frame the frames that need no room (a reply a caller waits for) go on, and those
// that need room wait until the held one has come; nothing held is acknowledged.
TEST(SendDispHold, AFrameWithoutQueuedMessagesPassesAHeldOne) {
  StepClock clock;
  SmallQueueLink receiver(clock);
  receiver.Start();
  receiver.queue.assign(SmallQueueLink::kBound, 0);
  const auto acked = [&] {
    std::vector<int> seqs;
    for (const auto& f : receiver.Sent())
      for (std::uint8_t s : f.Trailer()) seqs.push_back(s);
    return seqs;
  };
  receiver.Handling(PeerDatagram(1, {NumberedMes(10)}));
  receiver.Handling(PeerDatagram(2, {NumberedMes(20, 10, 9)}));  // type 9: no queue item
  receiver.Handling(PeerDatagram(3, {NumberedMes(30)}));
  EXPECT_EQ(receiver.frames, std::vector<int>{2});
  EXPECT_EQ(acked(), std::vector<int>{2});
  receiver.queue.clear();
  clock.ms += 2000;
  receiver.Handling(PeerDatagram(3, {NumberedMes(30)}));  // still behind frame 1
  EXPECT_EQ(receiver.frames, std::vector<int>{2});
  receiver.Handling(PeerDatagram(1, {NumberedMes(10)}));
  receiver.Handling(PeerDatagram(3, {NumberedMes(30)}));
  EXPECT_EQ(receiver.frames, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(receiver.handled, (std::vector<std::uint32_t>{10, 30}));
  EXPECT_EQ(acked(), (std::vector<int>{2, 1, 3}));
}

}  // namespace
