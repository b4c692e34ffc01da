#include "platform/process/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vexo {
namespace {

constexpr int kStops[] = {SIGINT, SIGTERM};

// Written by the handler, so plain values that the signal may read at any moment.
volatile sig_atomic_t g_write = -1;
struct sigaction g_previous[2];

void OnStop(int) {
  const int saved = errno;  // the interrupted code may be about to read it
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_write, &c, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_read = fds[0];
  g_write = fds[1];
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) ::sigaction(kStops[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
  if (m_read < 0) return;
  // The old handling first: no handler may write to a closed pipe.
  for (int i = 0; i < 2; ++i) ::sigaction(kStops[i], &g_previous[i], nullptr);
  ::close(g_write);
  g_write = -1;
  ::close(m_read);
}

int StopSignals::Take() {
  int n = 0;
  char buffer[16];
  for (ssize_t got; m_read >= 0 && (got = ::read(m_read, buffer, sizeof buffer)) > 0;)
    n += static_cast<int>(got);
  return n;
}

struct InterruptIgnored::Saved {
  struct sigaction action = {};
};

InterruptIgnored::InterruptIgnored() : m_old(std::make_unique<Saved>()) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &m_old->action);
}

InterruptIgnored::~InterruptIgnored() { ::sigaction(SIGINT, &m_old->action, nullptr); }

bool SendInterrupt(int pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGINT) == 0; }

}  // namespace vexo
