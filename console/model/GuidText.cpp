/*
 * Converts GUIDs to and from 32 hexadecimal digits, both ways walking the text pair by pair and
 * finding the byte through kByteOfPair, so that TextToGuid reads back what GuidToText writes.
 */
#include "console/model/GuidText.h"

namespace {

// Byte index of each pair of digits of the text: the three leading fields are little-endian.
constexpr std::array<std::uint8_t, 16> kByteOfPair = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

std::wstring GuidToText(const GuidBytes& guid) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(32);
  for (const std::uint8_t index : kByteOfPair) {
    text += kDigits[guid[index] >> 4];
    text += kDigits[guid[index] & 0x0F];
  }
  return text;
}

GuidBytes TextToGuid(std::wstring_view text) {
  GuidBytes guid{};
  if (text.size() != 32) return {};
  for (std::size_t pair = 0; pair < 16; ++pair) {
    const int high = HexValue(text[2 * pair]), low = HexValue(text[2 * pair + 1]);
    if (high < 0 || low < 0) return {};
    // The first pair lands in byte 3: a leading "3C2D1E0F" fills bytes 3, 2, 1 and 0 in that
    // order.
    guid[kByteOfPair[pair]] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return guid;
}
