/*
 * Turns bytes into a version and string table and back, and installs a loaded table for the whole
 * program. Reading takes the stamp first, then the entries, and the status records how far it got.
 * Loading reads the whole file, parses it, compares versions and only then calls
 * SetResourceModule, so a refusal leaves the module in use as it was.
 */
#include "platform/resources/LangLib.h"

#include <optional>

#include "platform/bytes/ByteReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'R', 'C'};

std::optional<std::uint32_t> ReadU32(ByteReader& r) {
  const auto low = r.ReadU16Le();
  if (!low) return std::nullopt;
  const auto high = r.ReadU16Le();
  if (!high) return std::nullopt;
  // 70000 is stored as 70 11 01 00: low half 0x1170, high half 0x0001, joined to 0x11170.
  return std::uint32_t(*low) | (std::uint32_t(*high) << 16);
}

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

LangLibFile ReadLangLib(std::span<const std::uint8_t> bytes) {
  LangLibFile file;
  ByteReader r(bytes);
  const auto magic = r.ReadBytes(4);
  if (!magic || !std::equal(magic->begin(), magic->end(), kMagic)) return file;
  const auto major = r.ReadU16Le();
  const auto minor = r.ReadU16Le();
  const auto build = r.ReadU16Le();
  const auto revision = r.ReadU16Le();
  if (!major || !minor || !build || !revision) return file;
  file.version = {*major, *minor, *build, *revision};
  // Set before the tables are read, so each early return below reports a good stamp with bad
  // tables.
  file.status = LangLibFile::Status::kBadTables;
  const auto count = ReadU32(r);
  if (!count) return file;
  // Kept apart from the result, so a failure at a later entry doesn't hand out the earlier ones.
  StringTable table;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto id = ReadU32(r);
    const auto size = ReadU32(r);
    // This check lets the text be dereferenced below without a test of its own; a length equal to
    // what remains passes.
    if (!id || !size || *size > r.Remaining()) return file;
    const auto text = r.ReadBytes(*size);
    // A number that occurs twice keeps its last text.
    table[*id] = FromUtf8(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  }
  if (r.Remaining() != 0) return file;  // a count that undersells the tables
  file.table = std::move(table);
  file.status = LangLibFile::Status::kOk;
  return file;
}

std::string WriteLangLib(const ModuleVersion& version, const StringTable& table) {
  std::string out(reinterpret_cast<const char*>(kMagic), 4);
  PutU16(out, version.major);
  PutU16(out, version.minor);
  PutU16(out, version.build);
  PutU16(out, version.revision);
  PutU32(out, static_cast<std::uint32_t>(table.size()));
  for (const auto& [id, text] : table) {
    const std::string utf8 = ToUtf8(text);
    PutU32(out, id);
    PutU32(out, static_cast<std::uint32_t>(utf8.size()));
    out += utf8;
  }
  return out;
}

LangLibLoad LoadLangLibAtLeast(const std::filesystem::path& file, const ModuleVersion& program) {
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return LangLibLoad::kNone;
  LangLibFile lib =
      ReadLangLib(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (lib.status == LangLibFile::Status::kNoStamp) return LangLibLoad::kNone;
  // Comes before the table check, so an older file with broken tables gives kOlder, not kNone.
  if (MajorMinorStamp(lib.version) < MajorMinorStamp(program)) return LangLibLoad::kOlder;
  if (lib.status != LangLibFile::Status::kOk) return LangLibLoad::kNone;
  SetResourceModule(std::make_shared<const StringTable>(std::move(lib.table)));
  return LangLibLoad::kLoaded;
}

}  // namespace vexo
