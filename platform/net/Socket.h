#pragma once
// Sockets for the links: UDP datagrams (dispatcher links, V7 links, the local tool port) and TCP
// streams (data transfer, the maintenance service). IPv4 only.
//
// Threads: one thread may wait in a receive while others send, and any thread may call Close, which
// wakes every waiting call with SocketError::Interrupted; calls made after Close fail with
// SocketError::NotSocket. Moving or destroying a socket needs that no other thread is inside a call.
// Signals never end a call early and never raise SIGPIPE. Failures come back as NetError; nothing
// throws. A receive buffer is never overrun: a longer datagram is consumed and reported as
// SocketError::MessageTooLong instead of being cut short silently.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/net/SockAddr.h"
#include "platform/net/SocketError.h"

namespace vexo {

namespace detail {
class SocketCore;
}

// No value: wait without limit. Zero: do not wait at all.
using NetTimeout = std::optional<std::chrono::milliseconds>;

class UdpSocket {
 public:
  struct Datagram {
    std::size_t size = 0;
    SockAddrV4 from;
  };

  UdpSocket();
  ~UdpSocket();
  UdpSocket(UdpSocket&&) noexcept;
  UdpSocket& operator=(UdpSocket&&) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // What Open asks the system for as receive buffer, at least (the system may cap it).
  static constexpr int kDefaultReceiveBuffer = 1 << 20;

  // Creates the socket, closing any earlier one first, with a receive buffer of at least
  // kDefaultReceiveBuffer where the system allows it.
  NetError Open();
  bool IsOpen() const;
  // Port 0 lets the system choose; LocalAddress tells which.
  NetError Bind(const SockAddrV4& local);
  NetResult<SockAddrV4> LocalAddress() const;

  // The system may round or cap the size (Linux doubles it and caps it at net.core.rmem_max and
  // wmem_max); the getters tell what it holds.
  NetError SetReceiveBufferSize(int bytes);
  NetError SetSendBufferSize(int bytes);
  NetResult<int> ReceiveBufferSize() const;
  NetResult<int> SendBufferSize() const;

  // Waits while the send buffer is full. The whole datagram goes, or nothing.
  NetResult<std::size_t> SendTo(std::span<const std::uint8_t> data, const SockAddrV4& to);
  // One datagram into buffer; an empty datagram gives size 0. TimedOut when none came in time.
  NetResult<Datagram> ReceiveFrom(std::span<std::uint8_t> buffer, NetTimeout timeout = std::nullopt);
  // Whether a datagram (or an error) is waiting; a zero timeout only probes.
  NetResult<bool> WaitReadable(std::chrono::milliseconds timeout);

  // Shuts the socket down in both directions and closes it; waits for calls inside to return.
  void Close();

 private:
  std::unique_ptr<detail::SocketCore> m_core;
};

class TcpSocket {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(TcpSocket&&) noexcept;
  TcpSocket& operator=(TcpSocket&&) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Opens a new socket (closing any earlier one) and connects it; TimedOut when the peer did not
  // answer in time, ConnectionRefused when nothing listens there.
  NetError Connect(const SockAddrV4& peer, std::chrono::milliseconds timeout);
  bool IsOpen() const;
  NetResult<SockAddrV4> LocalAddress() const;
  NetResult<SockAddrV4> PeerAddress() const;

  // Sends every byte or fails; TimedOut when not all of it went within the timeout.
  NetError SendAll(std::span<const std::uint8_t> data, NetTimeout timeout = std::nullopt);
  // What has arrived, at most the buffer's size; 0 when the peer has closed its side.
  NetResult<std::size_t> Receive(std::span<std::uint8_t> buffer, NetTimeout timeout = std::nullopt);
  // Tells the peer that nothing more will be sent; receiving goes on.
  NetError ShutdownSend();
  // Shuts the connection down in both directions but keeps the socket: a receive waiting in
  // another thread ends as an end of stream, later sends fail. Close still frees it.
  NetError Shutdown();
  void Close();

 private:
  friend class TcpListener;
  explicit TcpSocket(std::unique_ptr<detail::SocketCore> core);
  std::unique_ptr<detail::SocketCore> m_core;
};

class TcpListener {
 public:
  TcpListener();
  ~TcpListener();
  TcpListener(TcpListener&&) noexcept;
  TcpListener& operator=(TcpListener&&) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Opens, binds and listens; port 0 lets the system choose.
  NetError Listen(const SockAddrV4& local, int backlog = 16);
  bool IsOpen() const;
  NetResult<SockAddrV4> LocalAddress() const;
  NetResult<TcpSocket> Accept(NetTimeout timeout = std::nullopt);
  void Close();

 private:
  std::unique_ptr<detail::SocketCore> m_core;
};

}  // namespace vexo
