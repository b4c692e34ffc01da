#pragma once
// A lift unit's 16-byte link key and the key derivations of the links. Texts reach the keys in
// their Windows-1251 ("ANSI") form, as the peers compute them. Nothing here fails: bad hex digits
// read as 0 and long texts are cut where the algorithms say. Overloads without explicit keys use
// the installation's keys (GetSystemKeys, which throws ErrorXML when they are not configured).
#include <span>
#include <string>
#include <string_view>

#include "common/link/crypto/SystemKeys.h"

class CLinkKey {
 public:
  // The phrase's first (at most 16) bytes, each half enciphered under the phrase key, then the
  // first half folded into the second.
  static CLinkKey FromPhrase(std::wstring_view phrase);
  static CLinkKey FromPhrase(std::wstring_view phrase, const IdeaSchedule& phraseCipher);
  // 32 hex digits, first byte first; the all-zero text stands for the installation's default key.
  static CLinkKey FromHex(std::wstring_view text);
  static CLinkKey FromHex(std::wstring_view text, const LinkKeyBytes& defaultKey);
  // The digits alone, without the default-key rule.
  static CLinkKey FromHexDigits(std::wstring_view text);

  // 32 upper-case digits.
  std::wstring ToHex() const;
  bool IsZero() const;

  friend bool operator==(const CLinkKey&, const CLinkKey&) = default;

  LinkKeyBytes m_key{};
};

// out = start value; A's first (at most 16) bytes fold onto the front, B's onto the back.
void DeriveKey2(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b);
void DeriveKey2(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                const LinkKeyBytes& start);
// out = start value; all of A followed by B folds in 16 bytes at a time, C's first (at most 16)
// bytes onto the back. D takes no part.
void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                std::wstring_view c, std::wstring_view d);
void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view a, std::wstring_view b,
                std::wstring_view c, std::wstring_view d, const LinkKeyBytes& start);
