#include "common/link/disp/SendDisp.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/disp/detail/LinkSync.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/errors/SystemError.h"
#include "platform/sync/WaitFlag.h"

using vexo::detail::EventLock;

namespace {

std::mutex g_identMutex;
CSendDisp::Ident16 g_processIdent{};

}  // namespace

void CSendDisp::SetProcessIdent(const Ident16& ident) {
  std::lock_guard lock(g_identMutex);
  g_processIdent = ident;
}

CSendDisp::CSendDisp(std::uint32_t peerAddress, std::uint32_t peerPort, std::uint32_t senderMode,
                     vexo::LinkClock& clock)
    : m_mode(senderMode), m_peerAddress(peerAddress), m_peerPort(peerPort), m_clock(&clock), m_wind(*this) {
  std::lock_guard lock(g_identMutex);
  m_senderIdent = g_processIdent;
}

CSendDisp::~CSendDisp() {
  // The derived class has stopped the threads; what is left are values.
  m_running = false;
  vexo::detail::JoinUnlessSelf(m_putThread);
}

int& CSendDisp::Requests() {
  thread_local int requests = 0;
  return requests;
}

void CSendDisp::Lock(vexo::Event& event, const wchar_t* /*label*/) {
  event.Wait(Requests() > 0 ? vexo::Event::Spin::Yes : vexo::Event::Spin::No);
}

void CSendDisp::WaitFlag(std::atomic<std::uint32_t>& flag, const wchar_t* label) {
  vexo::WaitFlagCleared(flag, m_stopLimit, [&] { Log(label); });
}

namespace {

// What an empty frame takes as a message that a frame can number: not voice, not empty.
bool Queueable(const CDispMsg& mes) {
  const std::uint8_t type = mes.Type();
  return mes.Length() >= 3 && type != 0 && type != 255 && type != CDispMsg::kTypeVoice;
}

// The queue's consumed front is dropped once it outweighs what is left.
constexpr std::size_t kQueueCompact = 1 << 16;

}  // namespace

void CSendDisp::Put(const CDispMsg& mes) {
  if (!Queueable(mes)) {
    CPackDisp frame(mes);
    frame.SetSeq(0);
    SendSocket(frame);
    return;
  }
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Put");
  // Nothing ahead of it and room to go: handing it to the thread would only add a wake-up. Room
  // cannot vanish meanwhile: only the holder of m_sending numbers frames.
  if (QueueEmpty() && !m_queueClose && !m_sending && m_running && m_wind.Running() && m_wind.HasRoom()) {
    m_sending = true;
    lock.Release();
    m_wind.Put(CPackDisp(mes));
    EventLock again(*this, m_lockQueue, L"CSendDisp::Put");
    m_sending = false;
    if (!QueueEmpty() || m_queueClose) m_waiting.Set();
    return;
  }
  const auto bytes = mes.Bytes();
  m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
  m_waiting.Set();
}

bool CSendDisp::Sending() {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Sending");
  return m_sending;
}

void CSendDisp::TakeFrame(CPackDisp& frame) {
  while (!QueueEmpty()) {
    const std::size_t length = m_queue[m_queueHead] | (m_queue[m_queueHead + 1] << 8);
    if (!frame.AddMes(std::span(m_queue.data() + m_queueHead, length))) break;
    m_queueHead += length;
  }
  if (QueueEmpty()) {
    m_queue.clear();
    m_queueHead = 0;
  } else if (m_queueHead >= kQueueCompact && m_queueHead * 2 >= m_queue.size()) {
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead));
    m_queueHead = 0;
  }
}

void CSendDisp::PutProc() {
  while (m_running) {
    m_waiting.Wait();
    EventLock lock(*this, m_lockQueue, L"CSendDisp::PutProc");
    if (m_sending || (QueueEmpty() && !m_queueClose)) {
      m_waiting.Reset();
      continue;
    }
    CPackDisp first;
    if (QueueEmpty()) {
      m_queueClose = false;
    } else {
      TakeFrame(first);
    }
    if (QueueEmpty() && !m_queueClose) m_waiting.Reset();
    m_sending = true;
    lock.Release();
    m_wind.Put(first);
    EventLock again(*this, m_lockQueue, L"CSendDisp::PutProc");
    m_sending = false;
  }
  m_putThreadId = 0;
}

