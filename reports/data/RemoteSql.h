#pragma once
// The report client's road to the database in remote mode: every SELECT goes in parts over the
// dispatcher link to the dispatch server, which runs it on its connection 0 or 1 and answers row
// by row, in parts that the client asks for. It is the receive handler the report client gives its
// remote-link sender (CSendRemoteDisp), and it also takes the server's stop (27) and parameters
// (28) that reach the same handler.
//
// Threads: the calls run on the asking thread and block it, pumping its messages, while Handling
// runs on the link's receiving thread. Each connection's record is shared under its mutex; its
// signal hands "complete" (reply) and "progress" (part) over. One request per connection at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/PackDisp.h"
#include "common/link/disp/ReplyPump.h"
#include "platform/messages/MessageSink.h"
#include "reports/data/ReDirectDB.h"

// Posted to the information sink with a new std::wstring in lParam, which the receiver deletes:
// the text of a failed relay for the information window.
inline constexpr std::uint32_t kMsgRelayInfo = 0x8027;
// Posted to the main thread when the server stops the client.
inline constexpr std::uint32_t kMsgStoppedByServer = 0x8006;

class CRemoteSql : public SDBRemote {
 public:
  static constexpr std::uint8_t kTypeRequest = 73, kTypeResend = 74, kTypePart = 75, kTypeAnswer = 76,
                                kTypeRest = 77, kTypeAnswerPart = 78, kTypeWorking = 79;
  static constexpr std::uint8_t kOpOpen = 1, kOpSelect = 2, kOpGetSel = 3, kOpCancelSel = 4;
  static constexpr std::size_t kFirstData = 481, kPartData = 482;
  static constexpr std::size_t kMaxAnswer = 4096, kMaxMessageText = 2048;
  static constexpr std::chrono::milliseconds kPeriod{16000};

  struct Env {
    std::function<void(const CDispMsg&)> put;  // queues a message on the link
    std::shared_ptr<vexo::MessagePump> pump;   // the asking thread's
    vexo::IMessageSink* info = nullptr;        // the information window's thread
    vexo::IMessageSink* main = nullptr;        // the main thread
    // The application log's hex line (a failed selection's body).
    std::function<void(const std::wstring&, std::span<const std::uint8_t>)> logHex;
  };
  explicit CRemoteSql(Env env);

  // An operation without data; false (logged and shown) without an answer or on the server's
  // refusal.
  bool ExecuteSQL(int number, int operation, const std::wstring& text) override;
  // Sends a selection body and waits for the server's answer.
  bool InitSel(int number, std::span<const std::uint8_t> body);
  bool InitSel(int number, SDBOper& chosen) override;
  // "GetSel", then the answer's values into the object's columns.
  bool FetchRow(int number, SDBOper& into) override;

  // The receiving thread: every message of the frame, from its first.
  void Handling(CPackDisp& frame);

 private:
  struct Connection {
    std::mutex mutex;
    std::map<int, CDispMsg> sent;              // 'K' parts kept for the server's resend request
    std::map<int, std::vector<std::uint8_t>> received;  // answer parts' data by number
    bool waiting = false;
    int status = 0;
    int expected = 0;
    bool lastSeen = false;
    std::wstring sql;  // the text of the open selection
    vexo::ReplySignal signal;
  };
  // Clears the record for a new request; false for a connection number other than 0 or 1.
  Connection* Begin(int number);
  // Waits for the answer; with it, and with a status other than 0, true. Otherwise the failure
  // is logged and shown with `failure` (and the body's hex dump when there is one).
  bool Wait(Connection& c, const std::wstring& failure, std::span<const std::uint8_t> body = {});
  void Fail(const std::wstring& text, std::span<const std::uint8_t> body = {});
  // The answer's data, joined in part order; false when it passes `limit`.
  static bool Joined(Connection& c, std::size_t limit, std::vector<std::uint8_t>& out);
  void OnAnswer(CDispMsg& m);
  void OnAnswerPart(CDispMsg& m);
  void OnResend(CDispMsg& m);
  void OnParams(CDispMsg& m);
  // The waiting connection the message's byte 3 names, or none.
  Connection* Waiting(CDispMsg& m);

  Env m_env;
  std::array<Connection, 2> m_connections;
};
