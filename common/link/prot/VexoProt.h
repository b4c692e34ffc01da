#pragma once
// The outside protocol server that can send a link's UDP datagrams in place of the program's own
// socket. It is an outside component: this platform has none installed, so the default factory
// reports the class as not registered, and the links keep to their own sockets unless a program
// (or a test) installs a factory. The setting that selects the component stays off by default.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/link/prot/ComTypes.h"

class IVEXOSend {
 public:
  virtual ~IVEXOSend() = default;
  // The first method: the client's name (the result is not looked at by the links).
  virtual vexo::HRESULT SetClientName(const std::wstring& name) = 0;
  // Gateway and local IPv4 addresses, network order.
  virtual vexo::HRESULT SetPar(std::uint32_t gateway, std::uint32_t local) = 0;
  // Hands over one datagram; S_OK when it was taken.
  virtual vexo::HRESULT SendUDP(std::uint16_t ownPort, std::uint32_t address, std::uint16_t port,
                                std::uint32_t count, const std::uint8_t* bytes) = 0;
  // The component's text for a result code; a failure when it has none to give.
  virtual vexo::HRESULT GetErrorText(vexo::HRESULT code, std::wstring& text) = 0;
};

// Creates the component as a local server; null with the failure code in hr when it cannot.
using VexoProtFactory = std::function<std::unique_ptr<IVEXOSend>(vexo::HRESULT& hr)>;

// Installs the factory the links use (null restores the default). Any thread; set it before links start.
void SetVexoProtFactory(VexoProtFactory factory);
std::unique_ptr<IVEXOSend> CreateVexoProt(vexo::HRESULT& hr);
