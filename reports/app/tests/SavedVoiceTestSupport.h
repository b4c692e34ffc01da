#pragma once
// The saved talks' tests: stored talk frames, the bytes of a file and the values of a field over
// a report's records.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <span>
#include <vector>

#include "console/config/tests/ReportReader.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "platform/codec/G723Codec.h"

namespace tavrin_test {

// A 440 Hz tone coded by the console's codec, four G.723.1 frames per stored frame; the first
// `silent` ones are marked as not speech (type bits 01).
inline std::vector<std::array<std::uint8_t, 96>> ToneFrames(int count, int silent = 0) {
  vexo::G723Codec codec;
  std::vector<std::array<std::uint8_t, 96>> out;
  int n = 0;
  for (int f = 0; f < count; ++f) {
    std::array<std::int16_t, 960> pcm{};
    for (auto& s : pcm) s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (n++) / 8000.0));
    std::array<std::uint8_t, 96> frame{};
    CodeBlock(codec, std::span<const std::int16_t, 960>(pcm), frame);
    if (f < silent)
      for (int k = 0; k < 4; ++k) frame[k * 24] = static_cast<std::uint8_t>((frame[k * 24] & ~3) | 1);
    out.push_back(frame);
  }
  return out;
}

inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The field's first value in every record that has it, in order.
inline std::vector<std::wstring> Field(const configtest::Report& r, int tag) {
  std::vector<std::wstring> out;
  for (const auto& item : r.items)
    if (!item.isBreak && item.fields.count(tag)) out.push_back(item.fields.at(tag).at(0));
  return out;
}

}  // namespace tavrin_test
