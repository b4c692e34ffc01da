/*
 * Ties one dialog to the shared registry: which lifts it listens to, where its messages are posted
 * and which answers wait for it. Subscribe and Unsubscribe keep a listener count per lift in the
 * registry, so the server is called for the first and the last listener. The registry's lock
 * guards the lifts and the window, m_queueLock the packets, and neither is held while the server
 * or an answer handler runs.
 */
#include "console/lifttools/tooldlg/ToolDialogCore.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"

namespace vexo::tooldlg {

ToolDialogCore::ToolDialogCore(ToolRegistry& registry) : m_registry(registry) {
  m_registry.Add(this);
  m_registered = true;
}

ToolDialogCore::~ToolDialogCore() {
  try {
    UnsubscribeAll();
  } catch (const ErrorXML&) {
    // The server operation logged it; a dialog that goes cannot do more.
  }
  SetWindow(nullptr);
  Leave();
}

void ToolDialogCore::Subscribe(std::uint32_t lift) {
  const std::optional<std::int32_t> subnet = m_registry.m_console.LiftSubnet(lift);
  bool first = false;
  {
    std::lock_guard lock(m_registry.m_lock);
    if (Listens(lift)) return;
    m_lifts.push_back(lift);
    ToolRegistry::Listened& listened = m_registry.m_listened[lift];
    first = ++listened.listeners == 1;
    if (first) listened.subnet = subnet;
  }
  // Called with the lock released, so that link threads in DispatchPacket do not wait for the
  // server.
  if (first) m_registry.m_console.SubscripMsg(lift, true);
}

void ToolDialogCore::Unsubscribe(std::uint32_t lift) {
  bool last = false;
  {
    std::lock_guard lock(m_registry.m_lock);
    if (!Listens(lift)) return;
    // The count is only read here and lowered after the server call. Lowering it first would lose
    // the subscription if that call threw.
    last = m_registry.m_listened[lift].listeners == 1;
  }
  // A failed call leaves the lift subscribed, as the server still has it.
  if (last) m_registry.m_console.SubscripMsg(lift, false);
  std::lock_guard lock(m_registry.m_lock);
  m_lifts.remove(lift);
  const auto listened = m_registry.m_listened.find(lift);
  if (listened != m_registry.m_listened.end() && --listened->second.listeners <= 0)
    m_registry.m_listened.erase(listened);
}

void ToolDialogCore::UnsubscribeAll() {
  // Walks a copy, because Unsubscribe removes entries from m_lifts.
  for (const std::uint32_t lift : Subscriptions()) Unsubscribe(lift);
}

std::vector<std::uint32_t> ToolDialogCore::Subscriptions() const {
  std::lock_guard lock(m_registry.m_lock);
  return {m_lifts.begin(), m_lifts.end()};
}

void ToolDialogCore::SetWindow(IMessageSink* window) {
  std::lock_guard lock(m_registry.m_lock);
  m_window = window;
}

void ToolDialogCore::Leave() {
  if (!m_registered) return;
  m_registry.Remove(this);
  m_registered = false;
}

void ToolDialogCore::DrainAnswers(const std::function<void(const CMesLU&)>& handle) {
  for (;;) {
    CPackLU packet;
    {
      std::lock_guard lock(m_queueLock);
      if (m_queue.empty()) return;
      // Copied and popped under the lock; the handler runs later without it, so link threads can
      // go on queueing.
      packet.Copy(m_queue.front());
      m_queue.pop_front();
    }
    packet.Decode();
    WalkMessages(packet, handle);
  }
}

std::size_t ToolDialogCore::Queued() const {
  std::lock_guard lock(m_queueLock);
  return m_queue.size();
}

// Takes no lock itself: the callers already hold the registry's, and locking a std::mutex twice on
// one thread is not allowed.
bool ToolDialogCore::Listens(std::uint32_t lift) const {
  return std::find(m_lifts.begin(), m_lifts.end(), lift) != m_lifts.end();
}

void ToolDialogCore::Enqueue(const CPackLU& packet) {
  std::lock_guard lock(m_queueLock);
  m_queue.push_back(packet);
}

}  // namespace vexo::tooldlg
