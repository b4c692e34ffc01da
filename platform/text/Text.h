#pragma once
// Conversions between the programs' wide texts (std::wstring) and the encodings that the wire and
// the files carry: UTF-16, UTF-8 and the "ANSI" code page of existing installations, which is
// Windows-1251 (Russian), and its "OEM" companion, code page 866. Any thread may call these; none
// throws. Bad input is never an error: a malformed UTF-8 sequence becomes U+FFFD, a character that
// has no byte in the code page becomes '?',
// as the Windows conversions do with their default character.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

std::u16string ToUtf16(std::wstring_view text);
// Whether a comes before b in the order of their UTF-16 code units (as a Windows text compare
// by ordinal), without making the UTF-16 copies unless a character lies past U+FFFF.
bool LessInUtf16(std::wstring_view a, std::wstring_view b);
// Unpaired surrogates are kept as their code unit so that a text from the wire round-trips.
std::wstring FromUtf16(std::u16string_view text);

std::string ToUtf8(std::wstring_view text);
// The bytes ToUtf8 makes of the text.
std::size_t Utf8Size(std::wstring_view text);
// ToUtf8 into the caller's room, which holds four bytes for each character; the bytes written.
std::size_t ToUtf8Into(std::wstring_view text, char* out);
std::wstring FromUtf8(std::string_view text);
// FromUtf8 into out, in its own room when that is large enough (a loader refilling its fields).
void AssignUtf8(std::wstring& out, std::string_view text);

// The one reading of UTF-8 that every conversion here and the XML files share: the character that
// starts at `at` (which must be inside the text), with `at` moved past the bytes it takes; nothing
// for bytes that are no character (a byte that starts none, a sequence cut short, an overlong
// form, a surrogate, past U+10FFFF), which FromUtf8 reads as one U+FFFD. A bad sequence never
// takes in a byte that could start the next character.
inline std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) {
    ++at;
    return b;
  }
  int extra = 0;
  std::uint32_t cp = 0, min = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    ++at;
    return std::nullopt;
  }
  std::size_t j = at + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
      at = j;
      return std::nullopt;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
  }
  at = j;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(cp);
}

// Whether every sequence is a character, so that FromUtf8 and ToUtf8 give back exactly these bytes.
bool IsWellFormedUtf8(std::string_view text);

// Windows-1251, the ANSI code page the peers hash and derive keys with.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);
// One byte of the code page, for readers that decode a byte at a time.
wchar_t AnsiChar(unsigned char b);

// Code page 866, the "OEM" page of the same installations: the print forms and their data files
// written as 8-bit text, and the console's text where the terminal is not UTF-8. A character
// without a byte becomes '?'.
std::string ToOem(std::wstring_view text);
std::wstring FromOem(std::string_view text);
wchar_t OemChar(unsigned char b);

// Case-insensitive comparison of ASCII letters only (element names of the XML documents).
bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b);
std::wstring ToUpperAscii(std::wstring_view text);

// Trims blanks and tabs at both ends.
std::wstring Trim(std::wstring_view text);

// A name as it is sorted and searched by: a to z upper-cased (other letters keep their case),
// blanks and tabs dropped, "Ё" read as "Е" and "№" as "N".
std::wstring MakeSortKey(std::wstring_view text);

}  // namespace vexo
