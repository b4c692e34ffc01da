#pragma once
// The speech announcer of a type-14 unit (1120..1124): overall gain, two message languages,
// floors below ground and whether a floor 0 exists; and the sound test's frame data, made from
// the values on the page. Plain values and functions.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tools/configurator/PageFields.h"

inline constexpr std::size_t kRinAddress = 1120;
inline constexpr int kRinNoLanguage = 29;  // "----", stored as 255
inline constexpr int kRinGainMax = 15, kRinFloorsMax = 5;
inline constexpr std::uint8_t kRinSoundSubkind = 8, kCmdSoundTest = 1;
extern const std::array<const wchar_t*, 30> kRinLanguages;

struct RinFields {
  int gain = 0;
  int first = kRinNoLanguage, second = kRinNoLanguage;
  int floors = 0;
  bool floor0 = false;
  std::uint8_t flags = 0;  // byte 1124 as read: bits 1..7 stay
};

RinFields ReadRin(const CParamImage& image);
std::optional<PageError> CheckRin(const RinFields& f);
void WriteRin(CParamImage& image, const RinFields& f);
// Numerator and denominator of the gain index's factor.
std::pair<std::uint8_t, std::uint8_t> GainFactor(int gain);
// The 11 data bytes of the sound test (sub-kind 8, command 1).
std::vector<std::uint8_t> SoundTestData(const RinFields& f);
