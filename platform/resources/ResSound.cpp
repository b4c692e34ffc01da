/*
 * Finds a sound by walking the table from the front, so the entries need no order and the first of
 * two equal numbers wins.
 */
#include "platform/resources/ResSound.h"

namespace vexo::res {
extern const SoundEntry kBuiltinSounds[];
extern const std::size_t kBuiltinSoundsCount;
}  // namespace vexo::res

namespace vexo {

std::optional<std::span<const std::uint8_t>> LoadResSound(std::uint32_t id) {
  for (std::size_t i = 0; i < res::kBuiltinSoundsCount; ++i) {
    const res::SoundEntry& e = res::kBuiltinSounds[i];
    if (e.id == id) return std::span<const std::uint8_t>(e.data, e.size);
  }
  return std::nullopt;
}

}  // namespace vexo
