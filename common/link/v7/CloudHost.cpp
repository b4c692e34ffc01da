/*
 * Reads the cloud's host name from the machine profile and resolves host names to addresses.
 * ResolveCloudAddresses throws rather than return an empty list, which is what lets
 * ResolveCloudAddress call front() unchecked.
 */
#include "common/link/v7/CloudHost.h"

#include "common/link/errors/ErrorXML.h"
#include "platform/net/Resolve.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

std::wstring CloudHostSetting() {
  return vexo::ProfileStore::Open(vexo::Hive::Machine)
      .GetText(kCloudProfileKey, kCloudHostValue)
      .value_or(L"");
}

std::vector<vexo::SockAddrV4> ResolveCloudAddresses(const std::wstring& host, std::uint16_t port) {
  const auto r = vexo::ResolveAll(vexo::ToUtf8(host), std::to_string(port));
  if (!r.Ok()) throw ErrorXML(host + L" - " + r.Error().Text(), 0);
  std::vector<vexo::SockAddrV4> out;
  for (const auto& a : *r)
    if (!a.IsAny()) out.push_back(a);  // a link to address 0 would reach nobody
  // Here the resolver itself succeeded, so there is no error of its own to quote and one is built.
  if (out.empty()) throw ErrorXML(host + L" - " + vexo::NetError::FromResolver(-2, 0).Text(), 0);
  return out;
}

vexo::SockAddrV4 ResolveCloudAddress(const std::wstring& host, std::uint16_t port) {
  return ResolveCloudAddresses(host, port).front();
}
