/*
 * Carries frames from the owner to one remote station. CSendV7::Put queues a frame, the PutProc
 * thread takes it out with Get and hands it to the window, and the window sends it through
 * SendFrame. A numbered frame stays there until Clear brings its acknowledgement or Tick gives it
 * up. In the other direction NoteReceived records the numbers owed to the station, and SendFrame
 * puts them into own frames on their way out. The window's lock comes before m_cs, so m_cs must be
 * free when the window is entered from outside.
 */
#include "common/link/v7/SendV7.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/v7/ReceivV7.h"
#include "platform/sync/WaitFlag.h"

namespace {

constexpr std::uint32_t kStrNotStopped = 41093;
constexpr std::uint32_t kPriorityMesKind = 48;
constexpr std::int32_t kVoiceStart = 65;
constexpr std::int32_t kVoiceStop = 66;
}  // namespace

// ---------------------------------------------------------------------------------------------
// CWindV7

CWindV7::CWindV7(CSendV7& owner) : m_owner(owner) {}

// Runs while the sender's members are being destroyed. StopTimer still reaches the clock through
// m_owner, which holds because m_clock is declared before m_wind in CSendV7.
CWindV7::~CWindV7() {
  StopTimer();
  Clear();
}

void CWindV7::Start() {
  if (m_running) return;
  {
    std::lock_guard lock(m_cs);
    m_core.Clear();
    m_lost = 0;
    m_pending.Clear();
  }
  m_failed = 0;
  m_heard = false;
  m_running = true;
  m_stop.Reset();
  try {
    // Set before the thread exists: TimerProc writes 0 when it leaves, and a later 1 here could
    // overwrite that and leave Stop waiting for a thread already gone.
    m_timerHandle = 1;
    try {
      m_timer.Start([this] { TimerProc(); });  // joins the one that ran before
    } catch (const std::system_error& e) {
      m_timerHandle = 0;
      throw ErrorXML(L"Error start CWindV7::TimerProc", static_cast<std::uint32_t>(e.code().value()));
    }
  } catch (const ErrorXML& e) {
    if (e.Code() == 0 || e.Code() == 1)
      m_owner.Log(e.Text());
    else
      m_owner.ReportError(e.Text(), e.Code());
    m_running = false;
  }
}

bool CWindV7::HasRoomLocked() const { return m_core.HasRoom(m_owner.NextSeq()); }

void CWindV7::UpdateRoomLocked() { m_core.UpdateRoom(m_owner.NextSeq()); }

bool CWindV7::Put(CPackV7 frame) {
  for (;;) {
    // Waits without the lock, as Tick and Clear need it to free records. Room may be gone again
    // once the lock is held, hence the second check, which brings the event up to date and waits
    // anew.
    m_core.Room().Wait();
    std::lock_guard lock(m_cs);
    if (!HasRoomLocked()) {
      UpdateRoomLocked();
      continue;
    }
    bool sent = false;
    const std::int64_t own = m_owner.Receiver().Own().m_ident;
    if (frame.m_kind == 4 && frame.m_subkind != 0 && frame.m_source.m_ident == own) {
      const int seq = m_owner.NextSeq();
      // The number is used up even when the send fails, so the next own frame gets another one.
      m_owner.m_lastSeq = seq;
      frame.m_seq = seq;
      frame.m_frame[1] = static_cast<std::uint8_t>(seq);
      sent = m_owner.SendFrame(frame);
      if (sent) {
        m_core.Keep(frame, seq);
      } else {
        // The window does not resend a frame whose first send failed. Only one with m_keepPending
        // waits in m_pending, where a later one replaces it, until Clear queues it again.
        if (frame.m_keepPending) m_pending = frame;
        ++m_failed;
      }
    } else {
      if (frame.m_kind != 4 || frame.m_subkind == 0) {
        frame.m_seq = 0;
        frame.m_frame[1] = 0;
      }
      sent = m_owner.SendFrame(frame);
      if (!sent) ++m_failed;
    }
    UpdateRoomLocked();
    return sent;
  }
}

void CWindV7::Clear() {
  std::lock_guard lock(m_cs);
  m_core.Clear();
}

