/*
 * Raises real signals in the test process and checks that they are counted instead of ending it.
 * While a StopSignals object lives, SIGINT and SIGTERM add to a count and make a handle readable
 * for poll; Take returns the count and clears both. When the object goes, the earlier handling
 * comes back.
 */
#include "platform/process/StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/Process.h"

namespace {

// The disposition of a signal right now.
void (*Handling(int signal))(int) {
  struct sigaction now = {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // The timeout of 0 makes poll answer at once, so an empty pipe gives false instead of blocking.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(StopSignals, CountsEachInterruptAndStopAsAnEventToTake) {
  vexo::StopSignals stops;
  ASSERT_TRUE(stops.Catching());
  EXPECT_EQ(stops.Take(), 0);
  EXPECT_FALSE(Readable(stops.ReadableHandle()));
  ASSERT_EQ(::raise(SIGINT), 0);  // handled before raise returns
  EXPECT_TRUE(Readable(stops.ReadableHandle()));
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(stops.Take(), 3);
  EXPECT_EQ(stops.Take(), 0) << "taken once";
  EXPECT_FALSE(Readable(stops.ReadableHandle()));
}

TEST(StopSignals, LeavesTheInterruptedCodesErrorAlone) {
  vexo::StopSignals stops;
  // A handler can run between any two steps of other code, which would take a changed errno for
  // its own error.
  errno = EDOM;
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(stops.Take(), 1);
}

TEST(StopSignals, CatchesSignalsTheProcessStartedIgnoringAndGivesTheOldHandlingBack) {
  {
    vexo::InterruptIgnored ignored;  // as a background job of a script starts
    EXPECT_EQ(Handling(SIGINT), SIG_IGN);
    {
      vexo::StopSignals stops;
      EXPECT_NE(Handling(SIGINT), SIG_IGN);
      ASSERT_EQ(::raise(SIGINT), 0);
      EXPECT_EQ(stops.Take(), 1);
    }
    EXPECT_EQ(Handling(SIGINT), SIG_IGN);
  }
  EXPECT_EQ(Handling(SIGINT), SIG_DFL);
  EXPECT_EQ(Handling(SIGTERM), SIG_DFL);
}

TEST(StopSignals, TakesAnInterruptSentFromAnotherProcess) {
  vexo::StopSignals stops;
  // Asked before the fork, as the child would get its own number.
  const int self = vexo::ProcessId();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit keeps the forked copy from running the parent's exit handlers and flushing its buffered
  // output a second time.
  if (child == 0) _exit(vexo::SendInterrupt(self) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Another thread of this process may be the one the signal lands on: wait on the pipe.
  pollfd p{stops.ReadableHandle(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  EXPECT_EQ(stops.Take(), 1);
  EXPECT_FALSE(vexo::SendInterrupt(0)) << "never the whole process group";
}

}  // namespace
