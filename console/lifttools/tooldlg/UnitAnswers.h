#pragma once
// How the tool dialogs read a lift unit's packets: the walk over a packet's message blocks, the
// answer kinds and the no-answer mark. Plain functions; any thread, on its own copies. A block of
// a wrong length ends the walk: what came before it stays handed on, what follows is lost.
#include <cstdint>
#include <functional>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"

namespace vexo::tooldlg {

// The unit answers a request of kind k with kind k - 32 and the same sub-code.
inline constexpr std::uint32_t kAnswer57 = 25, kAnswer58 = 26, kAnswer60 = 28;
inline constexpr std::uint32_t kAnswerOffset = 32;

// Whether the message is one of the answers the tool dialogs take.
bool IsToolAnswer(const CMesLU& mes);
// Bit 5 of the last byte: the answer stands for a request the unit did not answer.
bool HasNoAnswerMark(const CMesLU& mes);
// Each message of the packet in order, from byte 2 behind a header byte (top bits 10), else from
// byte 1; each carries the packet's channel byte and subnet.
void WalkMessages(const CPackLU& packet, const std::function<void(const CMesLU&)>& each);

}  // namespace vexo::tooldlg
