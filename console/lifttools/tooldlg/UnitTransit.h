#pragma once
// What the keypad and the station terminal share: the identification they connect with (asked
// every 5 s, counted every second), the requests of the unit's transit (kind 58, sub-code 14)
// and the session's end. GUI thread.
#include <cstdint>
#include <span>
#include <string>

#include "console/shell/ConnectPorts.h"

class CLift;

namespace vexo::tooldlg {

inline constexpr const wchar_t* kNoAnswerText = L"Устройство не отвечает";

namespace transit {
inline constexpr int kTimerAsk = 0, kTimerTick = 2;
inline constexpr int kAskMs = 5000, kTickMs = 1000;
inline constexpr std::uint8_t kHeader = 8, kPollHeader = 60;
inline constexpr int kTrailer = 65;
inline constexpr std::uint32_t kAsk = 58, kIdentSub = 0, kTransitSub = 14;

// The identification, header 8.
void AskIdentity(CLift& lift);
// Asks and starts the two connection timers.
void StartConnecting(CLift& lift, IDialogTimers& timers);
void StopConnecting(IDialogTimers& timers);
// A transit request with the trailer 65: a key (header 8) or, without payload, a poll (60).
void Send(CLift& lift, std::span<const std::uint8_t> payload);
// The session's end: 2F 03 00 00 with the trailer 0.
void End(CLift& lift);
}  // namespace transit

}  // namespace vexo::tooldlg
