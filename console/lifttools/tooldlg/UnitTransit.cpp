/*
 * Wraps single requests of kind 58 for the connecting dialogs: the identification, transit data
 * and the session's end, plus the timers that run while connecting.
 */
#include "console/lifttools/tooldlg/UnitTransit.h"

#include "console/lifttools/tooldlg/UnitRequests.h"

namespace vexo::tooldlg::transit {

void AskIdentity(CLift& lift) {
  const UnitRequest request{kAsk, kIdentSub};
  SendToUnit(lift, kHeader, {&request, 1});
}

void StartConnecting(CLift& lift, IDialogTimers& timers) {
  AskIdentity(lift);
  timers.SetTimer(kTimerAsk, kAskMs);
  timers.SetTimer(kTimerTick, kTickMs);
}

void StopConnecting(IDialogTimers& timers) {
  timers.KillTimer(kTimerAsk);
  timers.KillTimer(kTimerTick);
}

void Send(CLift& lift, std::span<const std::uint8_t> payload) {
  // An empty payload still carries the trailer byte, so a poll is a message with 65 alone behind
  // its head.
  const UnitRequest request{kAsk, kTransitSub, payload, kTrailer};
  SendToUnit(lift, payload.empty() ? kPollHeader : kHeader, {&request, 1});
}

void End(CLift& lift) {
  static constexpr std::uint8_t kEnd[] = {0x2F, 0x03, 0x00, 0x00};
  // Trailer 0 is a real byte on the wire; leaving it out would mean -1.
  const UnitRequest request{kAsk, kTransitSub, kEnd, 0};
  SendToUnit(lift, kHeader, {&request, 1});
}

}  // namespace vexo::tooldlg::transit
