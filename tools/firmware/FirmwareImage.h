#pragma once
// A firmware image file and its "IFD" descriptor, the last 64 bytes of the file. Plain functions;
// any thread.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// The whole file as it is written into a page.
struct FirmwareImage {
  std::vector<std::uint8_t> data;
  std::size_t Length() const { return data.size(); }
};

// The descriptor's values; m_Local, NumProc and TypProc are -1 until a file is read.
struct FirmwareTrailer {
  std::int64_t create = 0;  // seconds since 1970
  int classId = 0, platform = 0, typ = 0;
  int local = -1, numProc = -1, typProc = -1;
  int version[4] = {0, 0, 0, 0};
  int hardBoot = 0, softBoot = 0;
  std::wstring text;
};

inline constexpr std::size_t kImageBlock = 32, kTrailerBytes = 64;
// Seconds from 1900 to 1970.
inline constexpr std::int64_t kSeconds1900To1970 = 2208988800;

// The whole file; false (and an empty image) when it cannot be read or its length is not a
// multiple of 32.
bool ReadFirmwareImage(const std::filesystem::path& path, FirmwareImage& image);
// False without a descriptor ("IFD" in the last 64 bytes). Otherwise the values, and whether the
// CRC-32 of the descriptor's first 60 bytes equals the one stored at 60; a mismatch still gives
// the values.
bool ParseFirmwareTrailer(const FirmwareImage& image, FirmwareTrailer& trailer, bool& crcMatches);
// An unsigned 32-bit count of seconds since 1900 as seconds since 1970. The count wraps in
// February 2036, so values without their top bit are read as after the wrap, as NTP does:
// the values span 1968 to 2104.
std::int64_t Seconds1900ToUnix(std::uint32_t seconds);
// Local calendar text of seconds since 1970, by strftime's format.
std::wstring LocalTimeText(std::int64_t unixSeconds, const char* format);

// The batch check of a file named on the command line: the values of a readable image with a
// valid descriptor; ErrorXML with the text and path otherwise. `logLine` gets the line the main
// log shows.
FirmwareTrailer CheckFirmwareFile(const std::filesystem::path& path, std::wstring& logLine);
