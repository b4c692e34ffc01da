#pragma once
// A sound card for tests: device lists set by the test, and a record of everything played, in
// order. A play or a tone "takes" its time on the injected clock (advanced, never slept), so a
// test reads both what sounded and how long it took. A test that must catch the player in the
// middle of a sound holds the next plays (Hold) and lets them go (Release). Any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace vexo {

// A clock that moves only when told.
class ManualAudioClock {
 public:
  std::chrono::milliseconds Now() const { return std::chrono::milliseconds(m_ms.load()); }
  void Advance(std::chrono::milliseconds by) { m_ms += by.count(); }
  void Set(std::chrono::milliseconds to) { m_ms = to.count(); }

 private:
  std::atomic<long long> m_ms{0};
};

struct PlayedSound {
  enum class Kind { kWave, kTone, kLoop, kStopLoop };
  Kind kind = Kind::kWave;
  WaveSound sound;  // a wave or a loop
  int output = -1;
  int frequency = 0;  // a tone
  std::chrono::milliseconds duration{0};
  std::chrono::milliseconds at{0};  // the clock when it began
};

class FakeAudioBackend final : public IAudioBackend {
 public:
  explicit FakeAudioBackend(ManualAudioClock& clock) : m_clock(clock) {}

  void SetDevices(std::vector<std::wstring> inputs, std::vector<std::wstring> outputs);

  std::vector<std::wstring> InputNames() override;
  std::vector<std::wstring> OutputNames() override;
  bool HasOutput() override;
  bool Play(const WaveSound& sound, int output) override;
  bool PlayLoop(const WaveSound& sound, int output) override;
  void StopLoop() override;
  void Tone(int frequency, std::chrono::milliseconds duration) override;

  std::unique_ptr<ICaptureStream> OpenCapture(int input, CaptureBlock onBlock, StreamError* error) override;
  std::unique_ptr<IPlaybackStream> OpenPlayback(int output, StreamError* error) override;

  // The next opens fail this way (kNone: they succeed again).
  void FailCapture(StreamError error);
  void FailPlayback(StreamError error);
  // Hands the block to the open capture's callback on the calling thread, which plays the
  // capture thread; false when no capture is open.
  bool Capture(std::span<const std::int16_t> block);
  bool CaptureOpen() const;
  int CaptureInput() const;    // the index the capture was opened with
  int PlaybackOutput() const;  // the same for the playback; -2 when none is open
  // Each voice write, in order; a write takes its time on the clock.
  std::vector<std::vector<std::int16_t>> VoicePlayed() const;
  // Waits (bounded) until `count` voice writes have happened; false when the bound ran out.
  bool WaitVoice(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

  std::vector<PlayedSound> Played() const;
  bool Looping() const;
  // From now on each play and tone waits, once begun, until Release.
  void Hold();
  void Release();
  // Waits (up to the bound, a guard against a hung test) until `count` plays and tones have
  // begun; false when the bound ran out.
  bool WaitBegun(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  void Begin(PlayedSound played);
  class Capturing;
  class Playing;
  friend class Capturing;
  friend class Playing;
  void WriteVoice(std::span<const std::int16_t> samples);

  ManualAudioClock& m_clock;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::wstring> m_inputs;
  std::vector<std::wstring> m_outputs;
  std::vector<PlayedSound> m_played;
  std::size_t m_begun = 0;
  bool m_hold = false;
  bool m_looping = false;
  StreamError m_captureFail;
  StreamError m_playbackFail;
  // The open capture's callback; the capture lock is held while it runs, so that closing waits.
  mutable std::mutex m_captureMutex;
  CaptureBlock m_onBlock;
  int m_captureInput = -2;
  int m_playbackOutput = -2;
  std::vector<std::vector<std::int16_t>> m_voice;
};

}  // namespace vexo
