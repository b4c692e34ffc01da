/*
 * Codes microphone blocks into voice messages and decodes the cabin's payloads into a playback
 * queue. OnInput may first let the speech detector change the shared talk direction, then sends
 * either the fixed listen payload or coded speech. PutFrame decodes under m_lock and fills
 * m_queue, which GetOutput empties on the playback thread. Coder and decoder are separate objects,
 * so the two directions share no codec state.
 */
#include "console/lifttools/voice/MultiGGS.h"

#include <algorithm>
#include <cstring>

namespace vexo {

const VoicePayload& ListenPayload() {
  static const VoicePayload payload = [] {
    VoicePayload p{};
    p[0] = 0xC2;
    p[1] = 0x3A;
    p[2] = 0xB6;
    p[3] = 0x52;
    for (std::size_t f = 1; f < kVoiceFrames; ++f) p[f * G723Codec::kFrameBytes] = 0x03;
    p[96] = kListening;
    return p;
  }();
  return payload;
}

}  // namespace vexo

void CodeBlock(vexo::G723Codec& codec, CopyWav::Block block,
               std::span<std::uint8_t, vexo::kVoiceGroupBytes> group) {
  using vexo::G723Codec;
  // Frame 2, for example, takes samples 480 to 719 and fills bytes 48 to 71.
  for (std::size_t f = 0; f < vexo::kVoiceFrames; ++f)
    codec.Coder_G723_1(block.subspan(f * G723Codec::kFrameSamples).first<G723Codec::kFrameSamples>(),
                       group.subspan(f * G723Codec::kFrameBytes).first<G723Codec::kFrameBytes>());
}

void DecodeGroup(vexo::G723Codec& codec, std::span<const std::uint8_t> group, CAudioQueue::Block& block) {
  using vexo::G723Codec;
  block = {};
  std::array<std::int16_t, CopyWav::kBlockSamples> pcm{};
  // Only whole frames are read: a group of 50 bytes gives two, and the samples of the other two
  // stay zero. The block still gets its full length of 1920 bytes.
  for (std::size_t f = 0; f < vexo::kVoiceFrames && (f + 1) * G723Codec::kFrameBytes <= group.size(); ++f) {
    auto frame = group.subspan(f * G723Codec::kFrameBytes).first<G723Codec::kFrameBytes>();
    std::span<std::int16_t, G723Codec::kFrameSamples> out(pcm.data() + f * G723Codec::kFrameSamples,
                                                          G723Codec::kFrameSamples);
    // Only speech frames reach the decoder: the others are silence or comfort noise of a coder
    // the decoder does not follow.
    if (vexo::IsSpeechFrame(frame[0]))
      codec.Decoder_G723_1(out, frame);
    else
      std::copy(vexo::NearSilentBlock().begin(), vexo::NearSilentBlock().end(), out.begin());
  }
  std::memcpy(block.m_sound.data(), pcm.data(), CopyWav::kBlockBytes);
  block.m_word = CopyWav::kBlockBytes;
}

MultiGGS::MultiGGS(Parts parts) : CopyWav(*parts.audio, parts.devices), m_parts(std::move(parts)) {}

MultiGGS::~MultiGGS() { Stop(); }

void MultiGGS::Start(std::uint32_t lift) {
  // Ends the old threads first, because the coder, counters and detector reset below belong to the
  // capture thread while it runs.
  Stop();
  m_coder.Init_G723_1();
  {
    std::lock_guard lock(m_lock);
    m_decoder.Init_G723_1();
  }
  m_parts.direction->store(vexo::kListening);
  m_listenCount = 0;
  m_lastCount = 0;
  // Made before capture starts: the capture thread uses it from the first block on.
  m_detector = m_parts.detectors ? m_parts.detectors->Create() : nullptr;
  if (m_detector) m_detector->SetMode(3);
  // Set before capture starts, as the first recorded block may already be sent with it.
  m_lift = lift;
  try {
    CopyWav::Start();
  } catch (...) {
    m_lift = 0;
    m_detector.reset();
    throw;
  }
}

