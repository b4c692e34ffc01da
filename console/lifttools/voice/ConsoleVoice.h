#pragma once
// The console's voice: the loudspeaker link over the sound card (MultiGGS) and over the serial
// voice device (ComMultiGGS), and the voice path's two self-tests. The server link's receiver
// hands it the cabin's voice: to the serial device while that runs, else to the sound card.
//
// Threads: the GUI thread starts and stops; the receive thread calls SerialFrame and CardFrame;
// each link keeps its own threads and codec objects.
#include <memory>

#include "console/lifttools/voice/ComMultiGGS.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "console/lifttools/voice/SoundTests.h"

namespace vexo {

class ConsoleVoice {
 public:
  struct Parts {
    MultiGGS::Parts card;  // a detector factory of none: the speech detector of the platform
    VoiceDeviceParts device;
    // A failed start of a self-test, to show.
    std::function<void(const std::wstring&)> report;
    // The serial lines' pacing; none: the system's.
    LinkClock* line = nullptr;
  };

  explicit ConsoleVoice(Parts parts);
  ~ConsoleVoice();

  MultiGGS& Card() { return *m_card; }
  ComMultiGGS& Serial() { return *m_serial; }
  ISoundTest& SoftTest() { return *m_softTest; }
  ISoundTest& HardTest() { return *m_hardTest; }

  // False when the serial device is not running: the voice is then the sound card's.
  bool SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> data);
  void CardFrame(std::uint32_t lift, std::span<const std::uint8_t> data) { m_card->PutFrame(lift, data); }
  // Whether the operator talks.
  bool IsTalking() const;

 private:
  std::unique_ptr<IVoiceDetectorFactory> m_ownDetectors;
  std::atomic<std::uint8_t>* m_direction;
  std::unique_ptr<MultiGGS> m_card;
  std::unique_ptr<ComMultiGGS> m_serial;
  std::unique_ptr<SoftSoundTest> m_softTest;
  std::unique_ptr<HardSoundTest> m_hardTest;
};

}  // namespace vexo
