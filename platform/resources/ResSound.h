#pragma once
// The programs' built-in sounds by number: WAVE files made at build time by vexo_soundgen
// (resources/sounds) and compiled into the program. Any thread may read; the bytes live as long
// as the process.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexo {

namespace res {

// One built-in sound: its number and its WAVE file's bytes.
struct SoundEntry {
  std::uint32_t id;
  const std::uint8_t* data;
  std::size_t size;
};

}  // namespace res

// The WAVE file of the sound, or nothing when the program has no sound of that number.
std::optional<std::span<const std::uint8_t>> LoadResSound(std::uint32_t id);

}  // namespace vexo
