#pragma once
// What the event producers put into the input event queue: the dispatch server's callback sink
// (its event and packet methods) and the remote link's receiver (dispatcher messages of types 7
// and 8). A control message of kind 13 is not queued: it is the server's answer to a profile
// operation, posted to the GUI thread as thread message 32782 with the value as wParam.
//
// The sink's calls are dropped while the console is closing, reloading its structure or is a
// configuration console (the sink's drop test says so). An event whose queue lock is not taken is
// dropped and counted. Any thread may call; the queue and the sink must outlive the producers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/link/disp/DispMsg.h"
#include "common/link/prot/ConsoleMessages.h"
#include "console/shell/InpEventQueue.h"
#include "platform/messages/MessageSink.h"
#include "platform/time/OleDate.h"

inline constexpr std::uint32_t kInpKindProfileResult = 13;
inline constexpr std::uint32_t kInpKindRefused = 14;  // the remote link shows it itself
inline constexpr std::uint8_t kTypeDispPacket = 8;    // server packet on the remote link

class InpProducers {
 public:
  // True while the sink must drop what it is given.
  using DropTest = std::function<bool()>;

  InpProducers(CInpEventQueue& queue, vexo::IMessageSink& gui, DropTest sinkDrops = nullptr);

  // The sink's event method, its arguments in its order; the fault bytes in their wire form.
  // True when the event was queued.
  bool SinkEvent(std::uint32_t keyLow, std::uint32_t keyHigh, std::uint32_t lift, const vexo::OleDate& time,
                 std::span<const std::uint8_t> faultBytes, std::uint32_t auxByte, std::uint32_t auxNumber,
                 std::uint32_t flags, std::uint32_t status, std::uint32_t eventClass, std::wstring_view text,
                 std::uint32_t origin);
  // The sink's packet method. True when queued or posted.
  bool SinkPacket(std::uint32_t kind, std::uint32_t value, std::span<const std::uint8_t> bytes);
  // A type-7 message of the remote link: queued as a journal event when its key is not 0.
  bool RemoteEvent(CDispMsg& message);
  // A type-8 message (8-bit kind, 32-bit value, 8-bit length, bytes): as the sink's packet,
  // except that kind 14 is the link's own. A message shorter than its length is dropped.
  bool RemotePacket(CDispMsg& message);

  // Events dropped because the queue's lock was not taken.
  std::uint64_t GetDropped() const { return m_dropped.load(); }

 private:
  bool Packet(std::uint32_t kind, std::uint32_t value, std::span<const std::uint8_t> bytes);
  bool Queue(const CInpEvent& event);

  CInpEventQueue& m_queue;
  vexo::IMessageSink& m_gui;
  DropTest m_sinkDrops;
  std::atomic<std::uint64_t> m_dropped{0};
};
