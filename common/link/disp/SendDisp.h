#pragma once
// The sending half of one dispatcher link to one peer (an IPv4 address and a UDP port): accepts
// messages from any thread, packs queued ones into frames, numbers and sends them enciphered
// through the reply window, acknowledges the peer's frames in the trailer of its own, and handles
// every datagram the link's receiving thread hands it for this peer.
//
// Abstract: logging, the datagram send, the reaction to a lost peer and the handling of received
// frames belong to the derived link. A derived class must call Stop in its own destructor (the
// threads call its operations). Lock order: reply window, queue lock, key lock, then whatever
// Send takes. Put, SendSocket and SendReply may be called from any thread; Start and Stop from
// one controlling thread; the datagram Handling from the receiving thread only.
//
// Synchronous requests (GetParamConfig and the others below) run on the calling thread: each
// links its CWaitReply into the waiter list, queues its message and waits through the link's
// pump (a GUI thread keeps dispatching its messages), and throws ErrorXML when no fitting reply
// came. The receiving thread completes the records under the waiter-list lock, which may be held
// while the queue lock is taken. Requests must not be made from the receiving thread.
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/link/crypto/Idea.h"
#include "common/link/disp/DispWind.h"
#include "common/link/disp/PackDisp.h"
#include "common/link/disp/ReplyPump.h"
#include "common/link/disp/WaitReply.h"
#include "common/link/window/RepeatFilter.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CSendDisp {
 public:
  static constexpr std::size_t kMaxAcks = 14;
  using Ident16 = CDispMsg::Ident16;

  struct Ack {
    std::uint8_t seq = 0;
    bool sent = false;
    bool operator==(const Ack&) const = default;
  };

  // peerAddress in network order, peerPort in host order; senderMode 2 stamps every frame.
  // The clock stamps the frames in mode 2, ages the numbers received and ticks the window; the
  // system's, whose ticks are 100 ms of the steady clock, by default.
  CSendDisp(std::uint32_t peerAddress, std::uint32_t peerPort, std::uint32_t senderMode,
            vexo::LinkClock& clock = vexo::SystemLinkClock());
  virtual ~CSendDisp();
  CSendDisp(const CSendDisp&) = delete;
  CSendDisp& operator=(const CSendDisp&) = delete;

  // Takes the lock; a thread inside a synchronous request spins briefly before it sleeps, as its
  // reply's round trip waits on it.
  virtual void Lock(vexo::Event& event, const wchar_t* label);
  // Waits until the thread has cleared its flag; logs the label when that takes too long.
  virtual void WaitFlag(std::atomic<std::uint32_t>& flag, const wchar_t* label);
  virtual void LogSent(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) = 0;
  virtual void LogRecv(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) = 0;
  virtual void Log(const std::wstring& text) = 0;
  virtual void ReportError(const std::wstring& text, std::uint32_t code) = 0;
  virtual void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) = 0;
  // One datagram on the wire; -1 on failure.
  virtual int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
                   std::uint32_t port) = 0;
  virtual void Lost(std::uint32_t address, std::uint32_t port) = 0;
  // A checked, new frame after the base handling; the cursor is on its first message.
  virtual void Handling(CPackDisp& frame) = 0;
  // Progress of the configuration text; the base hands it to the display, when one is set.
  virtual void ShowWait(int part, int last);
  virtual void OnTextPart(std::uint32_t /*id*/, std::uint8_t /*code*/, int /*part*/,
                          const std::wstring& /*text*/, bool /*last*/) {}
  // How many items of the receiver's queue the frame's messages would take, and whether so many
  // fit now (the receiving thread). A new numbered frame that does not fit is held: neither
  // handled nor acknowledged, so the peer's window resends it and sends nothing further while
  // its window is full; the frames after it that take items wait behind it, the others (replies
  // a caller waits for) go on.
  virtual std::size_t Takes(const CPackDisp& /*frame*/) { return 0; }
  virtual bool HasRoom(std::size_t /*items*/) { return true; }

  // Queues the message, or sends it at once when it is empty or voice (never numbered). A running
  // link whose window has room and whose queue is empty sends it on the calling thread.
  void Put(const CDispMsg& mes);
  // Whether a frame is on its way into the window, from the link's thread or a caller's. A Put
  // meanwhile is queued for the link's thread.
  bool Sending();
  // Throws ErrorXML when the sending thread cannot be started.
  void Start();
  void Stop();
  void Clear();
  // Derives the link key from the texts; false (logged) when the installation keys are missing.
  bool SetKey(const std::wstring& text1, const std::wstring& password, const std::wstring& text2);
  // A key schedule made elsewhere (a derived link or a tool with its own key).
  void SetSchedule(const IdeaSchedule& schedule);
  // The link's key schedule, for data sent beside the link under the same key.
  IdeaSchedule Schedule();
  // Adds the pending acknowledgements (and the stamp in mode 2), enciphers and sends a copy.
  bool SendSocket(const CPackDisp& frame);
  // Records a received numbered frame for acknowledgement; true when it is new. `check` is the
  // frame's ResendCheck: another frame under a number still remembered is new.
  bool MngIdentInp(std::uint8_t seq, std::uint16_t check);
  void SendReply();
  // A datagram received from this peer (the receiving thread).
  void Handling(std::span<const std::uint8_t> datagram);

  // Wait results of WaitReply besides 0.
  static constexpr std::uint32_t kWaitTimeout = 258, kWaitQuit = 1, kWaitFailed = 0xFFFFFFFF;
  static constexpr int kReplyMs = 5000;
  static constexpr int kConfigTurnMs = 16000;
  // A requester watches for its answer this long before it sleeps, while the link's answers
  // lately came within it (over loopback or a near network).
  static constexpr std::chrono::microseconds kAnswerSpin{100};

  // The requests; each throws ErrorXML when no fitting reply came.
  CDispMsg::Param GetParamConfig();
  CDispMsg::ReconnectParam GetParamReconnect();
  // The configuration text, joined from its parts.
  std::wstring GetConfiguration();
  std::uint32_t GetGroupErr(std::uint32_t id);
  // True when further states follow.
  bool NextState(std::uint32_t id, CDispMsg::NextState& out);
  CDispMsg::CarState StateCar(std::uint32_t id);
  // The number of records.
  std::uint32_t StateOpenLog(const CDispMsg::OpenJour& selection);
  // Waits without dispatching messages.
  CDispMsg::Event EventLog(std::uint32_t index);
  std::wstring TypLU(std::uint32_t id);
  std::uint32_t StateOpenStatist(std::uint32_t lift, const vexo::OleDate& from, const vexo::OleDate& to);
  CDispMsg::Statist Statist(std::uint32_t index, std::uint32_t lift);
  std::uint32_t StateOpenErr(std::uint32_t lift, const vexo::OleDate& from, const vexo::OleDate& to);
  // capacity: the room the caller has for the record's bytes.
  CDispMsg::ErrRecord Err(std::uint32_t index, std::uint32_t lift, std::size_t capacity);
  CDispMsg::StatParam ParamStatist(std::uint32_t id);
  // Proves the password without sending it: the server answers with its result byte.
  std::uint8_t ChangeUser(const std::wstring& text1, const std::wstring& text2, const std::wstring& text3,
                          const std::wstring& password);
  CDispMsg::StatLUNode StatLUNode(std::uint32_t id, std::uint8_t b1);
  // Long texts go in parts that the server asks for; the result is the server's.
  std::uint16_t Profil(std::uint8_t b1, const std::wstring& text);
  std::uint16_t SendStruct(const std::wstring& text);
  CDispMsg::DataReply GetData(std::uint8_t kind, std::uint32_t id, std::uint32_t length,
                              const Ident16& transfer);

  // The waiter list, for requests of their own (kinds 1 and 19). While a record of the calling
  // thread is in it, the thread is a requester (see Lock).
  void AddWait(CWaitReply& record);
  void RemoveWait(CWaitReply& record);
  // 0 when the reply is there; a "still working" message renews the 5000 ms.
  std::uint32_t WaitReply(CWaitReply& record);
  // Ends every wait with an empty reply.
  void CancelWaits();
  // Set before requests are made; without one a request blocks on the steady clock.
  void SetPump(std::shared_ptr<vexo::MessagePump> pump) {
    m_pump = pump ? std::move(pump) : MakeBlockingPump();
  }
  void SetDisplay(std::shared_ptr<vexo::LinkDisplay> display) { m_display = std::move(display); }
  // Another clock; set before Start.
  void SetClock(vexo::LinkClock& clock) { m_clock = &clock; }

  void SetSenderIdent(const Ident16& ident) { m_senderIdent = ident; }
  // The value new senders copy at construction.
  static void SetProcessIdent(const Ident16& ident);
  // How long a stopping thread may take before WaitFlag logs it.
  void SetStopLimit(std::chrono::milliseconds limit) { m_stopLimit = limit; }

  // The peer, named once it is known (before Start).
  void SetPeer(std::uint32_t address, std::uint32_t port) {
    m_peerAddress = address;
    m_peerPort = port;
  }
  std::uint32_t PeerAddress() const { return m_peerAddress; }
  std::uint32_t PeerPort() const { return m_peerPort; }
  bool Running() const { return m_running; }
  std::vector<Ack> Acks();
  std::size_t InFlight() { return m_wind.Count(); }
  int LostCount() const { return m_lost; }

 private:
  friend class CDispWind;
  // How many records the calling thread has in waiter lists.
  static int& Requests();
  void PutProc();
  static std::shared_ptr<vexo::MessagePump> MakeBlockingPump();
  // The frame came before within the resend span (the queue lock is taken).
  bool Repeated(std::uint8_t seq, std::uint16_t check);
  // The peer starts its numbering again: forgets what was received (and the acknowledgements
  // owed when `acks`).
  void ForgetReceived(bool acks);
  // Whether a new numbered frame is handled now (see Takes): not while a frame numbered before it
  // is held.
  bool Take(const CPackDisp& frame, std::uint8_t seq);
  // Forgets what was received when a frame's sender stamp names another sender than before.
  void NoteStamp(const CPackDisp& frame);
  // The received message's treatment by type: a table for the replies that complete a waiter,
  // code for those that keep state; the derived class and the display are called unlocked.
  void Dispatch(CDispMsg& mes);
  void Deliver(std::uint32_t kind, const CDispMsg& mes,
               const std::function<bool(const CWaitReply&)>& match = {});
  void Collect(CWaitReply& record, std::uint32_t part, const std::wstring& text, bool last);
  void AnswerParts(CWaitReply& record, std::uint16_t part);
  // Waits up to allowed ms for an event of `which`: the event taken, or 0 with the wait's result.
  unsigned WaitTurn(CWaitReply& record, unsigned which, int allowedMs, bool messages, std::uint32_t& rc);
  std::uint32_t WaitRenewed(CWaitReply& record, bool messages);
  // Links the record, queues the request, waits, unlinks: the wait's result.
  std::uint32_t Exchange(CWaitReply& record, const CDispMsg& request, bool messages = true);
  // Exchange that throws the failure text unless a reply of the type came.
  CDispMsg Ask(CWaitReply& record, const CDispMsg& request, bool made, const wchar_t* failure,
               bool messages = true);
  // Ask for the request `make` builds and parse the reply, throwing the failure text when
  // either fails.
  template <typename T, typename Make>
  T AskParsed(CWaitReply& record, const Make& make, bool (CDispMsg::*parse)(T&), const wchar_t* failure,
              bool messages = true);

  // Under the queue lock: the queued messages back to back, each with its length in front, from
  // m_queueHead on; Stop's empty frame, which goes behind them; and whether a frame taken from
  // the queue or put directly is on its way, so that the next one cannot overtake it.
  bool QueueEmpty() const { return m_queueHead == m_queue.size(); }
  // As many queued messages as fit, in order, into the frame.
  void TakeFrame(CPackDisp& frame);
  std::vector<std::uint8_t> m_queue;
  std::size_t m_queueHead = 0;
  bool m_queueClose = false;
  bool m_sending = false;
  vexo::Event m_lockQueue{vexo::Event::Mode::Auto, true};
  vexo::Event m_waiting{vexo::Event::Mode::Manual, false};
  vexo::Event m_hLockKey{vexo::Event::Mode::Auto, true};
  std::atomic<std::uint32_t> m_lastRecv{0};
  Ident16 m_peerIdent{};  // the receiving thread's
  bool m_peerStamped = false;
  std::uint32_t m_mode;
  std::uint32_t m_peerAddress;
  std::uint32_t m_peerPort;
  Ident16 m_senderIdent{};
  std::atomic<bool> m_running{false};
  std::deque<Ack> m_acks;  // under the queue lock
  // The numbers of the frames held, each with when it last came (under the queue lock).
  struct Held {
    std::uint8_t seq;
    std::uint32_t ms;
  };
  std::vector<Held> m_held;
  // Numbers received lately, for the span over which the peer resends a frame.
  vexo::RepeatFilter m_repeats{
      255, CDispWind::kMaxAhead,
      vexo::ResendSpanMs(CDispWind::kMaxSends, CDispWind::kResendMs)};  // under the queue lock
  std::uint32_t m_lastSent = 0;                                         // under the window's lock
  std::atomic<int> m_lost{0};
  IdeaSchedule m_schedule{};                        // under the key lock
  std::wstring m_text1, m_passwordDigest, m_text2;  // the password only as its digest
  std::chrono::milliseconds m_stopLimit{3000};
  vexo::Event m_lockWaits{vexo::Event::Mode::Auto, true};
  std::vector<CWaitReply*> m_waits;  // under m_lockWaits
  std::shared_ptr<vexo::MessagePump> m_pump = MakeBlockingPump();
  std::shared_ptr<vexo::LinkDisplay> m_display;
  vexo::LinkClock* m_clock = &vexo::SystemLinkClock();
  CDispWind m_wind;
  std::atomic<std::uint32_t> m_putThreadId{0};
  // The last request's time from its send to its answer, in microseconds.
  std::atomic<std::int64_t> m_answerUs{0};
  std::thread m_putThread;
};
