#pragma once
// A part of an object that most objects never need, held behind a pointer and made on its first
// write; a read of a part never made sees a shared default instead, and makes nothing.
#include <memory>

namespace vexo {

// The part, made now if it was not.
template <typename Part, typename... Args>
Part& Made(std::unique_ptr<Part>& part, Args... args) {
  if (!part) part = std::make_unique<Part>(args...);
  return *part;
}

// The part, or a default one that is never written: a writer makes its own.
template <typename Part>
const Part& MadeOrNone(const std::unique_ptr<Part>& part) {
  static const Part none{};
  return part ? *part : none;
}

}  // namespace vexo
