#pragma once
// The advised sink's methods as the bus exports them, for the proxy and for the fuzz target of
// their arguments.
#include <memory>
#include <string>
#include <vector>

#include "common/link/dsp/VEXODsp.h"
#include "common/link/dsp/dbus/VEXODspBus.h"
#include "platform/ipc/Bus.h"

namespace vexo::dsp::detail {

// Packet, Event, ToolData, Method6 and Method7 of the sink, each admitting only the caller
// `server` (a unique bus name) and logging every other.
std::vector<vexo::ipc::Method> SinkMethods(const std::shared_ptr<IVEXODspReceive>& sink,
                                           const std::string& server, const DspBusLog& log);

}  // namespace vexo::dsp::detail
