/*
 * Works out how the next instance starts and packs that into the bytes it receives. PrepareRestart
 * runs PlanRestart, puts the resulting history and connect flag into a hand-off and encodes it;
 * DecodeHandoff reads the same layout back: mark, count, window start (low half, then high), flag
 * byte, password length, UTF-8 password. Encoder and decoder must change together.
 */
#include "console/shell/Restart.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace {

constexpr char kMark[4] = {'V', 'X', 'R', 'S'};

// Lowest byte first whatever the machine's own order, which is what ReadU32 expects.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::optional<std::uint32_t> ReadU32(vexo::ByteReader& r) {
  const auto low = r.ReadU16Le();
  const auto high = low ? r.ReadU16Le() : std::nullopt;
  if (!high) return std::nullopt;
  return std::uint32_t(*low) | (std::uint32_t(*high) << 16);
}

}  // namespace

RestartPlan PlanRestart(const RestartHistory& previous, std::int64_t now, bool afterException) {
  RestartPlan plan;
  if (!afterException) return plan;
  // The window is fixed at its first restart and does not slide. A gap of exactly 600 s, or a
  // clock set back before windowStart, opens a new window with count 1.
  const bool sameWindow =
      previous.count > 0 && now >= previous.windowStart && now - previous.windowStart < kRestartWindowSeconds;
  plan.history =
      sameWindow ? RestartHistory{previous.count + 1, previous.windowStart} : RestartHistory{1, now};
  // Count 1 waits 1 s and count 4 waits 8 s; from count 7 on the shift gives 64, cut to 60.
  // Capping the exponent at 6 keeps the shift in range however large the count grows.
  const std::uint32_t doublings = std::min<std::uint32_t>(plan.history.count - 1, 6);
  plan.delay = std::chrono::seconds(std::min<std::int64_t>(std::int64_t(1) << doublings, 60));
  plan.autoConnect = plan.history.count < kRestartsBeforeManual;
  return plan;
}

std::string EncodeHandoff(const RestartHandoff& handoff) {
  std::string out(kMark, 4);
  PutU32(out, handoff.history.count);
  const auto start = static_cast<std::uint64_t>(handoff.history.windowStart);
  PutU32(out, static_cast<std::uint32_t>(start & 0xFFFFFFFFu));
  PutU32(out, static_cast<std::uint32_t>(start >> 32));
  out += handoff.autoConnect ? '\1' : '\0';
  const std::string password = vexo::ToUtf8(handoff.password);
  PutU32(out, static_cast<std::uint32_t>(password.size()));
  out += password;
  return out;
}

std::optional<RestartHandoff> DecodeHandoff(std::span<const std::uint8_t> bytes) {
  vexo::ByteReader r(bytes);
  const auto mark = r.ReadBytes(4);
  if (!mark || !std::equal(mark->begin(), mark->end(), reinterpret_cast<const std::uint8_t*>(kMark))) {
    return std::nullopt;
  }
  // Each read runs only if the one before it succeeded, so testing the last one, size, covers them
  // all.
  const auto count = ReadU32(r);
  const auto startLow = count ? ReadU32(r) : std::nullopt;
  const auto startHigh = startLow ? ReadU32(r) : std::nullopt;
  const auto autoConnect = startHigh ? r.ReadU8() : std::nullopt;
  const auto size = autoConnect ? ReadU32(r) : std::nullopt;
  // The length must match the remaining bytes exactly: trailing data is refused, and the password
  // read below cannot run short. A flag byte other than 0 or 1 is refused too.
  if (!size || *size != r.Remaining() || *autoConnect > 1) return std::nullopt;
  const auto text = r.ReadBytes(*size);
  RestartHandoff handoff;
  handoff.history.count = *count;
  handoff.history.windowStart =
      static_cast<std::int64_t>(std::uint64_t(*startLow) | (std::uint64_t(*startHigh) << 32));
  handoff.autoConnect = *autoConnect == 1;
  handoff.password =
      vexo::FromUtf8(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  return handoff;
}

RestartLaunch PrepareRestart(const RestartRequest& request) {
  const RestartPlan plan = PlanRestart(request.previous, request.now, request.afterException);
  RestartLaunch launch;
  for (const auto& arg : RestartArguments(request.values, request.identity))
    launch.args.push_back(vexo::ToUtf8(arg));
  RestartHandoff handoff;
  handoff.history = plan.history;
  handoff.autoConnect = plan.autoConnect;
  if (plan.autoConnect) handoff.password = request.password;
  launch.handoff = EncodeHandoff(handoff);
  launch.delay = plan.delay;
  return launch;
}
