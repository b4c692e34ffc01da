#pragma once
// A TLS transport over our TCP socket, so that TLS needs no descriptor of its own and a
// Shutdown of the socket ends a TLS read as it ends a plain one.
#include <chrono>
#include <optional>

#include "platform/net/Socket.h"

struct bio_st;

// What the last read and write on the socket came to; the socket's errors explain a failed TLS
// step. Reads and writes may run on different threads, never at once; the deadline is set
// between them, by the thread about to use the transport.
struct SocketBioState {
  vexo::TcpSocket* socket = nullptr;
  vexo::NetError readError;
  vexo::NetError writeError;
  bool eof = false;
  // When set, every read and write ends by then, failing with SocketError::TimedOut: a TLS step
  // against a peer that has gone silent ends like a plain read.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Blocking reads and writes on the state's socket, each within the state's deadline. The state
// must outlive the BIO; null when OpenSSL cannot make one.
bio_st* NewSocketBio(SocketBioState& state);
