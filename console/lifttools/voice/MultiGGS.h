#pragma once
// The loudspeaker link through the sound card: the microphone's blocks are coded as G.723.1 and
// sent to the dispatch server as voice messages (type 56) for the lift of the link; the cabin's
// voice messages are decoded and played. While the operator listens ('P'), the fixed listen
// payload goes out for the first six blocks, then for every second one.
//
// Threads: the capture thread runs OnInput (detection, coding, sending), the playback thread
// GetOutput, the server link's receive thread PutFrame, the GUI thread Start and Stop. PutFrame
// and Stop exclude each other; the talk direction is the console-wide atomic value.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "common/link/disp/DispMsg.h"
#include "console/lifttools/voice/CopyWav.h"
#include "platform/codec/G723Codec.h"
#include "platform/codec/VoiceDetector.h"

namespace vexo {

inline constexpr std::uint8_t kListening = 'P';
inline constexpr std::uint8_t kTalking = '_';
inline constexpr std::uint32_t kMsgVoiceDirection = 32794;  // the direction changed
inline constexpr std::uint32_t kMsgVoiceLevel = 32795;      // the speech count changed, with it

using VoicePayload = std::array<std::uint8_t, CDispMsg::kVoiceBytes>;
// C2 3A B6 52 and 20 zeros, three frames of 03 and 23 zeros, 'P'.
const VoicePayload& ListenPayload();

// The voice options of the console's settings.
struct VoiceOptions {
  bool shortDial = false;  // "ShortDial": the detector runs at all
  bool useVad = false;     // "UseVAD": the detector switches the direction
};

}  // namespace vexo

class MultiGGS final : public CopyWav {
 public:
  struct Parts {
    vexo::IAudioBackend* audio = nullptr;
    vexo::IVoiceDetectorFactory* detectors = nullptr;
    std::function<vexo::WaveDevices()> devices;
    std::function<vexo::VoiceOptions()> options;
    // The root's remote sender.
    std::function<void(const CDispMsg&)> send;
    // The root's voice mode and link identifier, taken when the link was switched on.
    std::function<std::uint8_t()> voiceMode;
    std::function<CDispMsg::Ident16()> voiceIdent;
    // Posts a message to the open lift control window (under "LockDrivDlg"); the parameter is
    // the speech count for 32795.
    std::function<void(std::uint32_t message, std::uintptr_t param)> post;
    // The console-wide talk direction.
    std::atomic<std::uint8_t>* direction = nullptr;
  };

  explicit MultiGGS(Parts parts);
  ~MultiGGS() override;

  // Starts the link for the lift; throws ErrorXML from the sound card.
  void Start(std::uint32_t lift);
  void Stop();
  // A voice payload from the server; false when refused (stopped, another lift, not 97 bytes).
  bool PutFrame(std::uint32_t lift, std::span<const std::uint8_t> data);
  std::uint32_t Lift() const { return m_lift.load(); }

 protected:
  void OnInput(Block block) override;
  bool GetOutput(CAudioQueue::Block& block) override;
  void OnStop() override;

 private:
  int CountSpeech(Block block);
  void Send(const vexo::VoicePayload& payload);

  Parts m_parts;
  std::mutex m_lock;
  std::atomic<std::uint32_t> m_lift{0};
  int m_lastCount = 0;
  int m_listenCount = 0;
  std::unique_ptr<vexo::IVoiceDetector> m_detector;  // capture thread, made before it starts
  vexo::G723Codec m_coder;                           // capture thread
  vexo::G723Codec m_decoder;                         // receive thread, under m_lock
  CAudioQueue m_queue;
};

// Decodes a 96-byte frame group into the block: speech frames through the codec, others as the
// near-silent block.
void DecodeGroup(vexo::G723Codec& codec, std::span<const std::uint8_t> group, CAudioQueue::Block& block);
// Codes a 960-sample block into four frames.
void CodeBlock(vexo::G723Codec& codec, CopyWav::Block block,
               std::span<std::uint8_t, vexo::kVoiceGroupBytes> group);
