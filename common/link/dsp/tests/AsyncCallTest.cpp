/*
 * Checks how an asynchronous call block hands a request to a work item, waits for it through a
 * pump and judges the reply. The table test runs real calls on a BlockingPump, while the others
 * use a DrivenPump to feed the wait messages and a quit. HeldWork keeps its first run open between
 * two events, so a helper thread can act while the call is still waiting. The helper threads wait
 * for `started` and for the pump's count of waits before they act, since otherwise the situation
 * under test might not exist yet.
 */
#include "common/link/dsp/AsyncCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/link/testsupport/DispLinkSupport.h"
#include "platform/sync/Event.h"

namespace {

using namespace std::chrono_literals;

CDispMsg Count(std::uint8_t type, std::uint32_t count) {
  CDispMsg m;
  m.Begin(type);
  m.PutU32(count);
  return m;
}

// The count begins at offset 3. The message is taken by value, so moving the cursor leaves the
// caller's copy alone. If four bytes can't be read, the result is 0xFFFFFFFF, a count that no test
// sends.
std::uint32_t CountOf(CDispMsg m) {
  m.SetCursor(3);
  return m.GetU32().value_or(0xFFFFFFFF);
}

TEST(AsyncCall, TheReplyCountsWhenItHoldsATypedMessage) {
  struct Case {
    const char* name;
    std::function<void(CDispMsg&)> fill;
    bool want;
    std::size_t reports;
  };
  const Case cases[] = {
      {"record count", [](CDispMsg& r) { r = Count(24, 17); }, true, 0},
      {"left empty", [](CDispMsg&) {}, false, 0},
      {"type 0", [](CDispMsg& r) { r = Count(0, 17); }, false, 0},
      {"failure", [](CDispMsg&) { throw ErrorXML(L"Ошибка при запросе журнала", 5); }, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::vector<std::wstring> reported;
    std::atomic<int> calls{0};
    vexo::AsyncCall block(
        std::make_shared<vexo::BlockingPump>(),
        [&](const CDispMsg& request, CDispMsg& reply) {
          EXPECT_EQ(CountOf(request), 3u);
          ++calls;
          c.fill(reply);
        },
        [&](const ErrorXML& e) {
          std::lock_guard lock(m);
          reported.push_back(e.Text());
        });
    // The reply starts as a typed message, so "left empty" can return false only if this old
    // content is not taken for an answer.
    CDispMsg reply = Count(99, 1);
    EXPECT_EQ(block.CallAsync(Count(23, 3), reply), c.want);
    if (c.want) {
      EXPECT_EQ(CountOf(reply), 17u);
    }
    // The block is free again, whatever the first request did.
    EXPECT_EQ(block.CallAsync(Count(23, 3), reply), c.want);
    EXPECT_EQ(calls, 2);
    std::lock_guard lock(m);
    // Each case makes two calls, so the throwing case must report 2 errors, one per call.
    EXPECT_EQ(reported.size(), c.reports);
  }
}

// A work item the test lets finish.
struct HeldWork {
  vexo::Event started{vexo::Event::Mode::Manual, false};
  vexo::Event release{vexo::Event::Mode::Manual, false};
  std::atomic<int> runs{0};
  void operator()(const CDispMsg& request, CDispMsg& reply) {
    const int run = ++runs;
    started.Set();
    // Only the first run is held. `release` is a manual event and stays set, and a second run
    // would not wait for it anyway.
    if (run == 1) release.Wait();
    // Echoing the request's count lets a test tell which request an answer belongs to.
    reply = Count(24, CountOf(request));
  }
};

TEST(AsyncCall, BusyMessagesNeverEndTheWait) {
  auto pump = std::make_shared<vexo::test::DrivenPump>();
  auto work = std::make_shared<HeldWork>();
  vexo::AsyncCall block(pump, [work](const CDispMsg& q, CDispMsg& r) { (*work)(q, r); });

  std::thread traffic([&] {
    ASSERT_TRUE(work->started.Wait(10s));
    // Messages that take longer than a whole period, one after the other.
    for (int i = 0; i < 3; ++i) {
      // Each message is posted only after the next wait was seen. The three together move the
      // pump's clock by 18000 ms before the work is released.
      ASSERT_TRUE(pump->WaitWaits(i + 1));
      pump->Post([&] { pump->Advance(6000ms); });
    }
    ASSERT_TRUE(pump->WaitWaits(4));
    work->release.Set();
  });
  CDispMsg reply;
  EXPECT_TRUE(block.CallAsync(Count(23, 41), reply));
  EXPECT_EQ(CountOf(reply), 41u);
  traffic.join();
}

TEST(AsyncCall, AQuitLeavesTheRequestToItsWorkItemWhichFreesTheBlock) {
  auto pump = std::make_shared<vexo::test::DrivenPump>();
  auto work = std::make_shared<HeldWork>();
  {
    vexo::AsyncCall block(pump, [work](const CDispMsg& q, CDispMsg& r) { (*work)(q, r); });
    std::thread quit([&] {
      ASSERT_TRUE(work->started.Wait(10s));
      ASSERT_TRUE(pump->WaitWaits(1));
      pump->Post(nullptr);  // the quit message
    });
    CDispMsg reply;
    EXPECT_FALSE(block.CallAsync(Count(23, 1), reply));
    // The work item is still held at `release`, so nothing of its answer may show in the reply the
    // caller got back.
    EXPECT_EQ(reply.Length(), 2u);
    quit.join();

    // The first work item still writes its own reply; the next request waits for it to end
    // and gets its own answer.
    std::thread later([&] {
      // Releasing only after the second wait has begun makes sure the new request really meets a
      // block that is still occupied.
      ASSERT_TRUE(pump->WaitWaits(2));
      work->release.Set();
    });
    EXPECT_TRUE(block.CallAsync(Count(23, 2), reply));
    EXPECT_EQ(CountOf(reply), 2u);
    later.join();
  }
  EXPECT_EQ(work->runs, 2);
}

TEST(AsyncCall, TheBlockWaitsForAWorkItemItsCallerGaveUpOn) {
  auto pump = std::make_shared<vexo::test::DrivenPump>();
  auto work = std::make_shared<HeldWork>();
  std::atomic<bool> destroyed{false};
  auto block =
      std::make_unique<vexo::AsyncCall>(pump, [work](const CDispMsg& q, CDispMsg& r) { (*work)(q, r); });
  std::thread quit([&] {
    ASSERT_TRUE(work->started.Wait(10s));
    ASSERT_TRUE(pump->WaitWaits(1));
    pump->Post(nullptr);
  });
  CDispMsg reply;
  EXPECT_FALSE(block->CallAsync(Count(23, 1), reply));
  quit.join();
  std::thread release([&] {
    // The block is still there while its work item runs.
    EXPECT_FALSE(destroyed);
    work->release.Set();
  });
  block.reset();
  // Set only after the block is gone. A destructor that returned early could let the other thread
  // see true before it releases the work.
  destroyed = true;
  release.join();
  EXPECT_EQ(work->runs, 1);
}

}  // namespace
