/*
 * Range-checks and formats V7 endpoints and draws random client identifiers for them.
 */
#include "common/link/v7/EndpointV7.h"

#include "platform/text/Format.h"

bool CEndpointV7::Set(std::int64_t value) {
  if (value < 0 || value > kMaxIdentV7) return false;
  m_ident = value;
  m_sub = 0;
  return true;
}

std::wstring CEndpointV7::ToText() const {
  return vexo::Format(L"%d.%d", static_cast<std::uint32_t>(m_ident), m_sub);
}

bool RandomIdent(CEndpointV7& endpoint) {
  std::random_device device;
  // A fresh engine for each call leaves no generator state to share between threads.
  std::mt19937 engine(device());
  endpoint.m_ident = vexo::DrawClientIdent(engine);
  return true;
}
