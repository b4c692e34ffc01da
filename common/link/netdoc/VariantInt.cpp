#include "common/link/netdoc/VariantInt.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

namespace vexo {

namespace {

// The number as the variant conversion reads it, rounded half to even; nullopt on a text that is no
// number.
// A UTF-8 text reads as its wide form would: every byte outside ASCII is no digit, sign or blank.
template <typename Char>
std::optional<double> VariantNumber(std::basic_string_view<Char> text) {
  std::size_t i = 0, e = text.size();
  while (i < e && IsBlank(text[i])) ++i;
  while (e > i && IsBlank(text[e - 1])) --e;
  bool negative = false;
  if (i < e && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digitsFrom = i;
  double whole = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') whole = whole * 10 + (text[i++] - '0');
  bool anyDigit = i > digitsFrom;
  double fraction = 0, scale = 1;
  if (i < e && text[i] == '.') {
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') {
      scale /= 10;
      fraction += (text[i++] - '0') * scale;
      anyDigit = true;
    }
  }
  if (!anyDigit || i != e) return std::nullopt;
  double value = whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) value += 1;
  return negative ? -value : value;
}

template <typename T, typename Char>
T VariantConvert(std::basic_string_view<Char> text, std::uint32_t* error) {
  *error = 0;
  // Most texts are a few plain digits (the files' numbers): exact without the real arithmetic,
  // and nine digits fit either type.
  if (!text.empty() && text.size() <= 9) {
    T plain = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      plain = plain * 10 + static_cast<T>(text[i] - '0');
    if (i == text.size()) return plain;
  }
  const auto value = VariantNumber(text);
  if (!value) {
    *error = kDispTypeMismatch;
    return 0;
  }
  if (*value < static_cast<double>(std::numeric_limits<T>::min()) ||
      *value > static_cast<double>(std::numeric_limits<T>::max())) {
    *error = kDispOverflow;
    return 0;
  }
  return static_cast<T>(*value);
}

}  // namespace

std::int32_t ParseVariantInt(std::wstring_view text, std::uint32_t* error) {
  return VariantConvert<std::int32_t>(text, error);
}

std::uint32_t ParseVariantUInt(std::wstring_view text, std::uint32_t* error) {
  return VariantConvert<std::uint32_t>(text, error);
}

std::int32_t ParseVariantInt(std::string_view utf8, std::uint32_t* error) {
  return VariantConvert<std::int32_t>(utf8, error);
}

std::uint32_t ParseVariantUInt(std::string_view utf8, std::uint32_t* error) {
  return VariantConvert<std::uint32_t>(utf8, error);
}

}  // namespace vexo
