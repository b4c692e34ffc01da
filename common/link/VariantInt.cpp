#include "common/link/VariantInt.h"

#include <cmath>
#include <limits>

namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

}  // namespace

namespace vexo {

std::int32_t ParseVariantInt(std::wstring_view text, std::uint32_t* error) {
  *error = 0;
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
  if (!anyDigit || i != e) {
    *error = kDispTypeMismatch;
    return 0;
  }
  double value = whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) value += 1;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    *error = kDispOverflow;
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace vexo
