#pragma once
// The voice page's four bytes (1088..1091): the cabin's and the machine room's sensitivity
// (1..14, or 15 for automatic) and volume (1..15). A slider shows a byte out of its range at the
// nearer end; an automatic sensitivity shows 7. Plain functions.
#include <array>
#include <cstddef>

#include "tools/configurator/ParamImage.h"

inline constexpr std::size_t kVoiceAddress = 1088;
inline constexpr int kVoiceAuto = 15, kVoiceAutoShown = 7;
// Cabin sensitivity, cabin volume, machine-room sensitivity, machine-room volume.
inline constexpr std::array<int, 4> kVoiceMax = {14, 15, 14, 15};

struct VoiceFields {
  std::array<int, 4> pos{};
  bool autoCabin = false, autoRoom = false;  // the two sensitivities
};

VoiceFields ReadVoice(const CParamImage& image);
// The values as stored: a set automatic flag stores 15.
std::array<int, 4> VoiceValues(const VoiceFields& fields);
// Writes the four bytes; true when one of them differed.
bool WriteVoice(CParamImage& image, const VoiceFields& fields);
