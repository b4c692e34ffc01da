#pragma once
// The console's alarm sounds. The main frame's timer hands over the class of each new event and,
// when nothing new came, the most urgent class still waiting to be viewed; CSound turns classes
// into one of four sounds (ring, stunned, alarm, warning) and sounds a waiting one again after 5
// or 30 seconds. Sounds play on the sound thread "CSound::m_hSoundThread", so that the timer never
// waits for one: a file of the program folder found at start ("ringin.wav", "stunned.wav",
// "Alarm.wav", "Warn.wav"), else the built-in sound of the kind, or tones when the machine has no
// output device. A file the WAVE reader refuses plays the built-in sound instead and is logged
// once.
//
// Put, PutEvent, Remind and Stop belong to the GUI thread; the queue is shared with the sound
// thread under the named lock "CSound::Put", held only while the queue changes, never while a
// sound plays.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "platform/sync/Event.h"

namespace vexo {
class LockService;
class ShellClock;
}  // namespace vexo

class CSound {
 public:
  enum Kind : std::int32_t { kNone = 0, kRing = 1, kStunned = 2, kAlarm = 3, kWarning = 4 };
  static constexpr int kNoClass = 13;  // the main frame's "nothing waiting", "nothing new"

  struct Parts {
    vexo::IAudioBackend* audio = nullptr;
    vexo::ShellClock* clock = nullptr;   // the time of the last sound; the ring's pause
    vexo::LockService* locks = nullptr;  // the named lock, the thread wait, the main log
    std::filesystem::path programDir;    // where the sound files are looked for, once
    bool soundsOn = true;
    // What the sound thread took from the queue, before it plays it (tests, diagnostics).
    std::function<void(std::int32_t kind)> taken;
  };

  // Looks for the sound files, asks whether an output device exists and starts the thread.
  explicit CSound(Parts parts);
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Queues the kind, unless a sound still waits to be played: that one is enough. True when it
  // was queued.
  bool Put(std::int32_t kind);
  // Classes 1 to 12 sound their kind and become the time of the last sound; others nothing.
  void PutEvent(int eventClass);
  // The timer's call: a new class (not 13) sounds now; else the waiting class sounds again once
  // more than its limit has passed since the last sound.
  void Remind(int waitingClass, int newClass);
  // Ends the thread and waits for it; the queue is emptied. Again: nothing.
  void Stop();

  // The sound kind of an event class; kNone outside 1 to 12.
  static std::int32_t KindOfClass(int eventClass);

 private:
  struct FileSound {
    std::filesystem::path path;
    bool found = false;
    std::optional<vexo::WaveSound> sound;  // read on its first play
    bool refused = false;
  };
  void SoundThread();
  void PlayKind(std::int32_t kind);
  std::int64_t NowSeconds() const;

  Parts m_parts;
  std::array<FileSound, 5> m_files;  // by kind, 1 to 4; sound thread only after construction
  const bool m_soundsOn;
  const bool m_device;
  std::atomic<bool> m_running{false};
  vexo::Event m_lock{vexo::Event::Mode::Auto, true};
  vexo::Event m_notEmpty{vexo::Event::Mode::Manual, false};
  std::deque<std::int32_t> m_queue;
  std::optional<std::int64_t> m_lastSound;  // whole seconds of the clock; none yet: long ago
  std::atomic<std::uint32_t> m_threadRunning{0};
  std::thread m_thread;  // last: it starts when everything else is in place
};
