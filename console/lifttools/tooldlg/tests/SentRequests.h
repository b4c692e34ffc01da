#pragma once
// What a tool sent to its unit, read back from the recorded packets: each message with the
// packet's header value and the bytes behind the message header (payload, then trailer).
#include <cstdint>
#include <vector>

#include "console/lifttools/tooldlg/tests/ToolDoubles.h"

namespace vexo::tooldlg::test {

struct SentRequest {
  int header;
  std::uint32_t kind, subkind;
  std::vector<std::uint8_t> tail;
  bool operator==(const SentRequest&) const = default;
};

inline std::vector<SentRequest> SentRequests(const SentPackets& net) {
  std::vector<SentRequest> out;
  for (const CPackLU& packet : net.sent) {
    std::size_t at = 1;
    CMesLU mes;
    while (packet.MesAt(at, mes)) {
      const auto raw = mes.Raw();
      out.push_back({static_cast<int>(packet.m_words[1] & 0xFF), mes.Kind(), mes.Subkind(),
                     std::vector<std::uint8_t>(raw.begin() + 8, raw.end())});
    }
  }
  return out;
}

// Trailer bytes as a message carries them: 65 and 0.
inline const std::vector<std::uint8_t> kTrailer65{0x10, 0x10}, kTrailer0{0x00, 0x00};

inline std::vector<std::uint8_t> Tail(std::vector<std::uint8_t> payload,
                                      const std::vector<std::uint8_t>& trailer) {
  payload.insert(payload.end(), trailer.begin(), trailer.end());
  return payload;
}

}  // namespace vexo::tooldlg::test
