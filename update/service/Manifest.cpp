/*
 * Turns a signed text into a lookup of expected lengths and digests, and keeps that text and its
 * signature on disk for later runs. Verify checks the signature over the raw bytes and only then
 * hands them to Parse, which fills a map keyed by the folded path; Find folds its argument the
 * same way, so both sides must go through ManifestKey. RecordManifest stores the pair as it came,
 * and RecordedManifest reads it back through Verify again, so the copy on disk gets no more credit
 * than a fresh download. Failures come back as an empty optional, a null pointer, false or an
 * empty key.
 */
#include "update/service/Manifest.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

namespace vexo::renovo {
namespace {

// Takes exactly 64 digits of either case, so a trailing blank or a short digest refuses the line.
// Each pair makes one byte: "a7" gives 10 * 16 + 7 = 167.
std::optional<Sha256> DigestFromHex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  Sha256 d{};
  for (std::size_t i = 0; i < 32; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[2 * i + k];
      const int n = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (n < 0) return std::nullopt;
      v = v * 16 + n;
    }
    d[i] = static_cast<std::uint8_t>(v);
  }
  return d;
}

// The sizes are checked first, so the empty key that ReadMakerKey returns on failure ends here as
// "does not verify".
bool Ed25519Verifies(std::span<const std::uint8_t> text, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !ctx) return false;
  // Ed25519 does its own hashing, so the digest argument must stay null and the whole text goes
  // through in one call.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only 1 means a match; a mismatch gives 0 and other errors may be negative, so a test for
  // nonzero would accept failures.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), text.data(), text.size()) == 1;
}

}  // namespace

Sha256 Sha256Of(std::span<const std::uint8_t> bytes) {
  Sha256 d{};
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), d.data(), &size, EVP_sha256(), nullptr);
  return d;
}

std::string HexOf(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Gives every spelling of a path one form: "bin\\.\\rus//a.dll" becomes "BIN/RUS/A.DLL". A path
// with no real pieces gives an empty key, which Parse refuses.
std::wstring ManifestKey(std::wstring_view relative) {
  std::wstring key;
  std::size_t from = 0;
  while (from <= relative.size()) {
    // With no separator left, npos is cut down to the size; from then becomes size + 1 and the
    // loop ends.
    const std::size_t to = std::min(relative.find_first_of(L"/\\", from), relative.size());
    const std::wstring_view piece = relative.substr(from, to - from);
    if (!piece.empty() && piece != L".") {
      if (!key.empty()) key += L'/';
      key += piece;
    }
    from = to + 1;
  }
  return ToUpperAscii(key);
}

std::optional<Manifest> Manifest::Parse(std::string_view text) {
  Manifest m;
  bool haveDescription = false;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    std::string_view line = text.substr(from, to - from);
    from = to + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    if (line.substr(0, blank) == "description") {
      const auto d = DigestFromHex(line.substr(blank + 1));
      if (!d || haveDescription) return std::nullopt;
      m.m_description = *d;
      haveDescription = true;
      continue;
    }
    const auto digest = DigestFromHex(line.substr(0, blank));
    // The length sits between the first two blanks and the path is all the rest, so a path may
    // itself contain blanks.
    const std::size_t second = line.find(' ', blank + 1);
    // At most 15 digits pass, which keeps the sum below from overflowing 64 bits. For "1234" after
    // a digest, blank is 64 and second 69, a distance of 5 for 4 digits.
    if (!digest || second == std::string_view::npos || second == blank + 1 || second - blank > 16)
      return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : line.substr(blank + 1, second - blank - 1)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || !IsWellFormedUtf8(path)) return std::nullopt;
    const std::wstring key = ManifestKey(FromUtf8(path));
    // Two lines whose paths fold to the same key, such as "Bin/a.dll" and "bin\\A.DLL", refuse the
    // whole manifest rather than let one win.
    if (key.empty() || !m.m_entries.emplace(key, ManifestEntry{length, *digest}).second) return std::nullopt;
  }
  if (!haveDescription) return std::nullopt;
  return m;
}

std::optional<Manifest> Manifest::Verify(std::span<const std::uint8_t> text, std::span<const std::uint8_t> signature,
                                         std::span<const std::uint8_t> publicKey) {
  if (!Ed25519Verifies(text, signature, publicKey)) return std::nullopt;
  return Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

const ManifestEntry* Manifest::Find(std::wstring_view relative) const {
  const auto it = m_entries.find(ManifestKey(relative));
  return it == m_entries.end() ? nullptr : &it->second;
}

namespace {

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The new bytes go to a sibling in the same folder, so the rename stays on one file system and an
// earlier file remains until it is replaced.
bool WriteBeside(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path beside = path.string() + "_new";
  {
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  // The stream's scope has ended by now, so the file is closed before it is renamed.
  std::error_code ec;
  std::filesystem::rename(beside, path, ec);
  return !ec;
}

}  // namespace

bool RecordManifest(const std::filesystem::path& folder, std::span<const std::uint8_t> text,
                    std::span<const std::uint8_t> signature) {
  return WriteBeside(folder / kRecordedManifest, text) && WriteBeside(folder / kRecordedSignature, signature);
}

std::optional<Manifest> RecordedManifest(const std::filesystem::path& folder, std::span<const std::uint8_t> publicKey) {
  const auto text = ReadBytes(folder / kRecordedManifest);
  const auto signature = ReadBytes(folder / kRecordedSignature);
  if (!text || !signature) return std::nullopt;
  return Manifest::Verify(*text, *signature, publicKey);
}

// Length and digest come from the same bytes in memory, so they describe one state of the file. An
// empty file gives length 0, not nothing.
std::optional<ManifestEntry> DigestOfFile(const std::filesystem::path& path) {
  const auto bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  return ManifestEntry{bytes->size(), Sha256Of(*bytes)};
}

std::vector<std::uint8_t> ReadMakerKey() {
  const ProfileStore store = ProfileStore::Open(Hive::Machine);
  auto key = store.GetBinary(kMakerKeyPath, kMakerKeyValue);
  if (!key || key->size() != 32) return {};
  return *key;
}

}  // namespace vexo::renovo
