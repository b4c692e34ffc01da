#include "common/link/log/RemLog.h"

#include "platform/paths/Paths.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

unsigned Byte(std::uint32_t address, int index) { return (address >> (24 - 8 * index)) & 0xFFu; }

}  // namespace

CRemLog::CRemLog(std::filesystem::path baseFolder, std::wstring folderName, std::uint64_t rollOverBytes)
    : NumberedLog(std::move(baseFolder) / vexo::ToUtf8(folderName), L'R', L".Log", rollOverBytes) {}

CRemLog::CRemLog() : CRemLog(vexo::UserDataDir()) {}

bool CRemLog::PutPacket(int direction, std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  std::wstring line = direction == kSent ? L">" : L" ";
  line += vexo::Format(L"%03d.%03d.%03d.%03d:%05d ", Byte(address, 0), Byte(address, 1), Byte(address, 2),
                       Byte(address, 3), port);
  // The stamp without its trailing blank.
  const std::wstring& stamp = CachedStamp();
  line.append(stamp, 0, stamp.empty() ? 0 : stamp.size() - 1);
  line += direction == kReceived ? L"<" : L" ";
  line.reserve(line.size() + 3 * bytes.size());
  for (const std::uint8_t b : bytes) line += vexo::Format(L"%02X ", b);
  // The line carries its own time, so it goes in without the stamp.
  PutLine(std::move(line));
  return true;
}

std::wstring FormatIpPort(std::uint32_t address, std::uint16_t port) {
  return vexo::Format(L" %d.%d.%d.%d:%u ", Byte(address, 0), Byte(address, 1), Byte(address, 2),
                      Byte(address, 3), port);
}
