/*
 * Expands printf-style wide templates without reading C varargs. FormatArgs walks the template,
 * copies plain characters and, at a '%', has ParseConversion fill a Conversion and
 * RenderConversion append the result. Both draw arguments through the same `take` callback, so '*'
 * widths, '*' precisions and values use them up from left to right. Whole numbers go through
 * snprintf with a rebuilt format, floating-point ones through std::to_chars, and texts through
 * Pad. The FmtArg accessors turn whatever kind was passed into what the conversion asks for.
 */
#include "platform/text/Format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "platform/text/Text.h"

namespace vexo {

// A text yields 0 here, and a double loses its fraction: 2.9 shown with %d gives 2.
std::int64_t FmtArg::AsInt() const {
  switch (m_kind) {
    case Kind::Int:
      return m_i;
    case Kind::Double:
      return static_cast<std::int64_t>(m_d);
    case Kind::UInt:
    case Kind::Char:
    case Kind::Ptr:
      return static_cast<std::int64_t>(m_u);
    default:
      return 0;
  }
}

std::uint64_t FmtArg::AsUInt() const {
  // A signed value is cast directly, so -1 becomes 64 one bits; an unsigned one passes through
  // AsInt and comes back with the same bits.
  return m_kind == Kind::Int ? static_cast<std::uint64_t>(m_i) : static_cast<std::uint64_t>(AsInt());
}

// Lets a whole number serve %f: 5 becomes 5.0 and prints as 5.000000. Pointers and texts give 0.
double FmtArg::AsDouble() const {
  switch (m_kind) {
    case Kind::Double:
      return m_d;
    case Kind::Int:
      return static_cast<double>(m_i);
    case Kind::UInt:
    case Kind::Char:
      return static_cast<double>(m_u);
    default:
      return 0;
  }
}

// %s takes an argument of any kind through this, so a number given there is written in decimal.
std::wstring FmtArg::AsText() const {
  switch (m_kind) {
    case Kind::WText:
      return std::wstring(m_w);
    case Kind::Text:
      return FromUtf8(m_n);
    case Kind::Char:
      return std::wstring(1, static_cast<wchar_t>(m_u));
    case Kind::Int:
      return std::to_wstring(m_i);
    case Kind::UInt:
      return std::to_wstring(m_u);
    case Kind::Double:
      return std::to_wstring(m_d);
    case Kind::Ptr:
      return std::to_wstring(m_u);
  }
  return {};
}

namespace {

struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  int precision = -1;
  int bits = 32;  // 8, 16, 32 or 64
  wchar_t conv = 0;
};

void Pad(std::wstring& out, const std::wstring& body, const Conversion& s) {
  // The size is cast to int because an unsigned comparison would turn the width -1 into a huge
  // number. A body longer than the width is kept whole.
  const int pad = s.width > static_cast<int>(body.size()) ? s.width - static_cast<int>(body.size()) : 0;
  if (!s.left) out.append(static_cast<std::size_t>(pad), L' ');
  out += body;
  if (s.left) out.append(static_cast<std::size_t>(pad), L' ');
}

// A floating-point conversion rendered with std::to_chars, so that the program's locale (a Qt
// program sets the user's) can never turn the decimal point into a comma.
std::wstring FloatText(const Conversion& s, double v) {
  const wchar_t lower = static_cast<wchar_t>(std::towlower(s.conv));
  const int precision = s.precision < 0 ? 6 : s.precision;
  // The largest double has 309 digits before the point; with the point and the 256 decimals
  // ParseConversion allows at most, that makes 566 characters.
  char buf[600];
  char* const first = buf + 1;  // room for the sign
  std::to_chars_result r{};
  const double magnitude = std::fabs(v);
  if (lower == L'a') {
    // Without a precision, to_chars writes the shortest hex digits that give the value back
    // exactly, so the default of 6 does not apply here.
    r = s.precision < 0 ? std::to_chars(first, std::end(buf), magnitude, std::chars_format::hex)
                        : std::to_chars(first, std::end(buf), magnitude, std::chars_format::hex, precision);
  } else if (lower == L'e') {
    r = std::to_chars(first, std::end(buf), magnitude, std::chars_format::scientific, precision);
  } else if (lower == L'g' && s.alt && std::isfinite(v)) {
    // '#' keeps the trailing zeros: the style %g would pick, with all its digits.
    const int digits = precision == 0 ? 1 : precision;
    // The exponent is taken from the rounded scientific form, since rounding can raise it:
    // 9.9999999 with six digits becomes 1.00000e+01, exponent 1 and not 0.
    r = std::to_chars(first, std::end(buf), magnitude, std::chars_format::scientific, digits - 1);
    // The buffer holds no terminating zero: the exponent is read up to the end of the digits alone.
    int exponent = 0;
    if (r.ec == std::errc()) {
      const char* e = std::find(first, r.ptr, 'e');
      // std::from_chars accepts a minus but no plus, so the '+' is stepped over.
      if (e != r.ptr && e + 1 != r.ptr && e[1] == '+') ++e;
      if (e != r.ptr) std::from_chars(e + 1, r.ptr, exponent);
    }
    // The %g rule: fixed style when -4 <= exponent < digits. For 100.0 with %#g the exponent is 2,
    // so 6 - 1 - 2 = 3 decimals give 100.000; otherwise the scientific text already in the buffer
    // stays.
    if (r.ec == std::errc() && digits > exponent && exponent >= -4)
      r = std::to_chars(first, std::end(buf), magnitude, std::chars_format::fixed, digits - 1 - exponent);
  } else if (lower == L'g') {
    r = std::to_chars(first, std::end(buf), magnitude, std::chars_format::general,
                      precision == 0 ? 1 : precision);
  } else {
    r = std::to_chars(first, std::end(buf), magnitude, std::chars_format::fixed, precision);
  }
  if (r.ec != std::errc()) return {};
  std::string body(first, r.ptr);
  const bool finite = std::isfinite(v);
  // to_chars writes hex digits without their prefix. Infinity and NaN get none.
  if (lower == L'a' && finite) body = "0x" + body;
  // '#' keeps the decimal point even without digits behind it.
  if (s.alt && finite && body.find('.') == std::string::npos) {
    // The point belongs before the exponent: 1e+00 from %#.0e becomes 1.e+00.
    const auto e = body.find_first_of("ep");
    body.insert(e == std::string::npos ? body.size() : e, ".");
  }
  // The digits were made from the magnitude, so the sign is put back here. signbit also catches
  // negative zero, which a comparison with 0 would miss.
  std::string sign = std::signbit(v) && !(std::isnan(v)) ? "-" : s.plus ? "+" : s.space ? " " : "";
  if (std::isnan(v) && std::signbit(v)) sign = "-";
  if (s.zero && !s.left && finite) {
    // Zeros go between the sign and the digits, and behind "0x" for %a. For -1.5 with %08.2f, sign
    // and body take 5 characters, so 3 zeros give -0001.50. Infinity and NaN are left to Pad,
    // which fills with blanks.
    const int fill = s.width - static_cast<int>(sign.size() + body.size());
    if (fill > 0) body.insert(lower == L'a' ? 2 : 0, static_cast<std::size_t>(fill), '0');
  }
  std::string text = sign + body;
  if (std::iswupper(s.conv))
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::wstring out;
  // After a zero fill the text already has the full width, so Pad adds nothing.
  Pad(out, std::wstring(text.begin(), text.end()), s);
  return out;
}

std::wstring NumberWithC(const Conversion& s, const FmtArg& a) {
  // Rebuilds the directive in narrow form from the parsed fields, so that snprintf sees the capped
  // width and precision and a size prefix that matches the type passed below.
  std::string f = "%";
  if (s.left) f += '-';
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.alt) f += '#';
  if (s.zero) f += '0';
  if (s.width >= 0) f += std::to_string(s.width);
  if (s.precision >= 0) f += "." + std::to_string(s.precision);
  char buf[512];
  int n = 0;
  switch (s.conv) {
    case L'd':
    case L'i': {
      std::int64_t v = a.AsInt();
      // Cuts the value to the size the template names, keeping the low bits: 200 with %hhd reads
      // -56. The result is then widened again, because snprintf is handed a long long for every
      // size.
      if (s.bits == 32) v = static_cast<std::int32_t>(v);
      if (s.bits == 16) v = static_cast<std::int16_t>(v);
      if (s.bits == 8) v = static_cast<std::int8_t>(v);
      f += "lld";
      n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(v));
      break;
    }
    case L'u':
    case L'x':
    case L'X':
    case L'o': {
      std::uint64_t v = a.AsUInt();
      // The same cut without a sign: -1 with %hx keeps 16 one bits and prints ffff.
      if (s.bits == 32) v = static_cast<std::uint32_t>(v);
      if (s.bits == 16) v = static_cast<std::uint16_t>(v);
      if (s.bits == 8) v = static_cast<std::uint8_t>(v);
      f += "ll";
      f += static_cast<char>(s.conv);
      n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(v));
      break;
    }
    default:
      // The floating-point conversions leave the rebuilt format unused; FloatText works from the
      // parsed fields.
      return FloatText(s, a.AsDouble());
  }
  if (n < 0) return {};
  if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
  return std::wstring(buf, buf + n);
}

