#pragma once
// The outside communication component "Comm": it takes lift-unit packets for the line controllers
// it reaches and hands back what comes from them through an advised sink. The system only calls
// it: its routing, the meaning of a packet's tag and state byte and its own connections are its
// business. Every call answers an HRESULT; a failure of the transport itself (the component gone,
// not answering in time, answering nonsense) is never E_FAIL, so that a caller tells a refused
// packet from a lost component and builds the connection again only for the latter.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/link/prot/ComTypes.h"

// What the component calls; on its own thread (the sink's connection), never a GUI thread.
class ICommReceive {
 public:
  virtual ~ICommReceive() = default;
  // A packet from a unit, with the tag the component gives it.
  virtual vexo::HRESULT Packet(std::uint32_t tag, std::span<const std::uint8_t> bytes) = 0;
  // A notice of the component's own, whose value is its business.
  virtual vexo::HRESULT Notice(std::uint32_t value) = 0;
};

// One connection to the component; any thread, calls serialised.
class ICommSend {
 public:
  virtual ~ICommSend() = default;
  // Opens the component's work for the named client program.
  virtual vexo::HRESULT Connect(const std::wstring& client) = 0;
  virtual vexo::HRESULT SendPack(std::uint32_t tag, std::uint8_t state,
                                 std::span<const std::uint8_t> bytes) = 0;
  // As SendPack, to the slot the packet's first byte names rather than by the component's routing.
  virtual vexo::HRESULT SendPackDirect(std::uint32_t tag, std::uint8_t state,
                                       std::span<const std::uint8_t> bytes) = 0;
  // The connection point: the component calls the sink until Unadvise or until it goes.
  virtual vexo::HRESULT Advise(std::shared_ptr<ICommReceive> sink, std::uint32_t& cookie) = 0;
  virtual vexo::HRESULT Unadvise(std::uint32_t cookie) = 0;
};
