#include "platform/net/SockAddr.h"

#include "platform/text/Format.h"

namespace vexo {

std::wstring SockAddrV4::Text() const {
  const auto o = Octets();
  return Format(L"%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
}

std::wstring SockAddrV4::TextWithPort() const {
  const auto o = Octets();
  return Format(L"%d.%d.%d.%d:%u", o[0], o[1], o[2], o[3], m_port);
}

}  // namespace vexo
