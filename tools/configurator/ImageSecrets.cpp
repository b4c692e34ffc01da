/*
 * Builds the filters that hide the link key and passwords in the packet log. Each filter takes a
 * frame, works out which image addresses it carries and returns the overlap with one secret as
 * frame positions.
 */
#include "tools/configurator/ImageSecrets.h"

#include <algorithm>

#include "common/link/v7/PackV7.h"
#include "tools/configurator/MqttParams.h"
#include "tools/configurator/OwnFields.h"
#include "tools/configurator/PageFields.h"
#include "tools/configurator/WiFiParams.h"

namespace {

constexpr std::size_t kBlockBytes = kHeaderSizeV7 + 5;  // command, address, count, operation

}  // namespace

SecretSpan ImageBlockSecret(std::size_t first, std::size_t last) {
  return [first, last](std::span<const std::uint8_t> b,
                       std::size_t length) -> std::pair<std::size_t, std::size_t> {
    const std::size_t end = std::min(length, b.size());
    // The length test comes first because the later ones index into the header and command bytes.
    // Masking with 0x7F ignores the top bit, so both values of it match.
    if (end <= kBlockBytes || b[0] != 4 || (b[12] & 0x7F) != 3 || (b[kHeaderSizeV7] & 0x7F) != 1)
      return {0, 0};
    // Whatever the count says, every byte the frame carries is the image from the address on.
    const std::size_t address = std::size_t(b[kHeaderSizeV7 + 1]) | (std::size_t(b[kHeaderSizeV7 + 2]) << 8);
    // A block at address 1024 with 64 image bytes overlaps the key range 1035 to 1051 in full,
    // giving frame positions kBlockBytes + 11 up to kBlockBytes + 27. A block that starts or ends
    // inside a secret yields just the part it carries.
    const std::size_t from = std::max(first, address), to = std::min(last, address + (end - kBlockBytes));
    if (from >= to) return {0, 0};
    return {kBlockBytes + (from - address), kBlockBytes + (to - address)};
  };
}

void AddImageSecrets(CPortLog& log) {
  log.AddSecret(ImageBlockSecret(1035, 1051));
  // The whole text field is covered, not just the characters in use, so the password's length does
  // not show either.
  for (const std::size_t at : {kOwnPassword, kWiFiOutsidePassword, kWiFiOwnPassword, kMqttPassword})
    log.AddSecret(ImageBlockSecret(at, at + kImageText));
}
