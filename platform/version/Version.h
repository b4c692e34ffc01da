#pragma once
// The program's version stamp: four 16-bit parts compiled in from the one project version, as a
// module's version information would carry them. Any thread.
#include <cstdint>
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

}  // namespace vexo
