/*
 * Looks up a right's name by adding its code to one base string id, so the names must be
 * consecutive.
 */
#include "console/users/Rights.h"

#include "common/link/errors/ErrorXML.h"

namespace {
constexpr std::uint32_t kStrFirstRight = 42073;
}

std::wstring RightText(int code) {
  if (code < 0 || code >= kRightCodes) return L"?";
  return StrFromRes(kStrFirstRight + static_cast<std::uint32_t>(code));
}
