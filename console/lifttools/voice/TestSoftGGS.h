#pragma once
// The sound card's self-test: records the operator's speech as G.723.1 frame groups into a ring
// while recording is on, then plays one group back per PlayNext (the dialog's timer). The ring is
// appended on the capture thread and taken on the GUI thread, both under its lock.
#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "console/lifttools/voice/CopyWav.h"
#include "platform/codec/G723Codec.h"

class TestSoftGGS final : public CopyWav {
 public:
  TestSoftGGS(vexo::IAudioBackend& audio, std::function<vexo::WaveDevices()> devices);
  ~TestSoftGGS() override;

  // Recording on, the ring and the queue emptied, the codec reset; throws ErrorXML.
  void Start();
  void StopRecording() { m_recording = false; }
  // Plays the oldest group; false when the ring is empty.
  bool PlayNext();
  std::size_t Recorded() const;
  // Codes the block into the ring as if it had been recorded (the built-in test sound).
  void Append(Block block);

 protected:
  void OnInput(Block block) override;
  bool GetOutput(CAudioQueue::Block& block) override;
  void OnStop() override;

 private:
  using Group = std::array<std::uint8_t, vexo::kVoiceGroupBytes>;
  std::atomic<bool> m_recording{true};
  mutable std::mutex m_lock;
  std::deque<Group> m_ring;
  vexo::G723Codec m_coder;    // under m_lock
  vexo::G723Codec m_decoder;  // under m_lock
  CAudioQueue m_queue;
};
