#pragma once
// The service's workers on the thread pool: each queued work item runs on a pool thread of its
// own (the work may wait long for the run lock and the server). WaitAll lets an owner end only
// after every item ended.
#include <mutex>
#include <vector>

#include "platform/threads/ThreadPool.h"
#include "update/service/RenovoModule.h"

namespace vexo::renovo::daemon {

class CRenovoWorkers final : public IWorkers {
 public:
  ~CRenovoWorkers() override { WaitAll(); }
  bool Queue(Work work, std::shared_ptr<CRenovoMng> instance) override;
  void WaitAll();

 private:
  std::mutex m_lock;
  std::vector<WorkHandle> m_items;
};

}  // namespace vexo::renovo::daemon
