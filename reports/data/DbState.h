#pragma once
// The conversions the report queries share: dates between local time and the databases' time (UTC
// when the dispatcher link's time shift is on, with its bias), and the lift event state between
// state codes and the Events table's packed state byte and fault-bit column. Plain functions,
// any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/time/OleDate.h"

// From the database's time to local time, and back; a date without a valid value, or one the
// conversion refuses, comes back unchanged.
vexo::OleDate FromDbTime(const vexo::OleDate& date);
vexo::OleDate ToDbTime(const vexo::OleDate& date);
// Equal within half a second; two dates without a value are the same.
bool SameDbTime(const vexo::OleDate& a, const vexo::OleDate& b);

// The hour of the day, 0 to 23; -1 for a date without a valid value or out of the calendar.
int HourOf(const vexo::OleDate& date);

// The packed state byte that decodes back to the code; none for a code no byte carries (above 55).
std::optional<std::uint8_t> PackEventState(std::uint32_t code);

// The masks of a list of state codes over the fault-bit column: A its bytes 0 to 3, P 4 to 7, B
// the two extra bytes, each read big-endian. Codes of 48 and above are ignored.
struct EventStateMasks {
  std::uint32_t A = 0;
  std::uint32_t P = 0;
  std::uint32_t B = 0;
  bool operator==(const EventStateMasks&) const = default;
};
EventStateMasks EventStateMask(const std::uint8_t* codes, std::size_t count);
// Whether the fault-bit column's bytes hold a bit of the masks, as the statements' condition on
// Sost (AddStates) tests them: true for masks all 0, like a condition left out.
bool SostHolds(std::span<const std::uint8_t> sost, const EventStateMasks& masks);
