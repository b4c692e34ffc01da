#pragma once
// The sound-card engine of the voice link and its self-test: captures the microphone in 120-ms
// blocks (960 samples of 8000 Hz mono 16-bit) and plays the blocks a derived class hands out on
// a playback thread of its own, "CopyWav::PlayThread". A derived class says what a recorded
// block does (OnInput, on the backend's capture thread), what comes next to play (GetOutput,
// which may wait) and how a waiting GetOutput is woken at Stop (OnStop).
//
// Start and Stop belong to one owner thread (the GUI's). Start throws ErrorXML when a device is
// missing or refused; the engine is then stopped.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "common/link/lu/AudioQueue.h"
#include "platform/audio/AudioBackend.h"

namespace vexo {

// The console's device choice: the settings "NumWavIn" and "NumWavOut".
struct WaveDevices {
  int input = -1;
  int output = -1;
};

}  // namespace vexo

class CopyWav {
 public:
  static constexpr std::size_t kBlockSamples = vexo::kVoiceBlockSamples;
  static constexpr std::size_t kBlockBytes = kBlockSamples * 2;  // 1920
  using Block = std::span<const std::int16_t, kBlockSamples>;

  CopyWav(vexo::IAudioBackend& audio, std::function<vexo::WaveDevices()> devices);
  virtual ~CopyWav();
  CopyWav(const CopyWav&) = delete;
  CopyWav& operator=(const CopyWav&) = delete;

  // Stops first when running; opens capture and playback and starts the playback thread.
  void Start();
  // Nothing when stopped; otherwise ends both directions and waits for the playback thread.
  void Stop();
  bool Running() const { return m_running.load(); }

 protected:
  virtual void OnInput(Block block) = 0;
  // The next block to play; false when nothing more will come.
  virtual bool GetOutput(CAudioQueue::Block& block) = 0;
  virtual void OnStop() = 0;
  // A derived class's destructor stops the engine, so that no thread calls it once it is gone.

 private:
  void PlayThread();

  vexo::IAudioBackend& m_audio;
  std::function<vexo::WaveDevices()> m_devices;
  std::atomic<bool> m_running{false};
  std::unique_ptr<vexo::ICaptureStream> m_capture;
  std::unique_ptr<vexo::IPlaybackStream> m_playback;
  std::thread m_player;
};

// Four 24-byte frames; the near-silent block plays in place of every frame that is not speech.
namespace vexo {
inline constexpr std::size_t kVoiceFrames = 4;
inline constexpr std::size_t kVoiceGroupBytes = 96;
// 240 samples of very low noise (|sample| <= 6).
std::span<const std::int16_t, 240> NearSilentBlock();
}  // namespace vexo
