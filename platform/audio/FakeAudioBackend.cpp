/*
 * Sounds are logged instead of played, and time passes only as the manual clock is advanced. Play
 * and Tone both go through Begin, which stamps and logs the sound and then parks the calling
 * thread while a hold is set; the clock moves on after that. The voice streams are small handles
 * that refer back to the backend, so it must outlive them. m_mutex guards the device lists, the
 * log and the voice writes, m_captureMutex the capture callback; OpenCapture takes them one after
 * the other. One condition variable serves the hold, WaitBegun and WaitVoice.
 */
#include "platform/audio/FakeAudioBackend.h"

namespace vexo {

void FakeAudioBackend::SetDevices(std::vector<std::wstring> inputs, std::vector<std::wstring> outputs) {
  std::lock_guard lock(m_mutex);
  m_inputs = std::move(inputs);
  m_outputs = std::move(outputs);
}

std::vector<std::wstring> FakeAudioBackend::InputNames() {
  std::lock_guard lock(m_mutex);
  return m_inputs;
}

std::vector<std::wstring> FakeAudioBackend::OutputNames() {
  std::lock_guard lock(m_mutex);
  return m_outputs;
}

bool FakeAudioBackend::HasOutput() {
  std::lock_guard lock(m_mutex);
  return !m_outputs.empty();
}

// The sound is logged and counted before the wait, so WaitBegun can return while the sound is
// still held. It takes notify_all because threads waiting for different conditions share
// m_changed.
void FakeAudioBackend::Begin(PlayedSound played) {
  std::unique_lock lock(m_mutex);
  played.at = m_clock.Now();
  m_played.push_back(std::move(played));
  ++m_begun;
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return !m_hold; });
}

bool FakeAudioBackend::Play(const WaveSound& sound, int output) {
  // HasOutput locks and releases m_mutex itself and Begin locks it again, so it must not be held
  // here. A play without a device leaves nothing in the log and no time on the clock.
  if (!HasOutput()) return false;
  PlayedSound p;
  p.kind = PlayedSound::Kind::kWave;
  p.sound = sound;
  p.output = output;
  p.duration = sound.Duration();
  Begin(std::move(p));
  // Moved only after Begin has stamped the sound, so two 500 ms plays in a row from 0 are logged
  // at 0 and 500.
  m_clock.Advance(sound.Duration());
  return true;
}

// A loop does not wait for a hold, move the clock or count in m_begun, so WaitBegun does not see
// it. Starting one over another logs a second kLoop with no kStopLoop between.
bool FakeAudioBackend::PlayLoop(const WaveSound& sound, int output) {
  std::lock_guard lock(m_mutex);
  if (m_outputs.empty()) return false;
  PlayedSound p;
  p.kind = PlayedSound::Kind::kLoop;
  p.sound = sound;
  p.output = output;
  p.at = m_clock.Now();
  m_played.push_back(std::move(p));
  m_looping = true;
  return true;
}

void FakeAudioBackend::StopLoop() {
  std::lock_guard lock(m_mutex);
  // Stopping when nothing loops leaves no entry, so a test can call it freely without upsetting
  // the log.
  if (!m_looping) return;
  m_looping = false;
  PlayedSound p;
  p.kind = PlayedSound::Kind::kStopLoop;
  p.at = m_clock.Now();
  m_played.push_back(std::move(p));
}

void FakeAudioBackend::Tone(int frequency, std::chrono::milliseconds duration) {
  PlayedSound p;
  p.kind = PlayedSound::Kind::kTone;
  p.frequency = frequency;
  p.duration = duration;
  Begin(std::move(p));
  m_clock.Advance(duration);
}

std::vector<PlayedSound> FakeAudioBackend::Played() const {
  std::lock_guard lock(m_mutex);
  return m_played;
}

bool FakeAudioBackend::Looping() const {
  std::lock_guard lock(m_mutex);
  return m_looping;
}

void FakeAudioBackend::Hold() {
  std::lock_guard lock(m_mutex);
  m_hold = true;
}

void FakeAudioBackend::Release() {
  std::lock_guard lock(m_mutex);
  m_hold = false;
  m_changed.notify_all();
}

