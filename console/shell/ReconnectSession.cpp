/*
 * Drives the reconnect dialog from timer ticks and button presses to one of two ends, restart or
 * quit. Both ends pass through the m_done latch, so whichever comes first wins and later ticks or
 * clicks do nothing. Silencing the ring leaves the countdown running.
 */
#include "console/shell/ReconnectSession.h"

#include "common/link/log/LogFile.h"
#include "platform/text/Format.h"

namespace vexo {

ReconnectSession::ReconnectSession(int countdown, IReconnectHost& host, IConnectAudio& audio,
                                   IDialogTimers& timers, LogFile& log, ReconnectView& view)
    : m_countdown(countdown), m_host(host), m_audio(audio), m_timers(timers), m_log(log), m_view(view) {}

void ReconnectSession::OnInitDialog(const std::wstring& buttonCaption) {
  if (!m_host.Quiet()) m_audio.PlayLoop(kReconnectRing);
  m_caption = buttonCaption;
  // Below 1 no timer starts and the dialog waits for the operator. With 3 the button shows 3, 2, 1
  // and the third tick restarts.
  if (m_countdown >= 1) {
    m_view.SetButtonText(m_caption + Format(L" %d", m_countdown));
    m_timers.SetTimer(kTimerCountdown, 1000);
  }
}

void ReconnectSession::OnTimer(int id) {
  if (id != kTimerCountdown || m_done) return;
  --m_countdown;
  if (m_countdown >= 1) {
    m_view.SetButtonText(m_caption + Format(L" %d", m_countdown));
  } else {
    OnReconnect();
  }
}

void ReconnectSession::OnReconnect() {
  if (m_done) return;
  // Set before the calls below, so that a tick or click arriving while they run cannot restart or
  // quit a second time.
  m_done = true;
  m_timers.KillTimer(kTimerCountdown);
  m_audio.StopSound();
  m_host.StopRoot();
  m_log.Put(L"Retry connect");
  m_host.Restart();
  m_host.Quit();
  m_view.End();
}

void ReconnectSession::OnQuietRing() {
  m_audio.StopSound();
  m_host.SetQuiet();
}

void ReconnectSession::OnCancel() {
  if (m_done) return;
  m_done = true;
  m_timers.KillTimer(kTimerCountdown);
  m_audio.StopSound();
  m_host.Quit();
  m_view.End();
}

}  // namespace vexo
