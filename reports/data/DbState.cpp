/*
 * Shifts dates between local and database time and translates lift state codes into the two forms
 * the Events table stores. Both date directions run through Shift, which hands its argument back
 * when the link's time shift is off or a conversion refuses, so callers have no error to handle.
 * EventStateMask turns a list of codes into three masks, and SostHolds applies them to a column's
 * bytes.
 */
#include "reports/data/DbState.h"

#include <cmath>

#include "common/link/disp/DispMsg.h"
#include "common/link/lu/FaultBits.h"

namespace {

// Dates count in days, so half a second is 0.5 / 86400.
constexpr double kHalfSecond = 5.787037037037037e-6;

// Big-endian over the bytes there are, as SQL Server reads a substring of a shorter string.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t count) {
  std::uint32_t v = 0;
  // Missing bytes are not padded: 12 34 read with count 4 gives 0x1234, not 0x12340000.
  for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) v = v << 8 | bytes[i];
  return v;
}

template <typename Convert>
vexo::OleDate Shift(const vexo::OleDate& date, Convert convert) {
  if (!CDispMsg::TimeShiftOn() || !date.IsValid()) return date;
  const auto parts = date.ToParts();
  if (!parts) return date;
  const auto moved = convert(*parts, CDispMsg::TimeShiftBias());
  if (!moved) return date;
  return vexo::OleDate::FromParts(*moved);
}

}  // namespace

vexo::OleDate FromDbTime(const vexo::OleDate& date) { return Shift(date, vexo::SystemToLocal); }
vexo::OleDate ToDbTime(const vexo::OleDate& date) { return Shift(date, vexo::LocalToSystem); }

bool SameDbTime(const vexo::OleDate& a, const vexo::OleDate& b) {
  if (!a.IsValid()) return !b.IsValid();
  if (!b.IsValid()) return true;
  return std::fabs(a.Value() - b.Value()) < kHalfSecond;
}

int HourOf(const vexo::OleDate& date) {
  if (!date.IsValid()) return -1;
  const auto parts = date.ToParts();
  return parts ? parts->hour : -1;
}

std::optional<std::uint8_t> PackEventState(std::uint32_t code) {
  // The high nibble 8 to B picks the fault byte and the low nibble its bit: code 14 is byte 2, bit
  // 2, so 0xA2.
  if (code <= 23) return static_cast<std::uint8_t>(0x80 + (code / 6) * 16 + code % 6);
  if (code <= 39) return static_cast<std::uint8_t>(0xE0 + (code - 24));
  if (code == 40) return 0xC0;
  if (code == 41) return 0xD4;
  if (code == 42) return 0xD5;
  // The byte's low nibble holds what lies above 40, so 55 is the last code a byte carries.
  if (code <= 55) return static_cast<std::uint8_t>(0xF0 | (code - 40));
  return std::nullopt;
}

EventStateMasks EventStateMask(const std::uint8_t* codes, std::size_t count) {
  CFaultBits bits;
  bits.m_count = 8;
  bits.m_extraCount = 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t code = codes[i];
    // These three codes must be caught before the general case, which would otherwise put 40 into
    // byte 6, bit 4 instead of an extra byte.
    if (code == 40) {
      bits.m_extra[0] |= 0x01;
    } else if (code == 41) {
      bits.m_extra[1] |= 0x10;
    } else if (code == 42) {
      bits.m_extra[1] |= 0x20;
    } else if (code < 48) {
      bits.m_flags[code / 6] |= static_cast<std::uint8_t>(1u << (code % 6));
    }
  }
  std::uint8_t b[10] = {};
  bits.Export(b, sizeof b);
  auto be32 = [&](int at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  return {be32(0), be32(4), std::uint32_t(b[8]) << 8 | b[9]};
}

bool SostHolds(std::span<const std::uint8_t> sost, const EventStateMasks& masks) {
  if (!masks.A && !masks.P && !masks.B) return true;
  const std::size_t n = sost.size();
  if (BigEndian(sost, 0, 4) & masks.A) return true;
  // The length decides where the extra bytes lie: at 4 in a 6-byte column, at 8 in a 10-byte one.
  // Only the latter has bytes for P.
  if (n == 10 && (BigEndian(sost, 4, 4) & masks.P)) return true;
  return (n == 6 && (BigEndian(sost, 4, 2) & masks.B)) || (n == 10 && (BigEndian(sost, 8, 2) & masks.B));
}
