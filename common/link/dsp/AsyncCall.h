#pragma once
// The root's asynchronous call block: runs one server request at a time on the thread pool while
// the calling (GUI) thread keeps dispatching its messages, and hands back the reply.
//
// A request and its reply belong to the work item until it ends: a caller that gives up (the
// quit message) leaves them to it, and the work item itself lets the next request in. Busy message
// traffic never ends a wait; only the quit message does, and the pump leaves it for the main
// loop. The destructor waits for a running work item without limit. CallAsync is meant for one
// thread (the GUI thread); the work runs on a pool thread and must not throw anything but ErrorXML
// (which leaves the reply empty and goes to the reporter).
#include <functional>
#include <memory>
#include <mutex>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/ReplyPump.h"
#include "common/link/errors/ErrorXML.h"

namespace vexo {

class AsyncCall {
 public:
  // The caller waits for the block and for its reply in periods of this, without an overall limit.
  static constexpr std::chrono::milliseconds kPeriod{5000};
  // Reads the request and fills the reply (which starts empty); runs on a pool thread.
  using Work = std::function<void(const CDispMsg& request, CDispMsg& reply)>;
  using Report = std::function<void(const ErrorXML& error)>;

  AsyncCall(std::shared_ptr<MessagePump> pump, Work work, Report report = {});
  ~AsyncCall();
  AsyncCall(const AsyncCall&) = delete;
  AsyncCall& operator=(const AsyncCall&) = delete;

  // Runs the request; true when the reply holds a message (3 bytes or more) of a type other
  // than 0. The reply is cleared first and left empty when the caller gave up.
  bool CallAsync(const CDispMsg& request, CDispMsg& reply);

 private:
  struct Job;
  // Takes the block for one request; false when the caller gave up waiting.
  bool TakeLock();
  void FreeLock();

  std::shared_ptr<MessagePump> m_pump;
  Work m_work;
  Report m_report;
  std::mutex m_mutex;
  bool m_busy = false;  // under m_mutex
  ReplySignal m_free;   // set while nobody holds the block
};

}  // namespace vexo
