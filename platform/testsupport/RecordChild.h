#pragma once
// Test support: starts the recording child (tests/process/testchild) through SpawnProgram and
// returns what it recorded, after it ended. Needs VEXO_RECORD_CHILD defined by the test target.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/Process.h"

namespace vexo::test {

// Waits for a recording child that something else started and returns its record.
inline std::optional<std::string> WaitRecordChild(int pid, const std::filesystem::path& record) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "child failed";
    return std::nullopt;
  }
  std::ifstream in(record, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::optional<std::string> RunRecordChild(const std::filesystem::path& record,
                                                 const std::vector<std::string>& args,
                                                 std::optional<std::string_view> handoff) {
  ::setenv("VEXO_CHILD_RECORD", record.c_str(), 1);
  const SpawnResult started = SpawnProgram(VEXO_RECORD_CHILD, args, handoff);
  ::unsetenv("VEXO_CHILD_RECORD");
  if (started.pid == 0) {
    ADD_FAILURE() << "child did not start: " << started.error;
    return std::nullopt;
  }
  int status = 0;
  if (::waitpid(started.pid, &status, 0) != started.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "child failed";
    return std::nullopt;
  }
  std::ifstream in(record, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vexo::test
