/*
 * Asks the system resolver for IPv4 addresses and turns its list into values; Resolve runs the
 * same query and keeps just the first.
 */
#include "platform/net/Resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace vexo {

NetResult<std::vector<SockAddrV4>> ResolveAll(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type, or the resolver would list the same address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* list = nullptr;
  // The resolver sets errno only with its system error code, so an old value must not pass for the
  // cause.
  errno = 0;
  const int rc = getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &list);
  if (rc != 0) {
    const int systemError = errno;
    if (list) freeaddrinfo(list);
    return NetError::FromResolver(rc, systemError);
  }
  std::vector<SockAddrV4> result;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (!a->ai_addr || a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* s = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    result.push_back(SockAddrV4::FromNetworkOrder(s->sin_addr.s_addr, NetToHost16(s->sin_port)));
  }
  freeaddrinfo(list);
  return result;
}

NetResult<SockAddrV4> Resolve(const std::string& host, const std::string& service) {
  auto all = ResolveAll(host, service);
  if (!all.Ok()) return all.Error();
  return (*all).empty() ? SockAddrV4{} : (*all).front();
}

}  // namespace vexo
