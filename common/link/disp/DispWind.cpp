/*
 * Sends the link's frames through the owner and holds the numbered ones until they are
 * acknowledged or given up. Put waits for room, numbers a frame, sends it and keeps it; the timer
 * thread resends through Tick; Mngreply removes what the peer has acknowledged. Every change to
 * the kept frames ends in UpdateRoom, which lets a waiting Put go on or holds the next one back.
 * Stop ends the timer before it empties the window.
 */
#include "common/link/disp/DispWind.h"

#include <algorithm>
#include <system_error>

#include "common/link/disp/SendDisp.h"
#include "common/link/disp/detail/LinkSync.h"
#include "platform/net/SockAddr.h"
#include "platform/text/Format.h"

using vexo::detail::EventLock;

CDispWind::CDispWind(CSendDisp& owner) : m_owner(owner) {}

CDispWind::~CDispWind() {
  m_running = false;
  m_stop.Set();
  Ticks().Wake();
  m_timer.Join();
}

vexo::LinkClock& CDispWind::Ticks() { return *m_owner.m_clock; }

void CDispWind::UpdateRoom() { m_core.UpdateRoom(NextSeq(m_owner.m_lastSent)); }

bool CDispWind::Put(CPackDisp frame) {
  // Acknowledgements waiting for this frame would wait as long as it does, and the peer's full
  // window may be waiting for them: they go alone (SendSocket sends nothing when there are none).
  if (!m_core.Room().IsSet()) m_owner.SendSocket(CPackDisp());
  // Waits before taking the lock: Mngreply and Tick need that lock to remove frames, so waiting
  // under it would keep room from ever appearing.
  m_core.Room().Wait();
  EventLock lock(m_owner, m_lock, L"CDispWind::Put");
  bool sent = false;
  if (!frame.HasMessages() || frame.IsVoice()) {
    frame.SetSeq(0);
    sent = m_owner.SendSocket(frame);
  } else {
    const std::uint8_t seq = NextSeq(m_owner.m_lastSent);
    // The number is used up even when the send fails. A frame that failed is not kept, so it is
    // not resent either.
    m_owner.m_lastSent = seq;
    frame.SetSeq(seq);
    sent = m_owner.SendSocket(frame);
    if (sent) m_core.Keep(frame, seq);
  }
  UpdateRoom();
  return sent;
}

bool CDispWind::Tick() {
  EventLock lock(m_owner, m_lock, L"CDispWind::TimerProc");
  m_core.Tick([&](CPackDisp& frame) { m_owner.SendSocket(frame); },
              [&](Core::Record& given) {
                if (given.frame.HasMessages() && !given.frame.IsVoice()) ++m_owner.m_lost;
              });
  UpdateRoom();
  lock.Release();
  // The tenth frame given up leaves the link alone; the eleventh ends it.
  return m_owner.m_lost > kMaxLost && m_owner.Running();
}

void CDispWind::TimerProc() {
  const bool lost = Core::RunTicks(Ticks(), m_stop, m_running, [this] { return Tick(); });
  m_timerId = 0;
  if (lost) {
    const auto a = vexo::SockAddrV4::FromNetworkOrder(m_owner.PeerAddress()).Octets();
    m_owner.Log(vexo::Format(L"CDispWind::TimerProc - Disconnect %d.%d.%d.%d:%u ", a[0], a[1], a[2], a[3],
                             m_owner.PeerPort()));
    m_owner.m_lost = 0;
    m_owner.Lost(m_owner.PeerAddress(), m_owner.PeerPort());
  }
  Ticks().Left();
}

void CDispWind::Start() {
  if (m_running) return;
  m_running = true;
  // The event is manual and stays set after Stop; without the reset a new timer would end at its
  // first wait.
  m_stop.Reset();
  m_timerId = 1;
  try {
    m_timer.Start([this] { TimerProc(); });  // joins a timer that left after a disconnect
  } catch (const std::system_error& e) {
    m_timerId = 0;
    m_running = false;
    const auto code = static_cast<std::uint32_t>(e.code().value());
    if (code <= 1) {
      m_owner.Log(L"Error start TimerProc for socket");
    } else {
      m_owner.ReportError(L"Error start TimerProc for socket", code);
    }
  }
}

void CDispWind::Stop() {
  if (m_running) {
    m_running = false;
    m_stop.Set();
    Ticks().Wake();
    m_owner.WaitFlag(m_timerId, L"Not stopped CDispWind::TimerProc");
    m_timer.Join();
  }
  {
    EventLock lock(m_owner, m_lock, L"CDispWind::Stop");
    m_core.Clear();
    // Emptying the window makes room, which releases a Put that is still waiting.
    UpdateRoom();
  }
  CDispMsg close;
  close.MakeClose();
  CPackDisp frame(close);
  // Number 0 marks a frame outside the window: the close message is sent once and not repeated.
  frame.SetSeq(0);
  m_owner.SendSocket(frame);
}

void CDispWind::Clear() {
  EventLock lock(m_owner, m_lock, L"CDispWind::Clear");
  m_core.Clear();
  UpdateRoom();
}

void CDispWind::Mngreply(std::span<const std::uint8_t> trailer) {
  EventLock lock(m_owner, m_lock, L"CDispWind::Mngreply");
  const auto acked = [&](int seq) { return std::find(trailer.begin(), trailer.end(), seq) != trailer.end(); };
  if (m_core.Acknowledge(acked) != 0) m_owner.m_lost = 0;
  UpdateRoom();
}

std::size_t CDispWind::Count() {
  EventLock lock(m_owner, m_lock, L"CDispWind::Count");
  return m_core.Size();
}
