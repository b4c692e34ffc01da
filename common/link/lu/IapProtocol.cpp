/*
 * Builds the requests for a lift unit's firmware pages and decodes the answers, in a packed and a
 * plain form. The packed form keeps each request value within six bits and spreads the fragment's
 * index and data over such values, while the plain form carries whole bytes. Decode fills an
 * Answer, from whose data DecodeModule and DecodeDescriptor read their fields; both also take raw
 * bytes and return nothing when there are too few. No function keeps state between calls.
 */
#include "common/link/lu/IapProtocol.h"

#include <algorithm>

#include "common/link/lu/MesLU.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace Iap {

std::array<std::uint8_t, kRequestBytes> Request(std::uint8_t code, std::uint8_t page) {
  return {static_cast<std::uint8_t>(code & 0x1F), static_cast<std::uint8_t>(page & 0x0F), 0, 0};
}

std::array<std::uint8_t, kFragmentRequestBytes> Fragment(std::uint8_t page, std::uint32_t index, bool more,
                                                         std::span<const std::uint8_t, kFragmentBytes> data) {
  std::array<std::uint8_t, kFragmentRequestBytes> r{};
  r[0] = static_cast<std::uint8_t>(kFragment | (more ? kMoreBit : 0));
  // The index is split three ways: bits 0 to 5 go to r[2], 6 to 11 to r[3], and 12 and 13 above
  // the page in r[1]. Index 5000 on page 2 gives r[1] = 0x12, r[2] = 8 and r[3] = 14. An index of
  // 16384 would wrap to 0.
  r[1] = static_cast<std::uint8_t>((page & 0x0F) | ((index >> 12) & 3) << 4);
  r[2] = static_cast<std::uint8_t>(index & 63);
  r[3] = static_cast<std::uint8_t>((index >> 6) & 63);
  // The 32 bytes and a zero, three into four.
  std::array<std::uint8_t, 33> bytes{};
  std::copy(data.begin(), data.end(), bytes.begin());
  // Eleven groups of three bytes become 44 values, which with the four in front fill all 48. The
  // bytes 0xAB, 0xCD, 0xEF turn into 0x2B, 0x36, 0x3C, 0x3B, low bits first.
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint8_t a = bytes[3 * g], b = bytes[3 * g + 1], c = bytes[3 * g + 2];
    r[4 + 4 * g] = a & 0x3F;
    r[5 + 4 * g] = static_cast<std::uint8_t>((b & 0x0F) << 2 | a >> 6);
    r[6 + 4 * g] = static_cast<std::uint8_t>((c & 0x03) << 4 | b >> 4);
    r[7 + 4 * g] = static_cast<std::uint8_t>(c >> 2);
  }
  return r;
}

Answer Decode(const CMesLU& mes) {
  Answer a;
  const std::uint8_t b0 = mes.DataAt(0), b1 = mes.DataAt(1);
  a.code = b0 & 0x1F;
  a.error = (b0 & kErrorBit) != 0;
  a.page = b1 & 0x0F;
  a.index = (std::uint32_t{mes.DataAt(2)} & 63) | (std::uint32_t{mes.DataAt(3)} & 63) << 6 |
            (std::uint32_t{b1} >> 4 & 3) << 12;
  // With the error bit set, dataLength stays 0, so DecodeModule and DecodeDescriptor return
  // nothing for such an answer.
  if (a.error)
    a.errorCode = mes.DataAt(4);
  else
    a.dataLength = mes.GetData40(a.data);
  return a;
}

std::optional<Module> DecodeModule(const Answer& a) {
  return DecodeModule(std::span<const std::uint8_t>(a.data.data(), a.dataLength));
}

std::optional<Module> DecodeModule(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  return Module{data[0], data[1], data[2], data[3]};
}

std::optional<Descriptor> DecodeDescriptor(const Answer& a) {
  return DecodeDescriptor(std::span<const std::uint8_t>(a.data.data(), a.dataLength));
}