void CWindV7::Tick() {
  std::lock_guard lock(m_cs);
  m_core.Tick(
      [&](CPackV7& frame) {
        if (!m_owner.SendFrame(frame)) ++m_failed;
      },
      [&](Core::Record& given) {
        ++m_failed;
        ++m_lost;
        // The message needs at least eleven frames given up since the last one and a station heard
        // in between, as only CSendV7::Clear sets m_heard. A station that stays silent is
        // therefore logged once, not every eleven frames.
        if (m_lost > 10 && m_heard) {
          m_owner.Log(L"Remote unit " + m_owner.Remote().ToText() + L" not receiving data from it unit");
          m_lost = 0;
          m_heard = false;
        }
        if (given.frame.m_keepPending) m_pending = given.frame;
      });
  UpdateRoomLocked();
}

void CWindV7::TimerProc() {
  vexo::LinkClock& ticks = m_owner.Clock();
  Core::RunTicks(ticks, m_stop, m_running, [this] {
    Tick();
    return false;
  });
  m_timerHandle = 0;
  ticks.Left();
}

// The flags are set before Wake, so a thread roused from the clock finds the request to end. Stop,
// Shutdown and the destructor may call this one after another.
void CWindV7::StopTimer() {
  m_running = false;
  m_stop.Set();
  m_owner.Clock().Wake();
  m_timer.Join();
  m_timerHandle = 0;
}

std::size_t CWindV7::InFlight() const {
  std::lock_guard lock(m_cs);
  return m_core.Size();
}

std::vector<int> CWindV7::InFlightNumbers() const {
  std::lock_guard lock(m_cs);
  return m_core.Numbers();
}

CPackV7 CWindV7::Pending() const {
  std::lock_guard lock(m_cs);
  return m_pending;
}

// ---------------------------------------------------------------------------------------------
// CSendV7

CSendV7::CSendV7() = default;

CSendV7::~CSendV7() { Shutdown(); }

// Called by the base destructor, when Log and Receiver no longer reach the derived class. After
// Stop both threads have ended already and only the clearing is left.
void CSendV7::Shutdown() {
  m_running = false;
  m_wind.StopTimer();
  m_wind.Clear();
  {
    std::lock_guard lock(m_cs);
    m_queue.emplace_back();
    m_notEmpty.Set();
  }
  if (m_putThread.joinable()) m_putThread.join();
  std::lock_guard lock(m_cs);
  m_queue.clear();
  m_acks.clear();
}

void CSendV7::WaitFlag(const std::atomic<std::uint32_t>& flag, std::wstring_view name) {
  vexo::WaitFlagCleared(flag, vexo::kThreadWaitLogAfter, [&] { Log(name); });
}

bool CSendV7::Forward(CReceivV7&, const CPackV7&, const vexo::SockAddrV4&) { return false; }

void CSendV7::LogSent(const CEndpointV7&, const vexo::SockAddrV4&, const CPackV7&, std::size_t) {}

void CSendV7::Start() {
  if (m_disabled) return;
  if (m_putThread.joinable() && m_putHandle != 0) return;  // already started
  try {
    m_running = true;
    {
      std::lock_guard lock(m_cs);
      m_changeTime = 0;
      m_queue.clear();
      m_acks.clear();
      m_seen.Reset();
      m_notEmpty.Reset();
    }
    // A thread that has left PutProc is still joinable, and assigning over a joinable std::thread
    // ends the program.
    if (m_putThread.joinable()) m_putThread.join();
    m_putHandle = 1;
    try {
      m_putThread = std::thread([this] { PutProc(); });
    } catch (const std::system_error& e) {
      m_putHandle = 0;
      throw ErrorXML(L"Error start PutProc", static_cast<std::uint32_t>(e.code().value()));
    }
    m_wind.Start();
  } catch (const ErrorXML& e) {
    if (e.Code() == 0 || e.Code() == 1)
      Log(e.Text());
    else
      ReportError(e.Text(), e.Code());
    m_running = false;
  }
}

