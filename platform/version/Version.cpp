#include "platform/version/Version.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/resources/LangLib.h"
#include "platform/text/Format.h"

#ifndef VEXO_VERSION_MAJOR
#error "the build gives the project version"
#endif

namespace vexo {
namespace {

constexpr std::size_t kMarkSize = 12;
constexpr std::size_t kBlockSize = kMarkSize + 16;

constexpr std::array<unsigned char, kBlockSize> MakeStamp(std::uint16_t major, std::uint16_t minor,
                                                          std::uint16_t build, std::uint16_t revision) {
  std::array<unsigned char, kBlockSize> block = {0x7F, 'V', 'E', 'X', 'O', '-',
                                                 'S',  'T', 'A', 'M', 'P', 0x01};
  const std::uint16_t parts[4] = {major, minor, build, revision};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto inverted = static_cast<std::uint16_t>(~parts[i]);
    block[kMarkSize + 2 * i] = static_cast<unsigned char>(parts[i] & 0xFF);
    block[kMarkSize + 2 * i + 1] = static_cast<unsigned char>(parts[i] >> 8);
    block[kMarkSize + 8 + 2 * i] = static_cast<unsigned char>(inverted & 0xFF);
    block[kMarkSize + 8 + 2 * i + 1] = static_cast<unsigned char>(inverted >> 8);
  }
  return block;
}

// The program's own stamp, kept in the file even though only this file reads it.
[[gnu::used]] const std::array<unsigned char, kBlockSize> kStamp =
    MakeStamp(VEXO_VERSION_MAJOR, VEXO_VERSION_MINOR, VEXO_VERSION_PATCH, VEXO_VERSION_TWEAK);

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The version of a block that starts with the mark; nothing when its complement does not match.
std::optional<ModuleVersion> ReadBlock(const unsigned char* block) {
  std::uint16_t parts[4];
  for (int i = 0; i < 4; ++i) {
    parts[i] = Le16(block + kMarkSize + 2 * i);
    if (static_cast<std::uint16_t>(~parts[i]) != Le16(block + kMarkSize + 8 + 2 * i)) return std::nullopt;
  }
  return ModuleVersion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace

ModuleVersion ProgramVersion() {
  // Read through a volatile pointer, so the block is the one source of the version.
  const volatile unsigned char* stamp = kStamp.data();
  unsigned char copy[kBlockSize];
  for (std::size_t i = 0; i < kBlockSize; ++i) copy[i] = stamp[i];
  return ReadBlock(copy).value_or(ModuleVersion{});
}

std::wstring MajorMinorStamp(const ModuleVersion& version) {
  return Format(L"%05d%05d", static_cast<int>(version.major), static_cast<int>(version.minor));
}

std::string VersionStampBlock(const ModuleVersion& version) {
  const auto block = MakeStamp(version.major, version.minor, version.build, version.revision);
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

std::optional<ModuleVersion> ReadFileVersion(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  // The buffer keeps the last bytes of the block before, so that a stamp across two reads is met.
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<unsigned char> buffer(kBlockSize + kChunk);
  std::size_t kept = 0;
  bool first = true;
  while (true) {
    const std::size_t got = std::fread(buffer.data() + kept, 1, kChunk, file.get());
    const std::size_t have = kept + got;
    if (first) {
      first = false;
      if (have >= 4 && std::memcmp(buffer.data(), "VXRC", 4) == 0) {
        // A language library: its own stamp, from its header.
        const LangLibFile lib =
            ReadLangLib(std::span<const std::uint8_t>(buffer.data(), std::min<std::size_t>(have, 12)));
        if (lib.status != LangLibFile::Status::kNoStamp) return lib.version;
      }
    }
    for (std::size_t at = 0; at + kBlockSize <= have; ++at) {
      if (buffer[at] != kStamp[0] || std::memcmp(buffer.data() + at, kStamp.data(), kMarkSize) != 0) continue;
      if (auto version = ReadBlock(buffer.data() + at)) return version;
    }
    if (got == 0) return std::nullopt;
    kept = std::min(have, kBlockSize - 1);
    std::memmove(buffer.data(), buffer.data() + have - kept, kept);
  }
}

}  // namespace vexo