std::optional<Descriptor> DecodeDescriptor(std::span<const std::uint8_t> data) {
  if (data.size() < 16) return std::nullopt;
  Descriptor d;
  d.state = data[0];
  d.active = data[1] == kActiveMark;
  // A high length byte of 0xFF counts as 0: the bytes 0x00, 0x40 and 0xFF mean 0x4000.
  const std::uint32_t high = data[6] == 0xFF ? 0 : data[6];
  d.length = data[2] | std::uint32_t{data[3]} << 8 | high << 16;
  d.hardware = data[4];
  d.software = data[5];
  std::string text;
  // A text that fills all eight bytes has no terminating zero, so the loop also stops at byte 16.
  for (std::size_t i = 8; i < 16 && data[i] != 0; ++i) text.push_back(static_cast<char>(data[i]));
  d.text = vexo::FromAnsi(text);
  return d;
}

std::array<std::uint8_t, 2> PlainRequest(std::uint8_t code, std::uint8_t page) { return {code, page}; }

std::vector<std::uint8_t> PlainFragment(std::uint8_t page, std::uint16_t offset, bool last,
                                        std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> m(4 + data.size());
  // The flag's sense is the reverse of Fragment's: this function is told when the fragment is the
  // last, not when more follow.
  m[0] = static_cast<std::uint8_t>(kFragment | (last ? 0 : kPlainMoreBit));
  m[1] = page;
  m[2] = static_cast<std::uint8_t>(offset & 0xFF);
  m[3] = static_cast<std::uint8_t>(offset >> 8);
  std::copy(data.begin(), data.end(), m.begin() + 4);
  return m;
}

PlainAnswer DecodePlain(std::span<const std::uint8_t> m) {
  // Thanks to this, an empty message decodes to code 0 without an error instead of reading out of
  // range.
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < m.size() ? m[i] : 0; };
  PlainAnswer a;
  a.code = at(0) & 0x7F;
  a.error = (at(0) & kPlainErrorBit) != 0;
  a.page = at(1);
  a.value = static_cast<std::uint16_t>(at(2) | at(3) << 8);
  if (a.error) a.errorCode = at(4);
  return a;
}

std::wstring IapErrorText(std::uint8_t code) {
  static const wchar_t* const kTexts[] = {
      L"Попытка записать в нестертую страницу памяти",
      L"Некорректная прошивка (ошибочная CRC заголовка)",
      L"Попытка записать в активную страницу памяти",
      L"Указан номер несуществующей страницы",
      L"Попытка записать страницу без инициализации процесса",
      L"Невозможно выполнить запись",
      L"Не выполнен предыдущий запрос",
      L"Попытка стереть активную страницу памяти",
      L"Попытка сделать активной страницу без данных",
      L"Ошибка входных данных IAP сервиса",
      L"Отсутствует FLASH память (для СМ3)",
      L"Запрет стирания 1 страницы памяти с данными (для СМ3)",
  };
  // Codes start at 1, so code 1 takes the first text and 12 the last. The order of the table is
  // the numbering; a text inserted in the middle would shift all those after it.
  if (code >= 1 && code <= std::size(kTexts)) return kTexts[code - 1];
  return L"???";
}

std::wstring ErrorSuffix(std::uint8_t code) { return vexo::Format(L" (%d) %s", code, IapErrorText(code)); }

std::string PageLockName(int subnet, int lineController, int slot, int address, int page) {
  // The closing brace matches the one that opens the prefix: 1, 2, 3, 4 and page 0 end the name in
  // 1_2_3_4_0}.lock. Programs exclude each other only if they build identical names, so the order
  // and separators must not change.
  return vexo::ToUtf8(kPageLockPrefix + vexo::Format(L"%d_%d_%d_%d_%d}", subnet, lineController, slot, address, page)) +
         ".lock";
}

}  // namespace Iap
