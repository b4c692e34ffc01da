/*
 * Turns 16-byte GUIDs into 32-digit text and back, and makes new random ones. Reading and writing
 * share the kDigitAt table, so they agree on the byte order of the leading fields. GuidToTextUtf8
 * writes the digits, and the wide and registry forms build on its result. Both readers run the
 * GuidOf template, where the character type picks the HexValue overload.
 */
#include "console/model/Guid.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Text offset of each byte's two digits in the 32-digit form.
constexpr std::array<int, 16> kDigitAt = {6, 4, 2, 0, 10, 8, 14, 12, 16, 18, 20, 22, 24, 26, 28, 30};

constexpr int HexDigit(std::uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Every lift of a park's load reads one: its bytes by table.
constexpr std::array<std::int8_t, 256> kHexOfByte = [] {
  std::array<std::int8_t, 256> t{};
  for (std::uint32_t c = 0; c < t.size(); ++c) t[c] = static_cast<std::int8_t>(HexDigit(c));
  return t;
}();

// The cast keeps a char above 0x7F from becoming a negative index where char is signed.
int HexValue(char c) { return kHexOfByte[static_cast<unsigned char>(c)]; }
int HexValue(wchar_t c) { return HexDigit(static_cast<std::uint32_t>(c)); }

template <typename Char>
GuidBytes GuidOf(std::basic_string_view<Char> text) {
  if (text.size() != 32) return {};
  GuidBytes g{};
  for (std::size_t b = 0; b < g.size(); ++b) {
    // Byte 0 is read from offsets 6 and 7: in "3C2D1E0F..." it becomes 0x0F.
    const int high = HexValue(text[kDigitAt[b]]), low = HexValue(text[kDigitAt[b] + 1]);
    // One bad digit discards the bytes already read.
    if (high < 0 || low < 0) return {};
    g[b] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return g;
}

}  // namespace

std::array<char, 32> GuidToTextUtf8(const GuidBytes& guid) {
  // Every lift of a park's save writes one: each byte's two digits by table.
  static constexpr std::array<std::array<char, 2>, 256> kDigitsOfByte = [] {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) t[b] = {kHex[b >> 4], kHex[b & 15]};
    return t;
  }();
  std::array<char, 32> text;
  for (std::size_t b = 0; b < guid.size(); ++b)
    std::memcpy(text.data() + kDigitAt[b], kDigitsOfByte[guid[b]].data(), 2);
  return text;
}

std::wstring GuidToText(const GuidBytes& guid) {
  const std::array<char, 32> digits = GuidToTextUtf8(guid);
  return std::wstring(digits.begin(), digits.end());
}

std::wstring GuidToRegistryText(const GuidBytes& guid) {
  std::wstring text = GuidToText(guid);
  // Inserted from the right, so that the offsets still to come are not shifted; the digits end up
  // grouped 8-4-4-4-12.
  for (const std::size_t at : {20, 16, 12, 8}) text.insert(at, 1, L'-');
  return L"{" + text + L"}";
}

GuidBytes TextToGuid(std::wstring_view text) { return GuidOf(text); }

GuidBytes TextToGuidUtf8(std::string_view text) { return GuidOf(text); }

namespace vexo {

std::optional<GuidBytes> CreateGuid() {
  try {
    std::random_device source;
    GuidBytes g{};
    for (std::size_t i = 0; i < g.size(); i += 4) {
      const std::uint32_t r = source();
      for (std::size_t k = 0; k < 4; ++k) g[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // Just the top bits are replaced: 0xAB in byte 7 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);  // version 4 (third field, high byte)
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
  } catch (const std::exception&) {
    // std::random_device reports a missing source by throwing; callers get an empty result
    // instead.
    return std::nullopt;
  }
}

}  // namespace vexo
