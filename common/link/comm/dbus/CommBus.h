#pragma once
// How the communication component travels on the session bus: its well-known name, object and
// interface names and each method's signatures (every method answers the HRESULT first, then its
// outputs), and the client's side: CoCreateComm makes a connection to the component that owns the
// name now. Its sinks take calls only from that owner. A component that is gone, does not answer
// in time or answers nonsense gives the transport codes of DspBus.h, never E_FAIL. Shared by the
// clients and the test component.
#include <chrono>
#include <memory>

#include "common/link/comm/Comm.h"

namespace vexo::comm {

inline constexpr char kServiceName[] = "org.vexo.Comm";
inline constexpr char kServerPath[] = "/org/vexo/Comm";
inline constexpr char kServerInterface[] = "org.vexo.ICommSend";
inline constexpr char kSinkPathPrefix[] = "/org/vexo/CommReceive/";
inline constexpr char kSinkInterface[] = "org.vexo.ICommReceive";

// name, arguments, results
inline constexpr const char* kConnect[] = {"Connect", "s", "i"};
inline constexpr const char* kSendPack[] = {"SendPack", "uuay", "i"};
inline constexpr const char* kSendPackDirect[] = {"SendPackDirect", "uuay", "i"};
inline constexpr const char* kAdvise[] = {"Advise", "ss", "iu"};  // the sink's bus name and path
inline constexpr const char* kUnadvise[] = {"Unadvise", "u", "i"};
inline constexpr const char* kPacket[] = {"Packet", "uay", "i"};
inline constexpr const char* kNotice[] = {"Notice", "u", "i"};

}  // namespace vexo::comm

// S_OK with `out` set; kNoServer when nobody owns the component's name, kNoBus without a session
// bus; `out` is null on failure.
vexo::HRESULT CoCreateComm(std::unique_ptr<ICommSend>& out,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
