/*
 * Keeps one column's value in a raw buffer laid out for ODBC and converts it to and from C++
 * values, dates and SQL literals. Init fixes the type and the buffer size that the other methods
 * rely on. Setters compare with the stored value first and raise kChanged only on a difference,
 * while AfterFetch tidies what the driver wrote. A missing date is stored as 1900-01-01 00:00:00
 * and read back as null.
 */
#include "reports/data/SDBColumn.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/data/SDBApp.h"

static_assert(std::is_same_v<SQLLEN, std::int64_t>, "the indicator is bound as an SQLLEN");
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == 16);

namespace {

// Half a second as a fraction of a day: 0.5 / 86400.
constexpr double kHalfSecond = 5.787037037037037e-6;
constexpr const wchar_t* kNoDateLiteral = L"{ts '1900-01-01 00:00:00'}";

bool IsText(int type) { return type == SDBColumn::kChar || type == SDBColumn::kVarChar; }

SQL_TIMESTAMP_STRUCT ReadTimestamp(const std::vector<std::uint8_t>& buffer) {
  SQL_TIMESTAMP_STRUCT ts{};
  if (buffer.size() >= sizeof ts) std::memcpy(&ts, buffer.data(), sizeof ts);
  return ts;
}

std::wstring TimestampLiteral(int year, int month, int day, int hour, int minute, int second) {
  return vexo::Format(L"{ts '%04d-%02d-%02d %02d:%02d:%02d'}", year, month, day, hour, minute, second);
}

}  // namespace

// A negative size marks a key column, and its absolute value is the real size. A kChar column of
// size -10 becomes a key of 10 characters with a 22-byte buffer: two bytes per UTF-16 unit plus a
// terminator.
void SDBColumn::Init(const std::wstring& prefix, const std::wstring& name, int sqlType, int size, int scale) {
  m_flags = 0;
  m_name = prefix.empty() ? name : prefix + L"." + name;
  if (size < 0) m_flags |= kKey;
  m_size = std::abs(size);
  m_sqlType = sqlType;
  m_scale = scale;
  switch (sqlType) {
    case kChar:
    case kVarChar: m_bufferLength = m_size * 2 + 2; break;
    case kInteger:
    case kSmallInt: m_bufferLength = 4; break;
    case kDouble:
    case kDoubleAlias:
    case kBigInt: m_bufferLength = 8; break;
    case kTimestamp: m_bufferLength = 16; break;
    case kBinary: m_bufferLength = m_size; break;
    default: m_bufferLength = 1; break;
  }
  m_buffer.assign(static_cast<std::size_t>(m_bufferLength), 0);
  if (sqlType == kTimestamp) SetTimestamp(1900, 1, 1, 0, 0, 0);
  // Storing the initial date raised the flag; a fresh column must count as unchanged.
  m_flags &= ~kChanged;
  m_indicator = 0;
}

// The C type has to match the buffer length chosen in Init: SQL_C_LONG for the 4-byte integers,
// small ones included, and SQL_C_SBIGINT for the 8-byte ones.
int SDBColumn::CType() const {
  switch (m_sqlType) {
    case kChar:
    case kVarChar: return SQL_C_WCHAR;
    case kInteger:
    case kSmallInt: return SQL_C_LONG;
    case kDouble:
    case kDoubleAlias: return SQL_C_DOUBLE;
    case kBigInt: return SQL_C_SBIGINT;
    case kTimestamp: return SQL_C_TYPE_TIMESTAMP;
    case kBinary: return SQL_C_BINARY;
    default: return SQL_C_DEFAULT;
  }
}

// Searches from the right, so only the last piece of a dotted name is returned.
std::wstring SDBColumn::BareName() const {
  const auto dot = m_name.rfind(L'.');
  return dot == std::wstring::npos ? m_name : m_name.substr(dot + 1);
}

