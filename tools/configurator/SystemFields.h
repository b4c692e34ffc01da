#pragma once
// The system page's fields in the parameter image: the unit's identifier and MAC address (each
// with a second place used when the first is erased), its link key, the ping lock, the time zone
// and the NTP server; and the unit's time service as its answer tells it. Plain values and
// functions; the page binds them to its controls. GUI thread.
//
// The key text typed on the page is never kept beyond the write and never logged: only the
// 16-byte key derived from it reaches the image.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/configurator/PageFields.h"

inline constexpr int kZoneCount = 50;  // zone indices 0..49; 50 is the combo's empty entry
inline constexpr std::uint32_t kStrMacBadChar = 123, kStrMacLength = 124, kStrKeyMismatch = 125;
inline constexpr int kCtlSysIdent = 1004, kCtlSysMac = 1005, kCtlSysKey = 1006, kCtlSysRepeat = 1007,
                     kCtlSysNtp = 1046;
inline constexpr wchar_t kKeyShown[] = L"********";

// The fields as the page shows them when it is created.
struct SystemFields {
  std::uint32_t ident = 1;
  std::wstring mac;
  bool keySet = false;  // the image holds a key: both key edits show kKeyShown
  bool ping = false;
  int zone = kZoneCount;
  std::wstring ntp;
  // The colours of the identifier and MAC edits: light green while their first place is erased.
  bool identErased = false, macErased = false;
};
SystemFields ReadSystem(const CParamImage& image);

// The controls as the user left them.
struct SystemInput {
  std::wstring ident, mac, key, repeat;
  bool ping = false;
  int zone = kZoneCount;
  std::wstring ntp;
};
// The first field that does not hold. The identifier and the MAC count only while their edits
// are open; the key pair only after an edit of either.
std::optional<PageError> CheckSystem(const SystemInput& input, bool identEnabled, bool keyChanged);
// Writes a checked input; true when a new key went into the image.
bool WriteSystem(CParamImage& image, const SystemInput& input, bool identEnabled, bool keyChanged);

// A count of seconds since 1900-01-01 00:00 split by the Gregorian calendar; the day of the week
// counts from 1, the weekday of 1900-01-01.
struct NtpDate {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, weekDay = 1;
  bool operator==(const NtpDate&) const = default;
};
NtpDate SplitNtpTime(std::uint64_t seconds);
// The zone's name, "UTC-12:00 Линия перемены дат" .. "UTC+14:00 о.Киритимати"; empty outside 0..49.
std::wstring ZoneName(int zone);
// The zone's offset from UTC in minutes, as its name begins; none outside 0..49.
std::optional<int> ZoneOffset(int zone);
// The time in the zone (any other index: UTC).
NtpDate ZoneTime(int zone, std::uint64_t seconds);
// The unit sends 32 bits, which wrap on 2036-02-07: a count that reads before 2000 is one era
// later.
std::uint64_t NtpSeconds(std::uint32_t wire);

// The unit's time service from its answers: zone, time (0: none), source, quality.
struct TimeState {
  int zone = 0xFF;
  std::uint32_t time = 0;
  int source = 0xFF;
  int quality = 0;
};
// Command 8's answer data (behind the command byte): byte 1 the zone, 2..5 the time low byte
// first, 6 the source, 7 the quality. A short answer fills what it carries.
void TakeTimeAnswer(TimeState& state, std::span<const std::uint8_t> data);

enum class TimeColour { None, Green, Yellow, Orange, Red };
struct TimeDisplay {
  std::wstring zone, local, source;
  TimeColour colour = TimeColour::None;
};
// The three read-only fields.
TimeDisplay ShowTime(const TimeState& state);