// The goodbye goes straight to SendFrame, past queue and window, so it gets no number and no
// resend. It must go while m_running is set, because SendFrame drops frames afterwards.
void CSendV7::Stop() {
  {
    const CEndpointV7& own = Receiver().Own();
    CPackV7 bye(own, m_remote);
    bye.m_kind = 3;
    bye.m_subkind = 4;
    bye.PackHeader();
    // The data is the own sub-number and the low three identifier bytes, lowest first: 12345678.0
    // gives 00 4E 61 BC.
    const std::uint32_t id = static_cast<std::uint32_t>(own.m_ident);
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(own.m_sub), static_cast<std::uint8_t>(id),
                                  static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16)};
    bye.AppendData(data);
    SendFrame(bye);
  }
  m_running = false;
  m_wind.Clear();
  {
    // Wakes the sending thread even when the link was disabled meanwhile (Put would refuse).
    std::lock_guard lock(m_cs);
    m_queue.emplace_back();
    m_notEmpty.Set();
  }
  WaitFlag(m_putHandle, StrFromRes(kStrNotStopped) + L"CSendV7::PutProc");
  if (m_putThread.joinable()) m_putThread.join();
  if (m_wind.IsRunning()) {
    m_wind.m_running = false;
    m_wind.m_stop.Set();
    m_clock->Wake();
    WaitFlag(m_wind.m_timerHandle, StrFromRes(kStrNotStopped) + L"CWindV7::TimerProc");
  }
  m_wind.StopTimer();
  std::lock_guard lock(m_cs);
  m_queue.clear();
  m_acks.clear();
  m_seen.Reset();
  m_notEmpty.Reset();
}

// For subkind 1 the first data byte counts itself and the message: with the 13-byte header, a
// count of 12 needs a length of 25 and leaves 11 message bytes from index 14. A count of 0 is
// refused before count - 1 is formed.
bool CSendV7::IsPriority(const CPackV7& frame) {
  if (frame.m_kind != 4) return false;
  if (frame.m_subkind == 3)
    return frame.m_commandFlag == 1 && (frame.m_command == kVoiceStart || frame.m_command == kVoiceStop);
  if (frame.m_subkind != 1 || frame.m_len <= static_cast<std::int32_t>(kHeaderSizeV7)) return false;
  const int count = frame.m_frame[kHeaderSizeV7];
  if (count < 1 || frame.m_len != static_cast<std::int32_t>(kHeaderSizeV7) + count) return false;
  if (static_cast<std::size_t>(count - 1) > CMesLU::kMaxLen) return false;
  CMesLU mes;
  if (!mes.SetRaw(std::span(frame.m_frame).subspan(kHeaderSizeV7 + 1, count - 1))) return false;
  return mes.Kind() == kPriorityMesKind;
}

bool CSendV7::Put(const CPackV7& frame) {
  if (m_disabled || m_putHandle == 0) return false;
  std::lock_guard lock(m_cs);
  // The bound holds whatever the priority: ordinary frames go first, oldest first, and only a
  // queue of nothing but priority frames loses its oldest priority frame.
  while (m_queue.size() > kQueueLimit) {
    auto victim =
        std::find_if(m_queue.begin(), m_queue.end(), [](const CPackV7& f) { return !IsPriority(f); });
    // Priority frames are pushed to the front, so with nothing else queued the last element is the
    // oldest of them.
    if (victim == m_queue.end()) victim = std::prev(m_queue.end());
    m_queue.erase(victim);
  }
  if (IsPriority(frame))
    m_queue.push_front(frame);
  else
    m_queue.push_back(frame);
  m_notEmpty.Set();
  return true;
}

bool CSendV7::Get() {
  m_notEmpty.Wait();
  CPackV7 frame;
  {
    std::lock_guard lock(m_cs);
    if (m_queue.empty()) {
      m_notEmpty.Reset();
      return false;
    }
    frame = std::move(m_queue.front());
    m_queue.pop_front();
    // Put sets the event under the same lock, so a frame queued at this moment cannot have its
    // signal wiped out.
    if (m_queue.empty()) m_notEmpty.Reset();
  }
  // From here m_cs is free, because the window may block for room and takes its own lock before
  // the sender's. The ends are filled in now, so the frame goes to the station set at this time,
  // not when it was queued.
  frame.SetEnds(Receiver().Own(), m_remote);
  m_wind.Put(std::move(frame));
  return true;
}

void CSendV7::PutProc() {
  while (m_running) Get();
  m_putHandle = 0;
}

