#pragma once
// The project's type-safe formatter for the Windows wide printf templates of the string tables
// and logs ("S%d", "%s элемента %s", ": %d (0x%x) - %s", "%07d").
//
// The rules follow the Windows wide printf: %s and %ls take a text, %S and %hs too (the argument's
// own type decides its encoding, so a narrow std::string is read as UTF-8); %d/%i/%u/%x/%X/%o take
// 32-bit values unless ll, I64, j, z or I asks for 64 bits, so an unsigned 0xFFFFFFFF shown with %d
// reads -1 as on Windows. Flags - + blank # 0, widths and precisions (also as *) are honoured.
// A missing argument formats as nothing; a text given for a number is written as it stands.
// Any thread may call it; it never throws on a bad template.
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vexo {

class FmtArg {
 public:
  enum class Kind { Int, UInt, Double, WText, Text, Char, Ptr };

  template <std::integral T>
  FmtArg(T v) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_same_v<T, wchar_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>) {
      m_kind = Kind::Char;
      m_u = static_cast<std::uint64_t>(v);
    } else if constexpr (std::is_signed_v<T>) {
      m_kind = Kind::Int;
      m_i = static_cast<std::int64_t>(v);
    } else {
      m_kind = Kind::UInt;
      m_u = static_cast<std::uint64_t>(v);
    }
  }
  template <typename E>
  requires std::is_enum_v<E> FmtArg(E v) : FmtArg(static_cast<std::underlying_type_t<E>>(v)) {}  // NOLINT
  FmtArg(double v) : m_kind(Kind::Double), m_d(v) {}                                             // NOLINT
  FmtArg(float v) : m_kind(Kind::Double), m_d(v) {}                                              // NOLINT
  FmtArg(const wchar_t* v) : m_kind(Kind::WText), m_w(v ? v : L"(null)") {}                      // NOLINT
  FmtArg(std::wstring_view v) : m_kind(Kind::WText), m_w(v) {}                                   // NOLINT
  FmtArg(const std::wstring& v) : m_kind(Kind::WText), m_w(v) {}                                 // NOLINT
  FmtArg(const char* v) : m_kind(Kind::Text), m_n(v ? v : "(null)") {}                           // NOLINT
  FmtArg(std::string_view v) : m_kind(Kind::Text), m_n(v) {}                                     // NOLINT
  FmtArg(const std::string& v) : m_kind(Kind::Text), m_n(v) {}                                   // NOLINT
  // A text that keeps its UTF-8 bytes (Utf8Text), without a wide copy.
  template <typename T>
  requires requires(const T& t) {
    { t.Utf8() } -> std::same_as<std::string_view>;
  }
  FmtArg(const T& v) : m_kind(Kind::Text), m_n(v.Utf8()) {}  // NOLINT(google-explicit-constructor)
  FmtArg(const void* v) : m_kind(Kind::Ptr), m_u(reinterpret_cast<std::uintptr_t>(v)) {}         // NOLINT

  Kind kind() const { return m_kind; }
  std::int64_t AsInt() const;
  std::uint64_t AsUInt() const;
  double AsDouble() const;
  std::wstring AsText() const;

 private:
  Kind m_kind;
  std::int64_t m_i = 0;
  std::uint64_t m_u = 0;
  double m_d = 0;
  std::wstring_view m_w;
  std::string_view m_n;
};

std::wstring FormatArgs(std::wstring_view pattern, std::span<const FmtArg> args);

template <typename... Args>
std::wstring Format(std::wstring_view pattern, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(pattern, {});
  } else {
    const FmtArg list[] = {FmtArg(args)...};
    return FormatArgs(pattern, list);
  }
}

}  // namespace vexo
