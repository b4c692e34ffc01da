#pragma once
// The system's error codes and their texts. On this platform a code is an errno value; the
// text is the system's own description of it, without a line break.
#include <cstdint>
#include <string>

namespace vexo {

// The calling thread's last error (errno).
std::uint32_t LastSystemError();
void SetLastSystemError(std::uint32_t code);
// The system's description of a code; "Unknown error N" style text for codes it does not know.
std::wstring SystemErrorText(std::uint32_t code);

}  // namespace vexo
