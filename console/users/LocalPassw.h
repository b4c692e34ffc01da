#pragma once
// The console's local passwords (settings mode, lift switch-on, service device), kept in the
// profile section "Passw" only as "iterations$salt$hash": PBKDF2-HMAC-SHA-256 over the password's
// UTF-8 bytes, a 16-byte salt and a 32-byte hash in lower-case hex. A value of any other form
// matches nothing, so a damaged or hand-edited profile refuses every entry. Pure functions
// except MakePasswValue, which draws a salt; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {
class AppProfile;
}

namespace vexo::passw {

inline constexpr std::wstring_view kSection = L"Passw";
inline constexpr std::wstring_view kKeyAdmin = L"PasswAdmin";
inline constexpr std::wstring_view kKeyOnLift = L"PasswOnLift";
inline constexpr std::wstring_view kKeySvetra = L"PasswSvetra";
inline constexpr std::wstring_view kKeyDefault = L"PasswDefault";
inline constexpr std::uint32_t kIterations = 100000;
inline constexpr std::uint32_t kMaxIterations = 10000000;

// The key of a password mode: 0 settings, 1 lift switch-on, 2 service device.
std::wstring_view KeyOfMode(int mode);

// Whether the entry, as typed (letter case counting), is the password of the stored value. The
// hash is compared in constant time.
bool Matches(std::wstring_view entry, std::wstring_view stored);

// Whether the value has the stored form (bounded iterations, salt and hash of their lengths), so
// that some password matches it.
bool IsStoredForm(std::wstring_view stored);

// A new stored value for the password, with a fresh salt from the cryptographic random source;
// none when the source fails.
std::optional<std::wstring> MakePasswValue(std::wstring_view password,
                                           std::uint32_t iterations = kIterations);

// The stored value the mode's entries are checked against: the mode's key, or "PasswDefault"
// when that is absent or empty; empty when both are.
std::wstring StoredValue(const AppProfile& profile, int mode);

// Writes a new value for the mode's key; false when no salt could be drawn or the profile could
// not be written.
bool SetPassw(AppProfile& profile, int mode, std::wstring_view password);

}  // namespace vexo::passw