// Reads flags, width, precision and size prefixes of the conversion from p[i] on, taking the
// arguments a '*' asks for; i ends on the conversion character. False when the template ends first.
template <typename Take>
bool ParseConversion(std::wstring_view p, std::size_t& i, Take take, Conversion& s) {
  // Flags may come in any order and be repeated. A leading 0 is taken here as a flag, so in %07d
  // the width that follows is 7.
  for (; i < p.size(); ++i) {
    if (p[i] == L'-')
      s.left = true;
    else if (p[i] == L'+')
      s.plus = true;
    else if (p[i] == L' ')
      s.space = true;
    else if (p[i] == L'#')
      s.alt = true;
    else if (p[i] == L'0')
      s.zero = true;
    else
      break;
  }
  if (i < p.size() && p[i] == L'*') {
    const FmtArg* a = take();
    // A negative '*' width means left alignment with its absolute value. A missing argument counts
    // as 0.
    s.width = a ? static_cast<int>(a->AsInt()) : 0;
    if (s.width < 0) s.left = true, s.width = -s.width;
    ++i;
  } else {
    for (; i < p.size() && p[i] >= L'0' && p[i] <= L'9'; ++i)
      s.width = (s.width < 0 ? 0 : s.width) * 10 + (p[i] - L'0');
  }
  if (i < p.size() && p[i] == L'.') {
    // A point with no digits behind it means precision 0, not the default.
    s.precision = 0;
    ++i;
    if (i < p.size() && p[i] == L'*') {
      const FmtArg* a = take();
      s.precision = a ? static_cast<int>(a->AsInt()) : 0;
      // A negative '*' precision counts as none given.
      if (s.precision < 0) s.precision = -1;
      ++i;
    } else {
      for (; i < p.size() && p[i] >= L'0' && p[i] <= L'9'; ++i)
        s.precision = s.precision * 10 + (p[i] - L'0');
    }
  }
  // The caps hold for '*' values as well as for written digits; the fixed buffers of NumberWithC
  // and FloatText rely on them.
  if (s.width > 256) s.width = 256;
  if (s.precision > 256) s.precision = 256;
  // Size prefixes.
  while (i < p.size()) {
    // Longer prefixes are tested before their first letters; otherwise I64 would be taken as I,
    // leaving 64 to be read as the conversion. A plain l, w or L leaves the size at 32 bits.
    const std::wstring_view rest = p.substr(i);
    if (rest.starts_with(L"I64"))
      s.bits = 64, i += 3;
    else if (rest.starts_with(L"I32"))
      s.bits = 32, i += 3;
    else if (rest.starts_with(L"ll"))
      s.bits = 64, i += 2;
    else if (rest.starts_with(L"hh"))
      s.bits = 8, i += 2;
    else if (p[i] == L'h')
      s.bits = 16, ++i;
    else if (p[i] == L'l' || p[i] == L'w' || p[i] == L'L')
      ++i;
    else if (p[i] == L'I' || p[i] == L'j' || p[i] == L'z' || p[i] == L't')
      s.bits = 64, ++i;
    else
      break;
  }
  if (i >= p.size()) return false;
  s.conv = p[i];
  return true;
}

