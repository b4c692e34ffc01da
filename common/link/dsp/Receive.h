#pragma once
// The callback sink advised to the dispatch server: turns the server's callbacks into input
// events for the GUI thread, hands lift-unit data to the open tool dialogs and the tool port.
//
// The console's side is reached through the small interfaces below (the shell implements them),
// so the sink knows no window and no object tree. Its methods run on the transport's threads and
// touch nothing but those targets, each of which locks itself; every method returns S_OK.
// Oversized bodies are cut (128 bytes into the queue, 63 into a lift-unit packet), never refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/link/dsp/VEXODsp.h"
#include "common/link/lu/FaultBits.h"
#include "common/link/lu/PackLU.h"
#include "common/link/prot/ConsoleMessages.h"
#include "platform/messages/MessageSink.h"
#include "platform/time/OleDate.h"

namespace vexo {

// Server mode word bit of the administrator mode.
inline constexpr std::uint32_t kModeAdministrator = 0x2;

// One item for the console's input event queue: a journal event (kind 0) or a control message
// (the packet's kind, its lift and at most 128 body bytes, their count as the parameter).
struct InputEvent {
  static constexpr std::size_t kMaxBody = 128;
  std::uint32_t kind = 0;
  std::uint32_t id = 0;
  std::uint32_t param = 0;
  Bytes body;
  // Journal event fields (kind 0).
  std::int64_t key = 0;
  OleDate time = OleDate::Null();
  CFaultBits faultBits;
  EventFields fields;
  std::wstring text;
  std::uint32_t origin = 0;
};

class IInputEventQueue {
 public:
  virtual ~IInputEventQueue() = default;
  // Appends a copy and signals the queue; any thread.
  virtual void Put(const InputEvent& event) = 0;
  // Whether n more items fit now; a producer that can wait (the remote link) asks first.
  virtual bool HasRoom(std::size_t /*n*/) { return true; }
};

class IToolDialogs {
 public:
  virtual ~IToolDialogs() = default;
  // Hands a packet of the lift's unit to every open tool dialog that listens to the lift; any
  // thread.
  virtual void DispatchPacket(std::uint32_t lift, const CPackLU& packet) = 0;
};

class IUnitForward {
 public:
  virtual ~IUnitForward() = default;
  // Sends the packet to every tool-port link serving the unit; any thread.
  virtual void ForwardToLU(std::uint32_t unit, const CPackLU& packet) = 0;
};

// The console-wide values the sink reads.
class IConsoleState {
 public:
  virtual ~IConsoleState() = default;
  virtual std::uint32_t ModeWord() const = 0;
  // Set while the console closes or reconnects: server callbacks are no longer wanted.
  virtual bool Closing() const = 0;
};

struct ReceiveTargets {
  IInputEventQueue* queue = nullptr;
  IToolDialogs* tools = nullptr;
  IUnitForward* toolPort = nullptr;
  IConsoleState* state = nullptr;
  IMessageSink* gui = nullptr;  // the GUI thread
};

}  // namespace vexo

class CReceive : public IVEXODspReceive {
 public:
  // Every target must outlive the sink (the owner unadvises before they go).
  explicit CReceive(const vexo::ReceiveTargets& targets) : m_to(targets) {}

  vexo::HRESULT Packet(std::uint32_t kind, std::uint32_t id, const vexo::Bytes& bytes) override;
  vexo::HRESULT Event(std::int64_t key, std::uint32_t lift, double time, const vexo::Bytes& faultBytes,
                      const vexo::EventFields& fields, const std::wstring& text,
                      std::uint32_t value) override;
  vexo::HRESULT ToolData(std::uint32_t unit, const vexo::Bytes& bytes) override;
  vexo::HRESULT Method6(std::uint32_t, std::uint32_t, std::uint32_t) override { return vexo::S_OK; }
  vexo::HRESULT Method7(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) override {
    return vexo::S_OK;
  }

 private:
  bool Ignoring() const;

  vexo::ReceiveTargets m_to;
};
