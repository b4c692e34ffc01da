#pragma once
// The program's version stamp: four 16-bit parts compiled in from the one project version, as a
// module's version information would carry them. Every program that links this file carries the
// stamp as a marked block of bytes, so that the version of a program file can be read from the
// file without running it; a language library's "VXRC" stamp is read the same way. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo {

struct ModuleVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  friend bool operator==(const ModuleVersion&, const ModuleVersion&) = default;
};

// The version every program of this build carries.
ModuleVersion ProgramVersion();

// "%05d%05d" of major and minor: two modules fit each other when these texts are equal.
std::wstring MajorMinorStamp(const ModuleVersion& version);

// The marked block for a version: a mark, the four parts little-endian and their complement.
std::string VersionStampBlock(const ModuleVersion& version);
// The version in a file: a language library's stamp, else the first stamp block in the file's
// bytes. Nothing when the file has neither or cannot be read.
std::optional<ModuleVersion> ReadFileVersion(const std::filesystem::path& path);

}  // namespace vexo
