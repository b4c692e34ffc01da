/*
 * Holds the edited image beside the image last read and the defaults, and turns field ids into a
 * byte and a mask. LoadReadImage starts an edit by making the first two equal; pages then read
 * with GetField and write with SetByte, which passes the table switch to the view and compares the
 * images again to set the buttons.
 */
#include "nvram/NvramModel.h"

#include <algorithm>
#include <bit>

#include "common/link/lu/DevValues.h"
#include "platform/text/Format.h"

namespace vexo::nvram {

namespace {

std::map<std::int32_t, FieldPos> MakeFieldMap() {
  std::map<std::int32_t, FieldPos> map;
  // Eight ids share a byte: id 19 gives (19 + 125) / 8 = 18, bit 0, and id 194 gives byte 39, bit
  // 7.
  const auto bits = [&](std::int32_t first, std::int32_t last) {
    for (std::int32_t id = first; id <= last; ++id)
      map[id] = {static_cast<std::uint8_t>((id + 125) / 8),
                 static_cast<std::uint8_t>(1u << ((id + 125) % 8))};
  };
  // Even ids are low nibbles, odd ones high nibbles.
  const auto nibbles = [&](std::int32_t first, std::int32_t last, std::int32_t offset) {
    for (std::int32_t id = first; id <= last; ++id)
      map[id] = {static_cast<std::uint8_t>((id - offset) / 2),
                 static_cast<std::uint8_t>(id % 2 ? 0xF0 : 0x0F)};
  };
  bits(19, 66);
  bits(99, 194);
  // Two ids share a byte: 208 is the low nibble of byte (208 - 120) / 2 = 44 and 247 the high one
  // of byte 63. The last eight ids use another offset and go back to bytes 40 to 43.
  nibbles(208, 247, 120);
  nibbles(248, 255, 168);
  return map;
}

// 0xA7 under mask 0xF0 gives 0xA0 >> 4 = 10.
int Extract(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) >> std::countr_zero(mask); }

}  // namespace

NvramModel::NvramModel(INvramView& view, INvramLog& log)
    : m_fieldMap(MakeFieldMap()), m_view(view), m_log(log) {}

void NvramModel::SetByte(std::size_t index, std::uint8_t value) {
  m_view.InvalidateBytePage();
  if (index == kTableByte) EnableTable(value == kTableOn);
  if (index >= kTimersFirst && index <= kTimersLast) {
    // Only a warning: the timers arrive from the defaults this way too.
    m_log.Put(vexo::Format(L"Attempt write to %d", index));
    m_view.Box(vexo::Format(L"Попытка несанкционированной записи %d", index));
  }
  // Stored before UpdateButtons, which compares the whole image.
  m_image[index] = value;
  UpdateButtons();
}

void NvramModel::UpdateButtons() {
  bool toDefault = false;
  for (std::size_t i = 0; i < m_image.size(); ++i)
    if (i != kTableByte && m_image[i] != m_imageDefault[i]) toDefault = true;
  const bool changed = m_image != m_imageRead;
  m_view.EnableButtons(changed, changed, toDefault);
}

void NvramModel::SetBit(std::uint8_t& byte, int bit, bool on) {
  const auto m = static_cast<std::uint8_t>(1u << (bit & 7));
  byte = on ? static_cast<std::uint8_t>(byte | m) : static_cast<std::uint8_t>(byte & ~m);
}

void NvramModel::SetHighNibble(std::uint8_t& byte, int value) {
  // Only the low four bits of the value count: 0x12 shifts to 0x120 and is cut to 0x20.
  byte = static_cast<std::uint8_t>(((value << 4) & 0xFF) | (byte & 0x0F));
}

void NvramModel::SetLowNibble(std::uint8_t& byte, int value) {
  byte = static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F));
}

FieldPos NvramModel::GetFieldPos(std::int32_t id) const { return m_fieldMap.at(id); }

int NvramModel::GetField(std::int32_t id) const {
  const FieldPos p = GetFieldPos(id);
  return Extract(m_image[p.byte], p.mask);
}

int NvramModel::GetDefaultField(std::int32_t id) const {
  const FieldPos p = GetFieldPos(id);
  return m_bDefaultsValid ? Extract(m_imageDefault[p.byte], p.mask) : -1;
}

bool NvramModel::MatchesDefault(std::uint8_t current, std::uint8_t def, std::uint8_t mask) const {
  return !m_bDefaultsValid || ((current ^ def) & mask) == 0;
}

void NvramModel::LoadReadImage(const CDevValues& values) {
  // Word n fills bytes 2n and 2n + 1. The results of the getters are not looked at, so the caller
  // makes sure first that all words are valid.
  for (std::size_t n = 0; n < m_imageRead.size() / 2; ++n) {
    values.GetLow(n, m_imageRead[2 * n]);
    values.GetHigh(n, m_imageRead[2 * n + 1]);
  }
  m_image = m_imageRead;
}

void NvramModel::ByteToBits(std::uint8_t value, std::array<bool, 8>& flags) {
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = ((value >> i) & 1) != 0;
}

}  // namespace vexo::nvram
