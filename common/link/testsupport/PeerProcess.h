#pragma once
// A peer program run as a child process for the link tests: its stdout lines are collected by a
// reader thread, lines go to its stdin. Closing stdin asks it to end; the destructor waits a
// while for that and then kills it, so a hung peer cannot hang the test.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/PipedChild.h"

namespace vexo::test {

class PeerProcess {
 public:
  // `program` is the path of the executable; it gets `args` after its own name.
  PeerProcess(const std::string& program, const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Started() const { return m_child.Started(); }
  // Writes the line and a newline; false when stdin is closed or the write failed.
  bool WriteLine(const std::string& line);
  void CloseStdin();
  // The next stdout line not yet taken (without its newline); nullopt on end of output or timeout.
  std::optional<std::string> NextLine(std::chrono::milliseconds timeout);
  // Waits until `count` lines match; false when the time ran out or the output ended first.
  bool WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                 std::chrono::milliseconds timeout);
  // Every line so far, taken or not.
  std::vector<std::string> Lines() const;

 private:
  void ReadLoop();
  std::size_t CountLocked(const std::function<bool(const std::string&)>& match) const;

  PipedChild m_child;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
  std::size_t m_taken = 0;
  bool m_eof = true;  // until the reader runs: a peer that never started has no output to come
  std::thread m_reader;
};

}  // namespace vexo::test
