#pragma once
// The packet log: "R%07d.Log" files in its folder ("LogZarvoRmt" for the console), one line per
// frame sent or received on the links that log frames. Lines come from any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/link/log/NumberedLog.h"

class CPackDisp;

class CRemLog final : public vexo::NumberedLog {
 public:
  static constexpr int kReceived = 1;
  static constexpr int kSent = 2;

  explicit CRemLog(std::filesystem::path baseFolder, std::wstring folderName = L"LogZarvoRmt",
                   std::uint64_t rollOverBytes = kRollOverBytes);
  CRemLog();

  // One line: ">" for a sent frame, the peer as "%03d.%03d.%03d.%03d:%05d ", the local time,
  // "<" for a received frame, then "%02X " per byte. The address is the IPv4 address as a number
  // (10.0.0.5 is 0x0A000005), the port in host order. No line for an empty frame. Always true.
  bool PutPacket(int direction, std::uint32_t address, std::uint16_t port,
                 std::span<const std::uint8_t> bytes);
  // The same line for a plain frame (length field plus 2 bytes), except that every body byte of a
  // message that carries structure texts, lift keys, passwords, voice or the change-of-user proof
  // (types 30, 52, 56, 67, 71 and 84) is written as "**": the packet log is no place for them.
  bool PutFrame(int direction, std::uint32_t address, std::uint16_t port, const CPackDisp& frame);

 private:
  // The line up to the first byte, with room for the bytes after it.
  std::wstring Head(int direction, std::uint32_t address, std::uint16_t port, std::size_t bytes) const;
};

// " %d.%d.%d.%d:%u ": the address (as in PutPacket) and the port with a blank on either side.
std::wstring FormatIpPort(std::uint32_t address, std::uint16_t port);
