#include "tools/configurator/PageFields.h"

#include <algorithm>

#include "common/link/v7/PackV7.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/configurator/MqttParams.h"
#include "tools/configurator/WiFiParams.h"

std::wstring ReadImageText(const CParamImage& image, std::size_t address) {
  std::string ansi;
  for (std::size_t i = 0; i < kImageTextMax; ++i) {
    const std::uint8_t b = image.Byte(address + i);
    if (b < 32 || b == 0xFF) break;
    ansi += static_cast<char>(b);
  }
  return vexo::FromAnsi(ansi);
}

void WriteImageText(CParamImage& image, std::size_t address, const std::wstring& text) {
  std::string ansi = vexo::ToAnsi(text);
  ansi.resize(kImageTextMax, '\0');
  ansi.push_back('\0');
  image.SetParamByte(address, std::span(reinterpret_cast<const std::uint8_t*>(ansi.data()), ansi.size()));
}

std::size_t ImageTextLength(const std::wstring& text) { return vexo::ToAnsi(text).size(); }

std::optional<PageRefusal> CheckRange(int value, int lo, int hi, int field) {
  if (value >= lo && value <= hi) return std::nullopt;
  return PageRefusal{0, false, lo, hi, 0, field};
}

std::wstring PlatformRefusalText(const PageRefusal& r) {
  if (r.maxChars > 0) return vexo::Format(L"Введите не более %d символов.", r.maxChars);
  return vexo::Format(L"Введите целое число от %d до %d.", r.lo, r.hi);
}

SecretSpan ImageSecret(std::size_t address, std::size_t count) {
  return [address, count](std::span<const std::uint8_t> b,
                          std::size_t n) -> std::pair<std::size_t, std::size_t> {
    // Kind 4, sub-kind 3, command 1 either way: address, count and operation from byte 14, the
    // bytes from 18.
    constexpr std::size_t kBytes = kHeaderSizeV7 + 5;
    if (n <= kBytes || b.size() < kBytes || b[0] != 4 || (b[12] & 0x7F) != 3 ||
        (b[kHeaderSizeV7] & 0x7F) != 1)
      return {0, 0};
    const std::size_t block = std::size_t(b[kHeaderSizeV7 + 1]) | (std::size_t(b[kHeaderSizeV7 + 2]) << 8);
    const std::size_t end = block + (n - kBytes);
    const std::size_t from = std::max(block, address), to = std::min(end, address + count);
    if (from >= to) return {0, 0};
    return {kBytes + (from - block), kBytes + (to - block)};
  };
}

void AddPageSecrets(CPortLog& log) {
  for (const std::size_t at : {kWiFiOutsidePassword, kWiFiOwnPassword, kMqttPassword})
    log.AddSecret(ImageSecret(at, kImageText));
}
