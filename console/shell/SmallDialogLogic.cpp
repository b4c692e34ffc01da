/*
 * Holds the decisions of the small dialogs, above all the microphone loop test. There one counter
 * carries the phase: positive while speaking, zero at the switch, negative while listening. Start
 * sets it, OnSecond moves it on, and OnStep ends the test once playback has run out.
 */
#include "console/shell/SmallDialogLogic.h"

#include "platform/text/Format.h"

namespace vexo {

namespace {
constexpr int kSecondTimer = 0;
constexpr int kStepTimer = 1;
constexpr int kSpeakSeconds = 5;
}  // namespace

VoiceLoopLogic::VoiceLoopLogic(IConnectAudio& audio, IDialogTimers& timers, Path path, Texts texts)
    : m_audio(audio), m_timers(timers), m_path(std::move(path)), m_texts(std::move(texts)) {}

ISoundTest& VoiceLoopLogic::Test() const { return m_path.hard ? m_audio.HardTest() : m_audio.SoftTest(); }

std::wstring VoiceLoopLogic::Start() {
  if (m_path.hard)
    m_audio.HardTest().Start(m_path.address, m_path.sub, m_path.port);
  else
    m_audio.SoftTest().Start(0, 0, std::wstring());
  m_countdown = kSpeakSeconds;
  m_timers.SetTimer(kSecondTimer, 1000);
  return Format(m_texts.speak, m_countdown);
}

std::optional<std::wstring> VoiceLoopLogic::OnSecond() {
  if (m_countdown > 0) {
    --m_countdown;
    return Format(m_texts.speak, m_countdown);
  }
  if (m_countdown == 0) {
    // From speaking to hearing it back.
    m_audio.SoftTest().SwitchToPlayback();
    m_audio.HardTest().SwitchToPlayback();
    // The step timer starts only here, so OnStep cannot end the test while the operator is still
    // speaking.
    m_timers.SetTimer(kStepTimer, 100);
    m_countdown = -1;
    return Format(m_texts.listen, kSpeakSeconds);
  }
  // After the 5 shown at the switch, counts -1 to -5 give 4 down to 0. From -6 on there is no new
  // text, though the test may still be running.
  const int shown = m_countdown + kSpeakSeconds;
  --m_countdown;
  if (shown >= 0) return Format(m_texts.listen, shown);
  return std::nullopt;
}

bool VoiceLoopLogic::OnStep() {
  if (Test().IsRunning()) return false;
  m_timers.KillTimer(kSecondTimer);
  m_timers.KillTimer(kStepTimer);
  m_audio.HardTest().Stop();
  m_audio.SoftTest().Stop();
  return true;
}

int ReasonOnClose(const std::wstring& text, const std::function<int()>& ask) {
  if (text.empty()) return 2;
  const int answer = ask();
  // An answer other than 1 or 2 counts as Cancel, so an unexpected result keeps the dialog open.
  return answer == 1 || answer == 2 ? answer : 0;
}

std::wstring UserStructCaption(const std::wstring& available, const std::wstring& unavailable,
                               const std::wstring& user, bool hasGroup) {
  return (hasGroup ? available : unavailable) + L" " + user;
}

}  // namespace vexo
