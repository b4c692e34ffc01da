/*
 * The start succeeds at once unless abort is already set; linked stays false.
 */
#include "console/shell/ConsoleStart.h"

ConnectResult NoServerStart::Start(const ConnectRequest& /*request*/, std::atomic<bool>& abort) {
  ConnectResult result;
  result.connected = !abort.load();
  return result;
}

bool NoServerStart::Event(const CJourRecord& /*record*/) { return false; }
