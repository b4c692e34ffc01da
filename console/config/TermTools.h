#pragma once
// The firmware tools that the terminal list starts for one device: the loader Flasmo and the
// memory-card tool Flashpeek. Their arguments carry the server's lift-unit address and port, the
// unit and the device; the lift's link key never rides on a command line, where every local user
// could read it: "-k" only says that it comes on the tool's standard input. Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "common/link/crypto/LinkKey.h"
#include "platform/net/SockAddr.h"

inline constexpr std::uint32_t kStrListTermRefresh = 34283;
inline constexpr std::uint32_t kStrListTermFlasmo = 32828;
inline constexpr std::uint32_t kStrListTermFlashpeek = 34288;

enum class TermTool { Flasmo, Flashpeek };

// What the tools need of the lift and of the connection.
struct TermToolLink {
  vexo::SockAddrV4 server;      // the dispatch server's address for lift-unit links
  std::uint16_t port = 0;       // and its port for them
  std::int32_t unit = 0;        // the lift unit's number
  CLinkKey key;                 // the lift's link key
  bool viaServer = false;       // the connection makes tools go through the dispatch server
  vexo::SockAddrV4 dispServer;  // the dispatch server's own address, for "-c"
};

// The program's name on the tool search path.
const char* TermToolProgram(TermTool tool);

// "-l<ip>", "-h<port>", "-i<unit>", "-k", then "-d<address>" (Flashpeek: "-t<address>"), then
// "-u" and "-c<ip>" when the tools go through the server.
std::vector<std::string> TermToolArgs(TermTool tool, const TermToolLink& link, std::int32_t device);

// What the tool reads on its standard input: the key as 32 upper-case hex digits and CR LF.
std::string TermToolInput(const CLinkKey& key);
