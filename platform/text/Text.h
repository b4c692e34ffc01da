#pragma once
// Conversions between the programs' wide texts (std::wstring) and the encodings that the wire and
// the files carry: UTF-16, UTF-8 and the "ANSI" code page of existing installations, which is
// Windows-1251 (Russian). Any thread may call these; none throws. Bad input is never an error:
// a malformed UTF-8 sequence becomes U+FFFD, a character that has no Windows-1251 byte becomes '?',
// as the Windows conversions do with their default character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo {

std::u16string ToUtf16(std::wstring_view text);
// Unpaired surrogates are kept as their code unit so that a text from the wire round-trips.
std::wstring FromUtf16(std::u16string_view text);

std::string ToUtf8(std::wstring_view text);
// ToUtf8 into the caller's room, which holds four bytes for each character; the bytes written.
std::size_t ToUtf8Into(std::wstring_view text, char* out);
std::wstring FromUtf8(std::string_view text);
// FromUtf8 into out, in its own room when that is large enough (a loader refilling its fields).
void AssignUtf8(std::wstring& out, std::string_view text);

// Windows-1251, the ANSI code page the peers hash and derive keys with.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

// Case-insensitive comparison of ASCII letters only (element names of the XML documents).
bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b);
std::wstring ToUpperAscii(std::wstring_view text);

// Trims blanks and tabs at both ends.
std::wstring Trim(std::wstring_view text);

}  // namespace vexo
