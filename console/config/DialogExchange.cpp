/*
 * Moves values between a dialog's controls and its working copy, in the direction fixed when the
 * exchange is built. Each field method first asks Skip, so after one failure the rest of the
 * dialog's sequence runs through without effect. The static parsers report bad text as an empty
 * optional, and Int and Double turn that into a failure with its message. The check methods look
 * at a value already read, so they belong directly after the field they check.
 */
#include "console/config/DialogExchange.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// "%1" and "%2" of a message, as the platform's message formatting fills them.
std::wstring FillArgs(std::wstring text, const std::wstring& first, const std::wstring& second) {
  // Built in one pass into a new string, so a "%2" inside the first argument is not replaced in
  // turn. A percent sign before anything but 1 or 2 is copied as it is.
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L'1' || text[i + 1] == L'2')) {
      out += text[i + 1] == L'1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring ConfigString(std::uint32_t id) { return LoadResString(id).value_or(L"S" + std::to_wstring(id)); }

void DialogExchange::Fail(int control, std::wstring text) {
  // Overwrites without asking; the callers test Skip beforehand, and this is what keeps the first
  // failure.
  m_failure = ExchangeFailure{control, std::move(text)};
}

void DialogExchange::Text(int control, std::wstring& value) {
  if (Skip()) return;
  if (m_saving) {
    value = m_controls.GetText(control);
  } else {
    m_controls.SetText(control, value);
  }
}

std::optional<std::int32_t> DialogExchange::ParseInt(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // Takes one sign at most and steps past it, so "+-5" finds no digit next and is refused.
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const std::size_t digits = i;
  std::int64_t value = 0;
  // A limit one past the largest magnitude: a longer number can never wrap into a valid one.
  constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > kLimit) return std::nullopt;
  }
  // No digit was read: the field is empty, blank or holds a bare sign.
  if (i == digits) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Something other than blanks follows the digits, as in "12a" or "1 2".
  if (i != text.size()) return std::nullopt;
  if (negative) value = -value;
  // The loop lets 2147483648 through because it is valid after a minus sign: "-2147483648" is
  // accepted, the same digits without the sign are refused here.
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void DialogExchange::Int(int control, std::int32_t& value) {
  if (Skip()) return;
  if (!m_saving) {
    m_controls.SetText(control, std::to_wstring(value));
    return;
  }
  const auto read = ParseInt(m_controls.GetText(control));
  if (!read) return Fail(control, NotIntegerText());
  value = *read;
}

std::optional<double> DialogExchange::ParseDouble(const std::wstring& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  std::string narrow;
  for (std::size_t i = first; i < last; ++i) {
    // Must precede the narrowing cast, which could turn a foreign character into a digit: 0x131
    // cut to eight bits is 0x31, the character 1.
    if (text[i] > 0x7F) return std::nullopt;
    narrow += static_cast<char>(text[i]);
  }
  // from_chars reads the C locale's form only and takes no leading '+'.
  const char* begin = narrow.data();
  if (!narrow.empty() && narrow[0] == '+') ++begin;
  const char* end = narrow.data() + narrow.size();
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // Each condition stops another input: 1e999 is out of range, "1,5" leaves text unread, a blank
  // field has nothing to read, and from_chars accepts "inf" and "nan", which isfinite refuses.
  if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::wstring DialogExchange::DoubleText(double value) {
  char buffer[64];
  // Fifteen digits show 0.1 as 0.1 and not with its binary remainder. A value that needs more
  // digits is rounded, and reading the field back gives the rounded one. Small values may come out
  // with an exponent, which ParseDouble reads too.
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return L"0";
  return std::wstring(buffer, ptr);
}

void DialogExchange::Double(int control, double& value, double min, double max) {
  if (Skip()) return;
  if (!m_saving) {
    m_controls.SetText(control, DoubleText(value));
    return;
  }
  const auto read = ParseDouble(m_controls.GetText(control));
  // The limits themselves are allowed, and NaN cannot slip past the comparisons as ParseDouble has
  // refused it.
  if (!read || *read < min || *read > max) return Fail(control, RealRangeText(min, max));
  value = *read;
}

void DialogExchange::Check(int control, bool& value) {
  if (Skip()) return;
  if (m_saving) {
    value = m_controls.GetCheck(control);
  } else {
    m_controls.SetCheck(control, value);
  }
}

void DialogExchange::Index(int control, int& value) {
  if (Skip()) return;
  if (m_saving) {
    value = m_controls.GetIndex(control);
  } else {
    m_controls.SetIndex(control, value);
  }
}

void DialogExchange::MinMax(int control, std::int32_t value, std::int32_t min, std::int32_t max) {
  if (Skip() || !m_saving) return;
  // The value has been stored by the field call before, so an out-of-range number stays in the
  // working copy while the exchange fails.
  if (value < min || value > max) Fail(control, RangeText(min, max));
}

void DialogExchange::MaxChars(int control, const std::wstring& value, std::size_t max) {
  if (Skip() || !m_saving) return;
  if (value.size() > max) Fail(control, MaxCharsText(max));
}

void DialogExchange::Required(int control, std::wstring& value) {
  if (Skip() || !m_saving) return;
  // The trimmed text goes back into the caller's value even when it turns out empty.
  value = Trim(value);
  if (value.empty()) Fail(control, ConfigString(kStrNoValue));
}

std::wstring DialogExchange::NotIntegerText() { return ConfigString(kStrNotInteger); }

std::wstring DialogExchange::RangeText(std::int32_t min, std::int32_t max) {
  return FillArgs(ConfigString(kStrIntRange), std::to_wstring(min), std::to_wstring(max));
}

std::wstring DialogExchange::RealRangeText(double min, double max) {
  return FillArgs(ConfigString(kStrRealRange), DoubleText(min), DoubleText(max));
}

std::wstring DialogExchange::MaxCharsText(std::size_t max) {
  // This message has one argument; a "%2" in it would be replaced by nothing.
  return FillArgs(ConfigString(kStrMaxChars), std::to_wstring(max), {});
}

}  // namespace vexo
