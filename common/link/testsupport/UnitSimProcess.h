#pragma once
// Runs the lift-unit simulator (peer_UnitSim) as a child process for the V7 link tests: its
// stdout lines are collected by a reader thread, commands go to its stdin. Closing stdin ends it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link/testsupport/PeerProcess.h"

namespace vexo::test {

class UnitSimProcess {
 public:
  explicit UnitSimProcess(const std::vector<std::string>& args);

  // The UDP port it listens on; 0 when it did not start.
  std::uint16_t Port() const { return m_port; }
  void Command(const std::string& line) { m_peer.WriteLine(line); }
  // Waits until `count` lines match; false when the time ran out first.
  bool WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<std::string> Lines() const { return m_peer.Lines(); }
  std::vector<std::string> Matching(const std::function<bool(const std::string&)>& match) const;

 private:
  PeerProcess m_peer;
  std::uint16_t m_port = 0;
};

// "key=value" from a simulator line as a number; -1 when absent.
long Field(const std::string& line, const std::string& key);
// The value text of "key=value"; empty when absent.
std::string FieldText(const std::string& line, const std::string& key);
// A matcher for lines that start with the word and carry every key=value given.
std::function<bool(const std::string&)> Line(const std::string& word,
                                             std::vector<std::pair<std::string, long>> fields = {});

}  // namespace vexo::test
