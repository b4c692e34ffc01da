#pragma once
// One entry of a compiled string table: the number and its text in UTF-8.
#include <cstddef>
#include <cstdint>

namespace vexo::res {

struct ResEntry {
  std::uint32_t id;
  const char* utf8;
  std::size_t size;
};

}  // namespace vexo::res
