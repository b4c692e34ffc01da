#pragma once
// The comparison of an installed file with its entry in the software description, which the check
// and the update run share: what the file holds (version stamp, last write, length and CRC-32)
// and whether the entry replaces it. Versions compare part by part as 16-bit numbers on both
// sides, so a part above 255 is neither cut nor spilled into the next. Plain functions; any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/time/OleDate.h"
#include "update/service/lib/BadLog.h"

namespace vexo::renovo {

struct InstalledState {
  std::array<std::uint16_t, 4> version{};  // 0.0.0.0 without a version stamp
  OleDate time = OleDate::Invalid();       // last write, local time, whole seconds
  std::optional<std::uint32_t> length, crc;
};

// The file's state; its length and CRC-32 only when asked for (a failure leaves them out, logged).
InstalledState ReadInstalled(const std::filesystem::path& path, bool withLengthAndCrc, CBadLog& log);

struct ListedState {
  std::array<std::int32_t, 4> version{};
  OleDate date = OleDate::Null();
  std::optional<std::uint32_t> Len, CRC;  // compared when both sides have them
};

// The first test that applies decides: length and CRC-32, then versions, then, with equal
// versions, a listed date later than the file's last write.
bool NeedsReplace(const InstalledState& installed, const ListedState& listed);

// "%d.%m.%Y" of the date; empty when unset, "Invalid DateTime" when not valid.
std::wstring DayText(const OleDate& date);
// " 1.2.3.4 05.03.2024 123 -> 1.2.3.5 06.03.2024 456" for a file, without the CRC-32s for a Part.
std::wstring FileVersionText(const InstalledState& installed, const ListedState& listed);
std::wstring PartVersionText(const InstalledState& installed, const ListedState& listed);

}  // namespace vexo::renovo
