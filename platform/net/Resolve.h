#pragma once
// Name resolution for the server addresses: a host name or an IPv4 text, and a service (a port's
// decimal text, or empty), resolved for IPv4 UDP. The host is a narrow text as the resolver takes
// it (the caller converts from the program's text). Blocks while the name service answers; any
// thread.
#include <string>
#include <vector>

#include "platform/net/SockAddr.h"
#include "platform/net/SocketError.h"

namespace vexo {

// The first address the resolver gives, with its port. A successful resolution without any address
// gives 0.0.0.0. A failure carries the resolver's code and its own text (NetError::Text).
NetResult<SockAddrV4> Resolve(const std::string& host, const std::string& service = {});
// Every IPv4 address the resolver gives, in its order, each with its port; empty when it gives none.
NetResult<std::vector<SockAddrV4>> ResolveAll(const std::string& host, const std::string& service = {});

}  // namespace vexo
