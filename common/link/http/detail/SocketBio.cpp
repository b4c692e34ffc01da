/*
 * Presents a TcpSocket to OpenSSL as a BIO. OpenSSL calls Write, Read and Control through the
 * method table, and each finds its SocketBioState through the BIO's data pointer. The callbacks
 * return only 1 or 0, so the socket's own error or the end of the stream is left in that state for
 * the caller.
 */
#include "common/link/http/detail/SocketBio.h"

#include <openssl/bio.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

SocketBioState& StateOf(BIO* bio) { return *static_cast<SocketBioState*>(BIO_get_data(bio)); }

// What is left of the deadline; none without one. A deadline passed leaves a look without waiting.
vexo::NetTimeout Remaining(const SocketBioState& state) {
  if (!state.deadline) return std::nullopt;
  // Rounded up, so that 0.4 ms left still waits 1 ms instead of turning into a look without
  // waiting.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*state.deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

int Write(BIO* bio, const char* data, std::size_t length, std::size_t* written) {
  // With no retry flag set, OpenSSL takes a failure as final and does not ask for the step to be
  // repeated.
  BIO_clear_retry_flags(bio);
  SocketBioState& state = StateOf(bio);
  const vexo::NetError e =
      state.socket->SendAll(std::span(reinterpret_cast<const std::uint8_t*>(data), length), Remaining(state));
  if (e.Failed()) {
    state.writeError = e;
    return 0;
  }
  *written = length;
  return 1;
}

int Read(BIO* bio, char* data, std::size_t length, std::size_t* got) {
  BIO_clear_retry_flags(bio);
  SocketBioState& state = StateOf(bio);
  const auto n =
      state.socket->Receive(std::span(reinterpret_cast<std::uint8_t*>(data), length), Remaining(state));
  if (!n) {
    state.readError = n.Error();
    return 0;
  }
  if (*n == 0) {
    // Zero bytes without an error is the peer's close; Control reports it when OpenSSL asks for
    // the end of the stream.
    state.eof = true;
    return 0;
  }
  *got = *n;
  return 1;
}

long Control(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:  // every write has gone out already
      return 1;
    case BIO_CTRL_EOF:
      return StateOf(bio).eof ? 1 : 0;
    default:
      return 0;
  }
}

int Create(BIO* bio) {
  // OpenSSL refuses reads and writes on a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* Method() {
  // Made once and kept for the process.
  static BIO_METHOD* const method = [] {
    const int index = BIO_get_new_index();
    BIO_METHOD* m = index < 0 ? nullptr : BIO_meth_new(index | BIO_TYPE_SOURCE_SINK, "TCP socket");
    if (m && (!BIO_meth_set_write_ex(m, Write) || !BIO_meth_set_read_ex(m, Read) ||
              !BIO_meth_set_ctrl(m, Control) || !BIO_meth_set_create(m, Create))) {
      BIO_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

}  // namespace

bio_st* NewSocketBio(SocketBioState& state) {
  BIO_METHOD* method = Method();
  BIO* bio = method ? BIO_new(method) : nullptr;
  // Only the pointer is kept and no destroy callback is set, so freeing the BIO leaves the state
  // and its socket alone.
  if (bio) BIO_set_data(bio, &state);
  return bio;
}
