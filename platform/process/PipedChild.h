#pragma once
// A program run with its standard input and output on pipes to this process (the test peers):
// no shell, this process's environment and error output. One thread may read while another
// writes; End and the destructor belong to the owner once the reader is done or joined.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

class PipedChild {
 public:
  // `program` is the path of the executable; it gets `args` after its own name.
  PipedChild(const std::string& program, const std::vector<std::string>& args);
  // Ends it as End does, then closes its output.
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  bool Started() const { return m_pid > 0; }
  // Bytes of its output, at most `size`; blocks until there are some. 0 at the end of the
  // output or on a failure.
  std::size_t Read(char* buffer, std::size_t size);
  // All the bytes to its input; false when the input is closed or the write failed.
  bool Write(std::string_view bytes);
  // The end of its input: a peer takes that as the request to end.
  void CloseInput();
  // Waits up to `grace` for it to end, then kills it; returns once it is gone.
  void End(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  int m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

}  // namespace vexo
