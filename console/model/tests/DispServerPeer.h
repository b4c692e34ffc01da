#pragma once
// peer_DispServer, the dispatch server on this computer for the model's tests: it answers on the
// test's private session bus and prints every call it takes as "call <method> <arguments>".
#include <chrono>
#include <string>
#include <vector>

#include "common/link/testsupport/PeerProcess.h"

namespace vexo::testing {

class DispServerPeer : public vexo::test::PeerProcess {
 public:
  explicit DispServerPeer(const std::vector<std::string>& args = {})
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispServer", args) {}
  bool Ready() { return NextLine(kWait) == "ready"; }
  // Sends the command and waits for its "ok".
  bool Command(const std::string& line) {
    return WriteLine(line) && WaitLines([](const std::string& l) { return l == "ok"; }, ++m_oks, kWait);
  }
  // Waits until count lines start with the text.
  bool Saw(const std::string& start, std::size_t count = 1) {
    return WaitLines([&](const std::string& l) { return l.rfind(start, 0) == 0; }, count, kWait);
  }
  // The lines starting with the text, once every call made so far has been printed (a command
  // is answered only after the calls before it).
  std::vector<std::string> LinesStarting(const std::string& start) {
    std::vector<std::string> out;
    if (!Command("sync")) return out;
    for (const auto& l : Lines())
      if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
  }
  std::size_t Count(const std::string& start) { return LinesStarting(start).size(); }

 private:
  static constexpr std::chrono::seconds kWait{10};
  std::size_t m_oks = 0;
};

}  // namespace vexo::testing
