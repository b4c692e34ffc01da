/*
 * Relays ready-coded voice between a serial device and the dispatch server. The free functions
 * build and read the device's frames; the class writes them through Send, which sets the
 * endpoints, and turns incoming voice frames into dispatch messages. m_running gates Start, Stop
 * and PutFrame, while m_lift is both the lift put into messages to the server and the one that
 * voice for the device must match.
 */
#include "console/lifttools/voice/ComMultiGGS.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"

namespace vexo {

namespace {

constexpr std::uint32_t kDeviceSub = 2;
constexpr int kCommandSubkind = 3;

CPackV7 DeviceCommand(std::span<const std::uint8_t> data) {
  CPackV7 frame;
  frame.m_kind = 4;
  frame.m_subkind = kCommandSubkind;
  frame.m_target.m_sub = kDeviceSub;
  frame.PackHeader();
  frame.AppendData(data);
  frame.UnpackHeader();
  return frame;
}

}  // namespace

CPackV7 DeviceStartFrame(std::uint8_t first, std::uint8_t second) {
  const std::uint8_t data[] = {kDeviceStartCommand, 1, first, second};
  return DeviceCommand(data);
}

CPackV7 DeviceStopFrame() {
  const std::uint8_t data[] = {kDeviceStopCommand};
  return DeviceCommand(data);
}

CPackV7 DeviceVoiceFrame(std::span<const std::uint8_t> payload) {
  CPackV7 frame;
  frame.m_target.m_sub = kDeviceSub;
  frame.SetKind7Data(payload.first(std::min(payload.size(), CDispMsg::kVoiceBytes)));
  return frame;
}

void SetDeviceEnds(CPackV7& frame) {
  CEndpointV7 target;
  target.m_sub = kDeviceSub;
  frame.SetEnds({}, target);
}

std::span<const std::uint8_t> DeviceVoiceData(const CPackV7& frame) {
  // The length is compared as a signed number before the subtraction, so a frame of 13 bytes or
  // fewer gives an empty span instead of a wrapped size. A length of 20 gives 7 bytes, 200 is cut
  // from 187 to 97. The span points into the frame and must not outlive it.
  if (frame.m_kind != 7 || frame.m_len <= static_cast<std::int32_t>(kHeaderSizeV7)) return {};
  const std::size_t n = std::min<std::size_t>(frame.m_len - kHeaderSizeV7, CDispMsg::kVoiceBytes);
  return std::span(frame.m_frame).subspan(kHeaderSizeV7, n);
}

}  // namespace vexo

ComMultiGGS::ComMultiGGS(Parts parts, vexo::LinkClock& clock) : CPortV7(clock), m_parts(std::move(parts)) {}

ComMultiGGS::~ComMultiGGS() {
  Stop();
  CPortV7::Stop();
}

void ComMultiGGS::Start(std::uint8_t first, std::uint8_t second, std::string_view port, std::uint32_t lift) {
  if (m_running.exchange(true)) return;
  m_lift = lift;
  try {
    Open(port);
    CPackV7 start = vexo::DeviceStartFrame(first, second);
    Send(start);
    m_active = true;
  } catch (const ErrorXML&) {
    // m_running is already true here, so Stop does its full work: it clears the lift and closes
    // the port.
    Stop();
    throw;
  }
}

void ComMultiGGS::Stop() {
  if (!m_running.load()) return;
  std::lock_guard lock(m_lock);
  // Checked again under the lock, because another Stop may have finished while this one waited.
  if (!m_running.load()) return;
  m_lift = 0;
  m_active = false;
  CPackV7 stop = vexo::DeviceStopFrame();
  // The stop command must go out before the port closes.
  Send(stop);
  CPortV7::Stop();  // cuts a pending re-open short, waits for it and closes
  m_running = false;
}

bool ComMultiGGS::Send(CPackV7& frame) {
  vexo::SetDeviceEnds(frame);
  return Write(frame);
}

bool ComMultiGGS::PutFrame(std::uint32_t lift, std::span<const std::uint8_t> data) {
  std::lock_guard lock(m_lock);
  if (!m_running.load() || lift != m_lift.load() || data.size() != CDispMsg::kVoiceBytes) return false;
  CPackV7 frame = vexo::DeviceVoiceFrame(data);
  return Send(frame);
}

void ComMultiGGS::OnFrame(const CPackV7& frame) {
  if (frame.m_kind != 7 || !m_parts.send) return;
  const auto data = vexo::DeviceVoiceData(frame);
  // Shorter data is padded with zeros: 7 data bytes give a payload with 90 zeros behind them.
  // m_lock is not taken here, since Stop holds it while the port shuts down.
  std::array<std::uint8_t, CDispMsg::kVoiceBytes> payload{};
  std::copy(data.begin(), data.end(), payload.begin());
  const CDispMsg::Ident16 ident = m_parts.voiceIdent ? m_parts.voiceIdent() : CDispMsg::Ident16{};
  const std::uint8_t mode = m_parts.voiceMode ? m_parts.voiceMode() : 0;
  CDispMsg message;
  if (message.MakeVoice(m_lift.load(), 0, payload, mode, ident)) m_parts.send(message);
}

void ComMultiGGS::ReportError(const std::wstring& text, std::uint32_t code) {
  if (m_parts.report) m_parts.report(text, code);
}

void ComMultiGGS::WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view name) {
  if (m_parts.wait)
    m_parts.wait(flag, name);
  else
    CPortV7::WaitFlag(flag, name);
}
