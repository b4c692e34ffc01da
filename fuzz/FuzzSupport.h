#pragma once
// What the fuzz targets share: a fixed cipher key (the fuzzer only needs one that stays put) and
// an abort that libFuzzer reports as a finding.
#include <cstdint>
#include <cstdlib>

#include "common/link/crypto/Idea.h"

namespace fuzz {

inline const IdeaSchedule& FuzzCipher() {
  static const IdeaSchedule schedule = [] {
    IdeaSchedule s{};
    const std::uint8_t key[16] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
    IdeaSetKey(s, key);
    return s;
  }();
  return schedule;
}

inline void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzz
