/*
 * Decides frame by frame whether there is speech, either by running the audio through WebRTC's
 * audio processing or by replaying decisions a test has queued. The WebRTC side folds its whole
 * setup into one pointer: if creation or configuration fails it is null, and then its queries
 * answer false and the factory hands out nothing. The scripted side keeps its data in one
 * mutex-guarded script shared by the factory and the detectors it makes, so a test can feed and
 * read it through the factory while a detector is in use.
 */
#include "platform/codec/VoiceDetector.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace vexo {

namespace {
constexpr int kRate = 8000;
constexpr std::size_t kPiece = kRate / 100;  // the library's 10 ms

// A higher mode maps to a lower likelihood setting; the default branch serves mode 3 alone,
// because SetMode refuses values outside 0 to 3.
webrtc::VoiceDetection::Likelihood LikelihoodOfMode(int mode) {
  switch (mode) {
    case 0:
      return webrtc::VoiceDetection::kHighLikelihood;
    case 1:
      return webrtc::VoiceDetection::kModerateLikelihood;
    case 2:
      return webrtc::VoiceDetection::kLowLikelihood;
    default:
      return webrtc::VoiceDetection::kVeryLowLikelihood;
  }
}
}  // namespace

struct WebRtcVoiceDetector::State {
  std::unique_ptr<webrtc::AudioProcessing> apm;
  webrtc::AudioFrame frame;
};

WebRtcVoiceDetector::WebRtcVoiceDetector() : m_state(std::make_unique<State>()) {
  m_state->apm.reset(webrtc::AudioProcessing::Create());
  if (!m_state->apm) return;
  webrtc::VoiceDetection* vad = m_state->apm->voice_detection();
  if (vad->Enable(true) != webrtc::AudioProcessing::kNoError ||
      vad->set_frame_size_ms(10) != webrtc::AudioProcessing::kNoError)
    m_state->apm.reset();
}

WebRtcVoiceDetector::~WebRtcVoiceDetector() = default;

bool WebRtcVoiceDetector::Ready() const { return m_state->apm != nullptr; }

bool WebRtcVoiceDetector::SetMode(int mode) {
  if (!m_state->apm || mode < 0 || mode > 3) return false;
  return m_state->apm->voice_detection()->set_likelihood(LikelihoodOfMode(mode)) ==
         webrtc::AudioProcessing::kNoError;
}

bool WebRtcVoiceDetector::IsSpeech(std::span<const std::int16_t, kFrameSamples> samples) {
  if (!m_state->apm) return false;
  bool speech = false;
  webrtc::AudioFrame& f = m_state->frame;
  // Three passes, starting at samples 0, 80 and 160. There is no early exit on speech, so the
  // library is given the whole frame and its running estimates see no gaps.
  for (std::size_t at = 0; at < kFrameSamples; at += kPiece) {
    f.sample_rate_hz_ = kRate;
    f.num_channels_ = 1;
    f.samples_per_channel_ = kPiece;
    std::copy_n(samples.begin() + at, kPiece, f.data_);
    // A piece the library refuses counts as no speech, while the other pieces still decide the
    // frame.
    if (m_state->apm->ProcessStream(&f) != webrtc::AudioProcessing::kNoError) continue;
    speech = speech || m_state->apm->voice_detection()->stream_has_voice();
  }
  return speech;
}

std::unique_ptr<IVoiceDetector> WebRtcVoiceDetectorFactory::Create() {
  auto d = std::make_unique<WebRtcVoiceDetector>();
  if (!d->Ready()) return nullptr;
  return d;
}

bool ScriptedVoiceDetector::SetMode(int mode) {
  std::lock_guard lock(m_script->mutex);
  // Stored even when out of range, so Mode() shows what was last asked for, not what was accepted.
  m_script->mode = mode;
  return mode >= 0 && mode <= 3;
}

bool ScriptedVoiceDetector::IsSpeech(std::span<const std::int16_t, kFrameSamples>) {
  std::lock_guard lock(m_script->mutex);
  // Counted before the script is looked at, so frames answered by the fallback count as well.
  ++m_script->frames;
  if (m_script->decisions.empty()) return m_script->fallback;
  const bool d = m_script->decisions.front();
  m_script->decisions.pop_front();
  return d;
}

std::unique_ptr<IVoiceDetector> ScriptedVoiceDetectorFactory::Create() {
  {
    std::lock_guard lock(m_script->mutex);
    ++m_script->created;
  }
  return std::make_unique<ScriptedVoiceDetector>(m_script);
}

void ScriptedVoiceDetectorFactory::Push(std::initializer_list<bool> decisions) {
  std::lock_guard lock(m_script->mutex);
  m_script->decisions.insert(m_script->decisions.end(), decisions);
}

void ScriptedVoiceDetectorFactory::SetFallback(bool speech) {
  std::lock_guard lock(m_script->mutex);
  m_script->fallback = speech;
}

int ScriptedVoiceDetectorFactory::Mode() const {
  std::lock_guard lock(m_script->mutex);
  return m_script->mode;
}

std::size_t ScriptedVoiceDetectorFactory::Frames() const {
  std::lock_guard lock(m_script->mutex);
  return m_script->frames;
}

std::size_t ScriptedVoiceDetectorFactory::Created() const {
  std::lock_guard lock(m_script->mutex);
  return m_script->created;
}

}  // namespace vexo
