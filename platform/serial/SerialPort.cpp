/*
 * Works out how long bytes occupy the line and waits for a point in time.
 */
#include "platform/serial/SerialPort.h"

#include <thread>

namespace vexo {

namespace {
constexpr std::uint32_t kLineUsPerBaud = 10'560'000;
constexpr std::chrono::microseconds kFrameGap{4000};
// Below this the system timer cannot be trusted to wake us in time.
constexpr std::chrono::microseconds kSpin{1000};
}  // namespace

// Rounds down: 115200 baud gives 91, so 100 bytes pause for 9100 + 4000 microseconds. Baud 0
// leaves only the frame gap.
std::uint32_t SerialPort::ByteTimeUs(std::uint32_t baud) { return baud == 0 ? 0 : kLineUsPerBaud / baud; }

std::chrono::microseconds SerialPort::LinePause(std::uint32_t baud, std::size_t bytes) {
  return std::chrono::microseconds(std::int64_t(ByteTimeUs(baud)) * std::int64_t(bytes)) + kFrameGap;
}

void SerialPort::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  // Waking kSpin early leaves the rest to the yield loop; a past deadline returns at once.
  if (deadline - Clock::now() > kSpin) std::this_thread::sleep_until(deadline - kSpin);
  while (Clock::now() < deadline) std::this_thread::yield();
}

}  // namespace vexo
