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

void FakeAudioBackend::Begin(PlayedSound played) {
  std::unique_lock lock(m_mutex);
  played.at = m_clock.Now();
  m_played.push_back(std::move(played));
  ++m_begun;
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return !m_hold; });
}

bool FakeAudioBackend::Play(const WaveSound& sound, int output) {
  if (!HasOutput()) return false;
  PlayedSound p;
  p.kind = PlayedSound::Kind::kWave;
  p.sound = sound;
  p.output = output;
  p.duration = sound.Duration();
  Begin(std::move(p));
  m_clock.Advance(sound.Duration());
  return true;
}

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
