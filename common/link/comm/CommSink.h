#pragma once
// The sink the tools advise on the Comm server: each packet of a unit, cut to 63 bytes and tagged
// with the subnet it came from, goes into the tool's packet queue, and the window is told by its
// message. Runs on the sink's connection thread; the queue locks itself.
#include <algorithm>
#include <cstdint>

#include "common/link/comm/Comm.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "platform/messages/MessageSink.h"

class CommPacketSink final : public ICommReceive {
 public:
  CommPacketSink(CLockedQueue<CPackLU>& queue, vexo::IMessageSink& window, std::uint32_t message)
      : m_queue(queue), m_window(window), m_message(message) {}
  vexo::HRESULT Packet(std::uint32_t subnet, std::span<const std::uint8_t> bytes) override {
    CPackLU pack;
    pack.FromBytes(bytes.first(std::min(bytes.size(), CPackLU::kMaxLen)));
    pack.m_subnet = static_cast<std::int32_t>(subnet);
    m_queue.Put(pack);
    m_window.Post(m_message, 0, 0);
    return vexo::S_OK;
  }
  vexo::HRESULT Notice(std::uint32_t) override { return vexo::S_OK; }

 private:
  CLockedQueue<CPackLU>& m_queue;
  vexo::IMessageSink& m_window;
  std::uint32_t m_message;
};
