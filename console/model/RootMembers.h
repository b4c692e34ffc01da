#pragma once
// Members of the working root whose classes grow with their own work: the dispatch server's
// interface and callback sink, the remote console link's sender and receiver, the park's network
// description and the records of the last events. GUI thread unless a class says otherwise.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/link/data/DataTransfer.h"
#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/VEXODsp.h"
#include "console/model/EventVector.h"
#include "console/model/JourRecord.h"
#include "console/model/RemoteConsole.h"
#include "console/model/Struct.h"
#include "platform/sync/Event.h"
#include "platform/threads/ThreadPool.h"

class CRoot;

// The sending half of the remote console link, and the handling of every message the server
// sends a console: events, packets, rights, disconnects, lift-unit data, voice and the records of
// the streamed requests (drive statistics, check points, recorded conversations). Its datagrams
// leave through the root's receiver socket; its logs go to the console's main and packet logs.
//
// Threads: Handling runs on the receiver's thread and reaches the console only through the
// environment's interfaces (queues, posted messages); the streamed requests run on the GUI thread
// and share their state with the receiving thread under one mutex. The refresh runs on the thread
// pool and only fetches: the GUI thread applies the lifts' states (ApplyStatus, on
// kMsgApplyStatus). Every message is outside input: a short, cut or lying one is dropped.
class CSendRemoteDisp : public CSendDisp {
 public:
  static constexpr int kStreamPeriodMs = 16000;
  static constexpr std::size_t kMaxRefusalChars = 1024;

  // Peer 0:0 until start-up names the server; every frame carries the sender stamp.
  explicit CSendRemoteDisp(CRoot& root);
  ~CSendRemoteDisp() override;

  // The console around the link; set before Start, from the GUI thread.
  void SetEnv(const vexo::RemoteLinkEnv& env);

  void LogSent(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) override;
  void LogRecv(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) override;
  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override;
  void Lost(std::uint32_t address, std::uint32_t port) override;
  void Handling(CPackDisp& frame) override;
  using CSendDisp::Handling;
  // The frame's events and packets go into the input queue.
  std::size_t Takes(const CPackDisp& frame) override;
  bool HasRoom(std::size_t items) override;

  // With an empty prefix the link's own key rule; otherwise the remote key from the prefix and
  // user, the profile and the password's digest. False (reported) when no key can be made.
  bool SetKey(const std::wstring& prefix, const std::wstring& user, const std::wstring& password,
              const std::wstring& profile);
  // Waits for a running refresh, then stops the link.
  void Stop();
  // The console's packet log, started with the link and stopped after it.
  void RunPacketLog(bool on) {
    if (m_env.runPacketLog) m_env.runPacketLog(on);
  }
  // Queues the refresh on the thread pool; one at a time.
  void StartRefresh();
  // GUI thread: applies the states the last refresh fetched to the lifts.
  void ApplyStatus();
  // The time of the last frame sent (the keep-alive reads it).
  vexo::OleDate LastSendTime() const { return vexo::OleDate{m_lastSend.load()}; }
  // The keep-alive: an empty message, sent at once. Such a message is never numbered, so the
  // link cannot learn of its loss; what it can learn is that no frame of the server came after
  // it. Those keep-alives count as dropped, beside the numbered frames the link gave up, until
  // the server's next frame. Any thread.
  void SendKeepAlive();
  // Frames dropped unanswered since the server's last frame: given-up ones and keep-alives.
  int DroppedCount() const;
  bool RefreshRunning() const { return m_refreshRunning; }

  // The streamed requests, on the GUI thread: return when the list came whole, else throw
  // ErrorXML with the request's failure text. The target window gets 0x800A per record.
  void RequestStatist(std::uint32_t lift, std::uint32_t last, vexo::IMessageSink* target);
  void RequestErr(std::uint32_t lift, std::uint32_t last, vexo::IMessageSink* target);
  void RequestVoiceList(const vexo::OleDate& from, const vexo::OleDate& to, std::uint32_t lift,
                        std::uint32_t unused, vexo::IMessageSink* target);
  // The records of the last streamed request, by index.
  std::map<std::uint32_t, CDispMsg> Records();

  // A text over TCP (UTF-16): kind 3 a profile under its number, 4 the structure. True when sent.
  bool SendText(const std::wstring& text, std::uint8_t kind, std::uint32_t id);
  // A text from the server over TCP (1 the structure, 2 the lifts' states), waiting through the
  // pump; empty on any failure, which is logged.
  std::wstring GetText(std::uint8_t kind, std::shared_ptr<vexo::MessagePump> pump);

 private:
  enum class Stream : std::uint32_t { None = 0, Statist = 1, Err = 2, Voice = 3 };
  class ShellLog;

  // A message of a known type that does not read as one: logged, then passed by.
  void Dropped(const CDispMsg& m);
  void OnEvent(CDispMsg& m);
  void OnPacket(CDispMsg& m);
  void OnRights(CDispMsg& m);
  void OnToolData(CDispMsg& m);
  void OnVoice(CDispMsg& m);
  void OnRecord(Stream kind, CDispMsg& m);
  void Refresh();
  void RunStream(Stream kind, std::uint8_t requestType, const CDispMsg& request, std::uint32_t lift,
                 std::uint32_t last, vexo::IMessageSink* target, const wchar_t* failure);
  // Up to 16 s a period until done; a record starts a new period. False on time-out or quit.
  bool WaitStream();
  vexo::DataTransferEnv DataEnv(std::shared_ptr<vexo::MessagePump> pump);

  CRoot& m_root;
  vexo::RemoteLinkEnv m_env;
  std::unique_ptr<ShellLog> m_log;
  std::atomic<double> m_lastSend{0.0};
  std::atomic<std::uint64_t> m_framesIn{0};           // frames received from the server
  std::atomic<std::uint64_t> m_framesAtKeepAlive{0};  // as many when the last keep-alive went
  std::atomic<int> m_unanswered{0};                   // keep-alives up to it that no frame followed
  std::atomic<std::uint64_t> m_dropped{0};            // malformed messages
  std::mutex m_keyMutex;
  std::wstring m_user, m_profile, m_passwordDigest;

  // The streamed request, shared with the receiving thread under m_streamMutex.
  std::mutex m_streamMutex;
  Stream m_active = Stream::None;
  std::map<std::uint32_t, CDispMsg> m_records;
  std::uint32_t m_requestLift = 0;
  std::uint32_t m_lastIndex = 0;
  bool m_complete = false;
  vexo::IMessageSink* m_target = nullptr;
  vexo::ReplySignal m_streamSignal;  // reply: done; part: a record came

  // The refresh: its work item, and the states it fetched for the GUI thread.
  std::mutex m_refreshMutex;
  std::atomic<bool> m_refreshRunning{false};
  vexo::WorkHandle m_refresh;
  std::wstring m_statusText;
};

// The socket of the remote console link: its one peer is the root's sender.
class CReceivRemoteDisp : public CReceivDisp {
 public:
  explicit CReceivRemoteDisp(CRoot& root) : m_root(root) {}
  ~CReceivRemoteDisp() override { Stop(); }

  // The link's locks are waited on without limit.
  void Lock(vexo::Event& event, const wchar_t* label) override;
  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  // The root's sender when the datagram comes from its peer, else none: a frame from anywhere
  // else is not the server's.
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override;
  // Only logged, with the server's address and port.
  void Disconnect() override;

  vexo::Event m_lock{vexo::Event::Mode::Auto, true};

 private:
  CRoot& m_root;
};
