#pragma once
// What the local tool port needs of the console: the root's two server operations, the logs and
// the GUI thread. The shell implements these; tests record them. Any thread may call them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/link/prot/ConsoleMessages.h"
#include "platform/messages/MessageSink.h"

class LogFile;
class CRemLog;

namespace vexo {

class IToolServer {
 public:
  virtual ~IToolServer() = default;
  // The root's operations of the same names; each may throw ErrorXML.
  virtual bool SubscripMsg(std::uint32_t unit, bool on) = 0;
  virtual bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) = 0;
};

class IToolPortLog {
 public:
  virtual ~IToolPortLog() = default;
  virtual void Log(const std::wstring& text) = 0;
  // Into the main log and shown to the operator.
  virtual void PutErr(const std::wstring& text, std::uint32_t code) = 0;
  // A frame into the packet log: direction 1 received, 2 sent.
  virtual void PutPacket(std::uint32_t address, std::uint32_t port, int direction,
                         std::span<const std::uint8_t> frame) = 0;
};

// The console's main log and packet log as the tool port writes them.
class ToolPortFileLog : public IToolPortLog {
 public:
  ToolPortFileLog(LogFile& log, CRemLog& packets) : m_log(log), m_packets(packets) {}
  void Log(const std::wstring& text) override;
  void PutErr(const std::wstring& text, std::uint32_t code) override;
  void PutPacket(std::uint32_t address, std::uint32_t port, int direction,
                 std::span<const std::uint8_t> frame) override;

 private:
  LogFile& m_log;
  CRemLog& m_packets;
};

struct ToolPortHost {
  IToolServer* server = nullptr;
  IToolPortLog* log = nullptr;
  IMessageSink* gui = nullptr;
};

// The link key of one tool start. The console makes a fresh one for every tool it starts and
// hands it over in the tool's environment (never on its command line, which other local users
// can read); the tool reads it once and takes it out of its environment.
using ToolKey = std::array<std::uint8_t, 16>;
inline constexpr char kToolKeyVariable[] = "VEXO_UTIL_KEY";

// A key from the system's random source; none when that fails.
std::optional<ToolKey> NewToolKey();
// 32 upper-case hex digits, and back (exactly 32 digits, anything else is none).
std::string ToolKeyText(const ToolKey& key);
std::optional<ToolKey> ToolKeyFromText(std::string_view text);
// The tool's side: the key from kToolKeyVariable, which is then removed from the environment.
// Call before any other thread runs (the environment is not thread-safe).
std::optional<ToolKey> TakeToolKeyFromEnvironment();

}  // namespace vexo
