/*
 * Converts wide texts to and from UTF-16, UTF-8 and two 8-bit code pages, and holds the small
 * ASCII helpers for comparing, trimming and sorting. On the UTF-8 side, Utf8Size and ToUtf8Into
 * share Utf8Point, so the measured size and the written bytes agree; decoding takes short paths
 * for one- and two-byte characters and leaves the rest to NextUtf8. The code pages go through
 * lookup tables, read directly when decoding and searched when encoding. The one piece of lasting
 * state is a scratch buffer that belongs to each thread.
 */
#include "platform/text/Text.h"

#include <algorithm>
#include <array>

namespace vexo {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Windows-1251 bytes 0x80..0xBF; 0x98 has no character. 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Code page 866 (the "OEM" page of Russian installations), bytes 0x80..0xFF; all are assigned.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// Gives the byte for a character, or -1 when the page has none, which ToAnsi turns into '?'.
int AnsiByteOf(wchar_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // The letters U+0410 to U+044F lie in one run, so an offset is enough: U+0416 becomes 0xC6.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(c - 0x0410 + 0xC0);
  // The index in the table is the byte's distance from 0x80. A zero entry marks a byte without a
  // character and must not match.
  for (std::size_t i = 0; i < kCp1251High.size(); ++i)
    if (kCp1251High[i] != 0 && kCp1251High[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

}  // namespace

// The two orders part where surrogates come in: U+1F600 starts with the unit 0xD83D and so sorts
// before U+FFFD in UTF-16, but after it by character value.
bool LessInUtf16(std::wstring_view a, std::wstring_view b) {
  // Below U+10000 a character is one unit of its own value, and the wide order is the same.
  const auto oneUnit = [](std::wstring_view t) {
    // The test against 0 matters where wchar_t is signed; such a value takes the slow path.
    return std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= 0 && c < 0x10000; });
  };
  if (oneUnit(a) && oneUnit(b)) return a < b;
  return ToUtf16(a) < ToUtf16(b);
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // For U+1F600, v is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
      // give 0xDE00.
      const std::uint32_t v = c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else if (c > 0x10FFFF) {
      // Values past U+10FFFF have no surrogate pair, so they are replaced. A lone surrogate goes
      // through the branch below unchanged.
      out += static_cast<char16_t>(kReplacement);
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A pair is joined only when a high unit is directly followed by a low one; the bounds test
    // comes first, so a high unit at the end is not read past.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // Skips the low half, which the character just written has used up.
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

namespace {

// Surrogates and values past U+10FFFF have no UTF-8 form and become U+FFFD. The cast to unsigned
// makes a negative wchar_t large, so it is caught too.
std::uint32_t Utf8Point(wchar_t wc) {
  const auto c = static_cast<std::uint32_t>(wc);
  return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c;
}

}  // namespace

// Both conversions size their result once and fill it in place: the structure's load and save
// convert every attribute they touch.
std::size_t ToUtf8Into(std::wstring_view text, char* out) {
  char* p = out;
  for (wchar_t wc : text) {
    const std::uint32_t c = Utf8Point(wc);
    // The lead byte tells the length and each following byte carries six bits: U+0416 becomes 0xD0
    // (0xC0 | 0x10) and 0x96 (0x80 | 0x16).
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<std::size_t>(p - out);
}

std::size_t Utf8Size(std::wstring_view text) {
  std::size_t size = 0;
  for (wchar_t wc : text) {
    const std::uint32_t c = Utf8Point(wc);
    // These limits must stay the same as the branches of ToUtf8Into: ToUtf8 sizes its string by
    // this count, and a smaller one would let the writer run past the end.
    size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return size;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out(Utf8Size(text), '\0');
  ToUtf8Into(text, out.data());
  return out;
}

namespace {

// Decodes into room for text.size() characters (no character takes fewer bytes); gives the count.
std::size_t DecodeUtf8(std::string_view text, wchar_t* room) {
  wchar_t* p = room;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // One byte, one character: the value is copied as it is.
    if (b < 0x80) {
      *p++ = static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // Two bytes, as all of Cyrillic: no overlong form starts above 0xC1.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size()) {
      // When the second byte is no continuation, control falls through to NextUtf8, which decides
      // how far to move.
      const auto n = static_cast<unsigned char>(text[i + 1]);
      if ((n & 0xC0) == 0x80) {
        *p++ = static_cast<wchar_t>(((b & 0x1Fu) << 6) | (n & 0x3Fu));
        i += 2;
        continue;
      }
    }
    // NextUtf8 moves i by at least one byte even on failure, so the loop ends, and a bad sequence
    // costs one U+FFFD: 0xD0 0x41 reads as U+FFFD and then 'A'.
    const std::optional<char32_t> c = NextUtf8(text, i);
    *p++ = c ? static_cast<wchar_t>(*c) : kReplacement;
  }
  return static_cast<std::size_t>(p - room);
}

}  // namespace

std::wstring FromUtf8(std::string_view text) {
  // A short text is decoded aside and copied once, so that the string holds no more room than
  // its characters need (a Cyrillic text has twice as many bytes as characters).
  constexpr std::size_t kAside = 4096;
  if (text.size() <= kAside) {
    // One buffer per thread, so that concurrent calls do not overwrite each other; the result is
    // copied out before returning.
    thread_local wchar_t aside[kAside];
    return std::wstring(aside, DecodeUtf8(text, aside));
  }
  // The byte count is an upper bound for the characters, so the string is made that long and then
  // cut to the count decoded.
  std::wstring out(text.size(), L'\0');
  out.resize(DecodeUtf8(text, out.data()));
  return out;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII and the two-byte characters (all of Cyrillic) without the general reader.
    const auto b = static_cast<unsigned char>(text[i]);
    // The shortcuts accept just what NextUtf8 would accept; widening them would let through bytes
    // that DecodeUtf8 replaces.
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      i += 2;
    } else if (!NextUtf8(text, i)) {
      return false;
    }
  }
  return true;
}

void AssignUtf8(std::wstring& out, std::string_view text) {
  // Compares bytes with characters on purpose: the decoder needs room for the worst case, one
  // character per byte, even if the result turns out shorter.
  if (text.size() > out.capacity()) {
    out = FromUtf8(text);
    return;
  }
  // Growing within the capacity does not reallocate, and the second resize drops the unused tail.
  out.resize(text.size());
  out.resize(DecodeUtf8(text, out.data()));
}

std::string ToAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // One output byte for each wchar_t, so positions in the text and in the result match.
    const int b = AnsiByteOf(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::wstring FromAnsi(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char ch : text) out += AnsiChar(static_cast<unsigned char>(ch));
  return out;
}

wchar_t AnsiChar(unsigned char b) {
  if (b < 0x80) return static_cast<wchar_t>(b);
  // The inverse of the offset in AnsiByteOf: 0xC6 becomes U+0416.
  if (b >= 0xC0) return static_cast<wchar_t>(0x0410 + (b - 0xC0));
  // 0x98 maps to the control character, as Windows does
  return kCp1251High[b - 0x80] != 0 ? static_cast<wchar_t>(kCp1251High[b - 0x80]) : static_cast<wchar_t>(b);
}

wchar_t OemChar(unsigned char b) {
  return b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(kCp866High[b - 0x80]);
}

std::string ToOem(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The search compares 16-bit values, so a character past U+FFFF is cut first: U+10410 would
    // match U+0410. The test for c > 0xFFFF on the next line rejects it.
    const auto* at = std::find(kCp866High.begin(), kCp866High.end(), static_cast<char16_t>(c));
    out += at == kCp866High.end() || c > 0xFFFF ? '?' : static_cast<char>(0x80 + (at - kCp866High.begin()));
  }
  return out;
}

std::wstring FromOem(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char ch : text) out += OemChar(static_cast<unsigned char>(ch));
  return out;
}

bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b) {
  // Folding ASCII case does not change the length, so different lengths settle the answer at once.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    // Only a to z are folded; letters outside ASCII, Cyrillic among them, must match exactly.
    if (x >= L'a' && x <= L'z') x -= 32;
    if (y >= L'a' && y <= L'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::wstring ToUpperAscii(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c -= 32;
  return out;
}

std::wstring Trim(std::wstring_view text) {
  // The bounds b and e cannot cross: a text of blanks alone moves b up to e and gives an empty
  // result. Line breaks are kept.
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == L' ' || text[b] == L'\t')) ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\t')) --e;
  return std::wstring(text.substr(b, e - b));
}

std::wstring MakeSortKey(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Different names can share a key: "a b" and "AB" both give "AB", so a key does not identify a
    // name.
    if (c == L' ' || c == L'\t') continue;
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    // The lower-case forms of Ё and Е stay distinct, since this replaces the capital alone.
    if (c == L'Ё') c = L'Е';
    if (c == L'№') c = L'N';
    out += c;
  }
  return out;
}

}  // namespace vexo
