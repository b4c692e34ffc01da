/*
 * Creates, reads and checks the salted password values kept in the profile. MakePasswValue and
 * Matches both go through Derive, so a value made here can be checked later only while the hash
 * function, the text encoding and the salt and hash sizes stay the same. Parse is the single gate
 * for stored text: Matches and IsStoredForm rely on it for the lengths and the iteration bound
 * before anything is computed.
 */
#include "console/users/LocalPassw.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

#include "platform/profile/AppProfile.h"
#include "platform/text/Text.h"

namespace vexo::passw {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;  // upper case is not the stored form
}

std::optional<std::vector<unsigned char>> FromHex(std::wstring_view text, std::size_t bytes) {
  // The exact length is required, so the loop's index 2 * i + 1 stays inside the text: a 16-byte
  // salt needs 32 digits.
  if (text.size() != bytes * 2) return std::nullopt;
  std::vector<unsigned char> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return out;
}

std::wstring ToHex(const unsigned char* data, std::size_t size) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}

std::optional<std::uint32_t> ParseIterations(std::wstring_view text) {
  // At most 8 digits keep the value below 100000000, so the sum below cannot overflow 32 bits.
  // Refusing a leading zero rules out 0 itself and second spellings of the same number.
  if (text.empty() || text.size() > 8 || text[0] == L'0') return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  // Caps the work a stored value can demand of one check.
  if (value > kMaxIterations) return std::nullopt;
  return value;
}

// Reads kSaltBytes from salt, whose length is not passed, and narrows the iterations to int;
// callers must have bounded both. False when OpenSSL reports a failure, and out is then not to be
// used.
bool Derive(std::wstring_view password, const unsigned char* salt, std::uint32_t iterations,
            std::array<unsigned char, kHashBytes>& out) {
  const std::string bytes = ToUtf8(password);
  return PKCS5_PBKDF2_HMAC(bytes.data(), static_cast<int>(bytes.size()), salt, static_cast<int>(kSaltBytes),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

struct StoredParts {
  std::uint32_t iterations;
  std::vector<unsigned char> salt, hash;
};

std::optional<StoredParts> Parse(std::wstring_view stored) {
  const std::size_t first = stored.find(L'$');
  if (first == std::wstring_view::npos) return std::nullopt;
  const std::size_t second = stored.find(L'$', first + 1);
  // Exactly two separators are accepted. With 100000 iterations they stand at 6 and 39: the salt
  // takes the 32 characters from 7, the hash the 64 from 40, 104 characters in all.
  if (second == std::wstring_view::npos || stored.find(L'$', second + 1) != std::wstring_view::npos)
    return std::nullopt;
  const auto iterations = ParseIterations(stored.substr(0, first));
  auto salt = FromHex(stored.substr(first + 1, second - first - 1), kSaltBytes);
  auto hash = FromHex(stored.substr(second + 1), kHashBytes);
  if (!iterations || !salt || !hash) return std::nullopt;
  return StoredParts{*iterations, std::move(*salt), std::move(*hash)};
}

}  // namespace

std::wstring_view KeyOfMode(int mode) {
  switch (mode) {
    case 0:
      return kKeyAdmin;
    case 1:
      return kKeyOnLift;
    // Any mode other than 0 and 1 ends here, not just 2.
    default:
      return kKeySvetra;
  }
}

bool Matches(std::wstring_view entry, std::wstring_view stored) {
  const auto parts = Parse(stored);
  if (!parts) return false;
  std::array<unsigned char, kHashBytes> got{};
  if (!Derive(entry, parts->salt.data(), parts->iterations, got)) return false;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, which an ordinary
  // comparison does not.
  return CRYPTO_memcmp(got.data(), parts->hash.data(), kHashBytes) == 0;
}

bool IsStoredForm(std::wstring_view stored) { return Parse(stored).has_value(); }

std::optional<std::wstring> MakePasswValue(std::wstring_view password, std::uint32_t iterations) {
  // The same bounds as in ParseIterations, so that no value is produced that Parse would refuse.
  if (iterations == 0 || iterations > kMaxIterations) return std::nullopt;
  std::array<unsigned char, kSaltBytes> salt{};
  // The fresh salt makes two values for the same password differ, so stored values must be checked
  // with Matches, not compared as text.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
  std::array<unsigned char, kHashBytes> hash{};
  if (!Derive(password, salt.data(), iterations, hash)) return std::nullopt;
  return std::to_wstring(iterations) + L"$" + ToHex(salt.data(), salt.size()) + L"$" +
         ToHex(hash.data(), hash.size());
}

std::wstring StoredValue(const AppProfile& profile, int mode) {
  std::wstring value = profile.GetProfileString(kSection, KeyOfMode(mode));
  // Only an empty result falls back to the default. A damaged value under the mode's own key is
  // returned as it is and matches nothing.
  if (value.empty()) value = profile.GetProfileString(kSection, kKeyDefault);
  return value;
}

bool SetPassw(AppProfile& profile, int mode, std::wstring_view password) {
  const auto value = MakePasswValue(password);
  // Writes the mode's own key only; from then on the mode no longer follows the default. When no
  // value could be made, the profile is not touched.
  return value && profile.WriteProfileString(kSection, KeyOfMode(mode), *value);
}

}  // namespace vexo::passw
