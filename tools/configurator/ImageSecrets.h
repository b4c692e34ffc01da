#pragma once
// The parameter image's secrets in the packet log: a block read answer or write that carries image
// bytes of the unit's link key or of a password has those bytes written as "**". Plain function;
// the span it makes may be called from any thread.
#include <cstddef>

#include "tools/common/ToolLogs.h"

// The frame bytes that carry image addresses [first, last), in a block answer or write (command 1
// of the service frames, either direction); empty for any other frame.
SecretSpan ImageBlockSecret(std::size_t first, std::size_t last);
// The link key (1035..1050) and the passwords: PPPoE, the two WiFi networks', MQTT's.
void AddImageSecrets(CPortLog& log);
