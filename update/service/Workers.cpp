/*
 * Runs each job of an instance as a long-running item of the global pool and keeps its handle for
 * WaitAll. The item shares ownership of the instance, so the instance outlives its job.
 */
#include "update/service/Workers.h"

#include <algorithm>

#include "update/service/RenovoMng.h"

namespace vexo::renovo::daemon {

bool CRenovoWorkers::Queue(Work work, std::shared_ptr<CRenovoMng> instance) {
  WorkHandle item = ThreadPool::Global().Queue(
      [work, instance = std::move(instance)] {
        switch (work) {
          case Work::CheckUpdate: instance->CheckUpdate(); break;
          case Work::Update: instance->Update(); break;
          case Work::Rollback: instance->RollBack(); break;
          case Work::Erase: instance->Erase(); break;
          case Work::Language: instance->Language(); break;
        }
      },
      ThreadPool::Kind::LongRunning);
  if (!item.Valid()) return false;
  std::lock_guard lock(m_lock);
  // Finished handles are dropped on each new entry, so the list does not grow with every job.
  std::erase_if(m_items, [](const WorkHandle& h) { return h.Done(); });
  m_items.push_back(std::move(item));
  return true;
}

void CRenovoWorkers::WaitAll() {
  std::vector<WorkHandle> items;
  {
    std::lock_guard lock(m_lock);
    // Taken out under the lock but waited for outside it, so Queue is not blocked meanwhile.
    items.swap(m_items);
  }
  for (const auto& item : items) item.Wait();
}

}  // namespace vexo::renovo::daemon