bool CSendDisp::SendSocket(const CPackDisp& frame) {
  CPackDisp f;
  f.Copy(frame);
  {
    EventLock lock(*this, m_lockQueue, L"CSendDisp::SendSocket");
    for (auto& ack : m_acks) {
      if (ack.sent) continue;
      if (f.Length() >= CPackDisp::kMaxBuilt || f.TrailerCount() >= CPackDisp::kMaxTrailer) break;
      if (!f.AddTrailer(std::span(&ack.seq, 1))) break;
      ack.sent = true;
    }
  }
  // An empty message is an entry, too (the keep-alive): only a frame without any entry or
  // acknowledgement has nothing to say.
  if (f.Seq() == 0 && f.Length() <= 4) return true;
  std::uint32_t error = 0;
  {
    // The key lock, not the queue lock, orders the frames on the wire and in the log: a Put or
    // the receiving thread's bookkeeping need not wait for another thread's send to finish.
    EventLock key(*this, m_hLockKey, L"m_hLockKey");
    if (m_mode == 2) {
      CDispMsg stamp;
      if (stamp.MakeSenderStamp(static_cast<std::uint64_t>(m_clock->UnixSeconds()), m_senderIdent))
        f.AddMes(stamp);  // a frame near 511 bytes goes without it
    }
    std::uint8_t wire[CPackDisp::kMaxDatagram];
    const std::size_t n = f.Encode(wire, &m_schedule);
    if (n == 0) return false;
    LogSent(m_peerAddress, m_peerPort, f);
    if (Send(wire, n, m_peerAddress, m_peerPort) != -1) return true;
    error = vexo::LastSystemError();
  }
  ReportError(L"CSendDisp::SendSocket: Send()", error);
  return false;
}

bool CSendDisp::MngIdentInp(std::uint8_t seq, std::uint16_t check) {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::MngIdentInp");
  const auto it = std::find_if(m_acks.begin(), m_acks.end(), [&](const Ack& a) { return a.seq == seq; });
  // The filter decides: the list holds only 14 numbers, and under loss a repetition can come later
  // than that; a number the peer can no longer be resending is new however often it came, and so
  // is another frame under a remembered number (a peer restarted at once).
  const bool fresh = m_repeats.Accept(seq, check, m_clock->TickMs());
  if (it != m_acks.end()) {
    it->sent = false;
    return fresh;
  }
  if (m_acks.size() >= kMaxAcks) m_acks.pop_front();
  m_acks.push_back({seq, false});
  return fresh;
}

bool CSendDisp::Repeated(std::uint8_t seq, std::uint16_t check) {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Handling");
  return m_repeats.Seen(seq, check, m_clock->TickMs());
}

void CSendDisp::ForgetReceived(bool acks) {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Handling");
  if (acks) m_acks.clear();
  m_repeats.Reset();
  m_held.clear();
}

namespace {

// A held frame that has not come again for longer than the peer resends it was given up (or the
// peer started again): the frames after it are no longer kept waiting.
constexpr std::uint32_t kHoldSpanMs = 2 * CDispWind::kResendMs;

}  // namespace

bool CSendDisp::Take(const CPackDisp& frame, std::uint8_t seq) {
  const std::size_t items = Takes(frame);
  if (items == 0) return true;
  const std::uint32_t now = m_clock->TickMs();
  const auto hold = [&] {
    const auto it = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.seq == seq; });
    if (it != m_held.end())
      it->ms = now;
    else
      m_held.push_back({seq, now});
    return false;
  };
  {
    EventLock lock(*this, m_lockQueue, L"CSendDisp::Handling");
    std::erase_if(m_held, [&](const Held& h) { return now - h.ms > kHoldSpanMs; });
    // Nothing overtakes a held frame: the peer resends what was refused in order.
    const bool behind = std::any_of(m_held.begin(), m_held.end(), [&](const Held& h) {
      const int ahead = CDispWind::Ahead(h.seq, seq);
      return ahead >= 1 && ahead <= CDispWind::kMaxAhead;
    });
    if (behind) return hold();
  }
  // Asked unlocked: the receiver's own lock may be taken by threads that hold none of the link's.
  const bool room = HasRoom(items);
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Handling");
  if (!room) return hold();
  std::erase_if(m_held, [&](const Held& h) { return h.seq == seq; });
  return true;
}

void CSendDisp::NoteStamp(const CPackDisp& frame) {
  CPackDisp copy = frame;
  CDispMsg m;
  while (copy.NextMes(m)) {
    CDispMsg::SenderStamp stamp;
    if (m.Type() != CDispMsg::kTypeSenderStamp || !m.ParseSenderStamp(stamp)) continue;
    // Another process behind the same address and port numbers from its own start.
    if (m_peerStamped && stamp.sender != m_peerIdent) ForgetReceived(true);
    m_peerIdent = stamp.sender;
    m_peerStamped = true;
    return;
  }
}

void CSendDisp::SendReply() {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::SendReply");
  // A queued frame carries the acknowledgements only when it can go: with the window full it waits
  // for the peer, whose own full window may wait for these acknowledgements.
  const bool send = (QueueEmpty() || !m_wind.HasRoom()) &&
                    std::any_of(m_acks.begin(), m_acks.end(), [](const Ack& a) { return !a.sent; });
  lock.Release();
  if (send) SendSocket(CPackDisp());
}

