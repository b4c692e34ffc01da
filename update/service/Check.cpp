/*
 * Reads the state of an installed file, decides whether a listed entry should replace it, and
 * words the two states for messages. ReadInstalled fills an InstalledState, leaving unset or
 * invalid what it could not read, and NeedsReplace skips the tests whose values are missing. The
 * text functions take the same pair of states.
 */
#include "update/service/Check.h"

#include <chrono>

#include "platform/text/Format.h"
#include "platform/time/LocalTime.h"
#include "platform/version/Version.h"
#include "update/service/BackupFiles.h"

namespace vexo::renovo {
namespace {

std::uint64_t Packed(const std::array<std::uint16_t, 4>& v) {
  return (std::uint64_t{v[0]} << 48) | (std::uint64_t{v[1]} << 32) | (std::uint64_t{v[2]} << 16) | v[3];
}

// Keeps the low 16 bits of each listed part, the width the installed version has.
std::array<std::uint16_t, 4> Parts16(const std::array<std::int32_t, 4>& v) {
  return {static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]), static_cast<std::uint16_t>(v[2]),
          static_cast<std::uint16_t>(v[3])};
}

}  // namespace

InstalledState ReadInstalled(const std::filesystem::path& path, bool withLengthAndCrc, CBadLog& log) {
  InstalledState state;
  if (const auto v = ReadFileVersion(path)) state.version = {v->major, v->minor, v->build, v->revision};
  std::error_code ec;
  // If the time cannot be read, state.time stays invalid and the date test in NeedsReplace does
  // not apply.
  const auto written = std::filesystem::last_write_time(path, ec);
  if (!ec) {
    const auto system = std::chrono::file_clock::to_sys(written);
    state.time = LocalOleDate(std::chrono::system_clock::to_time_t(system));
  }
  if (withLengthAndCrc) {
    std::uint32_t length = 0, crc = 0;
    ErrorRecord error;
    if (GetFileLenCRC(path, length, crc, error, log)) {
      state.length = length;
      state.crc = crc;
    }
  }
  return state;
}

bool NeedsReplace(const InstalledState& installed, const ListedState& listed) {
  // A difference here replaces the file even when the listed version is lower. Equal values do not
  // end the matter: the version and date tests still follow.
  if (installed.length && installed.crc && listed.Len && listed.CRC)
    if (*installed.length != *listed.Len || *installed.crc != *listed.CRC) return true;
  const std::uint64_t have = Packed(installed.version), want = Packed(Parts16(listed.version));
  if (have != want) return have < want;
  return installed.time.IsValid() && listed.date.IsValid() && listed.date.Value() > installed.time.Value();
}

std::wstring DayText(const OleDate& date) {
  // An unset date is sorted out first, so that it gives an empty text and not the invalid one.
  if (date.IsNull()) return {};
  const auto p = date.ToParts();
  if (!date.IsValid() || !p) return L"Invalid DateTime";
  return Format(L"%02d.%02d.%04d", p->day, p->month, p->year);
}

std::wstring PartVersionText(const InstalledState& installed, const ListedState& listed) {
  const auto& i = installed.version;
  const auto& l = listed.version;
  return Format(L" %d.%d.%d.%d %s -> %d.%d.%d.%d %s", i[0], i[1], i[2], i[3], DayText(installed.time), l[0], l[1],
                l[2], l[3], DayText(listed.date));
}

// A CRC-32 that is not known is shown as 0.
std::wstring FileVersionText(const InstalledState& installed, const ListedState& listed) {
  const auto& i = installed.version;
  const auto& l = listed.version;
  return Format(L" %d.%d.%d.%d %s %u -> %d.%d.%d.%d %s %u", i[0], i[1], i[2], i[3], DayText(installed.time),
                installed.crc.value_or(0), l[0], l[1], l[2], l[3], DayText(listed.date), listed.CRC.value_or(0));
}

}  // namespace vexo::renovo
