#pragma once
// The system thread pool: short work items run on a few shared workers, long-running ones (a log
// writer, a receive loop) each get a thread of their own. Every item hands back a handle that can
// be waited on, so that an owner can stop its work before it frees what the work uses.
// Any thread may queue; the pool joins all its threads when the process ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vexo {

class WorkHandle {
 public:
  WorkHandle() = default;
  bool Valid() const { return m_state != nullptr; }
  bool Done() const;
  // Waits for the item to end; true at once for an empty handle.
  bool Wait(std::chrono::milliseconds timeout) const;
  void Wait() const;

 private:
  friend class ThreadPool;
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  std::shared_ptr<State> m_state;
};

class ThreadPool {
 public:
  enum class Kind { Short, LongRunning };
  static ThreadPool& Global();

  // Never fails on this platform short of exhausted threads; an empty handle then.
  WorkHandle Queue(std::function<void()> work, Kind kind = Kind::Short);

  ~ThreadPool();

 private:
  ThreadPool();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vexo
