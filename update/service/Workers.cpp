#include "update/service/Workers.h"

#include <algorithm>

#include "update/service/RenovoMng.h"

namespace vexo::renovo::daemon {

bool CRenovoWorkers::Queue(Work work, std::shared_ptr<CRenovoMng> instance) {
  if (work != Work::CheckUpdate && work != Work::Update) return false;
  WorkHandle item = ThreadPool::Global().Queue(
      [work, instance = std::move(instance)] {
        if (work == Work::CheckUpdate)
          instance->CheckUpdate();
        else
          instance->Update();
      },
      ThreadPool::Kind::LongRunning);
  if (!item.Valid()) return false;
  std::lock_guard lock(m_lock);
  std::erase_if(m_items, [](const WorkHandle& h) { return h.Done(); });
  m_items.push_back(std::move(item));
  return true;
}

void CRenovoWorkers::WaitAll() {
  std::vector<WorkHandle> items;
  {
    std::lock_guard lock(m_lock);
    items.swap(m_items);
  }
  for (const auto& item : items) item.Wait();
}

}  // namespace vexo::renovo::daemon
