/*
 * Keeps the descriptor's life cycle in order with one mutex, a count of running calls and a
 * self-pipe. A Call copies the descriptor and the pipe's read end under the mutex and raises
 * m_busy; its Wait then polls both without the mutex, so Close can run meanwhile. Close sets
 * m_closing, which turns new calls away, makes the pipe readable to end the waits, and frees the
 * descriptors once the last Call is gone.
 */
#include "platform/net/detail/SocketCore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vexo::detail {

namespace {

NetError OpenWakePipe(int (&wake)[2]) {
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake[0] = wake[1] = -1;
    return NetError::FromSystem(errno);
  }
  return {};
}

}  // namespace

NetError SocketCore::Open(int type) {
  std::unique_lock lock(m_mutex);
  CloseLocked(lock);
  const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return NetError::FromSystem(errno);
  if (NetError e = OpenWakePipe(m_wake); e.Failed()) {
    close(fd);
    return e;
  }
  m_fd = fd;
  return {};
}

// Owns fd from here on, even on failure: if the pipe cannot be made, fd is closed here and the
// caller must not close it again.
NetError SocketCore::Adopt(int fd) {
  std::unique_lock lock(m_mutex);
  CloseLocked(lock);
  if (NetError e = OpenWakePipe(m_wake); e.Failed()) {
    close(fd);
    return e;
  }
  m_fd = fd;
  return {};
}

bool SocketCore::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_fd >= 0 && !m_closing;
}

void SocketCore::Close() {
  std::unique_lock lock(m_mutex);
  CloseLocked(lock);
}

// Both waits release the mutex, which ~Call needs to lower m_busy. A thread that holds a Call on
// an open core must not get here, since it would wait for its own count to drop.
void SocketCore::CloseLocked(std::unique_lock<std::mutex>& lock) {
  if (m_fd < 0) return;
  if (m_closing) {  // another thread is closing it; wait for that to finish
    m_idle.wait(lock, [this] { return m_fd < 0; });
    return;
  }
  m_closing = true;
  // Nothing reads this byte back, so the pipe stays readable and one write ends the Wait of every
  // call still inside.
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);  // a full pipe already wakes
  m_idle.wait(lock, [this] { return m_busy == 0; });
  // Only now: a shut socket reads as an empty datagram or an end of stream, which a waiting call
  // would take for data. Unconnected sockets refuse it; the close still happens.
  shutdown(m_fd, SHUT_RDWR);
  close(m_fd);
  close(m_wake[0]);
  close(m_wake[1]);
  m_fd = m_wake[0] = m_wake[1] = -1;
  m_closing = false;
  m_idle.notify_all();
}

SocketCore::Call::Call(SocketCore* core) : m_core(core) {
  if (!core) {
    m_status = NetError::FromSystem(ENOTSOCK);
    return;
  }
  std::lock_guard lock(core->m_mutex);
  if (core->m_closing) {
    m_status = NetError::FromSystem(EINTR);
  } else if (core->m_fd < 0) {
    m_status = NetError::FromSystem(ENOTSOCK);
  } else {
    m_fd = core->m_fd;
    m_wake = core->m_wake[0];
    ++core->m_busy;
  }
}

SocketCore::Call::~Call() {
  if (m_fd < 0) return;
  std::lock_guard lock(m_core->m_mutex);
  if (--m_core->m_busy == 0) m_core->m_idle.notify_all();
}

NetError SocketCore::Call::Wait(short events, const Deadline& deadline) const {
  for (;;) {
    int waitMs = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning with 0. A deadline already
      // past gives 0, which still looks once for readiness.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    pollfd fds[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
    const int n = poll(fds, 2, waitMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return NetError::FromSystem(errno);
    }
    // Checked before the socket, so a Close wins even when data is ready too.
    if (fds[1].revents != 0) return NetError::FromSystem(EINTR);
    if (fds[0].revents != 0) return {};  // ready, or an error the next call will report
    if (n == 0 && waitMs >= 0 && std::chrono::steady_clock::now() >= *deadline)
      return NetError::FromSystem(ETIMEDOUT);
  }
}

SocketCore::Deadline SocketCore::DeadlineAfter(const std::optional<std::chrono::milliseconds>& timeout) {
  if (!timeout) return std::nullopt;
  return std::chrono::steady_clock::now() + *timeout;
}

}  // namespace vexo::detail
