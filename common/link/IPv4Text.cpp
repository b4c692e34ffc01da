/*
 * Turns four address bytes into dotted text and back, leaving the reading to ScanSeparatedInts.
 */
#include "common/link/IPv4Text.h"

#include "common/link/ScanText.h"
#include "platform/text/Format.h"

std::wstring IPv4ToText(const IPv4Bytes& a) { return vexo::Format(L"%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

IPv4Bytes IPv4FromText(std::wstring_view text) {
  // Zeroed first because the scan leaves unread parts untouched: "10.1" gives 10.1.0.0.
  std::int32_t parts[4] = {};
  ScanSeparatedInts(text, L'.', parts);
  return {static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]), static_cast<std::uint8_t>(parts[2]),
          static_cast<std::uint8_t>(parts[3])};
}
