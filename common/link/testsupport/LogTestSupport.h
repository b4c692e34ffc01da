#pragma once
// A temporary folder per test and the few file helpers the log tests share.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorDisplay.h"
#include "common/link/log/BaseLog.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"

namespace logtest {

// 2024-03-05 07:08:09 UTC.
inline std::chrono::system_clock::time_point FixedTime() {
  return std::chrono::system_clock::from_time_t(1709622489);
}

inline void SetTimeZone(const char* tz) { vexo::SetTimeZone(tz); }

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeZone("UTC0"); }
  // Empties the folder, so that a test that tears down and sets up again starts on fresh logs.
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec))
      std::filesystem::remove_all(entry, ec);
  }
  vexo::test::TempDir m_temp;
  std::filesystem::path m_dir = m_temp.Path();
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Collects what would have been shown in error boxes.
class ShownErrors {
 public:
  ShownErrors() {
    vexo::SetErrorDisplay([this](const std::wstring& text) {
      std::lock_guard lock(m_mutex);
      m_texts.push_back(text);
    });
  }
  ~ShownErrors() { vexo::SetErrorDisplay(nullptr); }
  std::vector<std::wstring> Texts() {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::wstring> m_texts;
};

// Starts the log, lets the writer empty the queue and stops it again.
inline void WriteOut(CBaseLog& log) {
  ASSERT_TRUE(log.Start());
  ASSERT_TRUE(log.WaitDrained(std::chrono::seconds(20)));
  log.Stop();
}

}  // namespace logtest
