/*
 * Turns texts into digests and converts IPv4 addresses to and from text. Both digests first fix a
 * byte form of the text, ANSI for MD5 and UTF-16 for CRC-32, since the result depends on those
 * bytes and not on the width of wchar_t.
 */
#include "common/link/crypto/Digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

std::wstring Md5Hex(std::wstring_view text) {
  const std::string ansi = vexo::ToAnsi(text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failed digest leaves no digits, so the caller gets an empty text instead of uninitialised
  // bytes.
  if (EVP_Digest(ansi.data(), ansi.size(), digest, &size, EVP_md5(), nullptr) != 1) size = 0;
  std::wstring out;
  for (unsigned int i = 0; i < size; ++i) out += vexo::Format(L"%02x", digest[i]);
  return out;
}

std::uint32_t Crc32OfText(std::wstring_view text) {
  const std::u16string units = vexo::ToUtf16(text);
  if (units.empty()) return 0;
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    // The bytes are split by hand, so the order does not depend on the machine: U+041B gives 1B
    // 04.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

std::wstring IPv4ToText(const IPv4Bytes& a) { return vexo::Format(L"%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

IPv4Bytes IPv4FromText(std::wstring_view text) {
  IPv4Bytes out{};
  std::size_t i = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != L'.') break;
      ++i;
    }
    // "%d" skips white space and takes a sign; the value wraps as a 32-bit number.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // Stopping here leaves this part and those after it at 0, so "1..3.4" reads as 1.0.0.0.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') break;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
      value = value * 10 + static_cast<std::uint32_t>(text[i] - L'0');
    if (negative) value = 0u - value;
    // 300 is 0x12C and keeps 0x2C, which is 44; -1 wraps to 0xFFFFFFFF and keeps 255.
    out[part] = static_cast<std::uint8_t>(value);
  }
  return out;
}
