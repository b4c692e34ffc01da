#pragma once
// Runs the lift-unit simulator (peer_UnitSim) as a child process for the V7 link tests: its
// stdout lines are collected by a reader thread, commands go to its stdin. Closing stdin ends it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexo::test {

class UnitSimProcess {
 public:
  explicit UnitSimProcess(const std::vector<std::string>& args);
  ~UnitSimProcess();
  UnitSimProcess(const UnitSimProcess&) = delete;
  UnitSimProcess& operator=(const UnitSimProcess&) = delete;

  // The UDP port it listens on; 0 when it did not start.
  std::uint16_t Port() const { return m_port; }
  void Command(const std::string& line);
  // Waits until `count` lines match; false when the time ran out first.
  bool WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<std::string> Lines() const;
  std::vector<std::string> Matching(const std::function<bool(const std::string&)>& match) const;

 private:
  void ReadLoop();

  int m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::uint16_t m_port = 0;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
  bool m_eof = false;
  std::thread m_reader;
};

// "key=value" from a simulator line as a number; -1 when absent.
long Field(const std::string& line, const std::string& key);
// The value text of "key=value"; empty when absent.
std::string FieldText(const std::string& line, const std::string& key);
// A matcher for lines that start with the word and carry every key=value given.
std::function<bool(const std::string&)> Line(const std::string& word,
                                             std::vector<std::pair<std::string, long>> fields = {});

}  // namespace vexo::test
