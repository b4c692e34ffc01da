#pragma once
// The sending side of a V7 link to one remote station: a queue of frames that the owner puts, a
// sending thread that numbers the frames wanting an acknowledgement and passes them to the reply
// window, the window that resends them every 2,000 ms up to five sends, and the acknowledgements
// that the paired receiver owes the station, carried in the frames that go out.
//
// Base classes: logging, the notification of a failing link and the pairing with the receiver are
// supplied by a derived class, which must call Stop before it is destroyed (the threads call its
// operations). Start, Stop and Put belong to the owner's thread; Clear, SendFrame and the
// acknowledgement list are used by the receiving thread too.
//
// Locks, always in this order: the window's, the sender's, the receiver's send lock. Both the
// window's and the sender's are re-entrant.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/link/v7/PackV7.h"
#include "common/link/window/OwnedThread.h"
#include "common/link/window/RepeatFilter.h"
#include "common/link/window/ReplyWindow.h"
#include "platform/net/SockAddr.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CReceivV7;
class CSendV7;

namespace vexo {

// How long a V7 link's stopping thread may take before the wait for it is logged.
inline constexpr std::chrono::milliseconds kThreadWaitLogAfter{5000};

// How long a station may resend one frame: five sends 2,000 ms apart and a margin. A number it
// sent longer ago cannot come again; neither can a client that was silent so long be mid-exchange.
inline constexpr std::uint32_t kResendSpanMsV7 = ResendSpanMs(5, 2000);

}  // namespace vexo

// One acknowledgement that the receiver owes a station.
struct AckEntryV7 {
  std::uint8_t m_seq = 0;
  std::uint8_t m_sent = 0;
  std::uint32_t m_time = 0;  // milliseconds of the process clock
};

// The frames of one sender in flight. Created and owned by its sender.
class CWindV7 {
 public:
  static constexpr std::size_t kSize = 5;
  static constexpr std::int32_t kTickMs = 100;
  // Numbers run 1 to 127; a new one at most 63 ahead of the oldest in flight, as the receiver's
  // repetition filter spans 64 numbers.
  static constexpr int kTopSeq = 127;
  static constexpr int kMaxAhead = 63;
  static constexpr int kSendLimit = 5;
  static constexpr int kIntervalMs = 2000;

  explicit CWindV7(CSendV7& owner);
  ~CWindV7();
  CWindV7(const CWindV7&) = delete;
  CWindV7& operator=(const CWindV7&) = delete;

  // Empties the window, clears the counts and starts the timer thread, which ticks on the
  // sender's clock. Does nothing while running.
  void Start();
  // Waits for room, numbers the frame when it is the sender's own and wants an acknowledgement,
  // and sends it. False when the send failed.
  bool Put(CPackV7 frame);
  // Frees every record.
  void Clear();

  bool IsRunning() const { return m_running; }
  std::size_t InFlight() const;
  // The sequence numbers in flight, oldest first.
  std::vector<int> InFlightNumbers() const;
  std::uint32_t FailedSends() const { return m_failed; }
  // The frame kept for sending again when the station is heard; length 0 when none.
  CPackV7 Pending() const;

 private:
  friend class CSendV7;
  using Core = vexo::ReplyWindow<CPackV7>;
  // One timer step (100 ms): counts down, resends and gives up frames.
  void Tick();
  bool HasRoomLocked() const;
  void UpdateRoomLocked();
  void TimerProc();
  // Running cleared, the thread woken and waited for.
  void StopTimer();

  Core m_core{{kSize, kTopSeq, kMaxAhead, kTickMs, kIntervalMs, kSendLimit}};
  mutable vexo::CriticalSection m_cs;
  vexo::Event m_stop{vexo::Event::Mode::Manual, false};
  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_timerHandle{0};
  std::atomic<std::uint32_t> m_failed{0};
  std::uint32_t m_lost = 0;
  std::atomic<bool> m_heard{false};
  CPackV7 m_pending;
  CSendV7& m_owner;
  vexo::detail::OwnedThread m_timer;
};

class CSendV7 {
 public:
  static constexpr std::size_t kQueueLimit = 1000;
  static constexpr std::size_t kAckListSize = 10;
  static constexpr std::uint32_t kAckMemoryMs = 60000;
  // How far a new number may run ahead of the oldest one in flight.
  static constexpr int kMaxAhead = CWindV7::kMaxAhead;

  CSendV7();
  virtual ~CSendV7();
  CSendV7(const CSendV7&) = delete;
  CSendV7& operator=(const CSendV7&) = delete;

