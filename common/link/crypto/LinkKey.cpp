/*
 * Builds 16-byte link keys from a pass phrase or hex digits, and derives keys by folding texts
 * into a start value with XOR. Overloads without explicit key material fetch it from GetSystemKeys
 * and pass it to the full form, which does the work. Texts are converted to ANSI bytes first, but
 * their length is counted in UTF-16 units, so both lengths have to be respected wherever bytes are
 * taken.
 */
#include "common/link/crypto/LinkKey.h"

#include <algorithm>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

// Texts are cut by their length in UTF-16 code units; a character without a single ANSI byte can
// make the ANSI form shorter, and the missing bytes then count as the closing zero.
std::size_t CutLength(std::wstring_view text, const std::string& ansi) {
  // Including ansi.size() keeps the callers' loops and copies inside the converted string.
  return std::min({vexo::ToUtf16(text).size(), std::size_t{16}, ansi.size()});
}

// Aligns the text's first 16 units at most with the end of the buffer: a two-character text
// changes out[14] and out[15]. The position comes from the UTF-16 length, so when the ANSI form is
// shorter, the last bytes stay as they were.
void FoldBack(std::span<std::uint8_t, 16> out, std::wstring_view text) {
  const std::string ansi = vexo::ToAnsi(text);
  const std::size_t m = std::min(vexo::ToUtf16(text).size(), std::size_t{16});
  for (std::size_t j = 0; j < m && j < ansi.size(); ++j)
    out[16 - m + j] ^= static_cast<std::uint8_t>(ansi[j]);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// One byte read from a two-character window as "%X" reads it: blanks, a sign, then hex digits;
// nothing readable gives 0.
std::uint8_t ReadHexPair(std::wstring_view pair) {
  std::size_t i = 0;
  while (i < pair.size() && IsSpace(pair[i])) ++i;
  bool negative = false;
  if (i < pair.size() && (pair[i] == L'+' || pair[i] == L'-')) negative = pair[i++] == L'-';
  unsigned value = 0;
  // Reading stops at the first character that is not a digit: "1G" gives 1, "G1" gives 0, and "-1"
  // wraps to 0xFF.
  for (; i < pair.size() && HexDigit(pair[i]) >= 0; ++i)
    value = value * 16 + static_cast<unsigned>(HexDigit(pair[i]));
  if (negative) value = 0u - value;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

CLinkKey CLinkKey::FromPhrase(std::wstring_view phrase) {
  return FromPhrase(phrase, vexo::GetSystemKeys().phraseCipher);
}

CLinkKey CLinkKey::FromPhrase(std::wstring_view phrase, const IdeaSchedule& phraseCipher) {
  CLinkKey key;
  const std::string ansi = vexo::ToAnsi(phrase);
  const std::size_t n = CutLength(phrase, ansi);
  std::copy_n(ansi.begin(), n, key.m_key.begin());
  // Enciphers the two 8-byte halves in place. A short phrase is already padded, because m_key
  // starts as zeros.
  IdeaEncrypt(phraseCipher, key.m_key.data(), key.m_key.data(), 2);
  // Must follow the enciphering: it mixes the enciphered first half into the second, so the second
  // half depends on the whole phrase.
  for (std::size_t i = 0; i < 8; ++i) key.m_key[8 + i] ^= key.m_key[i];
  return key;
}

CLinkKey CLinkKey::FromHex(std::wstring_view text) {
  return FromHex(text, vexo::GetSystemKeys().defaultLinkKey);
}

CLinkKey CLinkKey::FromHex(std::wstring_view text, const LinkKeyBytes& defaultKey) {
  // Only a text of exactly 32 zeros selects the default; zeros of any other length are decoded as
  // digits.
  if (text == std::wstring_view(L"00000000000000000000000000000000")) {
    CLinkKey key;
    key.m_key = defaultKey;
    return key;
  }
  return FromHexDigits(text);
}

CLinkKey CLinkKey::FromHexDigits(std::wstring_view text) {
  CLinkKey key;
  // Digits past the 32nd are ignored, bytes without digits stay 0, and an odd last digit is read
  // alone: "ABC" gives AB, then 0C.
  for (std::size_t i = 0; i < 16 && 2 * i < text.size(); ++i)
    key.m_key[i] = ReadHexPair(text.substr(2 * i, 2));
  return key;
}

std::wstring CLinkKey::ToHex() const {
  std::wstring out;
  for (std::uint8_t b : m_key) out += vexo::Format(L"%02X", b);
  return out;
}

bool CLinkKey::IsZero() const {
  return std::all_of(m_key.begin(), m_key.end(), [](std::uint8_t b) { return b == 0; });
}

void DeriveKey2(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b) {
  DeriveKey2(out, a, b, vexo::GetSystemKeys().deriveStart);
}

void DeriveKey2(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                const LinkKeyBytes& start) {
  std::copy(start.begin(), start.end(), out.begin());
  const std::string ansi = vexo::ToAnsi(a);
  const std::size_t n = CutLength(a, ansi);
  for (std::size_t i = 0; i < n; ++i) out[i] ^= static_cast<std::uint8_t>(ansi[i]);
  // The two folds overlap when the texts have more than 16 characters together: with ten
  // single-byte characters each, a covers bytes 0 to 9 and b covers 6 to 15, so bytes 6 to 9 take
  // both.
  FoldBack(out, b);
}

void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                std::wstring_view c, std::wstring_view d) {
  DeriveKey4(out, a, b, c, d, vexo::GetSystemKeys().deriveStart);
}

void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                std::wstring_view c, std::wstring_view /*d*/, const LinkKeyBytes& start) {
  std::copy(start.begin(), start.end(), out.begin());
  const std::string s = vexo::ToAnsi(a) + vexo::ToAnsi(b);
  // Unlike in DeriveKey2, nothing is cut here: the joined bytes wrap around, so s[16] lands on
  // out[0] again.
  for (std::size_t k = 0; k < s.size(); ++k) out[k % 16] ^= static_cast<std::uint8_t>(s[k]);
  FoldBack(out, c);
}
