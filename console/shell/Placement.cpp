/*
 * Reads and writes window positions as comma-separated integers and works out a position when none
 * is stored. StartPlacement and InitialFramePos both try the stored text first and fall back to
 * sizes derived from the screen or the given area, with fixed margins scaled by DPI.
 */
#include "console/shell/Placement.h"

#include <array>

#include "console/shell/Startup.h"
#include "platform/geometry/MulDiv.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"

std::optional<WindowPlacement> ParseWindowPos(std::wstring_view text) {
  std::array<std::int32_t, 10> v{};
  // A text that yields fewer than ten numbers is rejected whole, so no half-filled placement gets
  // out.
  if (vexo::ScanInts(text, L',', v) != v.size()) return std::nullopt;
  WindowPlacement p;
  p.flags = static_cast<std::uint32_t>(v[0]);
  p.showCmd = static_cast<std::uint32_t>(v[1]);
  p.minX = v[2];
  p.minY = v[3];
  p.maxX = v[4];
  p.maxY = v[5];
  p.normal = {v[6], v[7], v[8], v[9]};
  return p;
}

std::wstring FormatWindowPos(const WindowPlacement& p) {
  return vexo::Format(L"%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX, p.minY, p.maxX, p.maxY,
                      p.normal.left, p.normal.top, p.normal.right, p.normal.bottom);
}

WindowPlacement StartPlacement(std::wstring_view windowPos, const WindowPlacement& current, int screenHeight,
                               int dpi) {
  if (auto stored = ParseWindowPos(windowPos)) {
    // The stored rectangle is kept but the stored show state is not, so a window saved minimized
    // does not start that way.
    stored->showCmd = kShowNormal;
    return *stored;
  }
  WindowPlacement p = current;
  // Leaves a strip of 24 units at 96 DPI free at the bottom: with an effective 144 DPI and height
  // 1080, bottom is 1080 - 36 = 1044.
  p.normal.bottom = screenHeight - vexo::MulDiv(24, EffectiveDpi(dpi), 96);
  return p;
}

std::optional<FramePos> ParseFramePos(std::wstring_view text) {
  std::array<std::int32_t, 4> v{};
  if (vexo::ScanInts(text, L',', v) != v.size()) return std::nullopt;
  // The text runs opposite to the struct: "600,800,20,10" is height 600, width 800, top 20, left
  // 10.
  return FramePos{v[3], v[2], v[1], v[0]};
}

std::wstring FormatFramePos(const FramePos& pos) {
  return vexo::Format(L"%d,%d,%d,%d", pos.height, pos.width, pos.top, pos.left);
}

FramePos InitialFramePos(FrameKind kind, std::wstring_view stored, int w, int h, int dpi) {
  if (auto pos = ParseFramePos(stored)) return *pos;
  // For w = 1200, h = 1000 at 96 DPI: tree 300 x 600 at the left, lift view 880 x 600 beside it,
  // journal 1180 x 292 below from top 600.
  switch (kind) {
    case FrameKind::kTree:
      return {0, 0, w / 4, 3 * h / 5};
    case FrameKind::kLiftView:
      return {w / 4, 0, 3 * w / 4 - 20, 3 * h / 5};
    case FrameKind::kJournal:
      return {0, 3 * h / 5, w - 20, 2 * h / 5 - vexo::MulDiv(108, EffectiveDpi(dpi), 96)};
  }
  return {};
}
