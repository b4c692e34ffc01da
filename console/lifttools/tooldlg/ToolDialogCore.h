#pragma once
// What every tool dialog has besides its window: its place in the registry, the lifts it listens
// to and the queue of its lift units' answers, which the registry fills from link threads and the
// dialog drains on the GUI thread when its window is told (ToolRegistry::kMsgUnitAnswers).
//
// GUI thread, except that the registry reaches the queue and the window from any thread under
// its lock. Subscribe, Unsubscribe and UnsubscribeAll raise what the server operation raises;
// the destructor lets go of the lifts still subscribed and swallows a failure (the console's own
// server operation has logged it).
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "platform/messages/MessageSink.h"

namespace vexo::tooldlg {

class ToolRegistry;

class ToolDialogCore {
 public:
  // Registers the dialog.
  explicit ToolDialogCore(ToolRegistry& registry);
  ~ToolDialogCore();
  ToolDialogCore(const ToolDialogCore&) = delete;
  ToolDialogCore& operator=(const ToolDialogCore&) = delete;

  // A lift already listened to changes nothing and calls nothing.
  void Subscribe(std::uint32_t lift);
  // A lift not listened to changes nothing and calls nothing.
  void Unsubscribe(std::uint32_t lift);
  void UnsubscribeAll();
  std::vector<std::uint32_t> Subscriptions() const;

  // The dialog's window while it exists; null once it is going. Nothing is posted to a dialog
  // without one.
  void SetWindow(IMessageSink* window);
  // Out of the registry: after the window is gone.
  void Leave();

  // The handler of kMsgUnitAnswers: takes the queued packets one by one, the lock held only for
  // the pop, and hands each of their messages to `handle`. A later message may find the queue
  // empty.
  void DrainAnswers(const std::function<void(const CMesLU&)>& handle);
  std::size_t Queued() const;

 private:
  friend class ToolRegistry;
  // Under the registry's lock.
  bool Listens(std::uint32_t lift) const;
  void Enqueue(const CPackLU& packet);

  ToolRegistry& m_registry;
  mutable std::mutex m_queueLock;
  std::deque<CPackLU> m_queue;       // under m_queueLock
  std::list<std::uint32_t> m_lifts;  // under the registry's lock
  IMessageSink* m_window = nullptr;  // under the registry's lock
  bool m_registered = false;
};

}  // namespace vexo::tooldlg
