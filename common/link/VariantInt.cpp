/*
 * Converts a whole text to a 32-bit integer in two stages: the text is read and rounded as a
 * double, then checked against the target type's range. A failure returns 0, so only the error
 * value tells it from a real zero; the error pointer must not be null.
 */
#include "common/link/VariantInt.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

}  // namespace

namespace vexo {

namespace {

// The number as the variant conversion reads it, rounded half to even; nullopt on a text that is no
// number.
std::optional<double> VariantNumber(std::wstring_view text) {
  std::size_t i = 0, e = text.size();
  while (i < e && IsBlank(text[i])) ++i;
  while (e > i && IsBlank(text[e - 1])) --e;
  bool negative = false;
  if (i < e && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const std::size_t digitsFrom = i;
  double whole = 0;
  while (i < e && text[i] >= L'0' && text[i] <= L'9') whole = whole * 10 + (text[i++] - L'0');
  bool anyDigit = i > digitsFrom;
  double fraction = 0, scale = 1;
  if (i < e && text[i] == L'.') {
    ++i;
    while (i < e && text[i] >= L'0' && text[i] <= L'9') {
      scale /= 10;
      fraction += (text[i++] - L'0') * scale;
      anyDigit = true;
    }
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "5x" do not.
  if (!anyDigit || i != e) return std::nullopt;
  double value = whole;
  // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4. The sign is applied afterwards,
  // so -2.5 gives -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) value += 1;
  return negative ? -value : value;
}

template <typename T>
T VariantConvert(std::wstring_view text, std::uint32_t* error) {
  *error = 0;
  const auto value = VariantNumber(text);
  if (!value) {
    *error = kDispTypeMismatch;
    return 0;
  }
  // Checked after rounding and before the cast, which is undefined out of range: as a signed value
  // 2147483647.4 fits, 2147483647.5 overflows.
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


}  // namespace vexo
