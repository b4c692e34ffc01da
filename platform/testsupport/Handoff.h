#pragma once
// Test support: this process as if it had been started with a hand-off (see TakeHandoff): the
// bytes wait in a pipe whose descriptor VEXO_HANDOFF_FD names.
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/environment/Environment.h"
#include "platform/process/Process.h"

namespace vexo::test {

// False when the pipe could not be made or filled (at most a pipe's buffer).
inline bool GiveHandoff(std::string_view bytes) {
  int pipe[2];
  if (::pipe(pipe) != 0) return false;
  const bool written = ::write(pipe[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(pipe[1]);
  if (!written) {
    ::close(pipe[0]);
    return false;
  }
  SetEnvironmentValue(kHandoffFdVariable, std::to_string(pipe[0]));
  return true;
}

}  // namespace vexo::test
