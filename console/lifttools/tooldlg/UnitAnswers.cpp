/*
 * Splits a lift unit's packet into messages and classifies them by kind and by a flag in the last
 * byte.
 */
#include "console/lifttools/tooldlg/UnitAnswers.h"

namespace vexo::tooldlg {

bool IsToolAnswer(const CMesLU& mes) {
  const std::uint32_t k = mes.Kind();
  return k == kAnswer57 || k == kAnswer58 || k == kAnswer60;
}

bool HasNoAnswerMark(const CMesLU& mes) {
  const auto raw = mes.Raw();
  return !raw.empty() && (raw.back() & 0x20) != 0;
}

void WalkMessages(const CPackLU& packet, const std::function<void(const CMesLU&)>& each) {
  const auto raw = packet.Raw();
  // A second byte of 0x88 masks to 0x80 and starts the walk at 2; 0x08 masks to 0 and starts it at
  // 1.
  std::size_t at = raw.size() > 1 && (raw[1] & 0xC0) == 0x80 ? 2 : 1;
  CMesLU mes;
  while (packet.MesAt(at, mes)) {
    mes.m_channel = packet.m_channel;
    mes.m_subnet = packet.m_subnet;
    each(mes);
  }
}

}  // namespace vexo::tooldlg
