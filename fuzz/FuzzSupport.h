#pragma once
// What the fuzz targets share: a fixed cipher key (the fuzzer only needs one that stays put), an
// abort that libFuzzer reports as a finding and a scratch folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/link/crypto/Idea.h"
#include "platform/process/Process.h"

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

// A folder of this process for the targets that go through files, removed when it ends.
inline std::filesystem::path ScratchDir() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vexo-fuzz-" + std::to_string(vexo::ProcessId()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace fuzz
