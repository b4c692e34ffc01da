#pragma once
// Texts too large for dispatcher messages, over a TCP connection to the server's data port beside
// the remote console link. Each transfer is announced on the link (request 80, reply 81) under a
// fresh 16-byte transfer identifier, which then opens the TCP stream: [identifier][32-bit length]
// and the data as 8-byte blocks enciphered one by one under the link's key schedule.
//
// CSendData sends (kinds 3 and 4) on the calling thread. CReceiveData receives (kinds 1 and 2):
// the calling thread announces, connects and then waits up to 30 s through its pump while a work
// item of the thread pool reads the stream; the work item shares the transfer's state with the
// caller, so either may finish first. The stream is outside input: a length of 0 or above
// 9,999,999, one other than announced, or a stream cut short gives an empty text, logged; nothing
// here throws to the caller. One transfer at a time per object; a caller's thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/ReplyPump.h"
#include "platform/net/SockAddr.h"
#include "platform/threads/ThreadPool.h"

class CSendDisp;

namespace vexo {

// Where transfers report: the main log, and an error box when asked. Any thread.
class DataLog {
 public:
  virtual ~DataLog() = default;
  virtual void PutErr(const std::wstring& text, std::uint32_t code, bool show) = 0;
  virtual void Put(const std::wstring& text) = 0;
};

struct DataTransferEnv {
  DataLog* log = nullptr;                // must outlive the object
  std::shared_ptr<LinkDisplay> display;  // the progress window; none: no progress shown
  std::shared_ptr<MessagePump> pump;     // how the calling thread waits; none: it blocks
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds sendTimeout{30000};
};

// A fresh transfer identifier (16 random bytes).
CDispMsg::Ident16 MakeTransferIdent();

}  // namespace vexo

class CSendData {
 public:
  static constexpr std::size_t kFragment = 32768;

  // server: the address and data port of the dispatch server.
  CSendData(CSendDisp& link, vexo::SockAddrV4 server, vexo::DataTransferEnv env);
  // True when every byte went; a failure is logged (and shown when it carries a code).
  bool SendData(std::span<const std::uint8_t> data, std::uint8_t kind, std::uint32_t id);

 private:
  CSendDisp& m_link;
  vexo::SockAddrV4 m_server;
  vexo::DataTransferEnv m_env;
};

class CReceiveData {
 public:
  static constexpr std::uint32_t kMaxLength = 9'999'999;
  static constexpr int kWaitMs = 30000;

  CReceiveData(CSendDisp& link, vexo::SockAddrV4 server, vexo::DataTransferEnv env);
  // Waits for a work item that is still reading (its socket is closed first).
  ~CReceiveData();
  CReceiveData(const CReceiveData&) = delete;
  CReceiveData& operator=(const CReceiveData&) = delete;

  // The text of the kind (1 structure, 2 lift states); empty on any failure.
  std::wstring GetData(std::uint8_t kind);

 private:
  struct Transfer;
  static void GetProc(const std::shared_ptr<Transfer>& t);
  // Up to 30 s for the work item's end through the pump; false on time-out or quit.
  bool WaitDone(Transfer& t);
  // Closes the stream and waits until the work item has ended.
  void Finish();

  CSendDisp& m_link;
  vexo::SockAddrV4 m_server;
  vexo::DataTransferEnv m_env;
  std::shared_ptr<Transfer> m_transfer;
  vexo::WorkHandle m_work;
};
