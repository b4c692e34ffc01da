/*
 * Plays the sounds for event classes on a thread of its own. PutEvent and Remind map a class to a
 * kind and Put queues it; SoundThread takes it out and PlayKind chooses tones, the folder's file
 * or the built-in resource. m_lock is an auto-reset event used as a mutex over the queue and the
 * state of m_notEmpty, while the last-sound time stays with the callers.
 */
#include "console/lifttools/voice/Sound.h"

#include "console/shell/LockService.h"
#include "console/shell/ShellPorts.h"
#include "platform/resources/ResSound.h"
#include "platform/text/Format.h"

namespace {

constexpr const wchar_t* kLockPut = L"CSound::Put";
constexpr const wchar_t* kThreadName = L"CSound::m_hSoundThread";

struct KindSound {
  const char* file;
  std::uint32_t resource;
};
// By kind; 0 plays nothing.
constexpr KindSound kKindSounds[] = {
    {nullptr, 0}, {"ringin.wav", 132}, {"stunned.wav", 133}, {"Alarm.wav", 135}, {"Warn.wav", 134}};

struct ToneStep {
  int frequency;  // 0: a pause
  int ms;
};

// The ring is two halves of 8 x (300 + 300) = 4800 ms with the 2500 ms pause between them, 12100
// ms in all. An unlisted kind gets the warning's tone.
std::vector<ToneStep> Tones(std::int32_t kind) {
  switch (kind) {
    case CSound::kRing: {
      std::vector<ToneStep> steps;
      for (int half = 0; half < 2; ++half) {
        if (half) steps.push_back({0, 2500});
        for (int i = 0; i < 8; ++i) {
          steps.push_back({3000, 300});
          steps.push_back({2000, 300});
        }
      }
      return steps;
    }
    case CSound::kStunned:
      return {{2000, 600}, {1000, 2000}};
    case CSound::kAlarm:
      return {{1000, 1250}};
    default:
      return {{1000, 1500}};
  }
}

}  // namespace

CSound::CSound(Parts parts)
    : m_parts(std::move(parts)), m_soundsOn(m_parts.soundsOn), m_device(m_parts.audio->HasOutput()) {
  // The error_code overload keeps a bad path from throwing. An empty folder counts as nothing
  // found, so a file of that name in the working directory is not picked up.
  for (std::int32_t kind = kRing; kind <= kWarning; ++kind) {
    FileSound& f = m_files[static_cast<std::size_t>(kind)];
    f.path = m_parts.programDir / kKindSounds[kind].file;
    std::error_code ec;
    f.found = !m_parts.programDir.empty() && std::filesystem::is_regular_file(f.path, ec);
  }
  // Both flags are set before the thread exists: its loop ends at once when m_running is false,
  // and setting m_threadRunning later could overwrite the 0 it leaves behind.
  m_running = true;
  m_threadRunning = 1;
  m_thread = std::thread([this] { SoundThread(); });
}

CSound::~CSound() { Stop(); }

std::int32_t CSound::KindOfClass(int eventClass) {
  switch (eventClass) {
    case 1:
      return kRing;
    case 2:
    case 3:
    case 4:
    case 12:
      return kStunned;
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
      return kAlarm;
    case 7:
    case 10:
      return kWarning;
    default:
      return kNone;
  }
}

// False also when the lock was not obtained. The event is set even when a sound already waits, so
// the thread is woken in either case.
bool CSound::Put(std::int32_t kind) {
  const auto hold = m_parts.locks->Hold(m_lock, kLockPut);
  if (!hold) return false;
  const bool queued = m_queue.empty();
  if (queued) m_queue.push_back(kind);
  m_notEmpty.Set();
  return queued;
}

std::int64_t CSound::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(m_parts.clock->Steady()).count();
}

// The time moves on even when Put queues nothing, so a refused sound also postpones the next
// reminder.
void CSound::PutEvent(int eventClass) {
  if (eventClass < 1 || eventClass > 12) return;
  m_lastSound = NowSeconds();
  Put(KindOfClass(eventClass));
}

// With class 2 waiting and the last sound at second 100, second 105 is silent (5 is not more than
// 5) and 106 sounds. A waiting 13 keeps the large limit, and PutEvent ignores it anyway.
void CSound::Remind(int waitingClass, int newClass) {
  if (newClass != kNoClass) return PutEvent(newClass);
  std::int64_t limit = 100000;
  if ((waitingClass >= 1 && waitingClass <= 4) || waitingClass == 12)
    limit = 5;
  else if (waitingClass >= 5 && waitingClass <= 11)
    limit = 30;
  if (!m_lastSound || NowSeconds() - *m_lastSound > limit) PutEvent(waitingClass);
}

void CSound::Stop() {
  if (!m_running.exchange(false)) return;
  // If a sound is still queued, kNone is not added and the thread may play that sound before it
  // sees m_running.
  Put(kNone);
  m_notEmpty.Set();  // wakes the thread even when the lock was not taken
  m_parts.locks->WaitThreadStop(m_threadRunning, kThreadName);
  if (m_thread.joinable()) m_thread.join();
  m_queue.clear();  // the thread is gone: no lock needed
  m_notEmpty.Reset();
}

void CSound::SoundThread() {
  while (m_running) {
    m_notEmpty.Wait();
    m_lock.Wait();
    std::optional<std::int32_t> kind;
    if (!m_queue.empty()) {
      kind = m_queue.front();
      m_queue.pop_front();
    }
    // Reset under the same lock as the push; outside it, a Put in between could have its signal
    // wiped and its sound left waiting.
    if (m_queue.empty()) m_notEmpty.Reset();
    m_lock.Set();
    // An empty wake goes back to the test of m_running, which is how Stop gets through without a
    // queued kind.
    if (!kind) continue;
    if (m_parts.taken) m_parts.taken(*kind);
    if (m_soundsOn) PlayKind(*kind);
  }
  m_threadRunning = 0;
}

void CSound::PlayKind(std::int32_t kind) {
  if (kind == kNone) return;
  if (kind < kRing || kind > kWarning) kind = kWarning;
  if (!m_device) {
    for (const ToneStep& step : Tones(kind)) {
      if (step.frequency)
        m_parts.audio->Tone(step.frequency, std::chrono::milliseconds(step.ms));
      else
        m_parts.clock->Sleep(std::chrono::milliseconds(step.ms));
    }
    return;
  }
  FileSound& f = m_files[static_cast<std::size_t>(kind)];
  // The file is read once and kept. A refusal is remembered, so later plays go straight to the
  // built-in sound.
  if (f.found && !f.sound && !f.refused) {
    vexo::WaveError error = vexo::WaveError::kNone;
    f.sound = vexo::ReadWaveFile(f.path, &error);
    if (!f.sound) {
      f.refused = true;
      m_parts.locks->Log().Put(vexo::Format(L"CSound: %s - %s, the built-in sound plays", f.path.wstring(),
                                            vexo::WaveErrorText(error)));
    }
  }
  if (f.sound) {
    m_parts.audio->Play(*f.sound, -1);
    return;
  }
  if (const auto bytes = vexo::LoadResSound(kKindSounds[kind].resource))
    if (const auto sound = vexo::ReadWave(*bytes)) m_parts.audio->Play(*sound, -1);
}
