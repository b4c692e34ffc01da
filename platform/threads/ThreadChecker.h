#pragma once
// Remembers the thread that made it, so that an object used from one thread only (the GUI
// thread's services) can assert that in debug builds: a call from a worker fails loudly in tests
// instead of racing quietly in the field. Costs nothing with NDEBUG.
#include <cassert>
#include <thread>

namespace vexo {

class ThreadChecker {
 public:
  ThreadChecker() : m_owner(std::this_thread::get_id()) {}
  bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
  // The object moves to the calling thread (made on one thread, used on another).
  void Rebind() { m_owner = std::this_thread::get_id(); }
  void AssertOnOwnerThread() const { assert(OnOwnerThread() && "called off its owner thread"); }

 private:
  std::thread::id m_owner;
};

}  // namespace vexo
