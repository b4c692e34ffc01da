/*
 * Decides at each tick of the link timer whether to stay quiet, send an empty message or report
 * the link lost, from the given-up frames and the time since the last send.
 */
#include "reports/app/KeepAlive.h"

#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

long ElapsedSeconds(const OleDate& from, const OleDate& to) {
  double seconds = (to.Value() - from.Value()) * 86400.0;
  // Rounds to the nearest second, so 17.6 already reaches the limit of 18.
  seconds += seconds < 0 ? -0.5 : 0.5;
  return static_cast<long>(seconds);
}

KeepAliveStep LinkKeepAlive::OnLinkTimer(int id) {
  if (id != kLinkTimer) return KeepAliveStep::kIgnored;
  const int state = m_env.givenUp();
  if (state >= 3) {
    // Reported once: the timer goes before the message.
    m_env.stopTimer();
    m_env.postLinkLost(kLostKeepAlive);
    m_env.log(L"VEXO_CLR_CONNECT 1");
    return KeepAliveStep::kDead;
  }
  const long limit = state == 0 ? 18 : 0;
  if (ElapsedSeconds(m_env.lastSend(), m_env.now()) < limit) return KeepAliveStep::kQuiet;
  m_env.sendEmpty();
  return KeepAliveStep::kSent;
}

}  // namespace vexo::tavrin
