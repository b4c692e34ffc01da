#pragma once
// How the dispatch server's interfaces travel on the session bus: the server's well-known name,
// object and interface names, and each method's D-Bus signatures. Every method answers with the
// HRESULT first, then its outputs in the interface's order. Shared by the console's side and the
// test server.
#include <cstdint>
#include <span>
#include <string_view>

#include "common/link/prot/ComTypes.h"

namespace vexo::dsp {

inline constexpr char kServiceName[] = "org.vexo.VEXODsp";
inline constexpr char kServerPath[] = "/org/vexo/VEXODsp";
inline constexpr char kServerInterface[] = "org.vexo.IVEXODsp";
inline constexpr char kSinkPathPrefix[] = "/org/vexo/VEXODspReceive/";
inline constexpr char kSinkInterface[] = "org.vexo.IVEXODspReceive";

// Failures of the transport, never E_FAIL, so that the caller rebuilds the connection.
inline constexpr HRESULT kLostServer = static_cast<HRESULT>(0x80010108u);  // RPC_E_DISCONNECTED
inline constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x8001011Fu);    // RPC_E_TIMEOUT
inline constexpr HRESULT kBadAnswer = static_cast<HRESULT>(0x80010105u);   // RPC_E_SERVERFAULT
inline constexpr HRESULT kNoServer = static_cast<HRESULT>(0x80040154u);    // REGDB_E_CLASSNOTREG
inline constexpr HRESULT kNoBus = static_cast<HRESULT>(0x80080005u);       // CO_E_SERVER_EXEC_FAILURE

struct MethodSig {
  std::string_view name, in, out;
};

// IVEXODsp: dates are "d", texts "s", byte arrays "ay", the rights table "au".
inline constexpr MethodSig kServerMethods[] = {
    {"GetUsers", "", "is"},
    {"OnGGS", "uu", "i"},
    {"OffGGS", "u", "i"},
    {"Event", "udayuuuuus", "i"},
    {"Refresh", "", "i"},
    {"SubscripDial", "uu", "i"},
    {"GetStatusGroup", "u", "iu"},
    {"OpenScanState", "u", "i"},
    {"NextState", "u", "iusu"},
    {"CleanErr", "u", "i"},
    {"MngOutput", "uuay", "i"},
    {"GradOff", "u", "i"},
    {"TestGGS", "u", "i"},
    {"Suspend", "u", "i"},
    {"StateOpenLog", "dduuuuuusss", "iu"},
    {"EventLog", "u", "ixudayuuuuus"},
    {"CloseLog", "", "i"},
    {"ParamStatist", "u", "idd"},
    {"StateOpenStatist", "udd", "iu"},
    {"GetStatDriv", "uu", "iuuduuuu"},
    {"CloseStatDriv", "", "i"},
    {"StateOpenErr", "udd", "iu"},
    {"GetCheckPoint", "uu", "iuuuday"},
    {"CloseCheckPoint", "", "i"},
    {"SendMsg", "uuay", "i"},
    {"SubscripMsg", "uu", "i"},
    {"GetPathGGS", "", "is"},
    {"ChangeUser", "ss", "iu"},
    {"SetStructAndUsers", "ss", "i"},
    {"StatLUNode", "uuu", "iuuuuuuu"},
    {"RefreshLU", "u", "i"},
    {"ReConnect", "", "isauuuu"},
    {"Connect2", "ssss", "iusauuuu"},
    {"SaveProfile", "ss", "i"},
    {"StateCar", "u", "isdd"},
    // The connection point: the sink's bus name and object path; the cookie.
    {"Advise", "ss", "iu"},
    {"Unadvise", "u", "i"},
};

inline constexpr MethodSig kSinkMethods[] = {
    {"Packet", "uuay", "i"}, {"Event", "xudayuuuuusu", "i"}, {"ToolData", "uay", "i"},
    {"Method6", "uuu", "i"}, {"Method7", "uuuuuu", "i"},
};

inline const MethodSig* FindMethod(std::span<const MethodSig> table, std::string_view name) {
  for (const auto& m : table)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace vexo::dsp
