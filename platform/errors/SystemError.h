#pragma once
// The system's error codes and their texts. On this platform a code is an errno value; the
// text is the system's own description of it, without a line break.
#include <cstdint>
#include <string>

namespace vexo {

// The codes callers tell apart, with this platform's numbers (SystemError.cpp pins them): they
// reach the logs and the error windows as they are.
inline constexpr std::uint32_t kSystemErrorNotFound = 2;       // no such file or folder
inline constexpr std::uint32_t kSystemErrorInterrupted = 4;    // a signal broke the call off
inline constexpr std::uint32_t kSystemErrorAccessDenied = 13;  // no permission
inline constexpr std::uint32_t kSystemErrorIsFolder = 21;      // a folder where a file was wanted
inline constexpr std::uint32_t kSystemErrorInvalid = 22;       // an argument or content refused
inline constexpr std::uint32_t kSystemErrorLinkLoop = 40;      // symbolic links that lead in a circle

// The calling thread's last error (errno).
std::uint32_t LastSystemError();
void SetLastSystemError(std::uint32_t code);
// The system's description of a code; "Unknown error N" style text for codes it does not know.
std::wstring SystemErrorText(std::uint32_t code);

}  // namespace vexo
