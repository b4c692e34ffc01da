#pragma once
// What the parameter pages share in reading and writing their fields: numbers and addresses in
// the image (big-endian where the unit keeps network values), zero-padded ANSI texts, the
// identifier's four bytes, and the refusal a field gives when it does not hold (the platform's
// range and length texts, or a message of the string table, with a warning's or an error's icon).
// Plain functions over the image.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/configurator/ParamImage.h"

// The image's texts: 32 bytes, at most 31 of them characters.
inline constexpr std::size_t kImageText = 32, kImageTextMax = kImageText - 1;

// A field that does not hold: its control (or which of the page's fields of one kind), and the
// string table's message or, when that is 0, the platform's own text; shown with an error's icon
// rather than a warning's when `error`.
struct PageError {
  int control = 0;
  std::uint32_t message = 0;
  std::wstring text;
  bool error = false;
  bool operator==(const PageError&) const = default;
};

// The platform's texts for a number out of range and a text too long.
std::wstring RangeText(std::int64_t low, std::int64_t high);
std::wstring LengthText(std::size_t most);
// A decimal number within [low, high], blanks around it allowed; none otherwise.
std::optional<std::int64_t> ParseInRange(std::wstring_view text, std::int64_t low, std::int64_t high);
// A number already read (a slider's, a spin box's) outside [low, high]: the range's refusal.
std::optional<PageError> CheckRange(int value, int low, int high, int control = 0);

bool AllErased(const CParamImage& image, std::size_t address, std::size_t count);
std::uint32_t ReadBigEndian(const CParamImage& image, std::size_t address, std::size_t count);
void WriteBigEndian(CParamImage& image, std::size_t address, std::size_t count, std::uint32_t value);
// n bytes of an answer from `at` on, high byte first; the caller has checked the length.
std::uint32_t BigEndianAt(std::span<const std::uint8_t> data, std::size_t at, std::size_t n);
// An identifier kept as a zero byte and the 24-bit number, low byte first.
std::uint32_t ReadIdent(const CParamImage& image, std::size_t address);
void WriteIdent(CParamImage& image, std::size_t address, std::uint32_t ident);

// The text of the 32 bytes at the address up to its first zero byte (a first byte 0xFF: none).
std::wstring ReadZeroText(const CParamImage& image, std::size_t address);
// The text up to the first byte below 32 or equal to 0xFF among the first 31 bytes.
std::wstring ReadPrintableText(const CParamImage& image, std::size_t address);
// The text in ANSI, at most 31 bytes, zero-padded to 32.
void WriteText32(CParamImage& image, std::size_t address, const std::wstring& text);
// Its length as the image would hold it (ANSI bytes).
std::size_t ImageTextLength(const std::wstring& text);

// "%d.%d.%d.%d" of an address in host order, and back; none for a text that is no address.
std::wstring DottedIp(std::uint32_t address);
std::optional<std::uint32_t> ParseIp(std::wstring_view text);
