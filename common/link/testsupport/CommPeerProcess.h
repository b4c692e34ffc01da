#pragma once
// The Comm server of the tests (peer_Comm) as a child process on the session bus the test has
// set up: ready once it owns the server's name; each command waits for its "ok", so that the
// calls made before it have been printed.
#include <chrono>
#include <cstddef>
#include <string>

#include "common/link/testsupport/PeerProcess.h"

namespace vexo::test {

class CommPeerProcess : public PeerProcess {
 public:
  CommPeerProcess() : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_Comm", {}) {}
  bool Ready() { return NextLine(std::chrono::seconds(10)) == "ready"; }
  bool Command(const std::string& line) {
    return WriteLine(line) &&
           WaitLines([](const std::string& l) { return l == "ok"; }, ++m_oks, std::chrono::seconds(10));
  }
  // The printed lines that begin with the prefix.
  std::size_t Count(const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& l : Lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::size_t m_oks = 0;
};

}  // namespace vexo::test
