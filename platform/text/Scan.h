#pragma once
// Reads the integer lists the structure files write with "%d,%d" and the like, the way the C
// library's wide scanf reads them: each number may have blanks and a sign before it, the
// separator must follow the number directly, and the scan stops at the first thing that does not
// fit. Digits beyond the 32-bit range wrap, as the platform's scanf does. Any thread may call it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vexo {

// Fills out[0], out[1], ... from "<n><sep><n><sep>..." and returns how many numbers were read;
// the entries not read keep their values.
std::size_t ScanInts(std::wstring_view text, wchar_t separator, std::span<std::int32_t> out);

}  // namespace vexo
