#pragma once
// The NVRAM tool's model of a unit's NVRAM, owned by its main dialog: the image being edited, the
// image as the unit holds it, the unit's defaults with their received flags, and the map of the
// numbered bit and nibble fields to a byte and a mask. Every change a page makes enters through
// SetByte, which keeps the table switch and the SAVE, DEFAULT and TO_DEFAULT_VALUE buttons true.
// GUI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "nvram/NvramImage.h"
#include "nvram/NvramSeams.h"

class CDevValues;

namespace vexo::nvram {

class NvramModel {
 public:
  // Byte 17 switches the unit's parameter table on with this value; anything else is off.
  static constexpr std::size_t kTableByte = 17;
  static constexpr std::uint8_t kTableOn = 0x55;
  // Bytes 56 to 59: the timers, which no page edits.
  static constexpr std::size_t kTimersFirst = 56, kTimersLast = 59;

  NvramModel(INvramView& view, INvramLog& log);

  // Index 0 to 63 (the callers' contract).
  void SetByte(std::size_t index, std::uint8_t value);
  static void SetBit(std::uint8_t& byte, int bit, bool on);
  static void SetHighNibble(std::uint8_t& byte, int value);
  static void SetLowNibble(std::uint8_t& byte, int value);
  // Throws std::out_of_range for an id without a field: the pages pass only mapped ids.
  FieldPos GetFieldPos(std::int32_t id) const;
  // The field's value in m_image: 0 or 1 for a bit, 0 to 15 for a nibble.
  int GetField(std::int32_t id) const;
  // The same in m_imageDefault; -1 while the defaults are not valid.
  int GetDefaultField(std::int32_t id) const;
  // True while the defaults are not valid, else when the bytes agree in every bit of the mask.
  bool MatchesDefault(std::uint8_t current, std::uint8_t def, std::uint8_t mask) const;
  void EnableTable(bool on) { m_view.EnableTable(on); }
  // SAVE and DEFAULT while m_image differs from m_imageRead, TO_DEFAULT_VALUE while it differs
  // from the defaults outside the table switch.
  void UpdateButtons();
  // m_imageRead from words 0 to 31 of the unit's table, then copied into m_image.
  void LoadReadImage(const CDevValues& values);
  static void ByteToBits(std::uint8_t value, std::array<bool, 8>& flags);

  NvramImage m_image{};
  NvramImage m_imageRead{};
  NvramImage m_imageDefault{};
  std::array<bool, 64> m_defaultKnown{};
  bool m_bDefaultsValid = false;
  const std::map<std::int32_t, FieldPos> m_fieldMap;

 private:
  INvramView& m_view;
  INvramLog& m_log;
};

}  // namespace vexo::nvram
