#include "update/service/lib/Guid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include "platform/text/Format.h"

namespace vexo::renovo {
namespace {

// The registry order of the bytes: the first three fields are kept little-endian.
constexpr std::array<std::size_t, 16> kOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool Guid::IsZero() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::wstring GuidToHex(const Guid& guid) {
  std::wstring out;
  for (const std::size_t i : kOrder) out += Format(L"%02X", guid.bytes[i]);
  return out;
}

void HexToGuid(std::wstring_view text, Guid& guid) {
  guid = Guid{};
  // The braced form the text is turned into takes exactly 8-4-4-4-12 digits.
  if (text.size() != 32) return;
  Guid read;
  for (std::size_t k = 0; k < 16; ++k) {
    const int high = HexDigit(text[2 * k]), low = HexDigit(text[2 * k + 1]);
    if (high < 0 || low < 0) return;
    read.bytes[kOrder[k]] = static_cast<std::uint8_t>(high << 4 | low);
  }
  guid = read;
}

bool CreateGuid(Guid& guid) {
  Guid made;
  std::size_t got = 0;
  while (got < made.bytes.size()) {
    const ssize_t n = ::getrandom(made.bytes.data() + got, made.bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  // Version 4 in the third field's high digit, the standard variant in the eighth byte.
  made.bytes[7] = static_cast<std::uint8_t>((made.bytes[7] & 0x0F) | 0x40);
  made.bytes[8] = static_cast<std::uint8_t>((made.bytes[8] & 0x3F) | 0x80);
  guid = made;
  return true;
}

}  // namespace vexo::renovo
