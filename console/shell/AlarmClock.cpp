/*
 * Plays a looped sound at planned times and ends it after a fixed ring time or on command. Start
 * turns the settings into a delay and a period and creates the period timer; each firing goes
 * through Fire, which starts the sound and a second timer that ends it through EndRing. One mutex
 * guards the period timer and another guards a ring, and the two are never held together. A
 * non-zero m_stopTimer is the mark of a ring in progress.
 */
#include "console/shell/AlarmClock.h"

#include "platform/audio/AudioBackend.h"
#include "platform/audio/Wave.h"
#include "platform/messages/MessageSink.h"
#include "platform/resources/ResSound.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Hour x 3600 + minute x 60 + second; empty for a date that has no time of day.
std::optional<std::int64_t> SecondsOfDay(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts) return std::nullopt;
  return std::int64_t(parts->hour) * 3600 + parts->minute * 60 + parts->second;
}

std::wstring TimeText(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts) return L"??:??:??";
  return Format(L"%02d:%02d:%02d", parts->hour, parts->minute, parts->second);
}

}  // namespace

void AlarmSound::PlayLoop() {
  std::optional<WaveSound> sound;
  if (m_file) sound = ReadWaveFile(*m_file);
  // Reached when there is no file or the file gave no sound. If the built-in sound cannot be
  // loaded either, nothing plays.
  if (!sound)
    if (const auto bytes = LoadResSound(kBuiltinSound)) sound = ReadWave(*bytes);
  if (sound) m_backend.PlayLoop(*sound, -1);
}

void AlarmSound::Stop() { m_backend.StopLoop(); }

AlarmPlan PlanAlarm(int mode, const OleDate& timer, int alarmAdmin, const OleDate& now) {
  AlarmPlan plan;
  if (mode == 2) {
    const auto t = SecondsOfDay(timer);
    const auto n = SecondsOfDay(now);
    if (!t || !n) {
      plan.refusal = L"Будильник не запущен: время срабатывания (Timer) не задано";
      return plan;
    }
    // Taken modulo a day, so that the first ring is always within the next day.
    std::int64_t delay = ((*t - *n) % kDaySeconds + kDaySeconds) % kDaySeconds;
    // A remainder of 0 means that now is exactly the Timer second, and the ring then waits a full
    // day. With Timer 07:00 and now 22:00, 25200 - 79200 = -54000, and adding 86400 gives 32400
    // seconds, nine hours.
    if (delay < 1) delay += kDaySeconds;
    plan.schedule =
        AlarmSchedule{std::chrono::milliseconds(delay * 1000), std::chrono::milliseconds(kDaySeconds * 1000)};
    return plan;
  }
  if (alarmAdmin <= 0) {
    plan.refusal = Format(L"Будильник не запущен: интервал AlarmAdmin %d мин.", alarmAdmin);
    return plan;
  }
  // Widened before multiplying, because an int product would overflow above 35791 minutes. The
  // first ring comes after one whole period, not at the start.
  const std::chrono::milliseconds period(std::int64_t(alarmAdmin) * 60000);
  plan.schedule = AlarmSchedule{period, period};
  return plan;
}

// gui and log may be left empty, as they are tested before use. The queue, the sound and the
// setting functions are used without a test and must be set.
AlarmClock::AlarmClock(Parts parts) : m_parts(std::move(parts)) {}

AlarmClock::~AlarmClock() {
  EndRing(true);
  std::lock_guard lock(m_startMutex);
  if (m_period) m_parts.queue->Delete(m_period);
  m_period = 0;
  m_running = false;
}

bool AlarmClock::IsRunning() const { return m_running.load(); }

void AlarmClock::Start() {
  // Removes an earlier period timer, so that two never run at once. It must come before the lock
  // below, since Stop takes the same non-recursive mutex.
  Stop();
  m_armed = true;
  const AlarmPlan plan = PlanAlarm(m_parts.mode(), m_parts.timer(), m_parts.alarmAdmin(), m_parts.now());
  if (!plan.schedule) {
    if (m_parts.log) m_parts.log(plan.refusal);
    return;
  }
  std::lock_guard lock(m_startMutex);
  m_period = m_parts.queue->Create(plan.schedule->due, plan.schedule->period, [this] { Fire(); });
  m_running = m_period != 0;
}

void AlarmClock::Stop() {
  EndRing(true);
  std::lock_guard lock(m_startMutex);
  if (m_period) m_parts.queue->Delete(m_period);
  m_period = 0;
  m_running = false;
}

void AlarmClock::Fire() {
  std::lock_guard lock(m_ringMutex);
  if (m_armed) {
    m_parts.sound->PlayLoop();
    // The ring mutex is held until the new id is stored, so a stop that fires early waits in
    // EndRing and then finds the id.
    const auto stop =
        m_parts.queue->Create(kRingTime, std::chrono::milliseconds(0), [this] { StopTimerFired(); });
    // A ring still sounding (a period shorter than the ring) gives its stop timer to the new one.
    if (const auto old = m_stopTimer.exchange(stop)) m_parts.queue->Delete(old);
  }
  m_armed = true;
  PostButton();
}

void AlarmClock::StopTimerFired() { EndRing(true); }

void AlarmClock::EndRing(bool keepArmed) {
  // Held across the flag too, so that a 30-second stop racing the operator's disarm cannot arm
  // the clock again after the disarm.
  std::lock_guard lock(m_ringMutex);
  if (!keepArmed) m_armed = false;
  // Taking the id and clearing it in one step lets a single caller end the ring. With no ring
  // sounding, a disarm still holds but no button message is posted; Command returns the flag
  // instead.
  const auto stop = m_stopTimer.exchange(0);
  if (!stop) return;
  m_parts.queue->Delete(stop);
  m_parts.sound->Stop();
  if (keepArmed) m_armed = true;
  PostButton();
}

void AlarmClock::PostButton() {
  if (m_parts.gui) m_parts.gui->Post(kMsgAlarmButton, kCmdAlarmClock, m_armed ? 1 : 0);
}

bool AlarmClock::Command(bool onTimer, const std::wstring& armText, const std::wstring& disarmText,
                         const Ask& ask) {
  // In work mode a disarmed clock with onTimer off is left alone without a question. No mutex is
  // held while ask runs, so a firing can happen meanwhile. In the other modes the command can
  // disarm but not arm; the next firing does that.
  if (m_parts.mode() == 2) {
    const std::wstring time = TimeText(m_parts.timer());
    if (!m_armed) {
      if (onTimer && ask(armText + time + L" ?")) m_armed = true;
    } else if (ask(disarmText + time + L" ?")) {
      EndRing(false);
    }
  } else if (m_armed) {
    EndRing(false);
  }
  return m_armed;
}

}  // namespace vexo