// Appends what the parsed conversion makes of its argument; `directive` is the conversion's own text,
// kept as it stands for an unknown conversion.
template <typename Take>
void RenderConversion(const Conversion& s, std::wstring_view directive, Take take, std::wstring& out) {
  switch (s.conv) {
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'o':
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A': {
      const FmtArg* a = take();
      if (!a) break;
      // A text given to a numeric conversion is written with the width only; precision and zero
      // fill do not touch it.
      if (a->kind() == FmtArg::Kind::WText || a->kind() == FmtArg::Kind::Text) {
        Pad(out, a->AsText(), s);
      } else {
        out += NumberWithC(s, *a);
      }
      break;
    }
    case L'c':
    case L'C': {
      const FmtArg* a = take();
      if (!a) break;
      // A text gives its first character, or nothing when empty; a number is taken as a character
      // code.
      const std::wstring body = (a->kind() == FmtArg::Kind::WText || a->kind() == FmtArg::Kind::Text)
                                    ? a->AsText().substr(0, 1)
                                    : std::wstring(1, static_cast<wchar_t>(a->AsUInt()));
      Pad(out, body, s);
      break;
    }
    case L's':
    case L'S':
    case L'Z': {
      const FmtArg* a = take();
      if (!a) break;
      std::wstring body = a->AsText();
      // The precision counts characters rather than bytes, because AsText has already decoded a
      // narrow text.
      if (s.precision >= 0 && static_cast<std::size_t>(s.precision) < body.size()) body.resize(s.precision);
      Pad(out, body, s);
      break;
    }
    case L'p': {
      const FmtArg* a = take();
      if (!a) break;
      // The template's own flags and width are dropped: a pointer is 16 upper-case hex digits, so
      // 0x1F prints as 000000000000001F.
      Conversion h;
      h.conv = L'X';
      h.bits = 64;
      h.zero = true;
      h.width = 16;
      out += NumberWithC(h, *a);
      break;
    }
    case L'n':
      // The argument is used up but nothing is written, so that later conversions still meet their
      // own arguments.
      take();
      break;
    default:  // unknown conversion: keep the template text as it stands
      // No argument is taken for the conversion itself, though a '*' inside it has already used
      // one.
      out.append(directive);
      break;
  }
}

}  // namespace

std::wstring FormatArgs(std::wstring_view p, std::span<const FmtArg> args) {
  std::wstring out;
  out.reserve(p.size() + 16 * args.size());
  std::size_t next = 0;
  // Gives null once the arguments run out, which the callers turn into empty output or a zero
  // width.
  auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != L'%') {
      out += p[i];
      continue;
    }
    const std::size_t start = i;
    if (++i >= p.size()) {
      out += L'%';
      break;
    }
    if (p[i] == L'%') {
      out += L'%';
      continue;
    }
    Conversion s;
    if (!ParseConversion(p, i, take, s)) {
      // The template ended inside a conversion, so its text is copied from the '%' on.
      out.append(p.substr(start));
      break;
    }
    // i stands on the conversion character, hence the + 1; the loop's own ++i then steps past it.
    RenderConversion(s, p.substr(start, i - start + 1), take, out);
  }
  return out;
}

}  // namespace vexo
