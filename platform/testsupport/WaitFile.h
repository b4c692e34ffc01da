#pragma once
// A test that waits for a file another process puts in place (written, or renamed into its
// folder): woken by the folder's change notices, not by a clock; false when the limit passes.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace vexo::test {

inline bool WaitForFile(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return std::filesystem::exists(file);
  inotify_add_watch(fd, file.parent_path().c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  // Looked for after the watch is set, so that a file put there just before is not missed.
  const auto until = Clock::now() + limit;
  bool there = std::filesystem::exists(file);
  while (!there) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      char notices[4096];
      [[maybe_unused]] const auto n = read(fd, notices, sizeof notices);
    }
    there = std::filesystem::exists(file);
  }
  close(fd);
  return there;
}

}  // namespace vexo::test
