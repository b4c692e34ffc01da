#pragma once
// Thread messages that the root and its links post to the console's GUI thread, and the one the
// remote link posts to the connection dialog. The shell's handlers use these same numbers.
#include <cstdint>

namespace vexo {

// The server link is lost; wParam 1 the keep-alive went unanswered, 2 the server is silent, 3 it
// ended the link.
inline constexpr std::uint32_t kMsgLinkEnded = 0x8006;
inline constexpr std::uintptr_t kLostSilent = 2, kLostEnded = 3;
// To the connection dialog: connect, as its button does (also after the server refused).
inline constexpr std::uint32_t kMsgConnectPress = 0x800F;
// Lay the lift views out again.
inline constexpr std::uint32_t kMsgRelayout = 0x801C;
// Read the lift status file again.
inline constexpr std::uint32_t kMsgReloadMarks = 0x801E;
// The current point's lift view kind changed (wParam old, lParam new).
inline constexpr std::uint32_t kMsgChangeLiftView = 0x804D;
// Open the window of unviewed faults.
inline constexpr std::uint32_t kMsgOpenNewErrors = 0x804E;

}  // namespace vexo
