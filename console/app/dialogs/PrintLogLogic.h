#pragma once
// The journal selection dialog's rules without its window: the lift, message, owner and
// mechanic lists, the flag mask and values of the record type and state kind, and the request
// the confirmed selection sends to the dispatch server.
#include <cstdint>
#include <string>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "console/model/EventTexts.h"
#include "console/views/JournalLogic.h"

class CLift;
class CRootB;

namespace vexo::printlog {

// Flag bits of a record that the server compares.
inline constexpr std::uint32_t kBitOperator = 1u << 0;
inline constexpr std::uint32_t kBitState = 1u << 1;
inline constexpr std::uint32_t kBitKey = 1u << 2;
inline constexpr std::uint32_t kBitAllOperators = 1u << 31;
// The period end's request goes to 23:59:59 of its last day.
inline constexpr double kLastSecondOfDay = 86'399.0 / 86'400.0;

struct Masks {
  std::uint32_t mask = 0, values = 0;
  bool operator==(const Masks&) const = default;
};
// recordType 0 all, 1 operator, 2 lift; stateKind -1 all, 0 set, 1 set with the key, 2 reset.
Masks ComputeMasks(std::int32_t recordType, std::int32_t stateKind, bool allOperators);

// "<все>", the first entry of the lift and message lists.
std::wstring AllEntry();

struct LiftEntry {
  std::wstring text;
  CLift* lift = nullptr;
};
// "<все>" with no lift, then every lift in tree order as "street,house,lift".
std::vector<LiftEntry> LiftEntries(CRootB& root);

struct MessageEntry {
  std::wstring text;
  std::int32_t code = 0;
};
// "<все>" with -1, the lift messages with their status codes, the event texts 1 to 46 (each
// format in them, a slot's "%d:%d:%d" or a code's "0x%02X", shown as "…").
std::vector<MessageEntry> MessageEntries(const EventTextTable& events);
std::wstring ListedEventText(const std::wstring& text);

// An empty entry, then each distinct non-empty owner (or mechanic) text of the lifts once.
std::vector<std::wstring> OwnerEntries(CRootB& root);
std::vector<std::wstring> MechanicEntries(CRootB& root);

// The date of a time, its time of day cut to 00:00; other statuses stay.
OleDate DateOnly(const OleDate& time);

// The request of a confirmed selection: the period (end at its last second), the lift's
// identifier (0 all), the masks, the message code, the service key number and the three texts.
CDispMsg::OpenJour Request(const journal::LogSelection& selection);

}  // namespace vexo::printlog
