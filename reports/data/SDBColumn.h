#pragma once
// One bound column of a statement: a value buffer in the column's ODBC C type, its SQL type, its
// name as written into SQL and the ODBC length indicator. A plain object used by the thread of the
// statement that owns it. Values read from the server are normalised by AfterFetch; a length
// indicator that claims more than the buffer holds is read as the buffer's length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"

class SDBColumn {
 public:
  static constexpr std::uint32_t kChanged = 2;
  static constexpr std::uint32_t kBound = 4;
  static constexpr std::uint32_t kKey = 8;

  // The SQL types the layer binds.
  static constexpr int kChar = 1;
  static constexpr int kVarChar = 12;
  static constexpr int kInteger = 4;
  static constexpr int kSmallInt = 5;
  static constexpr int kDouble = 8;
  static constexpr int kDoubleAlias = 10000;
  static constexpr int kBigInt = -5;
  static constexpr int kTimestamp = 9;
  static constexpr int kBinary = -2;

  // `size` counts characters of a text and bytes of a binary value; a negative size marks a key.
  void Init(const std::wstring& prefix, const std::wstring& name, int sqlType, int size, int scale);
  void InitInt(const std::wstring& prefix, const std::wstring& name) { Init(prefix, name, kInteger, -1, 4); }
  void InitLong(const std::wstring& prefix, const std::wstring& name) { Init(prefix, name, kInteger, 1, 4); }
  void InitDate(const std::wstring& prefix, const std::wstring& name) { Init(prefix, name, kTimestamp, 1, 4); }
  void InitCodEvent(const std::wstring& prefix) { Init(prefix, L"CodEvent", kBigInt, -1, 4); }
  void InitIDTelegram(const std::wstring& prefix) { Init(prefix, L"IDTelegram", kBigInt, 1, 4); }

  std::wstring BareName() const;
  std::wstring LengthExpr() const;
  std::wstring SqlMax() const;
  std::wstring Substring(int start, int count) const;
  std::wstring GetByteExpr(int index) const;
  // The value as an SQL literal of the chosen dialect.
  std::wstring Literal() const;
  int CType() const;

  vexo::OleDate GetDate() const;
  void SetDate(const vexo::OleDate& date);
  // Stores at most the buffer's length of bytes, marking the column changed only when they differ;
  // true when the whole value fitted.
  bool SetBinary(const std::uint8_t* bytes, std::size_t length);
  void AfterFetch();

  // The buffer as the value of its kind; the setters mark the column changed only on a change.
  std::int32_t GetLong() const;
  void SetLong(std::int32_t value);
  std::int64_t GetBigInt() const;
  void SetBigInt(std::int64_t value);
  double GetDouble() const;
  // A change of at most 1e-7 is no change.
  void SetDouble(double value);
  std::wstring GetText() const;
  // Cut to the column's characters.
  void SetText(const std::wstring& text);
  // The fetched or stored bytes (the indicator's count, within the buffer).
  std::span<const std::uint8_t> GetBinary() const;
  int TextSize() const { return m_size; }

  std::vector<std::uint8_t> m_buffer;
  std::uint32_t m_flags = 0;
  std::wstring m_name;
  int m_bufferLength = 0;
  int m_sqlType = 0;
  int m_scale = 0;
  std::int64_t m_indicator = 0;  // the ODBC length indicator: bytes of the value, -1 for NULL

 private:
  void SetTimestamp(int year, int month, int day, int hour, int minute, int second);
  std::size_t ValueBytes() const;

  int m_size = 0;  // characters or bytes as given, without the key mark
};

// "N'" and the text with every "'" doubled, "'".
std::wstring TextLiteral(std::wstring_view text);
// The date of timestamp fields; no date when the month or the day is 0.
vexo::OleDate DateFromTimestamp(int year, int month, int day, int hour, int minute, int second);
// "{ts 'YYYY-MM-DD hh:mm:ss'}"; a date without a valid value gives the no-date literal of 1900.
std::wstring DateLiteral(const vexo::OleDate& date);
// The moment DateLiteral's text stands for: whole seconds, 1900-01-01 for a date without a value.
vexo::OleDate LiteralDate(const vexo::OleDate& date);
