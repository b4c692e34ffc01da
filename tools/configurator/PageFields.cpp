/*
 * Converts between the parameter image's bytes and the values a page works with: numbers,
 * identifiers, fixed-size texts and dotted addresses. Text typed by the user passes through
 * ParseInRange, which ParseIp also uses for each part of an address, and a number or a refusal
 * comes back. Writers build their bytes in a local buffer and hand them to SetParamByte in one
 * call, which also marks them written. No state is kept here, so the calls need no particular
 * order.
 */
#include "tools/configurator/PageFields.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

std::wstring RangeText(std::int64_t low, std::int64_t high) {
  return vexo::Format(L"Введите целое число от %d до %d.", low, high);
}

std::wstring LengthText(std::size_t most) { return vexo::Format(L"Введите не более %d символов.", most); }

// Trims blanks, takes at most one sign, then demands decimal digits to the end: " -5 " gives -5,
// while "- 5", "--5" and an empty text give none.
std::optional<std::int64_t> ParseInRange(std::wstring_view text, std::int64_t low, std::int64_t high) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  // The cap of 12 digits keeps v far inside 64 bits, so the loop needs no overflow test. Leading
  // zeros count towards it.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t v = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    v = v * 10 + (c - L'0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::optional<PageError> CheckRange(int value, int low, int high, int control) {
  if (value >= low && value <= high) return std::nullopt;
  return PageError{control, 0, RangeText(low, high)};
}

bool AllErased(const CParamImage& image, std::size_t address, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (image.Byte(address + i) != 0xFF) return false;
  return true;
}

std::uint32_t ReadBigEndian(const CParamImage& image, std::size_t address, std::size_t count) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) v = (v << 8) | image.Byte(address + i);
  return v;
}

// The count must be at most 4, the size of the buffer. Bits above the count are dropped: 46000
// (0xB3B0) with count 2 is stored as B3 B0.
void WriteBigEndian(CParamImage& image, std::size_t address, std::size_t count, std::uint32_t value) {
  std::uint8_t b[4] = {};
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
  image.SetParamByte(address, std::span(b, count));
}

std::uint32_t BigEndianAt(std::span<const std::uint8_t> data, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data[at + i];
  return v;
}

std::uint32_t ReadIdent(const CParamImage& image, std::size_t address) {
  return std::uint32_t(image.Byte(address + 1)) | (std::uint32_t(image.Byte(address + 2)) << 8) |
         (std::uint32_t(image.Byte(address + 3)) << 16);
}

// 0x012345 becomes 00 45 23 01. The top eight bits of the number are not stored, and ReadIdent
// ignores the leading byte.
void WriteIdent(CParamImage& image, std::size_t address, std::uint32_t ident) {
  const std::uint8_t b[4] = {0, static_cast<std::uint8_t>(ident), static_cast<std::uint8_t>(ident >> 8),
                             static_cast<std::uint8_t>(ident >> 16)};
  image.SetParamByte(address, b);
}

namespace {

// Collects raw bytes until `ends` accepts one or `most` are taken, and converts them in one go.
// The byte that ends the text is left out.
std::wstring TextUntil(const CParamImage& image, std::size_t address, std::size_t most,
                       bool (*ends)(std::uint8_t)) {
  std::string ansi;
  for (std::size_t i = 0; i < most; ++i) {
    const std::uint8_t b = image.Byte(address + i);
    if (ends(b)) break;
    ansi.push_back(static_cast<char>(b));
  }
  return vexo::FromAnsi(ansi);
}

}  // namespace

std::wstring ReadZeroText(const CParamImage& image, std::size_t address) {
  if (image.Byte(address) == 0xFF) return {};
  return TextUntil(image, address, 32, [](std::uint8_t b) { return b == 0; });
}

// Bytes from 128 to 254 pass as characters, since the comparison is made on unsigned bytes.
std::wstring ReadPrintableText(const CParamImage& image, std::size_t address) {
  return TextUntil(image, address, 31, [](std::uint8_t b) { return b < 32 || b == 0xFF; });
}

void WriteText32(CParamImage& image, std::size_t address, const std::wstring& text) {
  std::string ansi = vexo::ToAnsi(text);
  // One resize both cuts a long text and pads a short one to 31 bytes, so the byte pushed next is
  // the 32nd and a zero always ends the field.
  ansi.resize(kImageTextMax, '\0');
  ansi.push_back('\0');
  image.SetParamByte(address, std::span(reinterpret_cast<const std::uint8_t*>(ansi.data()), ansi.size()));
}

std::size_t ImageTextLength(const std::wstring& text) { return vexo::ToAnsi(text).size(); }

std::wstring DottedIp(std::uint32_t a) {
  return vexo::Format(L"%d.%d.%d.%d", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

std::optional<std::uint32_t> ParseIp(std::wstring_view text) {
  std::uint32_t out = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes the whole remaining text, so a further dot, as in "1.2.3.4.5", lands
    // among its digits and is refused.
    const std::size_t dot = part < 3 ? text.find(L'.') : text.size();
    if (dot == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view digits = text.substr(0, dot);
    // Digits are tested before ParseInRange, which would otherwise let blanks and signs into an
    // address such as "1. 2.+3.4".
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      return std::nullopt;
    const auto v = ParseInRange(digits, 0, 255);
    if (!v) return std::nullopt;
    out = (out << 8) | static_cast<std::uint32_t>(*v);
    // After the last part dot + 1 lies one past the end, and the min keeps remove_prefix within
    // the text.
    text.remove_prefix(std::min(text.size(), dot + 1));
  }
  return out;
}
