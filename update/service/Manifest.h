#pragma once
// The maker's signed manifest of an update tree, which stands in for a code-signature check: the
// SHA-256 of the software description and, per file below the installation root, its length and
// the SHA-256 of its plain bytes. It travels beside the description (address + ".manifest") with
// a detached Ed25519 signature (address + ".sig", the 64 signature bytes) and is believed only
// when that signature verifies under the maker's public key, which is installed with the service
// and never taken from the server.
//
// Text form, UTF-8, one item a line ("\n" or "\r\n"):
//   description <64 hexadecimal digits>
//   <64 hexadecimal digits> <length> <path below the root, '/' between its folders>
// Paths compare without regard to the case of ASCII letters, and '\' counts as '/'. A manifest
// that does not read whole is refused whole. Plain values; any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::renovo {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 Sha256Of(std::span<const std::uint8_t> bytes);
std::string HexOf(std::span<const std::uint8_t> bytes);

struct ManifestEntry {
  std::uint64_t length = 0;
  Sha256 digest{};
};

class Manifest {
 public:
  // The manifest when the signature over its bytes verifies under the 32-byte Ed25519 public key
  // and every line reads; nothing otherwise.
  static std::optional<Manifest> Verify(std::span<const std::uint8_t> text, std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> publicKey);
  // The lines alone, unsigned (for the server double, which writes them).
  static std::optional<Manifest> Parse(std::string_view text);

  const Sha256& Description() const { return m_description; }
  // The entry of the path below the root ("Bin/Zarvo.exe", "bin\\rus\\a.dll").
  const ManifestEntry* Find(std::wstring_view relative) const;

 private:
  Sha256 m_description{};
  std::map<std::wstring, ManifestEntry> m_entries;
};

// The path's key form: '/' between pieces, empty and "." pieces dropped, ASCII upper case.
std::wstring ManifestKey(std::wstring_view relative);

// The manifest and signature of the run that installed the files, kept beside the installed
// structure (and copied with it into a backup folder), so that a file put back later is believed
// only under the maker's signature too.
inline constexpr char kRecordedManifest[] = "Struct.manifest";
inline constexpr char kRecordedSignature[] = "Struct.sig";
// Writes both into the folder, each beside its place and then renamed over it; false on failure.
bool RecordManifest(const std::filesystem::path& folder, std::span<const std::uint8_t> text,
                    std::span<const std::uint8_t> signature);
// The folder's recorded manifest when it verifies under the key; nothing otherwise.
std::optional<Manifest> RecordedManifest(const std::filesystem::path& folder, std::span<const std::uint8_t> publicKey);
// The length and SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<ManifestEntry> DigestOfFile(const std::filesystem::path& path);

// The maker's public key as the machine hive holds it: the binary value "UpdateKey" of the key
// "VEXO\Renovo", 32 bytes. Empty when it is absent or has another size: then nothing verifies.
std::vector<std::uint8_t> ReadMakerKey();
inline constexpr wchar_t kMakerKeyPath[] = L"VEXO\\Renovo";
inline constexpr wchar_t kMakerKeyValue[] = L"UpdateKey";

}  // namespace vexo::renovo
