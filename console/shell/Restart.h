#pragma once
// The console's restart with the same identity: how long to wait, whether the new instance may
// connect by itself, and what it gets through the private channel (the password and the count of
// recent restarts). Plain values, any thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Restarts after escaped exceptions that lie within one ten-minute window.
struct RestartHistory {
  std::uint32_t count = 0;
  std::int64_t windowStart = 0;  // seconds since 1970 of the window's first restart
  friend bool operator==(const RestartHistory&, const RestartHistory&) = default;
};

struct RestartPlan {
  std::chrono::seconds delay{1};
  RestartHistory history;  // what the new instance carries on
  bool autoConnect = true;
};

inline constexpr std::int64_t kRestartWindowSeconds = 600;
inline constexpr std::uint32_t kRestartsBeforeManual = 5;

// A restart after an escaped exception waits 1, 2, 4 ... at most 60 s as they follow each other;
// the fifth within ten minutes leaves the connect to the operator, so that a fault met at every
// start cannot loop for ever. Any other restart (the reconnect dialog) waits 1 s and starts over.
RestartPlan PlanRestart(const RestartHistory& previous, std::int64_t now, bool afterException);

// What the old instance hands to the new one.
struct RestartHandoff {
  std::wstring password;
  RestartHistory history;
  bool autoConnect = true;
  friend bool operator==(const RestartHandoff&, const RestartHandoff&) = default;
};

std::string EncodeHandoff(const RestartHandoff& handoff);
// Nothing for bytes that are not a whole hand-off.
std::optional<RestartHandoff> DecodeHandoff(std::span<const std::uint8_t> bytes);

#include <vector>

#include "console/shell/ZarvoLineInfo.h"

// Everything a restart needs, gathered by the application.
struct RestartRequest {
  ZarvoLineValues values;  // as parsed at start
  RestartIdentity identity;
  std::wstring password;  // the root's
  RestartHistory previous;
  bool afterException = false;
  std::int64_t now = 0;  // seconds since 1970
};

// What to start and how long to wait first; the password only in the hand-off, and only when
// the new instance may connect by itself.
struct RestartLaunch {
  std::vector<std::string> args;  // UTF-8, after the program's name
  std::string handoff;
  std::chrono::seconds delay{1};
};

RestartLaunch PrepareRestart(const RestartRequest& request);
