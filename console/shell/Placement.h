#pragma once
// Window placements as the structure's root element keeps them: the main window's "WindowPos"
// ("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d": flags, show command, minimised and maximised positions,
// normal rectangle) and the child frames' "TreePos", "TabPos" and "LogPos" ("%d,%d,%d,%d":
// height, width, top, left). A text that does not read whole gives no placement; the callers
// then take the defaults below. Plain values, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct PlaceRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const PlaceRect&, const PlaceRect&) = default;
};

inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kPlaceRestoreToMaximised = 2;

struct WindowPlacement {
  std::uint32_t flags = 0;
  std::uint32_t showCmd = kShowNormal;
  int minX = -1, minY = -1, maxX = -1, maxY = -1;
  PlaceRect normal;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

std::optional<WindowPlacement> ParseWindowPos(std::wstring_view text);
std::wstring FormatWindowPos(const WindowPlacement& placement);

// The main window's placement at start: the stored one shown normally, or else the current one
// whose normal rectangle ends above the task bar (the screen height less 24 pixels scaled).
WindowPlacement StartPlacement(std::wstring_view windowPos, const WindowPlacement& current, int screenHeight,
                               int dpi);

// A child frame's normal rectangle relative to the main frame's client area.
struct FramePos {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const FramePos&, const FramePos&) = default;
};

enum class FrameKind { kTree, kLiftView, kJournal };

std::optional<FramePos> ParseFramePos(std::wstring_view text);
std::wstring FormatFramePos(const FramePos& pos);
// The first placement of a frame: its stored text, or the default from the main window's normal
// size (W × H): the tree on the left, a lift view beside it, the journal below both.
FramePos InitialFramePos(FrameKind kind, std::wstring_view stored, int mainWidth, int mainHeight, int dpi);
