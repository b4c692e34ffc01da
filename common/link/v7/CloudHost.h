#pragma once
// Where the cloud status server is: its host name, an installation setting of the machine hive
// (VEXO\Cloud, Host), and its IPv4 addresses as the resolver gives them. The relay port is fixed.
// Resolving blocks while the name service answers; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/SockAddr.h"

inline constexpr wchar_t kCloudProfileKey[] = L"VEXO\\Cloud";
inline constexpr wchar_t kCloudHostValue[] = L"Host";
// The cloud's relay, which hands a tool's frames to the unit by its identifier.
inline constexpr std::uint16_t kCloudRelayPortV7 = 4997;

// The host name from the machine hive; empty when it is not set.
std::wstring CloudHostSetting();
// Every IPv4 address of the host with the port, in the resolver's order; ErrorXML with the host,
// " - " and the resolver's text when it fails or gives none.
std::vector<vexo::SockAddrV4> ResolveCloudAddresses(const std::wstring& host, std::uint16_t port);
// The first of them.
vexo::SockAddrV4 ResolveCloudAddress(const std::wstring& host, std::uint16_t port);
