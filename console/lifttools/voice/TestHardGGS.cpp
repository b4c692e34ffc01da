/*
 * Records voice groups from the serial device into a ring and sends them back one at a time. Start
 * opens the port and writes the start frame, OnFrame fills the ring while recording is on, and
 * SendNext empties it from the front. m_lock guards the ring and also covers the writes in
 * SendNext and Stop.
 */
#include "console/lifttools/voice/TestHardGGS.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"

TestHardGGS::TestHardGGS(vexo::VoiceDeviceParts parts, vexo::LinkClock& clock)
    : CPortV7(clock), m_parts(std::move(parts)) {}

// The base is stopped even when Stop returned early, and while this class's overrides and ring
// still exist.
TestHardGGS::~TestHardGGS() {
  Stop();
  CPortV7::Stop();
}

void TestHardGGS::Start(std::uint8_t first, std::uint8_t second, std::string_view port) {
  if (m_running.load()) return;
  m_recording = true;
  {
    std::lock_guard lock(m_lock);
    m_ring.clear();
  }
  // Set before Open, because Stop in the catch below returns at once unless it is set.
  m_running = true;
  try {
    Open(port);
    CPackV7 start = vexo::DeviceStartFrame(first, second);
    vexo::SetDeviceEnds(start);
    Write(start);
    m_active = true;
  } catch (const ErrorXML&) {
    Stop();
    throw;
  }
}

void TestHardGGS::Stop() {
  if (!m_running.load()) return;
  std::lock_guard lock(m_lock);
  // Tested again under the lock: of two callers that both passed the first test, one sends the
  // stop frame.
  if (!m_running.load()) return;
  m_active = false;
  CPackV7 stop = vexo::DeviceStopFrame();
  vexo::SetDeviceEnds(stop);
  Write(stop);
  CPortV7::Stop();
  m_running = false;
}

void TestHardGGS::OnFrame(const CPackV7& frame) {
  if (!m_recording.load()) return;
  const auto data = vexo::DeviceVoiceData(frame);
  if (data.empty()) return;
  Group group{};
  // Longer data is cut to the group's 96 bytes; shorter data leaves zeros behind it.
  std::copy_n(data.begin(), std::min(data.size(), group.size()), group.begin());
  Append(group);
}

void TestHardGGS::Append(const Group& group) {
  std::lock_guard lock(m_lock);
  m_ring.push_back(group);
}

bool TestHardGGS::SendNext() {
  std::lock_guard lock(m_lock);
  if (m_ring.empty()) return false;
  vexo::VoicePayload payload{};
  std::copy(m_ring.front().begin(), m_ring.front().end(), payload.begin());
  // The group fills bytes 0 to 95 and this mark goes into byte 96.
  payload[vexo::kVoiceGroupBytes] = vexo::kListening;
  CPackV7 frame = vexo::DeviceVoiceFrame(payload);
  vexo::SetDeviceEnds(frame);
  Write(frame);
  m_ring.pop_front();
  return true;
}

std::size_t TestHardGGS::Recorded() const {
  std::lock_guard lock(m_lock);
  return m_ring.size();
}

void TestHardGGS::ReportError(const std::wstring& text, std::uint32_t code) {
  if (m_parts.report) m_parts.report(text, code);
}

void TestHardGGS::WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view name) {
  if (m_parts.wait)
    m_parts.wait(flag, name);
  else
    CPortV7::WaitFlag(flag, name);
}