bool CSendDisp::SetKey(const std::wstring& text1, const std::wstring& password, const std::wstring& text2) {
  EventLock lock(*this, m_hLockKey, L"m_hLockKey");
  m_text1 = text1;
  m_text2 = text2;
  try {
    m_passwordDigest = Md5Hex(password);
    std::array<std::uint8_t, 16> key{};
    DeriveKey2(key, text1 + text2, m_passwordDigest);
    IdeaSetKey(m_schedule, key.data());
  } catch (const ErrorXML& e) {
    if (e.Code() == 0) {
      Log(e.Text());
    } else {
      ReportError(e.Text(), e.Code());
    }
    return false;
  }
  return true;
}

void CSendDisp::SetSchedule(const IdeaSchedule& schedule) {
  EventLock lock(*this, m_hLockKey, L"m_hLockKey");
  m_schedule = schedule;
}

IdeaSchedule CSendDisp::Schedule() {
  EventLock lock(*this, m_hLockKey, L"m_hLockKey");
  return m_schedule;
}

void CSendDisp::Start() {
  m_running = true;
  m_lastRecv = 0;
  {
    EventLock lock(*this, m_lockQueue, L"CSendDisp::Start");
    m_acks.clear();
    m_repeats.Reset();
    m_held.clear();
  }
  vexo::detail::JoinUnlessSelf(m_putThread);
  m_putThreadId = 1;
  try {
    m_putThread = std::thread([this] { PutProc(); });
  } catch (const std::system_error& e) {
    m_putThreadId = 0;
    m_running = false;
    throw ErrorXML(L"Error start CSendDisp::PutProc from socket",
                   static_cast<std::uint32_t>(e.code().value()));
  }
  m_wind.Start();
}

void CSendDisp::Clear() {
  CancelWaits();
  m_wind.Clear();
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Clear");
  m_queue.clear();
  m_queueHead = 0;
}

void CSendDisp::Stop() {
  // A link that stopped itself from its timer thread (a lost peer) is stopped already; the
  // thread may still be in its reaction, which touches the link: wait for it.
  if (!m_running.exchange(false)) {
    m_wind.Join();
    return;
  }
  Clear();
  {
    EventLock lock(*this, m_lockQueue, L"CSendDisp::Stop");
    m_queueClose = true;
    m_waiting.Set();
  }
  WaitFlag(m_putThreadId, L"Not stopped CSendDisp::PutProc");
  vexo::detail::JoinUnlessSelf(m_putThread);
  m_wind.Stop();
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Stop");
  m_acks.clear();
}

std::vector<CSendDisp::Ack> CSendDisp::Acks() {
  EventLock lock(*this, m_lockQueue, L"CSendDisp::Acks");
  return {m_acks.begin(), m_acks.end()};
}

void CSendDisp::Handling(std::span<const std::uint8_t> datagram) {
  CPackDisp frame;
  {
    EventLock key(*this, m_hLockKey, L"m_hLockKey");
    if (!frame.Decode(datagram, &m_schedule)) return;
  }
  LogRecv(m_peerAddress, m_peerPort, frame);
  m_lost = 0;
  if (frame.TrailerCount() > 0) m_wind.Mngreply(frame.Trailer());

  NoteStamp(frame);
  const std::uint8_t seq = frame.Seq();
  const std::uint16_t check = seq != 0 ? frame.ResendCheck() : 0;
  if (seq != 0) {
    if (seq == m_lastRecv && Repeated(seq, check)) {
      MngIdentInp(seq, check);
      SendReply();
      return;
    }
  }
  if (seq == 1) {
    // A peer that restarted its numbering says so with its rights in frame 1.
    CDispMsg m;
    while (frame.NextMes(m)) {
      if (m.Type() == CDispMsg::kTypeRights) ForgetReceived(true);
    }
    frame.m_cursor = 4;
  }
  if (seq != 0) {
    // A frame the receiver has no room for is left to the peer's resend, unacknowledged.
    if (!Repeated(seq, check) && !Take(frame, seq)) return;
    m_lastRecv = seq;
  }
  if (seq != 0 && !MngIdentInp(seq, check)) {
    SendReply();
    return;
  }
  CDispMsg m;
  while (frame.NextMes(m)) Dispatch(m);
  frame.m_cursor = 4;
  // A peer that says it stops numbers from 1 when it comes back, maybe within the resend span.
  const bool stops = frame.HasType27();
  Handling(frame);
  if (seq != 0) SendReply();
  if (stops) ForgetReceived(false);
}
