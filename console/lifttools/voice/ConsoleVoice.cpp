/*
 * Builds the two voice links and the two self-tests from one set of parts, and routes the cabin's
 * voice to the serial link while that runs.
 */
#include "console/lifttools/voice/ConsoleVoice.h"

namespace vexo {

ConsoleVoice::ConsoleVoice(Parts parts) : m_direction(parts.card.direction) {
  if (!parts.card.detectors) {
    m_ownDetectors = std::make_unique<WebRtcVoiceDetectorFactory>();
    parts.card.detectors = m_ownDetectors.get();
  }
  ComMultiGGS::Parts serial;
  static_cast<VoiceDeviceParts&>(serial) = parts.device;
  serial.send = parts.card.send;
  serial.voiceMode = parts.card.voiceMode;
  serial.voiceIdent = parts.card.voiceIdent;
  LinkClock& line = parts.line ? *parts.line : SystemLinkClock();
  m_serial = std::make_unique<ComMultiGGS>(std::move(serial), line);
  m_softTest = std::make_unique<SoftSoundTest>(*parts.card.audio, parts.card.devices, parts.report);
  m_hardTest = std::make_unique<HardSoundTest>(parts.device, parts.report, line);
  // Comes last because it moves parts.card away; the serial link and the sound-card test above
  // still read from it.
  m_card = std::make_unique<MultiGGS>(std::move(parts.card));
}

ConsoleVoice::~ConsoleVoice() = default;

bool ConsoleVoice::SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> data) {
  if (!m_serial->Running()) return false;
  // The result is dropped on purpose of routing: a running serial link claims the voice even when
  // it refuses the frame, for instance for another lift.
  m_serial->PutFrame(lift, data);
  return true;
}

bool ConsoleVoice::IsTalking() const { return m_direction && m_direction->load() == kTalking; }

}  // namespace vexo