std::wstring SDBColumn::LengthExpr() const {
  return (TheSDBApp().m_bPostgreSQL ? L"length(" : L"len(") + m_name + L")";
}

std::wstring SDBColumn::SqlMax() const { return L"max(" + m_name + L")"; }

std::wstring SDBColumn::Substring(int start, int count) const {
  return vexo::Format(L"substring(%s,%d,%d)", m_name, start, count);
}

std::wstring SDBColumn::GetByteExpr(int index) const {
  return vexo::Format(L"cast(get_byte(%s, %d) as bigint)", m_name, index);
}

std::size_t SDBColumn::ValueBytes() const {
  // A null value has a negative indicator and so counts as zero bytes.
  if (m_indicator <= 0) return 0;
  // For truncated data ODBC can report the full length, which may exceed the buffer.
  return std::min(static_cast<std::size_t>(m_indicator), m_buffer.size());
}

std::wstring SDBColumn::Literal() const {
  switch (m_sqlType) {
    case kChar:
    case kVarChar: return TextLiteral(GetText());
    case kInteger: return vexo::Format(L"%ld", GetLong());
    // Only the low 16 bits count and they are read as signed, so a stored 65535 is written as -1.
    case kSmallInt: return vexo::Format(L"%d", static_cast<std::int16_t>(GetLong() & 0xFFFF));
    case kDouble:
    // The inner call builds the format from the scale: scale 2 gives %.2f, which writes 3.14159 as
    // 3.14.
    case kDoubleAlias: return vexo::Format(vexo::Format(L"%%.%df", m_scale), GetDouble());
    case kTimestamp: {
      const SQL_TIMESTAMP_STRUCT ts = ReadTimestamp(m_buffer);
      // Values that don't form a valid date are written as the no-date literal, so the statement
      // still holds a well-formed timestamp.
      if (!DateFromTimestamp(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second).IsValid()) return kNoDateLiteral;
      return TimestampLiteral(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
    }
    case kBigInt: return vexo::Format(L"%lld", GetBigInt());
    case kBinary: {
      std::wstring digits;
      for (std::uint8_t b : GetBinary()) digits += vexo::Format(L"%02X", b);
      // Bytes 0A FF become '\x0AFF' for PostgreSQL and 0x0AFF for SQL Server.
      return TheSDBApp().m_bPostgreSQL ? L"'\\x" + digits + L"'" : L"0x" + digits;
    }
    default: return L"<?Value>";
  }
}

vexo::OleDate SDBColumn::GetDate() const {
  const SQL_TIMESTAMP_STRUCT ts = ReadTimestamp(m_buffer);
  const vexo::OleDate date = DateFromTimestamp(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
  if (!date.IsValid()) return date;
  // The timestamp's fraction counts nanoseconds; dividing by 1e9 and then 86400 turns it into
  // days, the unit of the date value.
  const vexo::OleDate value(date.Value() + ts.fraction / 1e9 / 86400.0);
  const vexo::OleDate noDate = vexo::OleDate::FromParts(1900, 1, 1);
  // The half-second tolerance absorbs floating-point error around the no-date value. A genuine
  // midnight of 1900-01-01 therefore also reads as null.
  if (std::fabs(value.Value() - noDate.Value()) < kHalfSecond) return vexo::OleDate::Null();
  return value;
}

void SDBColumn::SetTimestamp(int year, int month, int day, int hour, int minute, int second) {
  SQL_TIMESTAMP_STRUCT ts = ReadTimestamp(m_buffer);
  const SQL_TIMESTAMP_STRUCT before = ts;
  ts.year = static_cast<SQLSMALLINT>(year);
  ts.month = static_cast<SQLUSMALLINT>(month);
  ts.day = static_cast<SQLUSMALLINT>(day);
  ts.hour = static_cast<SQLUSMALLINT>(hour);
  ts.minute = static_cast<SQLUSMALLINT>(minute);
  ts.second = static_cast<SQLUSMALLINT>(second);
  if (ts.year != before.year || ts.month != before.month || ts.day != before.day || ts.hour != before.hour ||
      ts.minute != before.minute || ts.second != before.second)
    m_flags |= kChanged;
  // The size check protects columns of other types, whose buffers can be shorter than the
  // structure.
  if (m_buffer.size() >= sizeof ts) std::memcpy(m_buffer.data(), &ts, sizeof ts);
}

// Null becomes the no-date value that GetDate recognises. Other dates are clamped to the years
// 1753 to 9999, the range of SQL Server's datetime: the year 1600 is stored as 1753-01-01, and so
// is an invalid date.
void SDBColumn::SetDate(const vexo::OleDate& date) {
  if (date.IsNull()) {
    SetTimestamp(1900, 1, 1, 0, 0, 0);
    return;
  }
  const auto parts = date.IsValid() ? date.ToParts() : std::nullopt;
  if (!parts || parts->year < 1753) {
    SetTimestamp(1753, 1, 1, 0, 0, 0);
  } else if (parts->year > 9999) {
    SetTimestamp(9999, 12, 31, 0, 0, 0);
  } else {
    SetTimestamp(parts->year, parts->month, parts->day, parts->hour, parts->minute, parts->second);
  }
}

bool SDBColumn::SetBinary(const std::uint8_t* bytes, std::size_t length) {
  const std::size_t stored = std::min(length, m_buffer.size());
  // The length is part of the comparison, so a value that is merely a prefix of the old one still
  // counts as a change. Nothing is compared when no bytes are stored.
  const bool same = static_cast<std::size_t>(std::max<std::int64_t>(m_indicator, 0)) == stored &&
                    (stored == 0 || std::memcmp(m_buffer.data(), bytes, stored) == 0);
  if (!same) {
    if (stored) std::memcpy(m_buffer.data(), bytes, stored);
    m_indicator = static_cast<std::int64_t>(stored);
    m_flags |= kChanged;
  }
  // False tells the caller that the value was cut: 10 bytes given to an 8-byte column store 8.
  return stored == length;
}

void SDBColumn::AfterFetch() {
  if (m_indicator == SQL_NULL_DATA) {
    m_flags &= ~kChanged;
    // The driver leaves the buffer untouched for a null, so the previous row's value would
    // otherwise remain visible.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    if (m_sqlType == kTimestamp) SetTimestamp(1900, 1, 1, 0, 0, 0);
    m_flags &= ~kChanged;
    return;
  }
  if (IsText(m_sqlType) && m_indicator >= 1) {
    auto* text = reinterpret_cast<char16_t*>(m_buffer.data());
    // The indicator can exceed the buffer after truncation, so the scan starts no later than the
    // last unit that exists.
    const std::int64_t lastInBuffer = static_cast<std::int64_t>(m_buffer.size() / 2) - 1;
    for (std::int64_t i = std::min(m_indicator / 2 - 1, lastInBuffer); i >= 0; --i) {
      if (text[i] != u' ' && text[i] != 0) break;
      // Trailing blanks become terminators, so fixed-width padding disappears. For "AB" padded to
      // four units, units 3 and 2 are cleared and the scan stops at B. The indicator keeps the
      // fetched length.
      text[i] = 0;
    }
  }
}

std::int32_t SDBColumn::GetLong() const {
  std::int32_t v = 0;
  // A buffer shorter than the value yields 0 instead of a read past its end; the 8-byte getters do
  // the same.
  if (m_buffer.size() >= 4) std::memcpy(&v, m_buffer.data(), 4);
  return v;
}

void SDBColumn::SetLong(std::int32_t value) {
  if (m_buffer.size() < 4 || GetLong() == value) return;
  std::memcpy(m_buffer.data(), &value, 4);
  m_flags |= kChanged;
}

std::int64_t SDBColumn::GetBigInt() const {
  std::int64_t v = 0;
  if (m_buffer.size() >= 8) std::memcpy(&v, m_buffer.data(), 8);
  return v;
}

void SDBColumn::SetBigInt(std::int64_t value) {
  if (m_buffer.size() < 8 || GetBigInt() == value) return;
  std::memcpy(m_buffer.data(), &value, 8);
  m_flags |= kChanged;
}

double SDBColumn::GetDouble() const {
  double v = 0;
  if (m_buffer.size() >= 8) std::memcpy(&v, m_buffer.data(), 8);
  return v;
}

void SDBColumn::SetDouble(double value) {
  // Differences up to 1e-7 count as equal, so rounding noise doesn't mark the column. The negated
  // comparison also returns for a NaN, which is never stored.
  if (m_buffer.size() < 8 || !(std::fabs(GetDouble() - value) > 1e-7)) return;
  std::memcpy(m_buffer.data(), &value, 8);
  m_flags |= kChanged;
}

std::wstring SDBColumn::GetText() const {
  const auto* p = reinterpret_cast<const char16_t*>(m_buffer.data());
  const std::size_t units = m_buffer.size() / 2;
  std::size_t n = 0;
  while (n < units && p[n] != 0) ++n;
  return vexo::FromUtf16(std::u16string_view(p, n));
}

void SDBColumn::SetText(const std::wstring& text) {
  std::u16string units = vexo::ToUtf16(text);
  // Cut to the declared size, which leaves the buffer's extra unit free for the terminator. Size 3
  // keeps "ABC" of "ABCDE" with an indicator of 6 bytes.
  if (units.size() > static_cast<std::size_t>(m_size)) units.resize(static_cast<std::size_t>(m_size));
  const auto* p = reinterpret_cast<const char16_t*>(m_buffer.data());
  const std::size_t room = m_buffer.size() / 2;
  std::size_t n = 0;
  while (n < room && p[n] != 0) ++n;
  if (std::u16string_view(p, std::min(n, static_cast<std::size_t>(m_size))) == units) return;
  // Clears the tail of a longer old text, which also terminates the new one.
  std::fill(m_buffer.begin(), m_buffer.end(), 0);
  std::memcpy(m_buffer.data(), units.data(), units.size() * 2);
  m_indicator = static_cast<std::int64_t>(units.size() * 2);
  m_flags |= kChanged;
}

std::span<const std::uint8_t> SDBColumn::GetBinary() const { return {m_buffer.data(), ValueBytes()}; }

// Each quote in the text is doubled so that it doesn't end the literal: O'Brien becomes
// N'O''Brien'. The N prefix marks a Unicode string.
std::wstring TextLiteral(std::wstring_view text) {
  std::wstring out = L"N'";
  for (wchar_t c : text) {
    out += c;
    if (c == L'\'') out += L'\'';
  }
  return out + L"'";
}

vexo::OleDate DateFromTimestamp(int year, int month, int day, int hour, int minute, int second) {
  // An all-zero timestamp buffer, which is no calendar date, comes out as null here.
  if (month == 0 || day == 0) return vexo::OleDate::Null();
  return vexo::OleDate::FromParts(year, month, day, hour, minute, second);
}

std::wstring DateLiteral(const vexo::OleDate& date) {
  const auto parts = date.IsValid() ? date.ToParts() : std::nullopt;
  if (!parts) return kNoDateLiteral;
  return TimestampLiteral(parts->year, parts->month, parts->day, parts->hour, parts->minute, parts->second);
}

// Follows the same choices as DateLiteral, including 1900-01-01 for a null or invalid date, so a
// value held in memory matches the one written into a statement.
vexo::OleDate LiteralDate(const vexo::OleDate& date) {
  const auto parts = date.IsValid() ? date.ToParts() : std::nullopt;
  return parts ? vexo::OleDate::FromParts(*parts) : vexo::OleDate::FromParts(1900, 1, 1);
}
