/*
 * Tests how ToolRegistry takes packets from the lift links and passes the answers in them to the
 * tool dialogs listening to that lift. DispatchPacket walks a packet's blocks, picks out the
 * answers and gives each listening dialog with a window its own queued copy and one posted
 * message; the dialog later empties its queue with DrainAnswers. The registry also tells the
 * server when the first dialog subscribes to a lift and when the last one leaves it. The final
 * test runs dispatching and dialog lifetimes on different threads at once.
 */
#include "console/lifttools/tooldlg/ToolRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "console/lifttools/tooldlg/ToolDialogCore.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"

namespace vexo::tooldlg::test {
namespace {

struct Routed {
  std::vector<std::uint32_t> kinds;
  std::vector<std::int32_t> subnets;
  std::size_t posts = 0;
};

// One dialog with a window, listening to lift 40.
struct Listening {
  // The window is set before anything is dispatched because a dialog without one gets no answers.
  // The fields below are in building order: the registry needs the console and the dialog needs
  // the registry.
  Listening() {
    dialog.SetWindow(&window);
    dialog.Subscribe(40);
  }
  FakeConsole console;
  ToolRegistry registry{console};
  RecordingWindow window;
  ToolDialogCore dialog{registry};
};

// What the dialog gets of the packet when it also listens to lift 99, which the index lacks.
Routed Route(std::uint32_t lift, const CPackLU& packet) {
  Listening l;
  ToolDialogCore& dialog = l.dialog;
  RecordingWindow& window = l.window;
  // With this subscription in place, a packet of lift 99 that goes nowhere shows that the index
  // decides, not a lack of listeners.
  dialog.Subscribe(99);
  l.registry.DispatchPacket(lift, packet);
  Routed r;
  r.posts = window.Posted().size();
  for (const auto& p : window.Posted()) EXPECT_EQ(p.first, kMsgUnitAnswers);
  // Taken before the drain, which empties the queue.
  const std::size_t queued = dialog.Queued();
  dialog.DrainAnswers([&](const CMesLU& mes) {
    r.kinds.push_back(mes.Kind());
    r.subnets.push_back(mes.m_subnet);
  });
  EXPECT_EQ(queued, r.kinds.size()) << "one message a packet";
  return r;
}

TEST(ToolRegistry, RoutesEachAnswerOfTheLiftAsAPacketOfItsOwn) {
  const auto b = [](std::uint32_t kind) { return Block(Answer(kind, 0)); };
  // Its count byte of 5 is true to its size, so only the lower limit of 6 can stop the walk here.
  std::vector<std::uint8_t> tooShort{5, 1, 2, 3, 4};
  // A block of 60 that would read as a kind-26 answer if it were taken.
  std::vector<std::uint8_t> tooLong(60, 0);
  // Byte 0 is the count and byte 6 is where the kind is read, so only the size rule keeps this
  // block out.
  tooLong[0] = 60;
  tooLong[6] = 26;
  // Announces 20 bytes where only 4 are left in the packet.
  std::vector<std::uint8_t> pastEnd{20, 1, 2, 3};
  struct Case {
    const char* name;
    std::uint32_t lift;
    CPackLU packet;
    std::vector<std::uint32_t> want;
  };
  // Of the kinds tried here 25, 26 and 28 are passed on, while 27, 29, 30 and 58 are skipped
  // without ending the walk. A block of a wrong size ends it, but the answers found before that
  // still arrive.
  const Case cases[] = {
      {"answers among requests and reports", 40, Packet({b(26), b(27), b(25), b(58), b(28)}), {26, 25, 28}},
      {"kinds 29 and 30 are no answers", 40, Packet({b(29), b(30), b(26)}), {26}},
      {"a header byte moves the walk on by one", 40, Packet({b(28), b(25)}, true), {28, 25}},
      {"a block below 6 ends the walk", 40, Packet({b(26), tooShort, b(28)}), {26}},
      {"a block above 59 is not taken", 40, Packet({tooLong}), {}},
      {"a block past the end ends the walk", 40, Packet({b(26), b(28), pastEnd}), {26, 28}},
      {"a lift the index lacks", 99, Packet({b(26)}), {}},
      {"a lift nobody listens to", 41, Packet({b(26)}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Routed r = Route(c.lift, c.packet);
    EXPECT_EQ(r.kinds, c.want);
    EXPECT_EQ(r.posts, c.want.size());
    // The hand-made messages are given no subnet; the 3 comes from the console's index entry for
    // lift 40.
    for (const std::int32_t subnet : r.subnets) EXPECT_EQ(subnet, 3) << "the lift's subnet";
  }
}

TEST(ToolRegistry, AQueuedCopyIsTheMessageAloneWithTheLiftsSubnet) {
  Listening l;
  ToolDialogCore& dialog = l.dialog;
  const CMesLU answer = Answer(28, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The answer is placed second and behind a header byte, so a copy taken from the wrong offset,
  // or one that included the count byte, would differ from the original.
  l.registry.DispatchPacket(40, Packet({Block(Answer(26, 0)), Block(answer)}, true));
  std::vector<CMesLU> got;
  dialog.DrainAnswers([&](const CMesLU& mes) { got.push_back(mes); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(got[1].Raw().begin(), got[1].Raw().end()),
            std::vector<std::uint8_t>(answer.Raw().begin(), answer.Raw().end()));
  EXPECT_EQ(got[1].m_subnet, 3);
  // The last of the ten payload values, so the copy is not cut short.
  EXPECT_EQ(got[1].DataAt(9), 10);
  // The handler found everything at once: a later message finds nothing.
  int later = 0;
  dialog.DrainAnswers([&](const CMesLU&) { ++later; });
  EXPECT_EQ(later, 0);
}

TEST(ToolRegistry, TwoDialogsOnOneLiftEachGetTheirCopyAndTheServerHearsOfTheLiftOnce) {
  FakeConsole console;
  ToolRegistry registry(console);
  RecordingWindow w1, w2;
  auto d1 = std::make_unique<ToolDialogCore>(registry);
  auto d2 = std::make_unique<ToolDialogCore>(registry);
  d1->SetWindow(&w1);
  d2->SetWindow(&w2);
  d1->Subscribe(40);
  d2->Subscribe(40);
  d1->Subscribe(40);    // again: no second entry, no call
  d1->Unsubscribe(77);  // never subscribed: no call
  EXPECT_EQ(d1->Subscriptions(), std::vector<std::uint32_t>{40});
  EXPECT_EQ(console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}}));
  EXPECT_EQ(registry.SubscribedLifts(), std::vector<std::uint32_t>{40});

  // One packet, one answer, two listeners: each queue and each window gets exactly one.
  const CPackLU one = Packet({Block(Answer(26, 0))});
  registry.DispatchPacket(40, one);
  EXPECT_EQ(d1->Queued(), 1u);
  EXPECT_EQ(d2->Queued(), 1u);
  EXPECT_EQ(w1.Posted().size(), 1u);
  EXPECT_EQ(w2.Posted().size(), 1u);

  // The first one closes while the second still listens: the server keeps the lift.
  d1->SetWindow(nullptr);
  d1->Leave();
  d1.reset();
  EXPECT_EQ(console.calls.size(), 1u);
  registry.DispatchPacket(40, one);
  // Two, because the answer of the first dispatch was not drained.
  EXPECT_EQ(d2->Queued(), 2u);
  EXPECT_EQ(w1.Posted().size(), 1u);
  EXPECT_EQ(registry.Count(), 1u);

  // Destroyed without Leave: the destructor gives up the subscription too, and as this was the
  // last listener the server is told to stop.
  d2.reset();
  EXPECT_EQ(console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}, {40, false}}));
  EXPECT_TRUE(registry.SubscribedLifts().empty());
  EXPECT_EQ(registry.Count(), 0u);
}