// Needs the window's lock for m_lastSeq. 126 is followed by 127 and 127 by 1, as 0 stands for
// unnumbered. Start does not reset it, so numbering goes on across a restart.
int CSendV7::NextSeq() const { return CWindV7::Core::Next(m_lastSeq, CWindV7::kTopSeq); }

bool CSendV7::SendFrame(CPackV7& frame) {
  std::lock_guard lock(m_cs);
  if (m_disabled) return true;
  CReceivV7& receiver = Receiver();
  if (frame.m_source.m_ident == receiver.Own().m_ident) {
    // One frame carries one acknowledgement. With 7 and 8 owed, the first frame takes 7 and the
    // next takes 8; a resent frame that already carries one keeps it, and the owed entry waits.
    for (auto& entry : m_acks) {
      if (entry.m_sent) continue;
      if (frame.m_ack == 0) {
        frame.m_ack = entry.m_seq;
        frame.m_frame[2] = entry.m_seq;
        entry.m_sent = 1;
      }
      break;
    }
  }
  if (frame.m_kind == 3 && frame.m_target.m_sub != 0) {
    CEndpointV7 target = frame.m_target;
    target.m_sub = 0;
    frame.SetEnds(frame.m_source, target);
  }
  // Checked after the acknowledgement was added, so the empty frame of SendOwedAck passes, while
  // one with nothing to carry counts as done.
  if (frame.m_kind == 4 && frame.m_seq == 0 && frame.m_ack == 0 &&
      frame.m_len <= static_cast<std::int32_t>(kHeaderSizeV7))
    return true;
  if (!m_running) return true;

  const CLinkKey key = m_linkKey.IsZero() ? receiver.DefaultKey() : m_linkKey;
  std::array<std::uint8_t, kFrameSizeV7> out{};
  std::size_t n = 0;
  vexo::SockAddrV4 route;
  if (m_encipher) {
    try {
      n = frame.Encipher(out, key);
    } catch (const ErrorXML& e) {
      Log(e.Text());
      n = 0;
    }
    route = m_relay;
  } else {
    n = frame.Scramble(out, key);
    route = m_direct;
  }
  if (n == 0) return false;
  const int result = receiver.Send(std::span(out.data(), n), route);
  LogSent(m_remote, route, frame, static_cast<std::size_t>(frame.m_len) + 2);
  // A count of two brings one Notify. The check sits in the send path, so the notice comes with
  // the next frame that is sent, not when a frame is given up.
  if (m_wind.m_failed > 1) {
    m_wind.m_failed = 0;
    Notify();
  }
  return result != -1;
}

// Any frame heard resets the failure count, even with acknowledgement 0. The kept frame is queued
// like a new one and so gets a fresh number. An acknowledgement of 5 frees 5 alone; 3 and 4 stay
// in flight.
void CSendV7::Clear(int ack) {
  m_wind.m_failed = 0;
  m_wind.m_heard = true;
  std::lock_guard lock(m_wind.m_cs);
  if (m_wind.m_pending.m_len != 0 && m_wind.m_pending.m_keepPending) {
    CPackV7 again = m_wind.m_pending;
    m_wind.m_pending.Clear();
    Put(again);
  }
  if (ack == 0) return;
  if (m_wind.m_core.Acknowledge([ack](int seq) { return seq == ack; }) != 0) m_wind.UpdateRoomLocked();
}

bool CSendV7::NoteReceived(int seq, std::uint16_t check, std::uint32_t nowMs) {
  std::lock_guard lock(m_cs);
  // The unsigned difference stays right when the clock wraps: with nowMs 100 and an entry from
  // 4294967196 the age is 200 ms.
  std::erase_if(m_acks, [nowMs](const AckEntryV7& e) { return nowMs - e.m_time > kAckMemoryMs; });
  // The filter decides: an entry of the list may be older than the span over which the station
  // resends, and one pushed out of the list may still come again; another frame under a number
  // it remembers is new.
  const bool repeated = m_seen.Seen(seq, check, nowMs);
  auto it = std::find_if(m_acks.begin(), m_acks.end(), [seq](const AckEntryV7& e) { return e.m_seq == seq; });
  if (it != m_acks.end()) {
    it->m_sent = 0;
    it->m_time = nowMs;
  } else {
    if (m_acks.size() >= kAckListSize) m_acks.erase(m_acks.begin());
    m_acks.push_back({static_cast<std::uint8_t>(seq), 0, nowMs});
  }
  // Comes after Seen, or the frame would be taken for a repetition of itself.
  m_seen.Note(seq, check, nowMs);
  return !repeated;
}

