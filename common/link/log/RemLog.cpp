#include "common/link/log/RemLog.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "common/link/disp/PackDisp.h"
#include "platform/paths/Paths.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

unsigned Byte(std::uint32_t address, int index) { return (address >> (24 - 8 * index)) & 0xFFu; }

constexpr std::size_t kFrameHeader = 4;  // length, sequence number, trailer count
constexpr std::size_t kMesHeader = 3;    // length, type

bool IsSecretType(std::uint8_t type) {
  constexpr std::uint8_t kSecret[] = {CDispMsg::kTypeConfigPart, CDispMsg::kTypeChangeUser,
                                      CDispMsg::kTypeVoice,      CDispMsg::kTypeLongTextPart,
                                      CDispMsg::kTypeStructPart, CDispMsg::kTypeV7Data};
  return std::find(std::begin(kSecret), std::end(kSecret), type) != std::end(kSecret);
}

// Which bytes of the frame are bodies of secret messages. The walk stops where an entry's length
// does not hold, so a broken frame is logged as it stands past that point.
std::vector<bool> SecretBytes(std::span<const std::uint8_t> bytes, std::size_t trailer) {
  std::vector<bool> secret(bytes.size(), false);
  if (bytes.size() < kFrameHeader + 2) return secret;
  const std::size_t length = std::size_t(bytes[0] | (bytes[1] << 8));
  const std::size_t end = std::min(bytes.size() - 2, length >= trailer ? length - trailer : 0);
  std::size_t at = kFrameHeader;
  while (at + 2 <= end) {
    const std::size_t size = std::size_t(bytes[at] | (bytes[at + 1] << 8));
    if (size < 2 || at + size > end) break;
    if (size > kMesHeader && IsSecretType(bytes[at + 2]))
      std::fill(secret.begin() + std::ptrdiff_t(at + kMesHeader), secret.begin() + std::ptrdiff_t(at + size),
                true);
    at += size;
  }
  return secret;
}

// Every byte of every datagram passes here on the receive thread: a table, not a format call, and
// the line's room made once, not an append a byte.
wchar_t* HexDigitsAt(wchar_t* at, std::uint8_t b) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  at[0] = kDigits[b >> 4];
  at[1] = kDigits[b & 0x0F];
  at[2] = L' ';
  return at + 3;
}

// Room for three characters a byte after the line's head.
wchar_t* GrowForBytes(std::wstring& line, std::size_t bytes) {
  const std::size_t head = line.size();
  line.resize(head + 3 * bytes);
  return line.data() + head;
}

// At least `width` digits, zeros in front.
void AppendDecimal(std::wstring& line, unsigned value, int width) {
  wchar_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) line += L'0';
  while (n > 0) line += digits[--n];
}

}  // namespace

CRemLog::CRemLog(std::filesystem::path baseFolder, std::wstring folderName, std::uint64_t rollOverBytes)
    : NumberedLog(std::move(baseFolder) / vexo::ToUtf8(folderName), L'R', L".Log", rollOverBytes) {}

CRemLog::CRemLog() : CRemLog(vexo::UserDataDir()) {}

bool CRemLog::PutPacket(int direction, std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  std::wstring line = Head(direction, address, port, bytes.size());
  wchar_t* at = GrowForBytes(line, bytes.size());
  for (const std::uint8_t b : bytes) at = HexDigitsAt(at, b);
  // The line carries its own time, so it goes in without the stamp.
  PutLine(std::move(line));
  return true;
}

bool CRemLog::PutFrame(int direction, std::uint32_t address, std::uint16_t port, const CPackDisp& frame) {
  // The length field of a frame that failed its check may point past the buffer.
  std::array<std::uint8_t, CPackDisp::kBufferSize> copy = frame.m_frame;
  const std::span<const std::uint8_t> bytes(copy.data(),
                                            std::min(std::size_t(frame.Length()) + 2, copy.size()));
  // A frame built but not yet encoded shows the CRC it will go with.
  if (std::size_t(frame.Length()) + 2 <= copy.size())
    std::tie(copy[frame.Length()], copy[frame.Length() + 1u]) = frame.WireCrc();
  const auto secret = SecretBytes(bytes, frame.TrailerCount());
  std::wstring line = Head(direction, address, port, bytes.size());
  wchar_t* at = GrowForBytes(line, bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (secret[i]) {
      at[0] = at[1] = L'*';
      at[2] = L' ';
      at += 3;
    } else {
      at = HexDigitsAt(at, bytes[i]);
    }
  }
  PutLine(std::move(line));
  return true;
}

std::wstring CRemLog::Head(int direction, std::uint32_t address, std::uint16_t port, std::size_t bytes) const {
  // The whole line's room at once: growing it on the way cost the receive thread three blocks.
  constexpr std::size_t kHead = 64;
  std::wstring line;
  line.reserve(kHead + 3 * bytes);
  line += direction == kSent ? L'>' : L' ';
  // "%03d.%03d.%03d.%03d:%05d ", spelt by hand: a format call per datagram showed in the profile.
  for (int i = 0; i < 4; ++i) {
    AppendDecimal(line, Byte(address, i), 3);
    line += i < 3 ? L'.' : L':';
  }
  AppendDecimal(line, port, 5);
  line += L' ';
  // The stamp without its trailing blank.
  const std::wstring& stamp = CachedStamp();
  line.append(stamp, 0, stamp.empty() ? 0 : stamp.size() - 1);
  line += direction == kReceived ? L"<" : L" ";
  return line;
}

std::wstring FormatIpPort(std::uint32_t address, std::uint16_t port) {
  return vexo::Format(L" %d.%d.%d.%d:%u ", Byte(address, 0), Byte(address, 1), Byte(address, 2),
                      Byte(address, 3), port);
}
