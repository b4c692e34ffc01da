/*
 * Runs queued work on a fixed set of worker threads, or on a thread of its own when it is
 * long-running. Queue shares a small state between the item and the returned handle; Run sets its
 * done flag after the work ends and wakes those waiting on the handle. The pool's mutex guards the
 * queue, the list of long items and the stopping flag, while each state has its own mutex.
 */
#include "platform/threads/ThreadPool.h"

#include <algorithm>
#include <deque>
#include <list>
#include <system_error>
#include <thread>
#include <vector>

namespace vexo {

bool WorkHandle::Done() const {
  if (!m_state) return true;
  std::lock_guard lock(m_state->mutex);
  return m_state->done;
}

bool WorkHandle::Wait(std::chrono::milliseconds timeout) const {
  if (!m_state) return true;
  std::unique_lock lock(m_state->mutex);
  return m_state->cv.wait_for(lock, timeout, [this] { return m_state->done; });
}

void WorkHandle::Wait() const {
  if (!m_state) return;
  std::unique_lock lock(m_state->mutex);
  m_state->cv.wait(lock, [this] { return m_state->done; });
}

struct ThreadPool::Impl {
  struct Item {
    std::function<void()> work;
    std::shared_ptr<WorkHandle::State> state;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Item> queue;
  std::vector<std::thread> workers;
  struct Long {
    std::thread thread;
    std::shared_ptr<WorkHandle::State> state;
  };
  std::list<Long> longItems;
  bool stopping = false;

  static void Run(Item& item) {
    try {
      item.work();
    } catch (...) {
      // A work item must not take the process down; its owner sees it end.
    }
    {
      std::lock_guard lock(item.state->mutex);
      item.state->done = true;
    }
    item.state->cv.notify_all();
  }

  void WorkerLoop() {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return stopping || !queue.empty(); });
        // Workers leave only once the queue is empty, so items queued before the stop still run.
        if (queue.empty()) return;
        item = std::move(queue.front());
        queue.pop_front();
      }
      Run(item);
    }
  }

  void ReapFinished() {  // under mutex
    for (auto it = longItems.begin(); it != longItems.end();) {
      bool done;
      {
        std::lock_guard lock(it->state->mutex);
        done = it->state->done;
      }
      if (done) {
        // Run has already set the flag, so the thread is at its end and this join is short.
        it->thread.join();
        it = longItems.erase(it);
      } else {
        ++it;
      }
    }
  }
};

ThreadPool& ThreadPool::Global() {
  static ThreadPool pool;
  return pool;
}

ThreadPool::ThreadPool() : m_impl(std::make_unique<Impl>()) {
  // The core count may be reported as 0 when unknown; the clamp then gives 2 workers.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < n; ++i) m_impl->workers.emplace_back([this] { m_impl->WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = true;
  }
  m_impl->cv.notify_all();
  for (auto& t : m_impl->workers) t.join();
  // Needs no lock: with stopping set, Queue adds nothing more to the list.
  for (auto& l : m_impl->longItems) l.thread.join();
}

WorkHandle ThreadPool::Queue(std::function<void()> work, Kind kind) {
  WorkHandle handle;
  handle.m_state = std::make_shared<WorkHandle::State>();
  Impl::Item item{std::move(work), handle.m_state};
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->stopping) return {};
  if (kind == Kind::Short) {
    m_impl->queue.push_back(std::move(item));
    m_impl->cv.notify_one();
    return handle;
  }
  // Finished long threads are collected here, when the next long item is queued, or else by the
  // destructor.
  m_impl->ReapFinished();
  try {
    auto state = handle.m_state;
    m_impl->longItems.push_back(
        {std::thread([item = std::move(item)]() mutable { Impl::Run(item); }), state});
  } catch (const std::system_error&) {
    // No thread could be started, so the work is dropped and will not run.
    return {};
  }
  return handle;
}

}  // namespace vexo
