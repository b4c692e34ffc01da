#pragma once
// What Tavrin's tests share: a temporary folder, a file's bytes, the text of one of the program's
// logs and a keep-alive that never fires.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/time/OleDate.h"
#include "reports/app/KeepAlive.h"

namespace tavrin_test {

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/tavrin_test_XXXXXX";
    m_path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A keep-alive of a link that is always fresh: the frame's timer finds nothing to do.
inline vexo::tavrin::KeepAliveEnv IdleKeepAlive() {
  vexo::tavrin::KeepAliveEnv env;
  env.givenUp = [] { return 0; };
  env.lastSend = [] { return vexo::OleDate::Now(); };
  env.sendEmpty = [] {};
  env.stopTimer = [] {};
  env.postLinkLost = [](std::uintptr_t) {};
  env.log = [](const std::wstring&) {};
  return env;
}

// Every file of the log folder under the data folder, joined.
inline std::string LogText(const std::filesystem::path& dataFolder, const char* log = "LogTavrinBad") {
  std::string all;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(dataFolder / log, ec)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

}  // namespace tavrin_test
