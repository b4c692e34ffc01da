#pragma once
// The openssl program for tests that make their own keys and certificates.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/link/testsupport/PeerProcess.h"
#include "platform/environment/Environment.h"

namespace vexo::test {

// Its path on PATH; empty when it is not installed.
inline std::string FindOpenssl() {
  const std::string dirs = EnvironmentValue("PATH").value_or("/usr/bin");
  for (std::size_t from = 0; from <= dirs.size();) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(from, to - from)) / "openssl";
    if (std::filesystem::exists(candidate)) return candidate.string();
    from = to + 1;
  }
  return {};
}

// Runs it to its end; true when it made the file.
inline bool RunOpenssl(const std::vector<std::string>& args, const std::filesystem::path& made) {
  PeerProcess run(FindOpenssl(), args);
  if (!run.Started()) return false;
  while (run.NextLine(std::chrono::seconds(60))) {
  }
  return std::filesystem::exists(made) && std::filesystem::file_size(made) > 0;
}

}  // namespace vexo::test
