#pragma once
// The console's connection to the dispatch server on this computer over the session bus.
//
// Each IVEXODsp method is one bus call with a time-out; the server's vexo::HRESULT comes back as it is,
// and a server that is gone, does not answer in time or answers nonsense gives kLostServer,
// kTimedOut or kBadAnswer (never E_FAIL). Advise exports the sink on a connection of its own,
// whose dispatch thread runs the sink's methods. Any thread may call; calls are serialised.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/link/dsp/VEXODsp.h"
#include "common/link/dsp/dbus/DspBus.h"

namespace vexo::ipc {
class Bus;
enum class CallStatus;
}  // namespace vexo::ipc

namespace vexo::dsp {
// A bus call's outcome as the caller sees a component's: S_OK, or the transport's code for a peer
// that is gone, silent or answering nonsense.
vexo::HRESULT FromBusStatus(vexo::ipc::CallStatus status);
// The unique name of the connection that owns the well-known name now; none when nobody does.
std::optional<std::string> NameOwner(vexo::ipc::Bus& bus, const std::string& name,
                                     std::chrono::milliseconds timeout);
}  // namespace vexo::dsp

// Where the object reports callers its sinks refused; any thread.
using DspBusLog = std::function<void(const std::wstring&)>;

// Creates the server's object: S_OK with `out` set, kNoServer when nobody owns the server's name,
// kNoBus when the session bus cannot be reached; `out` is null on failure. The sinks it advises
// take calls only from the connection that owns the server's name now; `log` gets the refused
// calls through the repetition filter (the first, then one line a second with the count).
vexo::HRESULT CoCreateVEXODsp(std::unique_ptr<IVEXODsp>& out,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(30000),
                              DspBusLog log = {});
