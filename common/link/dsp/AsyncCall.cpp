#include "common/link/dsp/AsyncCall.h"

#include "platform/threads/ThreadPool.h"

namespace vexo {

namespace {

// However long the messages take, only the quit message ends the wait: a selection that is still
// running is not an empty one.
constexpr AnswerWait kPumpWait{.period = AsyncCall::kPeriod, .bounded = false};

bool PumpWait(MessagePump& pump, ReplySignal& signal) {
  return WaitAnswer(pump, signal, kPumpWait) == Answer::Reply;
}

}  // namespace

// What one request owns until its work item ends, shared by the caller and the work item.
struct AsyncCall::Job {
  CDispMsg request;
  CDispMsg reply;
  ReplySignal done;
};

AsyncCall::AsyncCall(std::shared_ptr<MessagePump> pump, Work work, Report report)
    : m_pump(std::move(pump)), m_work(std::move(work)), m_report(std::move(report)) {
  m_free.SetReply();
}

AsyncCall::~AsyncCall() {
  // A work item that its caller gave up on still runs: wait for it, without messages.
  BlockingPump blocking;
  std::unique_lock lock(m_mutex);
  while (m_busy) {
    lock.unlock();
    WaitAnswer(blocking, m_free, {.period = kPeriod, .messages = false, .bounded = false});
    lock.lock();
  }
}

bool AsyncCall::TakeLock() {
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (!m_busy) {
        m_busy = true;
        m_free.ResetReply();
        return true;
      }
    }
    if (!PumpWait(*m_pump, m_free)) return false;
  }
}

void AsyncCall::FreeLock() {
  std::lock_guard lock(m_mutex);
  m_busy = false;
  m_free.SetReply();
}

bool AsyncCall::CallAsync(const CDispMsg& request, CDispMsg& reply) {
  reply.Clear();
  if (!TakeLock()) return false;
  auto job = std::make_shared<Job>();
  job->request = request;
  const auto queued = ThreadPool::Global().Queue(
      [this, job] {
        try {
          m_work(job->request, job->reply);
        } catch (const ErrorXML& e) {
          job->reply.Clear();
          if (m_report) m_report(e);
        }
        job->done.SetReply();
        FreeLock();  // the work item, not its caller, lets the next request in
      },
      ThreadPool::Kind::LongRunning);
  if (!queued.Valid()) {
    FreeLock();
    return false;
  }
  if (!PumpWait(*m_pump, job->done)) return false;  // the work item keeps the job
  reply = job->reply;
  return reply.Length() >= 3 && reply.Type() != 0;
}

}  // namespace vexo
