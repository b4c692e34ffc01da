#pragma once
// The lift state panels' geometry without the widgets: the sizes by scale, where the plain panel
// moves and grows its window to show every shaft, the extended panel's bands, and the saved
// window placements. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::tooldlg {

struct PanoraRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PanoraRect&) const = default;
};

// Scale 0, 1 or 2: the cabin and mode icon sizes and the row and column sizes they give.
struct PanoraGeometry {
  explicit PanoraGeometry(int scale = 0);
  int scale, cabin, mode, row, column;
};

// One shaft as the layouts see it.
struct PanoraShaft {
  std::uint32_t floors = 1, under = 0;
};

// The plain panel's layout: needed width and height from the shafts, and how the window's normal
// rectangle and the scale change to give them.
struct PanoraFitInput {
  int scale = 0;
  int minTrackWidth = 0;
  std::vector<PanoraShaft> shafts;
  int clientWidth = 0, clientHeight = 0;
  PanoraRect normal;  // the window's normal rectangle; the whole screen with full windows
  int screenWidth = 0, screenHeight = 0;
};
struct PanoraFit {
  bool changed = false;
  int scale = 0;
  PanoraRect normal;
};
PanoraFit FitPanora(const PanoraFitInput& in);
// The rows: the largest count of levels below ground plus the largest above ground.
int PanoraRows(const std::vector<PanoraShaft>& shafts);

// The extended panel's bands, laid out in poll order at one scale.
struct PanoraBands {
  static constexpr int kBands = 10;
  struct Place {
    int band = -1;  // -1: in no band, not drawn
    int position = 0;
    PanoraRect rect;
  };
  std::vector<Place> places;  // by shaft
  std::array<std::vector<int>, kBands> members;
  std::array<std::uint32_t, kBands> under{};
  std::array<int, kBands> bottom{};
  bool overflow = false;  // a placed column's top would lie above the client area
  int scale = 0;

  // Lays out at the scale given, then at the next while a column does not fit (up to scale 2).
  static PanoraBands Lay(const std::vector<PanoraShaft>& shafts, int clientWidth, int clientHeight,
                         int minTrackWidth, int scale = 0);
  // The shaft's column rectangle in its band.
  PanoraRect Column(const PanoraShaft& shaft, int band, int position) const;
  // The largest count of floors above ground of the band's shafts.
  static std::uint32_t MaxAbove(const std::vector<PanoraShaft>& shafts, const std::vector<int>& members);
};

// "PanoraPos": "height,width,top,left", the left edge moved in so that the window ends on the
// screen; without four numbers 200 pixels wide, the full height, at the right edge.
PanoraRect PanoraPlacement(const std::wstring& saved, int screenWidth, int screenHeight);
std::wstring PanoraPlacementText(const PanoraRect& normal);

// The extended panel's full placement: flags, show command, minimized and maximized positions,
// normal rectangle ("PanoraExPosFul"), else "PanoraExPos" (height, width, top, left, show).
struct PanoraWindowPlacement {
  unsigned flags = 0, show = 1;
  int minX = -1, minY = -1, maxX = -1, maxY = -1;
  PanoraRect normal;
};
std::optional<PanoraWindowPlacement> ParseFullPlacement(const std::wstring& text);
std::wstring FullPlacementText(const PanoraWindowPlacement& p);
PanoraWindowPlacement PanoraExPlacement(const std::wstring& full, const std::wstring& shortForm,
                                        int screenWidth, int screenHeight);

// The list of the panel's lifts as stored, "%d;" each (read back by PanoraListLifts).
std::wstring PanoraListText(const std::vector<std::uint32_t>& lifts);

}  // namespace vexo::tooldlg
