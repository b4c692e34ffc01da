/*
 * Runs the UDP and TCP calls over a SocketCore, which holds the descriptor. An operation first
 * makes a SocketCore::Call, returns its status if that failed, and uses the descriptor only while
 * the Call lives, as Close waits for calls inside. Sends, receives and accepts try the system call
 * at once, repeat it after EINTR, and on EAGAIN wait through Call::Wait before they try again.
 * Connect and Listen open the core, work inside a Call, and close the core if a step failed, once
 * that Call has ended.
 */
#include "platform/net/Socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/detail/SocketCore.h"

namespace vexo {

using detail::SocketCore;

namespace {

// The address comes already in network order, but the port is swapped here: port 80 (0x0050) must
// lie in memory as the bytes 00 50.
sockaddr_in ToSystem(const SockAddrV4& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = HostToNet16(a.Port());
  s.sin_addr.s_addr = a.NetworkOrder();
  return s;
}

SockAddrV4 FromSystem(const sockaddr_in& s) {
  return SockAddrV4::FromNetworkOrder(s.sin_addr.s_addr, NetToHost16(s.sin_port));
}

NetError BindTo(int fd, const SockAddrV4& local) {
  const sockaddr_in s = ToSystem(local);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) return NetError::FromSystem(errno);
  return {};
}

// After a bind to port 0, getsockname gives the port the system chose; getpeername fails while the
// socket has no peer.
NetResult<SockAddrV4> NameOf(SocketCore* core, bool peer) {
  SocketCore::Call call(core);
  if (call.Status().Failed()) return call.Status();
  sockaddr_in s{};
  socklen_t len = sizeof s;
  const int rc = peer ? getpeername(call.Fd(), reinterpret_cast<sockaddr*>(&s), &len)
                      : getsockname(call.Fd(), reinterpret_cast<sockaddr*>(&s), &len);
  if (rc != 0) return NetError::FromSystem(errno);
  return FromSystem(s);
}

NetError SetIntOption(SocketCore* core, int option, int value) {
  SocketCore::Call call(core);
  if (call.Status().Failed()) return call.Status();
  if (setsockopt(call.Fd(), SOL_SOCKET, option, &value, sizeof value) != 0)
    return NetError::FromSystem(errno);
  return {};
}

NetResult<int> GetIntOption(SocketCore* core, int option) {
  SocketCore::Call call(core);
  if (call.Status().Failed()) return call.Status();
  int value = 0;
  socklen_t len = sizeof value;
  if (getsockopt(call.Fd(), SOL_SOCKET, option, &value, &len) != 0) return NetError::FromSystem(errno);
  return value;
}

bool IsOpenCore(const std::unique_ptr<SocketCore>& core) { return core && core->IsOpen(); }

}  // namespace

// --- UdpSocket ---

UdpSocket::UdpSocket() : m_core(std::make_unique<SocketCore>()) {}
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;

NetError UdpSocket::Open() {
  // A move leaves the source without a core, so opening it again needs a new one.
  if (!m_core) m_core = std::make_unique<SocketCore>();
  if (NetError e = m_core->Open(SOCK_DGRAM); e.Failed()) return e;
  // One socket may serve many peers whose frames come in bursts; the system's default buffer
  // (about 200 KB on Linux) overflows under sixteen of them. A system that caps it lower keeps
  // its cap: the request is a wish, never a failure.
  const auto held = GetIntOption(m_core.get(), SO_RCVBUF);
  // Only raises the size: a system that already gives more keeps it. The result is dropped, and if
  // the size can't be read nothing is asked.
  if (held && *held < kDefaultReceiveBuffer) SetIntOption(m_core.get(), SO_RCVBUF, kDefaultReceiveBuffer);
  return {};
}

bool UdpSocket::IsOpen() const { return IsOpenCore(m_core); }

NetError UdpSocket::Bind(const SockAddrV4& local) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  return BindTo(call.Fd(), local);
}

NetResult<SockAddrV4> UdpSocket::LocalAddress() const { return NameOf(m_core.get(), false); }

