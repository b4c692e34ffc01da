#include "platform/net/Resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace vexo {

NetResult<SockAddrV4> Resolve(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* list = nullptr;
  errno = 0;
  const int rc = getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &list);
  if (rc != 0) {
    const int systemError = errno;
    if (list) freeaddrinfo(list);
    return NetError::FromResolver(rc, systemError);
  }
  SockAddrV4 result;
  if (list && list->ai_addr && list->ai_family == AF_INET && list->ai_addrlen >= sizeof(sockaddr_in)) {
    const auto* s = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    result = SockAddrV4::FromNetworkOrder(s->sin_addr.s_addr, NetToHost16(s->sin_port));
  }
  freeaddrinfo(list);
  return result;
}

}  // namespace vexo
