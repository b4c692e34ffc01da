#pragma once
// A language library: a data file beside the program ("ZarvoRC", ...) that carries a version
// stamp and string tables replacing the program's own texts. Layout, little-endian:
//   "VXRC", u16 major, minor, build, revision, u32 count,
//   count x (u32 number, u32 byte length, that many bytes of UTF-8 text).
// Reading checks every length against what remains: a file cut short, lying about a length or
// without the stamp gives no tables, never a crash. Any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/resources/Resources.h"
#include "platform/version/Version.h"

namespace vexo {

struct LangLibFile {
  enum class Status {
    kNoStamp,    // too short for the stamp, or another kind of file: no version information
    kBadTables,  // the stamp reads, the tables do not
    kOk,
  };
  Status status = Status::kNoStamp;
  ModuleVersion version;  // read when the status is not kNoStamp
  StringTable table;      // filled only when kOk
};

LangLibFile ReadLangLib(std::span<const std::uint8_t> bytes);

// A language library taken when its major and minor version is the program's or newer.
enum class LangLibLoad {
  kNone,    // no file, or no version information in it: the program's own texts
  kOlder,   // older than the program: refused, the program's own texts
  kLoaded,  // its tables are the resource module now
};
LangLibLoad LoadLangLibAtLeast(const std::filesystem::path& file, const ModuleVersion& program);
// The file's bytes for the version and the tables.
std::string WriteLangLib(const ModuleVersion& version, const StringTable& table);

}  // namespace vexo