TEST(ToolRegistry, AWindowlessDialogGetsNothingAndPostAllReachesTheOthers) {
  FakeConsole console;
  ToolRegistry registry(console);
  RecordingWindow window;
  ToolDialogCore shown(registry), hidden(registry);
  shown.SetWindow(&window);
  shown.Subscribe(40);
  hidden.Subscribe(40);
  registry.DispatchPacket(40, Packet({Block(Answer(28, 2))}));
  // Subscribing is not enough: without a window nothing is queued, so no answers pile up that no
  // message would announce.
  EXPECT_EQ(hidden.Queued(), 0u);
  registry.PostAll(kMsgSlotPaused, 0, 1234);
  const auto posted = window.Posted();
  // The first entry is the answer dispatched above, the second the message from PostAll. The
  // hidden dialog does not get in the way of either.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1], (std::pair<std::uint32_t, std::intptr_t>{kMsgSlotPaused, 1234}));
}

// Link threads dispatch while the GUI thread opens, drains and closes dialogs on the same lift.
TEST(ToolRegistry, DispatchFromLinkThreadsMeetsDialogsComingAndGoing) {
  FakeConsole console;
  ToolRegistry registry(console);
  RecordingWindow window;
  ToolDialogCore keeper(registry);
  keeper.SetWindow(&window);
  keeper.Subscribe(40);
  std::atomic<bool> stop{false};
  constexpr int kPerThread = 300;
  std::vector<std::thread> links;
  for (int t = 0; t < 3; ++t)
    links.emplace_back([&] {
      // Two answers in each packet, so one dispatch makes two posts and two queue entries for the
      // keeper.
      const CPackLU packet = Packet({Block(Answer(26, 0)), Block(Answer(28, 2))});
      for (int i = 0; i < kPerThread; ++i) registry.DispatchPacket(40, packet);
    });
  // Needs no atomic: only the GUI thread counts while it runs, and the main thread goes on
  // counting after joining it.
  std::size_t drained = 0;
  std::thread gui([&] {
    // Each round a short-lived dialog joins and leaves lift 40 while the link threads dispatch to
    // it. What it receives varies with timing and is thrown away; only the keeper's total is
    // checked.
    while (!stop) {
      RecordingWindow w;
      ToolDialogCore passer(registry);
      passer.SetWindow(&w);
      passer.Subscribe(40);
      passer.DrainAnswers([](const CMesLU&) {});
      passer.SetWindow(nullptr);
      passer.Leave();
      keeper.DrainAnswers([&](const CMesLU&) { ++drained; });
    }
  });
  // The links end first, so dispatching is over before the GUI loop is told to stop.
  for (auto& l : links) l.join();
  stop = true;
  gui.join();
  // Picks up whatever arrived after the GUI thread's last drain; without it the total could fall
  // short.
  keeper.DrainAnswers([&](const CMesLU&) { ++drained; });
  // Three threads, 300 packets each, two answers a packet: 1800, none lost or doubled by the
  // dialogs that came and went.
  EXPECT_EQ(drained, 3u * kPerThread * 2);
  EXPECT_EQ(window.Posted().size(), 3u * kPerThread * 2);
  // The keeper held the lift throughout: the server heard of it once.
  EXPECT_EQ(console.calls.size(), 1u);
}

}  // namespace
}  // namespace vexo::tooldlg::test
