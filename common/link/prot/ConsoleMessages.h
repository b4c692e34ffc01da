#pragma once
// Window messages that the links post to the console's GUI thread and the shell handles.
#include <cstdint>

namespace vexo {

// The result of a profile operation (wParam 0 to 3).
inline constexpr std::uint32_t kMsgProfileResult = 0x800E;
// Delete the tool-port senders that have stopped.
inline constexpr std::uint32_t kMsgToolPortStopped = 0x8010;

}  // namespace vexo
