/*
 * Drives the exchange with one lift unit from timer ticks and received messages. FirstRequest
 * starts polling until an answer identifies the unit; line addressing then sends a query to learn
 * whether the battery test is available, while slot and direct answers already tell. From then on
 * the status is asked periodically, and each battery block goes through TakeBlock, which extends
 * the curve and refreshes state, voltages and window. OnPacket serves the relayed modes and
 * OnFrame the direct one. End closes the procedure once, after which the event handlers do
 * nothing.
 */
#include "tools/battery/BatteryProcedure.h"

#include <array>

#include "common/link/netdoc/DevTypes.h"
#include "platform/text/Format.h"

namespace vexo::battery {

namespace {

constexpr std::uint32_t kConsole = 255, kConsoleSlot = 15;
constexpr std::uint8_t kCmdIdentify = 0, kCmdBattery = 23;
// The first data byte tells packed messages apart: 63 marks a query and its answer, 11 a command
// or a battery block.
constexpr std::uint8_t kQueryFirst = 63, kBlockFirst = 11;
constexpr std::uint32_t kKindAnswer = 26, kKindSlotPoll = 56, kKindSlotAnswer = 24, kKindSlotData = 14;
constexpr std::uint32_t kSubkindPoll = 0, kSubkindPacked = 18;

// The data byte of start (1), stop (2) or the status (0).
std::uint8_t BatteryCommand(Request request) {
  return request == Request::kStart ? 1 : request == Request::kStop ? 2 : 0;
}

// Bit 0x20 of the last byte is the sign. OnLineMessage takes it as no answer after a poll and as
// no test in a packed answer.
bool LastCharSaysNoAnswer(const CMesLU& mes) {
  return mes.Length() > 0 && (mes.Raw()[mes.Length() - 1] & 0x20) != 0;
}

// A byte past the end reads as 0, so a flag missing from a short message counts as not set.
std::uint8_t RawAt(const CMesLU& mes, std::size_t i) { return i < mes.Length() ? mes.Raw()[i] : 0; }

std::wstring Spinner(int count) {
  static constexpr std::array<const wchar_t*, 4> kChars{L" -", L" \\", L" |", L" /"};
  return kChars[static_cast<std::size_t>(count % 4)];
}

std::wstring DayAndTime(vexo::OleDate date) {
  const auto parts = date.ToParts();
  if (!parts) return {};
  return vexo::Format(L"%02d.%02d.%04d %02d:%02d", parts->day, parts->month, parts->year, parts->hour,
                      parts->minute);
}

}  // namespace

std::optional<CMesLU> RelayedRequest(Request request, const Target& t) {
  CMesLU mes;
  const auto u = static_cast<std::uint32_t>(t.u), s = static_cast<std::uint32_t>(t.s),
             a = static_cast<std::uint32_t>(t.a);
  if (t.LineAddressing()) {
    bool made = false;
    if (request == Request::kPoll)
      made = mes.Make(u, s, kConsole, kConsoleSlot, a, 58, kSubkindPoll);
    else if (request == Request::kQuery)
      made = mes.MakePacked(u, s, kConsole, kConsoleSlot, a, kQueryFirst, {});
    else {
      const std::array<std::uint8_t, 2> data{BatteryCommand(request), 0};
      made = mes.MakePacked(u, s, kConsole, kConsoleSlot, a, kBlockFirst, data);
    }
    return made ? std::optional<CMesLU>(mes) : std::nullopt;
  }
  if (request == Request::kQuery) return std::nullopt;
  if (request == Request::kPoll) {
    // Kind 56 of seven bytes: the slot message's header, its kind and a zero.
    const std::array<std::uint8_t, 1> zero{0};
    if (!mes.MakeRaw(u, s, kConsole, kConsoleSlot, zero)) return std::nullopt;
    std::array<std::uint8_t, CMesLU::kMaxLen> raw{};
    std::copy(mes.Raw().begin(), mes.Raw().end(), raw.begin());
    // Byte 5 holds the kind; changing it on a copy turns the message built by MakeRaw into a poll
    // with the same header.
    raw[5] = kKindSlotPoll;
    mes.SetRaw(std::span(raw.data(), mes.Length()));
    return mes;
  }
  const std::array<std::uint8_t, 2> data{4, BatteryCommand(request)};
  if (!mes.MakeRaw(u, s, kConsole, kConsoleSlot, data)) return std::nullopt;
  return mes;
}

bool DirectRequest(Request request, CPackV7& frame) {
  switch (request) {
    case Request::kPoll:
      return frame.SetServiceData(kCmdIdentify, {});
    case Request::kQuery:
      return false;
    case Request::kStatus:
      return frame.SetServiceData(kCmdBattery, {});
    case Request::kStart:
    case Request::kStop: {
      const std::array<std::uint8_t, 1> data{BatteryCommand(request)};
      return frame.SetServiceData(kCmdBattery, data);
    }
  }
  return false;
}

// m_baseTitle reads m_parts because parts has been moved from by then; this needs m_parts declared
// first in the class.
BatteryProcedure::BatteryProcedure(Parts parts) : m_parts(std::move(parts)), m_baseTitle(m_parts.baseTitle) {}

// The factors fit ScaleMaximum: 200 counts are 12.84 V with slot addressing and 12.64 V for type
// 12, on the 15 V scale, while 255 counts of another type reach about 4.3 V on the 6 V scale.
double BatteryProcedure::VoltsPerCount() const {
  if (m_parts.target.SlotAddressing()) return 0.0642;
  return m_unitType == 12 ? 0.0632 : 0.017;
}

void BatteryProcedure::End(std::uint32_t textId, bool stopTimers) {
  if (m_ended) return;
  // Set before the window shows its box, so an event arriving meanwhile cannot end the tool a
  // second time.
  m_ended = true;
  if (stopTimers)
    for (int id : {kTimerSpinner, kTimerPoll, kTimerQuery}) m_parts.window.KillTimer(id);
  m_parts.window.End(m_parts.text(textId));
}

void BatteryProcedure::FirstRequest() {
  m_parts.send.Send(Request::kPoll);
  m_parts.window.SetTimer(kTimerSpinner, kSpinnerMs);
  m_parts.window.SetTimer(kTimerPoll, kPollMs);
}

// Limits the whole search, a query included: 25 ticks of 500 ms turn the spinner and the 26th,
// after about 13 s, ends it. Whether the unit was identified by then picks the message.
void BatteryProcedure::Spin() {
  if (m_available) return;
  if (m_spinner < kSpinnerTicks) {
    ++m_spinner;
    m_parts.window.SetTitle(m_baseTitle + Spinner(m_spinner));
    return;
  }
  End(m_identified ? kStrNoTest : kStrNoAnswer);
}

void BatteryProcedure::OnTimer(int id) {
  if (m_ended) return;
  switch (id) {
    case kTimerSpinner:
      Spin();
      break;
    case kTimerPoll:
      m_parts.send.Send(Request::kPoll);
      break;
    case kTimerQuery:
      if (m_parts.target.mode == Mode::kDirect)
        m_parts.send.Send(Request::kStatus);
      else if (m_parts.target.LineAddressing())
        m_parts.send.Send(Request::kQuery);
      break;
    case kTimerStatus:
      m_parts.send.Send(Request::kStatus);
      break;
    default:
      break;
  }
}

void BatteryProcedure::OnPacket(const CPackLU& received) {
  if (m_ended || m_parts.target.mode == Mode::kDirect) return;
  CPackLU packet;
  packet.Copy(received);
  packet.Decode();
  // The whole packet or nothing: every block between 6 and 59 bytes, the last ending with it.
  std::vector<CMesLU> messages;
  std::size_t at = packet.ReadPos();
  while (at < packet.Length()) {
    CMesLU mes;
    if (!packet.MesAt(at, mes)) return;
    messages.push_back(mes);
  }
  if (at != packet.Length() || received.m_subnet != m_parts.target.n) return;
  for (const CMesLU& mes : messages) {
    // An earlier message of the same packet may have ended the procedure.
    if (m_ended) return;
    if (m_parts.target.LineAddressing())
      OnLineMessage(mes);
    else
      OnSlotMessage(mes);
  }
}

// Called when the unit has said whether it has the test. If so, the first status request goes out
// at once instead of after the first 2 s tick.
void BatteryProcedure::Available(bool available) {
  m_available = available;
  if (!available) {
    End(kStrNoTest);
    return;
  }
  m_parts.send.Send(Request::kStatus);
  m_parts.window.SetTimer(kTimerStatus, kStatusMs);
}

void BatteryProcedure::OnLineMessage(const CMesLU& mes) {
  const Target& t = m_parts.target;
  if (mes.Kind() != kKindAnswer) return;
  const bool fromUnit = mes.SrcLC() == static_cast<std::uint32_t>(t.u) &&
                        mes.SrcSlot() == static_cast<std::uint32_t>(t.s) &&
                        mes.Addr() == static_cast<std::uint32_t>(t.a);
  if (!fromUnit && !t.anySource) return;
  if (mes.Subkind() == kSubkindPoll) {
    // Polls repeat every 5 s, so a late second answer must not restart the query.
    if (m_identified) return;
    if (LastCharSaysNoAnswer(mes)) return End(kStrNoAnswer);
    m_unitType = mes.Length() > 8 ? RawAt(mes, 8) : 0;
    if (m_unitType != 12 && m_unitType != 14) return End(kStrNotZovrin);
    if (!(mes.Length() > 10 && (RawAt(mes, 10) & 4) != 0)) return End(kStrNoTest);
    m_identified = true;
    m_parts.window.KillTimer(kTimerPoll);
    m_parts.send.Send(Request::kQuery);
    m_parts.window.SetTimer(kTimerQuery, kQueryMs);
    return;
  }
  if (mes.Subkind() != kSubkindPacked) return;
  if (LastCharSaysNoAnswer(mes)) return End(kStrNoTest);
  if (mes.Length() <= 8) return;
  const std::uint8_t first = RawAt(mes, 8);
  if (first == kQueryFirst) {
    if (m_available) return;
    m_parts.window.KillTimer(kTimerSpinner);
    m_parts.window.KillTimer(kTimerQuery);
    m_parts.window.SetTitle(m_baseTitle);
    Available(mes.Length() > 11 && (RawAt(mes, 11) & 2) != 0);
    return;
  }
  if (first != kBlockFirst) return;
  std::array<std::uint8_t, 34> d{};
  mes.GetData34(d);
  // The same order as in the slot layout, but shifted by one: present is d[1] here and d[0] there.
  TakeBlock({m_parts.now(), d[1], d[2], d[3], d[4], d[5], d[6], d[7]});
}

void BatteryProcedure::OnSlotMessage(const CMesLU& mes) {
  const Target& t = m_parts.target;
  if (mes.SrcLC() != static_cast<std::uint32_t>(t.u) || mes.SrcSlot() != static_cast<std::uint32_t>(t.s))
    return;
  // This one answer both identifies the unit and tells, by mask 8 of byte 9, whether it has the
  // test, so no query follows.
  if (mes.Kind() == kKindSlotAnswer) {
    m_parts.window.KillTimer(kTimerPoll);
    m_identified = true;
    const bool available = mes.Length() >= 10 && (RawAt(mes, 9) & 8) != 0;
    if (!available) m_parts.window.KillTimer(kTimerSpinner);
    Available(available);
    return;
  }
  if (mes.Kind() == kKindSlotData && mes.Length() > 6 && RawAt(mes, 6) == 4) {
    std::array<std::uint8_t, 34> d{};
    mes.GetData34(d);
    TakeBlock({m_parts.now(), d[0], d[1], d[2], d[3], d[4], d[5], d[6]});
  }
}

void BatteryProcedure::OnFrame(const CPackV7& frame) {
  if (m_ended) return;
  const auto b = [&frame](std::size_t i) -> std::uint8_t {
    return i < static_cast<std::size_t>(frame.m_len) ? frame.m_frame[i] : 0;
  };
  if (frame.m_kind == 4 && frame.m_subkind == 3 && frame.m_commandFlag == 0) {
    if (frame.m_command == kCmdIdentify) {
      // A second answer would append the type and version to the title again.
      if (m_identified) return;
      m_unitType = b(14);
      m_baseTitle += DevTypeName(b(14), b(15), 0) + vexo::Format(L" %d.%d.%d", b(26), b(27), b(28));
      m_parts.window.SetTitle(m_baseTitle);
      m_identified = true;
      m_parts.window.KillTimer(kTimerPoll);
      m_parts.window.KillTimer(kTimerSpinner);
      Available((b(29) & 0x20) != 0);
      return;
    }
    if (frame.m_command == kCmdBattery) {
      // The direct layout's flags: bit 4 running, bit 3 good, bit 2 bad.
      const std::uint8_t raw = b(14);
      // Moves the bits to Point's order: raw 0x18 (running, good) becomes 1 | 2 = 3, and raw 0x04
      // (bad) stays 4.
      const auto flags = static_cast<std::uint8_t>(((raw >> 4) & 1) | (((raw >> 3) & 1) << 1) | (raw & 4));
      TakeBlock({m_parts.now(), b(17), b(19), b(18), b(20), b(21), flags, b(22)});
    }
    return;
  }
  if (frame.m_kind == 3 && frame.m_subkind == 5 && b(13) == 1) {
    // A frame of 22 bytes or more names a device and a unit and counts only if both match the
    // target; a shorter one counts as it is. b(13) was 1, so m_len is at least 14 and the
    // difference is not negative.
    const bool counted = frame.m_len - 14 >= 8 ? b(14) == m_parts.target.ownDevice &&
                                                     b(18) == static_cast<std::uint8_t>(m_parts.target.g)
                                               : true;
    if (!counted) return;
    m_parts.send.StopLink();
    End(kStrAllLinksBusy, false);
  }
}

void BatteryProcedure::OnNetLost() {
  if (m_ended) return;
  m_parts.send.StopLink();
  End(kStrNoLink, false);
}

void BatteryProcedure::TakeBlock(Point point) {
  m_curve.push_back(point);
  m_running = (point.flags & 1) != 0;
  m_minutes = point.minutes;
  std::wstring state;
  // A running test hides the result bits; afterwards bad wins if both are set.
  if (m_running)
    state = vexo::Format(m_parts.text(kStrMeasuring), int(point.minutes));
  else if ((point.flags & 6) == 0)
    state = m_parts.text(kStrUnknown);
  else
    state = m_parts.text((point.flags & 4) ? kStrBad : kStrGood);
  m_parts.window.SetState(state);
  m_parts.window.ShowStart(m_parts.text(m_running ? kStrStopTest : kStrStartTest));
  const int unitMinutes = m_parts.target.SlotAddressing() ? 20 : 120;
  // A next of 12 means 12 * 120 minutes, one day after the block, or with slot addressing 12 * 20
  // minutes, four hours.
  m_nextTest = vexo::OleDate(point.time.Value() + point.next * unitMinutes / (24.0 * 60.0));
  m_flags = point.flags;
  const double k = VoltsPerCount();
  m_uzar = point.uzar * k;
  m_ustart = point.ustart * k;
  m_ufinish = point.ufinish * k;
  m_parts.window.Invalidate();
}

void BatteryProcedure::OnStart() {
  if (m_ended) return;
  // m_running follows the unit's last block, not the button, so a second press before the next
  // block takes the same branch again.
  if (m_running) {
    const std::wstring question =
        vexo::Format(m_parts.text(kStrStopQuestion), int(m_minutes), DayAndTime(m_nextTest));
    if (m_parts.window.AskYesNo(question)) m_parts.send.Send(Request::kStop);
    return;
  }
  // The first point is time zero for the curve's labels, so points from before this start must go.
  m_curve.clear();
  m_parts.send.Send(Request::kStart);
}

}  // namespace vexo::battery