void MultiGGS::Stop() {
  // The lock is held while CopyWav::Stop waits for the capture callback and the playback thread.
  // OnInput, GetOutput and OnStop must therefore not take m_lock, or Stop would deadlock.
  std::lock_guard lock(m_lock);
  CopyWav::Stop();
  m_lift = 0;
  m_detector.reset();
}

// Gives 0 to 4, the number of 240-sample frames with speech; 0 also when there is no detector.
int MultiGGS::CountSpeech(Block block) {
  if (!m_detector) return 0;
  int count = 0;
  for (std::size_t f = 0; f < vexo::kVoiceFrames; ++f)
    count += m_detector->IsSpeech(block.subspan(f * 240).first<240>()) ? 1 : 0;
  return count;
}

void MultiGGS::OnInput(Block block) {
  std::atomic<std::uint8_t>& direction = *m_parts.direction;
  const vexo::VoiceOptions options = m_parts.options ? m_parts.options() : vexo::VoiceOptions{};
  if (options.shortDial) {
    if (options.useVad) {
      const int count = CountSpeech(block);
      const std::uint8_t now = direction.load();
      std::uint8_t next = now;
      // One speech frame of the four is enough to start talking, while going back to listening
      // takes a whole block without speech. Without a detector the count is 0, so talking falls
      // back to listening at the next block.
      if (count == 0 && now == vexo::kTalking) next = vexo::kListening;
      if (count > 0 && now == vexo::kListening) next = vexo::kTalking;
      if (next != now) {
        direction.store(next);
        if (m_parts.post) m_parts.post(vexo::kMsgVoiceDirection, 0);
      }
    } else if (direction.load() == vexo::kTalking) {
      const int count = CountSpeech(block);
      if (count != m_lastCount) {
        m_lastCount = count;
        if (m_parts.post) m_parts.post(vexo::kMsgVoiceLevel, std::uintptr_t(count));
      }
    }
  }
  vexo::VoicePayload payload{};
  if (direction.load() == vexo::kListening) {
    ++m_listenCount;
    // Counts 1 to 6 are sent, 7 is skipped, 8 is sent. Talking sets the count back to 0, so the
    // next pause again begins with six payloads in a row.
    if (m_listenCount > 5 && (m_listenCount & 1)) return;
    payload = vexo::ListenPayload();
  } else {
    CodeBlock(m_coder, block,
              std::span<std::uint8_t, vexo::kVoiceGroupBytes>(payload.data(), vexo::kVoiceGroupBytes));
    payload[96] = vexo::kTalking;
    m_listenCount = 0;
  }
  Send(payload);
}

void MultiGGS::Send(const vexo::VoicePayload& payload) {
  if (!m_parts.send) return;
  CDispMsg message;
  const CDispMsg::Ident16 ident = m_parts.voiceIdent ? m_parts.voiceIdent() : CDispMsg::Ident16{};
  const std::uint8_t mode = m_parts.voiceMode ? m_parts.voiceMode() : 0;
  if (message.MakeVoice(m_lift.load(), 0, payload, mode, ident)) m_parts.send(message);
}

bool MultiGGS::PutFrame(std::uint32_t lift, std::span<const std::uint8_t> data) {
  std::lock_guard lock(m_lock);
  if (!Running() || lift != m_lift.load() || data.size() != CDispMsg::kVoiceBytes) return false;
  CAudioQueue::Block block;
  // Leaves out byte 96, the direction mark, which is not coded voice.
  DecodeGroup(m_decoder, data.first(vexo::kVoiceGroupBytes), block);
  m_queue.Put(block);
  return true;
}

bool MultiGGS::GetOutput(CAudioQueue::Block& block) { return m_queue.Get(block); }

// The empty block wakes a playback thread waiting in Get. CopyWav::Stop has cleared m_running by
// then, so the thread ends.
void MultiGGS::OnStop() { m_queue.Put({}); }
