/*
 * Reads, sets and describes errno values, passed around as unsigned 32-bit codes.
 */
#include "platform/errors/SystemError.h"

#include <cerrno>
#include <cstring>

#include "platform/text/Text.h"

namespace vexo {

// The header's numbers are written out by hand, so a platform whose errno values differ stops the
// build here.
static_assert(kSystemErrorNotFound == ENOENT);
static_assert(kSystemErrorInterrupted == EINTR);
static_assert(kSystemErrorAccessDenied == EACCES);
static_assert(kSystemErrorIsFolder == EISDIR);
static_assert(kSystemErrorInvalid == EINVAL);
static_assert(kSystemErrorLinkLoop == ELOOP);

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

void SetLastSystemError(std::uint32_t code) { errno = static_cast<int>(code); }

std::wstring SystemErrorText(std::uint32_t code) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  // The text may point into buf, so it is converted before buf goes out of scope.
  return FromUtf8(text ? text : "");
}

}  // namespace vexo
