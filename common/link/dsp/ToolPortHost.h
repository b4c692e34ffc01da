#pragma once
// What the local tool port needs of the console: the root's two server operations, the logs and
// the GUI thread. The shell implements these; tests record them. Any thread may call them.
#include <array>
#include <cstdint>
#include <iosfwd>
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
// hands it over on the tool's standard input as one line (never on its command line or in its
// environment, which other local users or the tool's children can read).
using ToolKey = std::array<std::uint8_t, 16>;

// A key from the system's random source; none when that fails.
std::optional<ToolKey> NewToolKey();
// 32 upper-case hex digits, and back (exactly 32 digits, anything else is none).
std::string ToolKeyText(const ToolKey& key);
std::optional<ToolKey> ToolKeyFromText(std::string_view text);
// The tool's side: the first line of its input, 32 hex digits ended by CR LF (or LF alone);
// none for any other line or none at all. The rest of the input stays for the tool.
std::optional<ToolKey> ReadToolKeyLine(std::istream& in);
std::optional<ToolKey> ReadToolKeyFromStdin();

}  // namespace vexo
