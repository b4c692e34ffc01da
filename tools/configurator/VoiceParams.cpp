/*
 * Converts between the four stored voice bytes and slider positions with two automatic flags,
 * which override their sliders on the way back.
 */
#include "tools/configurator/VoiceParams.h"

#include <algorithm>

VoiceFields ReadVoice(const CParamImage& image) {
  VoiceFields f;
  for (std::size_t i = 0; i < 4; ++i) {
    const int b = image.Byte(kVoiceAddress + i);
    const bool sensitivity = i % 2 == 0;
    // 15 means automatic only at the even places; as a volume it is the top of the range.
    if (sensitivity && b == kVoiceAuto) {
      (i == 0 ? f.autoCabin : f.autoRoom) = true;
      f.pos[i] = kVoiceAutoShown;
    } else {
      // A stored 0 shows 1; 255 shows 14 or 15 by its place.
      f.pos[i] = std::clamp(b, 1, kVoiceMax[i]);
    }
  }
  return f;
}

std::array<int, 4> VoiceValues(const VoiceFields& f) {
  std::array<int, 4> v = f.pos;
  if (f.autoCabin) v[0] = kVoiceAuto;
  if (f.autoRoom) v[2] = kVoiceAuto;
  return v;
}

bool WriteVoice(CParamImage& image, const VoiceFields& fields) {
  const auto v = VoiceValues(fields);
  bool changed = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(v[i]);
    // Compared before the write, which would hide the difference.
    changed |= image.Byte(kVoiceAddress + i) != b;
    image.SetParamByte(kVoiceAddress + i, std::span(&b, 1));
  }
  return changed;
}