  // Waits in 1-ms sleeps until the thread has cleared its handle; logs the name when that takes
  // longer than five seconds.
  virtual void WaitFlag(const std::atomic<std::uint32_t>& flag, std::wstring_view name);
  // A received frame addressed to another station; false: not taken.
  virtual bool Forward(CReceivV7& receiver, const CPackV7& frame, const vexo::SockAddrV4& from);
  // A frame that went out: count is L + 2, the frame with its CRC.
  virtual void LogSent(const CEndpointV7& remote, const vexo::SockAddrV4& to, const CPackV7& frame,
                       std::size_t count);
  // Sending keeps failing.
  virtual void Notify() = 0;
  virtual void Log(std::wstring_view text) = 0;
  virtual void ReportError(std::wstring_view text, std::uint32_t code) = 0;
  virtual void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) = 0;
  virtual CReceivV7& Receiver() = 0;
  // The station is alive; its acknowledgement (0 = none) frees the window.
  virtual void Clear(int ack);
  // Queues a frame; false when disabled or not started.
  virtual bool Put(const CPackV7& frame);
  // Takes the front frame (waiting for one) and passes it to the window.
  virtual bool Get();

  void Start();
  // Sends the goodbye, stops both threads and empties the lists; the sender can start again.
  void Stop();

  // Alarm messages and the start and stop of the loudspeaker voice link jump the queue.
  static bool IsPriority(const CPackV7& frame);
  // Adds the acknowledgement owed, protects the frame for the wire and sends it on its route.
  // True when sent or when there was nothing to send; false on a failed send or a refusal.
  bool SendFrame(CPackV7& frame);

  // Receiving side of the station (the receiver's thread): notes a received sequence number in
  // the acknowledgement list and the repetition filter. True for a new frame, false for a
  // repetition (its acknowledgement is owed again). `check` is the frame's ResendCheck: another
  // frame under a number still remembered comes from a station that started again.
  bool NoteReceived(int seq, std::uint16_t check, std::uint32_t nowMs);
  // The station is heard from this source: a client that comes under another identifier than
  // before numbers from its own start, and its numbers are forgotten.
  void NoteSource(const CEndpointV7& source, std::uint32_t nowMs);
  // The station said goodbye: it numbers afresh when it comes back, and a client may bring a new key.
  void NoteGoodbye();
  // Sends an empty frame carrying an owed acknowledgement, when one is owed.
  void SendOwedAck();
  // A carried key: taken when this sender has none yet, otherwise it must be the same, unless the
  // station said goodbye or has been silent past the resend span (a client that started again).
  bool AdoptKey(const CLinkKey& key, std::uint32_t nowMs);

  // Settings: the owner sets them before Start; the receiver updates the routes and the key.
  void SetRemote(const CEndpointV7& remote) { m_remote = remote; }
  const CEndpointV7& Remote() const { return m_remote; }
  void SetLinkKey(const CLinkKey& key);
  CLinkKey LinkKey() const;
  void SetDirect(const vexo::SockAddrV4& route);
  vexo::SockAddrV4 Direct() const;
  void SetRelay(const vexo::SockAddrV4& route);
  vexo::SockAddrV4 Relay() const;
  // The time of the station's last address change (seconds since 1970, 0 = none).
  std::int64_t ChangeTime() const;
  void SetChangeTime(std::int64_t seconds);
  void SetFixedAddress(bool fixed) { m_fixedAddress = fixed; }
  bool FixedAddress() const { return m_fixedAddress; }
  void SetDisabled(bool disabled) { m_disabled = disabled; }
  bool Disabled() const { return m_disabled; }
  void SetEncipher(bool encipher) { m_encipher = encipher; }
  bool Encipher() const { return m_encipher; }
  bool IsRunning() const { return m_running; }
  // The clock the window ticks on; the system's by default. Set before Start.
  void SetClock(vexo::LinkClock& clock) { m_clock = &clock; }
  vexo::LinkClock& Clock() const { return *m_clock; }

  CWindV7& Window() { return m_wind; }
  const CWindV7& Window() const { return m_wind; }
  std::size_t QueueSize() const;
  std::vector<CPackV7> Queued() const;
  std::vector<AckEntryV7> AckList() const;
  std::int32_t SendLimit() const;
  std::int32_t Interval() const;
  // The reply window's sends of each frame and the time between them (5 and 2,000 ms unless
  // told); set before Start.
  void SetResend(std::int32_t sends, std::int32_t intervalMs);

 private:
  friend class CWindV7;
  void PutProc();
  // The number the next own frame gets: 1 to 127, then 1 again.
  int NextSeq() const;
  // Joins the threads without the goodbye or any call of a derived operation.
  void Shutdown();

  std::list<CPackV7> m_queue;
  int m_lastSeq = 0;  // under the window's lock
  std::atomic<std::uint32_t> m_putHandle{0};
  vexo::Event m_notEmpty{vexo::Event::Mode::Manual, false};
  mutable vexo::CriticalSection m_cs;
  std::atomic<bool> m_running{false};
  std::vector<AckEntryV7> m_acks;
  vexo::RepeatFilter m_seen{127, kMaxAhead, vexo::kResendSpanMsV7};
  // What was last heard from the station, under m_cs.
  std::int64_t m_heardIdent = 0;
  std::uint32_t m_heardMs = 0;
  bool m_heard = false;
  bool m_goodbye = false;
  std::int64_t m_changeTime = 0;
  vexo::SockAddrV4 m_direct;
  vexo::SockAddrV4 m_relay;
  CEndpointV7 m_remote;
  CLinkKey m_linkKey;
  vexo::LinkClock* m_clock = &vexo::SystemLinkClock();
  CWindV7 m_wind{*this};
  std::atomic<bool> m_fixedAddress{false};
  std::atomic<bool> m_disabled{false};
  std::atomic<bool> m_encipher{false};
  std::thread m_putThread;
};