bool FakeAudioBackend::WaitBegun(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, bound, [&] { return m_begun >= count; });
}

}  // namespace vexo

namespace vexo {

class FakeAudioBackend::Capturing final : public ICaptureStream {
 public:
  explicit Capturing(FakeAudioBackend& owner) : m_owner(owner) {}
  ~Capturing() override {
    // Capture holds this lock while the callback runs, so destruction waits for the callback to
    // end. For the same reason the stream must not be destroyed from inside its own callback.
    std::lock_guard lock(m_owner.m_captureMutex);
    m_owner.m_onBlock = nullptr;
    m_owner.m_captureInput = -2;
  }

 private:
  FakeAudioBackend& m_owner;
};

class FakeAudioBackend::Playing final : public IPlaybackStream {
 public:
  explicit Playing(FakeAudioBackend& owner) : m_owner(owner) {}
  ~Playing() override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_playbackOutput = -2;
  }
  bool Write(std::span<const std::int16_t> samples) override {
    m_owner.WriteVoice(samples);
    return true;
  }

 private:
  FakeAudioBackend& m_owner;
};

std::unique_ptr<ICaptureStream> FakeAudioBackend::OpenCapture(int input, CaptureBlock onBlock,
                                                              StreamError* error) {
  StreamError fail;
  {
    std::lock_guard lock(m_mutex);
    // An empty input list wins over a failure set by FailCapture.
    fail = m_inputs.empty() ? StreamError{StreamError::Kind::kNoDevice, 0, {}} : m_captureFail;
    // With two inputs, 1 stays 1 and 5 becomes -1, so CaptureInput tells the default device (-1)
    // from no open capture (-2).
    input = PickDevice(input, m_inputs.size());
  }
  if (error) *error = fail;
  if (fail.kind != StreamError::Kind::kNone) return nullptr;
  std::lock_guard lock(m_captureMutex);
  m_onBlock = std::move(onBlock);
  m_captureInput = input;
  return std::make_unique<Capturing>(*this);
}

std::unique_ptr<IPlaybackStream> FakeAudioBackend::OpenPlayback(int output, StreamError* error) {
  std::lock_guard lock(m_mutex);
  const StreamError fail =
      m_outputs.empty() ? StreamError{StreamError::Kind::kNoDevice, 0, {}} : m_playbackFail;
  if (error) *error = fail;
  if (fail.kind != StreamError::Kind::kNone) return nullptr;
  m_playbackOutput = PickDevice(output, m_outputs.size());
  return std::make_unique<Playing>(*this);
}

void FakeAudioBackend::FailCapture(StreamError error) {
  std::lock_guard lock(m_mutex);
  m_captureFail = std::move(error);
}

void FakeAudioBackend::FailPlayback(StreamError error) {
  std::lock_guard lock(m_mutex);
  m_playbackFail = std::move(error);
}

bool FakeAudioBackend::Capture(std::span<const std::int16_t> block) {
  std::lock_guard lock(m_captureMutex);
  if (!m_onBlock) return false;
  m_onBlock(block);
  return true;
}

bool FakeAudioBackend::CaptureOpen() const {
  std::lock_guard lock(m_captureMutex);
  return m_onBlock != nullptr;
}

int FakeAudioBackend::CaptureInput() const {
  std::lock_guard lock(m_captureMutex);
  return m_captureInput;
}

int FakeAudioBackend::PlaybackOutput() const {
  std::lock_guard lock(m_mutex);
  return m_playbackOutput;
}

void FakeAudioBackend::WriteVoice(std::span<const std::int16_t> samples) {
  {
    std::lock_guard lock(m_mutex);
    m_voice.emplace_back(samples.begin(), samples.end());
  }
  // A 960-sample block gives 960 * 1000 / 8000 = 120 ms; the division drops fractions, so 100
  // samples count as 12 ms.
  m_clock.Advance(std::chrono::milliseconds(samples.size() * 1000 / kVoiceRate));
  m_changed.notify_all();
}

std::vector<std::vector<std::int16_t>> FakeAudioBackend::VoicePlayed() const {
  std::lock_guard lock(m_mutex);
  return m_voice;
}

bool FakeAudioBackend::WaitVoice(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, bound, [&] { return m_voice.size() >= count; });
}

}  // namespace vexo