NetError UdpSocket::SetReceiveBufferSize(int bytes) { return SetIntOption(m_core.get(), SO_RCVBUF, bytes); }
NetError UdpSocket::SetSendBufferSize(int bytes) { return SetIntOption(m_core.get(), SO_SNDBUF, bytes); }
NetResult<int> UdpSocket::ReceiveBufferSize() const { return GetIntOption(m_core.get(), SO_RCVBUF); }
NetResult<int> UdpSocket::SendBufferSize() const { return GetIntOption(m_core.get(), SO_SNDBUF); }

NetResult<std::size_t> UdpSocket::SendTo(std::span<const std::uint8_t> data, const SockAddrV4& to) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  const sockaddr_in s = ToSystem(to);
  for (;;) {
    const ssize_t n = sendto(call.Fd(), data.data(), data.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&s), sizeof s);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::FromSystem(errno);
    // This wait has no deadline, so only room in the buffer or a failed wait ends it, as when
    // another thread closes the socket.
    if (NetError e = call.Wait(POLLOUT, std::nullopt); e.Failed()) return e;
  }
}

// Reads before it waits, so a datagram already queued is taken even with a zero timeout.
NetResult<UdpSocket::Datagram> UdpSocket::ReceiveFrom(std::span<std::uint8_t> buffer, NetTimeout timeout) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  // Fixed once, before the loop: interrupted reads and early wakes use up the same time instead of
  // starting it anew.
  const auto deadline = SocketCore::DeadlineAfter(timeout);
  for (;;) {
    sockaddr_in from{};
    iovec io{buffer.data(), buffer.size()};
    // recvmsg instead of recvfrom, because msg_flags is where the system reports a cut datagram.
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    const ssize_t n = recvmsg(call.Fd(), &msg, 0);
    if (n >= 0) {
      // The system drops the rest of a longer datagram without an error; a cut frame must not
      // pass for a whole one.
      if (msg.msg_flags & MSG_TRUNC) return NetError::FromSystem(EMSGSIZE);
      // n may be 0 here: an empty datagram is a valid one, not an end of stream.
      return Datagram{static_cast<std::size_t>(n), FromSystem(from)};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::FromSystem(errno);
    if (NetError e = call.Wait(POLLIN, deadline); e.Failed()) return e;
  }
}

// Nothing is read, so the datagram stays for ReceiveFrom. Running out of time is the answer false,
// not an error.
NetResult<bool> UdpSocket::WaitReadable(std::chrono::milliseconds timeout) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  const NetError e = call.Wait(POLLIN, SocketCore::DeadlineAfter(timeout));
  if (e == SocketError::TimedOut) return false;
  if (e.Failed()) return e;
  return true;
}

void UdpSocket::Close() {
  if (m_core) m_core->Close();
}

// --- TcpSocket ---

TcpSocket::TcpSocket() : m_core(std::make_unique<SocketCore>()) {}
TcpSocket::TcpSocket(std::unique_ptr<SocketCore> core) : m_core(std::move(core)) {}
TcpSocket::~TcpSocket() = default;
TcpSocket::TcpSocket(TcpSocket&&) noexcept = default;
TcpSocket& TcpSocket::operator=(TcpSocket&&) noexcept = default;

