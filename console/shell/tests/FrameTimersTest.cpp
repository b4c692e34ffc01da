/*
 * Drives the frame's timer handler by timer number, with a clock the tests set, and checks what it
 * sends, posts, logs and calls. Refresh work is not run by the handler but handed to a launcher:
 * the fixture's jobs land in queuedWork, so a test runs them when it chooses, and one test swaps
 * in a launcher that starts a real thread. Calls made on the fakes gather in calls, which is
 * emptied between steps where an expectation should cover one step only.
 */
#include <thread>

#include "console/shell/tests/DrainFixture.h"
#include "platform/sync/Event.h"

namespace shelltest {
namespace {

using namespace std::chrono_literals;

TEST_F(DrainTest, KeepAliveSendsWhenIdleOrLosingAndDeclaresTheThirdLossALostLink) {
  struct Case {
    const char* name;
    int dropped;
    std::chrono::milliseconds sinceSend;
    bool wantSend;
  };
  // With nothing lost a send is due 8 s after the last one, so 7900 ms is too soon and 8000 ms is
  // not. With one or two lost the time no longer matters: even 0 ms sends.
  const Case cases[] = {
      {"nothing lost, 7.9 s", 0, 7900ms, false},
      {"nothing lost, 8.0 s", 0, 8000ms, true},
      {"one lost", 1, 0ms, true},
      {"two lost", 2, 5000ms, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    remote.sent = 0;
    remote.dropped = c.dropped;
    remote.lastSend = clock.now - c.sinceSend;
    timers->OnTimer(3);
    EXPECT_EQ(remote.sent, c.wantSend ? 1 : 0);
  }
  EXPECT_TRUE(sink.Take().empty());
  remote.sent = 0;
  // At the third loss the handler gives up: it sends nothing, kills its own timer and posts one
  // message.
  remote.dropped = 3;
  timers->OnTimer(3);
  EXPECT_EQ(remote.sent, 0);
  EXPECT_TRUE(Called("kill timer 3"));
  EXPECT_EQ(shell.logged, (std::vector<std::wstring>{L"VEXO_CLR_CONNECT 1"}));
  const auto posted = sink.Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, vexo::kMsgLinkEnded);
  EXPECT_EQ(posted[0].wParam, 1u);
  // Set beforehand so that the check at the end proves that handling the message clears it.
  services->m_quiet = true;
  // The sink only records what is posted, so the message is delivered by hand.
  services->OnThreadMessage(posted[0].message, posted[0].wParam, posted[0].lParam);
  EXPECT_TRUE(Called("reconnect Связь прервалась - сервер не отвечает (1)"));
  EXPECT_EQ(shell.logged.back(), L"Связь прервалась - сервер не отвечает (1)");
  EXPECT_FALSE(services->m_quiet);
}

TEST_F(DrainTest, OneRefreshWorkerAsksEachUnknownLiftAtMostTwice) {
  lift->m_alarmKind = 0;
  timers->OnTimer(4);
  timers->OnTimer(4);  // the first worker still runs
  // The second tick saves the status again but starts no second worker: two saves, one job.
  ASSERT_EQ(queuedWork.size(), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "save status"), 2);
  // The first round runs the job queued above, the later ones tick first. Rounds 0 and 1 each ask
  // 40 and 41; round 2 asks nobody, since both have had their two requests.
  for (int round = 0; round < 3; ++round) {
    if (round > 0) timers->OnTimer(4);
    queuedWork.back()();
    EXPECT_FALSE(timers->RefreshRunning());
  }
  EXPECT_EQ(rootOps.Refreshed(), (std::vector<std::int32_t>{40, 41, 40, 41}));
  EXPECT_EQ(clock.sleeps, 4);  // a pause before each request only
}

TEST_F(DrainTest, TheRefreshWorkerSkipsLiftsInAlarmOrOfKnownState) {
  lift->m_alarmKind = 2;
  controller->m_subState = 0;
  timers->OnTimer(4);
  queuedWork.back()();
  EXPECT_TRUE(rootOps.Refreshed().empty());
  lift->m_alarmKind = 0;
  slot.m_faults.m_count = 1;
  slot.m_faults.m_flags[0] = 0x08;  // the controller's line is down
  controller->m_subState = 6;
  timers->OnTimer(4);
  // With the alarm gone lift 40 is asked. Nothing else is, although the controller's sub-state has
  // moved on from 0.
  queuedWork.back()();
  EXPECT_EQ(rootOps.Refreshed(), (std::vector<std::int32_t>{40}));
}

TEST_F(DrainTest, DisconnectEndsARefreshOfTenThousandLiftsAtItsNextPause) {
  std::vector<std::unique_ptr<CLift>> unknown;
  for (int i = 0; i < 10'000; ++i) {
    unknown.push_back(std::make_unique<CLift>(nullptr));
    unknown.back()->IdDB = 1000 + i;
    root.LiftIndex.push_back(unknown.back().get());
  }
  vexo::Event paused(vexo::Event::Mode::Manual, false), resume(vexo::Event::Mode::Manual, false);
  // Holds the worker inside its 50th pause. paused tells the test that the worker has arrived and
  // resume lets it go on; the 10 s limit keeps a failed test from hanging.
  clock.onSleep = [&](int n) {
    if (n != 50) return;
    paused.Set();
    resume.Wait(10s);
  };
  std::thread worker;
  // Work queued for the test's own thread could not be stopped halfway, so these timers launch a
  // real thread.
  timers = std::make_unique<vexo::FrameTimers>(
      *services, &remote, [&](std::function<void()> work) { worker = std::thread(std::move(work)); });
  timers->OnTimer(4);
  ASSERT_TRUE(paused.Wait(10s));
  // Must come before resume is set, or the worker could leave the pause and ask more lifts before
  // it sees the stop.
  timers->RequestStopRefresh();
  resume.Set();
  timers->StopRefresh();
  worker.join();
  EXPECT_FALSE(timers->RefreshRunning());
  // Each request has a pause before it, so 49 are out when the 50th pause begins.
  EXPECT_EQ(rootOps.Refreshed().size(), 49u);  // none after the pause in which it was stopped
  // The index holds raw pointers to lifts that die with this test, while root belongs to the
  // fixture, so the added entries are cut off again.
  root.LiftIndex.resize(root.LiftIndex.size() - unknown.size());
}

TEST_F(DrainTest, ShowOnceAllowsATextOncePer300Seconds) {
  EXPECT_TRUE(timers->ShowOnce(L"a"));
  EXPECT_TRUE(timers->ShowOnce(L"b"));
  EXPECT_FALSE(timers->ShowOnce(L"a"));
  // The refusal at 299 s does not restart the period, or the call at 300 s would be refused too.
  clock.now += 299s;
  EXPECT_FALSE(timers->ShowOnce(L"a"));
  clock.now += 1s;
  EXPECT_TRUE(timers->ShowOnce(L"a"));
  EXPECT_TRUE(timers->ShowOnce(L"b"));
  EXPECT_FALSE(timers->ShowOnce(L"a"));
}

TEST_F(DrainTest, TheClockShowsTheDateAndPingsOnlyADirectConnection) {
  timers->OnTimer(1);
  EXPECT_EQ(frame.clock, L"07:08:09 вторник 5 марта 2024");
  EXPECT_TRUE(Called("ping"));
  calls.clear();
  services->Settings().remote = true;
  clock.local = vexo::OleDate::FromParts(2023, 12, 31, 23, 59, 58);
  timers->OnTimer(1);
  EXPECT_EQ(frame.clock, L"23:59:58 воскресенье 31 декабря 2023");
  EXPECT_FALSE(Called("ping"));
}

TEST_F(DrainTest, TheFlashAndPauseTimersEndThemselves) {
  rootOps.current = point;
  point->m_curLift = lift;
  timers->OnTimer(2);
  EXPECT_EQ(TakeCalls(), (Calls{"kill timer 2", "block draw 40", "street draw 40"}));
  services->Views().journal = &journal;
  timers->OnTimer(5);
  EXPECT_EQ(TakeCalls(), (Calls{"kill timer 5"}));
  // Without a pause timer 5 only kills itself; with one it ends the pause first.
  app->SetJournalPaused(true);
  timers->OnTimer(5);
  EXPECT_EQ(TakeCalls(), (Calls{"end pause", "kill timer 5"}));
  timers->OnTimer(6);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace shelltest
