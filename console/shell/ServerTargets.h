#pragma once
// The console's side of the dispatch server's callbacks and of the local tool port: the input
// event queue as the callback sink fills it, and the root's two operations the tool port uses.
// Any thread may call both; the queue and the root must outlive them.
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/ToolPortHost.h"
#include "console/shell/InpEventQueue.h"

class CRoot;

// Copies each sink item into a queue item, field by field.
class InpEventTarget : public vexo::IInputEventQueue {
 public:
  explicit InpEventTarget(CInpEventQueue& queue) : m_queue(queue) {}
  // An item whose queue lock was not taken is dropped, as the queue's other producers do.
  void Put(const vexo::InputEvent& event) override;
  bool HasRoom(std::size_t n) override { return m_queue.HasRoom(n); }
  // The queue item the sink item becomes.
  static CInpEvent ToInpEvent(const vexo::InputEvent& event);

 private:
  CInpEventQueue& m_queue;
};

// The tool port's subscriptions and lift-unit data through the root; each may throw ErrorXML.
class RootToolServer : public vexo::IToolServer {
 public:
  explicit RootToolServer(CRoot& root) : m_root(root) {}
  bool SubscripMsg(std::uint32_t unit, bool on) override;
  bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override;

 private:
  CRoot& m_root;
};