NetError TcpSocket::Connect(const SockAddrV4& peer, std::chrono::milliseconds timeout) {
  if (!m_core) m_core = std::make_unique<SocketCore>();
  if (NetError e = m_core->Open(SOCK_STREAM); e.Failed()) return e;
  // Kept until the block below ends: Close waits for calls inside, so closing while this thread's
  // own Call lives would wait for itself.
  NetError result;
  {
    SocketCore::Call call(m_core.get());
    if (call.Status().Failed()) return call.Status();
    const sockaddr_in s = ToSystem(peer);
    if (connect(call.Fd(), reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) {
      // Neither error ends the attempt: the system goes on connecting in the background, and a
      // second connect would only report that one is under way. The socket turns writable when it
      // has finished.
      if (errno != EINPROGRESS && errno != EINTR) {
        result = NetError::FromSystem(errno);
      } else if (NetError e = call.Wait(POLLOUT, SocketCore::DeadlineAfter(timeout)); e.Failed()) {
        result = e;
      } else {
        // Writable says the attempt is over, not that it worked; SO_ERROR holds the outcome, 0 for
        // connected or, for example, ECONNREFUSED.
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(call.Fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (error != 0) result = NetError::FromSystem(error);
      }
    }
  }
  // A half-made connection is of no use to anyone.
  if (result.Failed()) m_core->Close();
  return result;
}

bool TcpSocket::IsOpen() const { return IsOpenCore(m_core); }

NetResult<SockAddrV4> TcpSocket::LocalAddress() const { return NameOf(m_core.get(), false); }
NetResult<SockAddrV4> TcpSocket::PeerAddress() const { return NameOf(m_core.get(), true); }

// One deadline covers all the bytes. On a failure part of the data may already have gone, and the
// count isn't reported, so the caller can't resume the stream at the right byte.
NetError TcpSocket::SendAll(std::span<const std::uint8_t> data, NetTimeout timeout) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  const auto deadline = SocketCore::DeadlineAfter(timeout);
  while (!data.empty()) {
    const ssize_t n = send(call.Fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      // send may take less than asked: if it takes 4 of 10 bytes, the next round sends the other
      // 6.
      data = data.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::FromSystem(errno);
    if (NetError e = call.Wait(POLLOUT, deadline); e.Failed()) return e;
  }
  return {};
}

// Returns with the first bytes that come rather than filling the buffer, so a caller that needs a
// fixed length must call again.
NetResult<std::size_t> TcpSocket::Receive(std::span<std::uint8_t> buffer, NetTimeout timeout) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  const auto deadline = SocketCore::DeadlineAfter(timeout);
  for (;;) {
    const ssize_t n = recv(call.Fd(), buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::FromSystem(errno);
    if (NetError e = call.Wait(POLLIN, deadline); e.Failed()) return e;
  }
}

NetError TcpSocket::ShutdownSend() {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  if (shutdown(call.Fd(), SHUT_WR) != 0) return NetError::FromSystem(errno);
  return {};
}

NetError TcpSocket::Shutdown() {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  if (shutdown(call.Fd(), SHUT_RDWR) != 0) return NetError::FromSystem(errno);
  return {};
}

void TcpSocket::Close() {
  if (m_core) m_core->Close();
}

// --- TcpListener ---

TcpListener::TcpListener() : m_core(std::make_unique<SocketCore>()) {}
TcpListener::~TcpListener() = default;
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;

NetError TcpListener::Listen(const SockAddrV4& local, int backlog) {
  if (!m_core) m_core = std::make_unique<SocketCore>();
  if (NetError e = m_core->Open(SOCK_STREAM); e.Failed()) return e;
  NetError result;
  {
    SocketCore::Call call(m_core.get());
    if (call.Status().Failed()) return call.Status();
    const int on = 1;
    // Has to come before bind, which is where the system checks it; a failure is ignored, as bind
    // still reports a real conflict.
    setsockopt(call.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // restart without TIME_WAIT delays
    result = BindTo(call.Fd(), local);
    if (!result.Failed() && listen(call.Fd(), backlog) != 0) result = NetError::FromSystem(errno);
  }
  if (result.Failed()) m_core->Close();
  return result;
}

bool TcpListener::IsOpen() const { return IsOpenCore(m_core); }

NetResult<SockAddrV4> TcpListener::LocalAddress() const { return NameOf(m_core.get(), false); }

NetResult<TcpSocket> TcpListener::Accept(NetTimeout timeout) {
  SocketCore::Call call(m_core.get());
  if (call.Status().Failed()) return call.Status();
  const auto deadline = SocketCore::DeadlineAfter(timeout);
  for (;;) {
    // The flags are set here because on Linux an accepted socket doesn't take them over from the
    // listener; without SOCK_NONBLOCK a receive would block in recv and never reach its deadline.
    const int fd = accept4(call.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      auto core = std::make_unique<SocketCore>();
      if (NetError e = core->Adopt(fd); e.Failed()) return e;
      return TcpSocket(std::move(core));
    }
    // A connection that died in the queue is not the listener's failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return NetError::FromSystem(errno);
    // Another thread may take the connection first, or it may be dropped; the loop then waits
    // again with the time that is left.
    if (NetError e = call.Wait(POLLIN, deadline); e.Failed()) return e;
  }
}

void TcpListener::Close() {
  if (m_core) m_core->Close();
}

}  // namespace vexo
