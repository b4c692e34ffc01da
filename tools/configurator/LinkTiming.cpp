/*
 * Drives the link timing page from one table: reading, standard values, checking and writing all
 * walk the same rows, and a value's position in the array is its row. Values must pass
 * CheckLinkTiming before WriteLinkTiming, which narrows them to a byte unchecked.
 */
#include "tools/configurator/LinkTiming.h"

// Columns are address, mul, div, lo, hi, erased, standard, label and unit. Every row's hi times
// mul divided by div is at most 240, so a checked value neither overflows the byte nor turns into
// the erased mark 0xFF. A changed range or factor must keep this.
const std::array<LinkTimingRow, kLinkTimingRows> kLinkTiming = {{
    {1152, 1, 1, 1, 10, 5, 7, L"Максимальное число повторов пакета", L""},
    {1153, 10, 1, 1, 10, 2, 5, L"Ожидание подтверждения пакета", L"с"},
    {1154, 1, 1, 10, 240, 20, 20, L"Время жизни связи", L"мин"},
    {1155, 1, 10, 10, 600, 180, 20, L"Время подтверждения связи ", L"с"},
    {1156, 6, 1, 1, 40, 3, 3, L"Время жизни маршрута", L"мин"},
    {1157, 6, 1, 1, 40, 2, 1, L"Время анонса маршрута", L"мин"},
    {1158, 1, 1, 10, 240, 20, 20, L"Время жизни IP-MAC", L"мин"},
    {1159, 1, 1, 0, 120, 0, 80, L"Ожидание соединения после рестарта", L"с"},
    {1160, 1, 1, 2, 120, 10, 10, L"AutoDog", L"мин"},
}};

LinkTimingFields ReadLinkTiming(const CParamImage& image) {
  LinkTimingFields f;
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) {
    const LinkTimingRow& r = kLinkTiming[i];
    const int b = image.Byte(r.address);
    if (b == 0xFF) {
      f.values[i] = r.erased;
      f.changed = true;
    } else {
      // At 1153 a byte of 25 gives 25 * 1 / 10 = 2 seconds; the remainder is lost.
      f.values[i] = b * r.div / r.mul;
    }
  }
  return f;
}

LinkTimingValues StandardLinkTiming() {
  LinkTimingValues v{};
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) v[i] = kLinkTiming[i].standard;
  return v;
}

std::optional<PageError> CheckLinkTiming(const LinkTimingValues& values) {
  for (std::size_t i = 0; i < kLinkTimingRows; ++i)
    if (auto refused = CheckRange(values[i], kLinkTiming[i].lo, kLinkTiming[i].hi, static_cast<int>(i)))
      return refused;
  return std::nullopt;
}

void WriteLinkTiming(CParamImage& image, const LinkTimingValues& values) {
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) {
    const LinkTimingRow& r = kLinkTiming[i];
    // Multiplying first keeps precision. At 1155, 185 seconds becomes 185 * 1 / 10 = 18, which
    // reads back as 180.
    const auto b = static_cast<std::uint8_t>(values[i] * r.mul / r.div);
    image.SetParamByte(r.address, std::span(&b, 1));
  }
}