// Overwrites the goodbye and the time of silence that AdoptKey judges by, so a new key carried by
// the same frame has to be offered to AdoptKey first.
void CSendV7::NoteSource(const CEndpointV7& source, std::uint32_t nowMs) {
  std::lock_guard lock(m_cs);
  if (m_heard && source.m_ident != m_heardIdent && source.m_ident >= kFirstClientIdentV7) m_seen.Reset();
  m_heardIdent = source.m_ident;
  m_heardMs = nowMs;
  m_heard = true;
  m_goodbye = false;
}

void CSendV7::NoteGoodbye() {
  std::lock_guard lock(m_cs);
  m_seen.Reset();
  m_goodbye = true;
}

// The lock is held from the check to the send, so the sending thread cannot carry the
// acknowledgement off in between. With several owed, this frame takes the first only.
void CSendV7::SendOwedAck() {
  std::lock_guard lock(m_cs);
  if (std::none_of(m_acks.begin(), m_acks.end(), [](const AckEntryV7& e) { return e.m_sent == 0; })) return;
  CPackV7 ack(Receiver().Own(), m_remote);
  SendFrame(ack);
}

bool CSendV7::AdoptKey(const CLinkKey& key, std::uint32_t nowMs) {
  std::lock_guard lock(m_cs);
  if (m_linkKey == key) return true;
  const bool gone = m_goodbye || (m_heard && nowMs - m_heardMs > vexo::kResendSpanMsV7);
  if (!m_linkKey.IsZero() && !gone) return false;
  if (!m_linkKey.IsZero()) m_seen.Reset();  // another run of the client
  m_linkKey = key;
  return true;
}

void CSendV7::SetLinkKey(const CLinkKey& key) {
  std::lock_guard lock(m_cs);
  m_linkKey = key;
}

CLinkKey CSendV7::LinkKey() const {
  std::lock_guard lock(m_cs);
  return m_linkKey;
}

// The routes change on the receiving thread while SendFrame reads them on others, so they are set
// and copied out under m_cs.
void CSendV7::SetDirect(const vexo::SockAddrV4& route) {
  std::lock_guard lock(m_cs);
  m_direct = route;
}

vexo::SockAddrV4 CSendV7::Direct() const {
  std::lock_guard lock(m_cs);
  return m_direct;
}

void CSendV7::SetRelay(const vexo::SockAddrV4& route) {
  std::lock_guard lock(m_cs);
  m_relay = route;
}

vexo::SockAddrV4 CSendV7::Relay() const {
  std::lock_guard lock(m_cs);
  return m_relay;
}

std::int64_t CSendV7::ChangeTime() const {
  std::lock_guard lock(m_cs);
  return m_changeTime;
}

void CSendV7::SetChangeTime(std::int64_t seconds) {
  std::lock_guard lock(m_cs);
  m_changeTime = seconds;
}

std::size_t CSendV7::QueueSize() const {
  std::lock_guard lock(m_cs);
  return m_queue.size();
}

std::vector<CPackV7> CSendV7::Queued() const {
  std::lock_guard lock(m_cs);
  return {m_queue.begin(), m_queue.end()};
}

std::vector<AckEntryV7> CSendV7::AckList() const {
  std::lock_guard lock(m_cs);
  return m_acks;
}

std::int32_t CSendV7::SendLimit() const {
  std::lock_guard lock(m_wind.m_cs);
  return m_wind.m_core.Figures().maxSends;
}

std::int32_t CSendV7::Interval() const {
  std::lock_guard lock(m_wind.m_cs);
  return m_wind.m_core.Figures().resendMs;
}

void CSendV7::SetResend(std::int32_t sends, std::int32_t intervalMs) {
  std::lock_guard lock(m_wind.m_cs);
  m_wind.m_core.SetResend(sends, intervalMs);
}
