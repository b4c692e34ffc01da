#pragma once
// A main log in a temporary folder, lock timing that never waits, and a message sink that keeps
// what was posted: what the shell's tests share.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/log/LogFile.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "console/shell/LockService.h"
#include "platform/messages/MessageSink.h"
#include "platform/sync/Event.h"

namespace shelltest {

// Lock slices that take a free lock at once and run out at once on a held one. onSlice runs after
// each slice that ran out, with its number (a test lets a holder release there).
struct InstantSlices {
  int slicesRunOut = 0;
  std::function<void(vexo::Event&, int)> onSlice;
  bool neverTake = false;  // a lock that some lost holder keeps for ever

  vexo::LockTiming Timing() {
    vexo::LockTiming t;
    t.waitSlice = [this](vexo::Event& e, std::chrono::milliseconds) {
      if (!neverTake && e.Wait(std::chrono::milliseconds(0))) return true;
      ++slicesRunOut;
      if (onSlice) onSlice(e, slicesRunOut);
      return false;
    };
    return t;
  }
};

class ShellTest : public logtest::LogFolder {
 protected:
  void SetUp() override {
    LogFolder::SetUp();
    std::filesystem::create_directory(m_dir / "LogZarvoBad");
    m_log = std::make_unique<LogFile>(m_dir);
  }
  void TearDown() override {
    m_log.reset();
    LogFolder::TearDown();
  }
  // The main log's lines without their time stamps ("05.03.2024 07:08.09 ").
  std::vector<std::string> LogLines() {
    logtest::WriteOut(*m_log);
    std::vector<std::string> lines;
    for (const auto& line : logtest::Lines(logtest::ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad"))) {
      const auto blank = line.find(' ', line.find(' ') + 1);
      lines.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return lines;
  }

  std::unique_ptr<LogFile> m_log;
};

class RecordingSink : public vexo::IMessageSink {
 public:
  struct Message {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
  }
  std::vector<Message> Posted() {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }

 private:
  std::mutex m_mutex;
  std::vector<Message> m_posted;
};

}  // namespace shelltest
