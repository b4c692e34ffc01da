#pragma once
// A request port over a temporary folder with its main log and TLS log, and the peers it talks to.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/http/RequestPort.h"
#include "common/link/log/LogFile.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/text/Text.h"

namespace porttest {

using namespace std::chrono_literals;

// Bytes of a UTF-8 text as the double prints them.
inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The first line of the peer's output that starts with the prefix, without the prefix.
inline std::optional<std::string> AwaitLine(vexo::test::PeerProcess& peer, const std::string& prefix,
                                            std::chrono::milliseconds timeout = 20s) {
  if (!peer.WaitLines([&](const std::string& l) { return l.starts_with(prefix); }, 1, timeout))
    return std::nullopt;
  for (const auto& l : peer.Lines())
    if (l.starts_with(prefix)) return l.substr(prefix.size());
  return std::nullopt;
}

// A double that a hung test cannot leave behind for long.
inline std::vector<std::string> WithTimeout(std::vector<std::string> args) {
  args.insert(args.end(), {"--timeout", "60"});
  return args;
}

// The maintenance service double (tests/peers/HttpPeer.cpp).
class HttpPeer : public vexo::test::PeerProcess {
 public:
  explicit HttpPeer(const std::vector<std::string>& args)
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_HttpPeer", WithTimeout(args)) {}
  // The port it listens on, once it says so.
  std::wstring Port() {
    const auto port = AwaitLine(*this, "PORT ");
    return port ? vexo::FromUtf8(*port) : L"0";
  }
};

// The length of the request in `got` once its head and the body its Content-Length announces
// are all there; 0 before.
inline std::size_t WholeRequest(const std::string& got) {
  const std::size_t end = got.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  const std::size_t at = got.find("Content-Length: ");
  const std::size_t body = at < end ? std::strtoul(got.c_str() + at + 16, nullptr, 10) : 0;
  return got.size() >= end + 4 + body ? end + 4 + body : 0;
}

class PortFixture : public logtest::LogFolder {
 protected:
  void SetUp() override {
    LogFolder::SetUp();
    std::filesystem::create_directory(m_dir / "LogZarvoBad");
    m_log.emplace(m_dir);
    m_port.emplace(*m_log, m_dir);
  }
  void TearDown() override {
    m_port.reset();
    m_log.reset();
    LogFolder::TearDown();
  }

  // Writes what the port logged so far and returns the main log's lines, time stamps taken off.
  std::vector<std::string> MainLog() {
    logtest::WriteOut(*m_log);
    std::vector<std::string> lines;
    for (const auto& l : logtest::Lines(logtest::ReadFile(m_dir / "LogZarvoBad" / "B0000001.Bad"))) {
      const bool stamped = l.size() >= 20 && l[2] == '.' && l[5] == '.' && l[10] == ' ' && l[16] == '.';
      lines.push_back(stamped ? l.substr(20) : l);
    }
    return lines;
  }
  bool Logged(const std::string& prefix) {
    for (const auto& l : MainLog())
      if (l.starts_with(prefix)) return true;
    return false;
  }

  logtest::ShownErrors m_shown;
  std::optional<LogFile> m_log;
  std::optional<CRequestPort> m_port;
};

}  // namespace porttest
