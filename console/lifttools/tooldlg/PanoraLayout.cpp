/*
 * Works out sizes and positions for a window that draws lift shafts side by side, and turns its
 * placement into text and back. PanoraGeometry gives the pixel measures of a scale, where 0 is the
 * largest and 2 the smallest, and the other layout code builds on it. FitPanora adjusts one window
 * to a single row of shafts, while PanoraBands::Lay distributes the shafts over stacked bands
 * inside a given client area. Both go to a smaller scale when the space is too small. The
 * functions keep no state between calls.
 */
#include "console/lifttools/tooldlg/PanoraLayout.h"

#include <algorithm>
#include <cwchar>

namespace vexo::tooldlg {

namespace {

// Indexed by scale, so a scale must be within 0 to 2 before it gets here; the PanoraGeometry
// constructor clamps it.
constexpr int kCabin[3] = {32, 24, 12}, kMode[3] = {48, 32, 16};

// Three lifts at scale 0 need 3 * 100 + 20 = 320 pixels, unless the minimum track width is larger.
int Needed(int scale, std::size_t lifts, int minTrack) {
  return std::max(minTrack, static_cast<int>(lifts) * PanoraGeometry(scale).column + 20);
}
// Ten rows need 340 + 48 + 40 = 428 pixels at scale 0 and 140 + 16 + 40 = 196 at scale 2.
int NeededHeight(int scale, int rows) {
  const PanoraGeometry g(scale);
  return rows * g.row + g.mode + 40;
}

// One direction of the fit: the far edge moves out when the screen has room there, else the
// near edge moves in.
bool Grow(int delta, int needed, int screen, int& nearEdge, int& farEdge) {
  // A size that would not fit even on the whole screen leaves the edges alone.
  if (needed >= screen) return false;
  // With a screen of 1000 and the far edge at 950, a delta of 40 moves it to 990. A delta of 60
  // exceeds the room of 50, so a near edge at 100 goes to 40 instead.
  if (screen - farEdge >= 2 && screen - farEdge > delta) {
    farEdge += delta;
  } else if (delta <= nearEdge) {
    nearEdge -= delta;
  } else if (nearEdge > 0) {
    // Too little room on this side as well: the window takes what there is up to 0 and grows by
    // less than delta.
    nearEdge = 0;
  } else {
    return false;
  }
  return true;
}

// Lowers the scale while the size at it does not fit the screen.
bool Lower(int& scale, int screen, const auto& sizeAt) {
  if (sizeAt(scale) < screen || scale >= 2) return false;
  ++scale;
  // Scale 1 is kept only if it fits. Scale 2 is the last resort and is taken without a test, so
  // the caller still has to check the size.
  if (scale == 1 && sizeAt(scale) >= screen) scale = 2;
  return true;
}

}  // namespace

// Members are initialised in the order the class declares them, so scale must be declared before
// cabin and mode, and cabin before row and column. Scale 0 gives a row of 34 and a column of 100,
// scale 2 gives 14 and 80.
PanoraGeometry::PanoraGeometry(int s)
    : scale(std::clamp(s, 0, 2)),
      cabin(kCabin[scale]),
      mode(kMode[scale]),
      row(cabin + 2),
      column(cabin + 68) {}

// Shafts are aligned at the line between their under floors and the rest, so the two maxima may
// come from different shafts. With 10 floors, 2 of them under, beside 9 floors, 3 under, the
// result is 3 + 8 = 11 rows.
int PanoraRows(const std::vector<PanoraShaft>& shafts) {
  std::uint32_t under = 0, above = 0;
  for (const auto& s : shafts) {
    under = std::max(under, s.under);
    // The values are unsigned, so the comparison keeps under > floors from wrapping to a huge
    // count.
    above = std::max(above, s.floors > s.under ? s.floors - s.under : 0u);
  }
  return static_cast<int>(under + above);
}

PanoraFit FitPanora(const PanoraFitInput& in) {
  PanoraFit out{false, in.scale, in.normal};
  const int rows = PanoraRows(in.shafts);
  // Both differences are measured at the incoming scale; positive means the client area is too
  // small.
  const int dw = Needed(in.scale, in.shafts.size(), in.minTrackWidth) - in.clientWidth;
  const int dh = NeededHeight(in.scale, rows) - in.clientHeight;
  if (dw == 0 && dh < 1) return out;
  const auto width = [&](int s) { return Needed(s, in.shafts.size(), in.minTrackWidth); };
  const auto height = [&](int s) { return NeededHeight(s, rows); };
  if (dw > 0) {
    // The |= does not short-circuit, so Grow runs whether or not the scale was lowered, and it
    // tests the size at the resulting scale.
    out.changed |= Lower(out.scale, in.screenWidth, width);
    out.changed |= Grow(dw, width(out.scale), in.screenWidth, out.normal.left, out.normal.right);
  } else if (dw < 0) {
    // Surplus width is given back by moving the left edge right while the right edge stays: dw =
    // -80 takes left from 100 to 180. Surplus height is left as it is.
    out.normal.left -= dw;
    out.changed = true;
  }
  if (dh > 0) {
    // Starts from the scale the width step may already have lowered, so the two steps can only
    // make it smaller.
    out.changed |= Lower(out.scale, in.screenHeight, height);
    out.changed |= Grow(dh, height(out.scale), in.screenHeight, out.normal.top, out.normal.bottom);
  }
  return out;
}

std::uint32_t PanoraBands::MaxAbove(const std::vector<PanoraShaft>& shafts, const std::vector<int>& members) {
  std::uint32_t above = 0;
  for (const int i : members) {
    const auto& s = shafts[static_cast<std::size_t>(i)];
    above = std::max(above, s.floors > s.under ? s.floors - s.under : 0u);
  }
  return above;
}

// Needs the band's final under and bottom values. A shaft with fewer under floors than its band is
// raised by the difference. At scale 0 with bottom 600, band under 2, shaft under 1 and 10 floors,
// h is 355 and top is 600 - 34 - 48 - 355 = 163.
PanoraRect PanoraBands::Column(const PanoraShaft& shaft, int band, int position) const {
  const PanoraGeometry g(scale);
  const auto k = static_cast<std::size_t>(band);
  const int left = position * g.column + 15;
  const int h = static_cast<int>(shaft.floors) * g.row + 15;
  const int top =
      bottom[k] - static_cast<int>(under[k] - std::min(under[k], shaft.under)) * g.row - g.mode - h;
  // A column that would start above the client area is moved down to 0 with its full height kept,
  // so its lower edge moves as well.
  const int shown = std::max(top, 0);
  return {left, shown, left + g.column - 45, shown + h};
}

PanoraBands PanoraBands::Lay(const std::vector<PanoraShaft>& shafts, int clientWidth, int clientHeight,
                             int minTrackWidth, int scale) {
  for (;;) {
    // Each round starts afresh, because a smaller column width changes how many shafts a band
    // takes.
    PanoraBands b;
    b.scale = std::clamp(scale, 0, 2);
    const PanoraGeometry g(b.scale);
    b.places.resize(shafts.size());
    for (std::size_t i = 0; i < shafts.size(); ++i)
      for (int k = 0; k < kBands; ++k) {
        auto& m = b.members[static_cast<std::size_t>(k)];
        // The first band with room takes the shaft. At scale 0 and a client width of 350, three
        // columns fit and the fourth, needing 400, goes to the next band.
        if (std::max(minTrackWidth, static_cast<int>(m.size() + 1) * g.column) > clientWidth) continue;
        b.places[i].band = k;
        b.places[i].position = static_cast<int>(m.size());
        m.push_back(static_cast<int>(i));
        b.under[static_cast<std::size_t>(k)] =
            std::max(b.under[static_cast<std::size_t>(k)], shafts[i].under);
        break;
      }
    // Rectangles need a second pass, since a band's under value is final only once all shafts are
    // assigned. Bands stack upwards from the bottom of the client area.
    int running = clientHeight;
    for (int k = 0; k < kBands; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      b.bottom[uk] = running;
      for (const int i : b.members[uk]) {
        auto& place = b.places[static_cast<std::size_t>(i)];
        place.rect = b.Column(shafts[static_cast<std::size_t>(i)], k, place.position);
        const int h = static_cast<int>(shafts[static_cast<std::size_t>(i)].floors) * g.row + 15;
        // Computed again without the clamp, because rect.top never goes below 0 and would hide the
        // overflow. The subtraction cannot wrap: the band's under is the maximum over its members.
        if (b.bottom[uk] - static_cast<int>(b.under[uk] - shafts[static_cast<std::size_t>(i)].under) * g.row -
                g.mode - h <
            0)
          b.overflow = true;
        if (place.rect.top < running) running = place.rect.top - 16;
      }
    }
    // Ends after at most three rounds; at scale 2 the layout is returned even with overflow set.
    if (!b.overflow || b.scale == 2) return b;
    scale = b.scale + 1;
  }
}

// The text holds height, width, top, left, the order PanoraPlacementText writes. On a 1920 screen,
// "600,300,50,1800" would end at 2100, so left becomes 1620. Only the right edge is corrected.
// Unreadable text gives a strip 200 wide at the right, over the full height.
PanoraRect PanoraPlacement(const std::wstring& saved, int screenWidth, int screenHeight) {
  int h = 0, w = 0, top = 0, left = 0;
  if (std::swscanf(saved.c_str(), L"%d,%d,%d,%d", &h, &w, &top, &left) == 4) {
    if (left + w > screenWidth) left = screenWidth - w;
    return {left, top, left + w, top + h};
  }
  return {screenWidth - 200, 0, screenWidth, screenHeight};
}

std::wstring PanoraPlacementText(const PanoraRect& r) {
  return std::to_wstring(r.Height()) + L"," + std::to_wstring(r.Width()) + L"," + std::to_wstring(r.top) +
         L"," + std::to_wstring(r.left);
}

// All ten numbers must be read; a shorter text yields nullopt, which lets PanoraExPlacement try
// the short form.
std::optional<PanoraWindowPlacement> ParseFullPlacement(const std::wstring& text) {
  PanoraWindowPlacement p;
  if (std::swscanf(text.c_str(), L"%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &p.flags, &p.show, &p.minX, &p.minY,
                   &p.maxX, &p.maxY, &p.normal.left, &p.normal.top, &p.normal.right, &p.normal.bottom) != 10)
    return std::nullopt;
  return p;
}

std::wstring FullPlacementText(const PanoraWindowPlacement& p) {
  std::wstring out;
  // One common type lets unsigned and signed fields share the list, and negative coordinates keep
  // their sign. The order must match ParseFullPlacement.
  for (const long long v :
       {static_cast<long long>(p.flags), static_cast<long long>(p.show), static_cast<long long>(p.minX),
        static_cast<long long>(p.minY), static_cast<long long>(p.maxX), static_cast<long long>(p.maxY),
        static_cast<long long>(p.normal.left), static_cast<long long>(p.normal.top),
        static_cast<long long>(p.normal.right), static_cast<long long>(p.normal.bottom)})
    out += (out.empty() ? L"" : L",") + std::to_wstring(v);
  return out;
}

PanoraWindowPlacement PanoraExPlacement(const std::wstring& full, const std::wstring& shortForm,
                                        int screenWidth, int screenHeight) {
  // A readable full text wins and is used as it stands, without the screen correction the short
  // form gets.
  if (auto p = ParseFullPlacement(full)) return *p;
  PanoraWindowPlacement p;
  int h = 0, w = 0, top = 0, left = 0, show = 1;
  if (std::swscanf(shortForm.c_str(), L"%d,%d,%d,%d,%d", &h, &w, &top, &left, &show) == 5) {
    p.normal = PanoraPlacement(std::to_wstring(h) + L"," + std::to_wstring(w) + L"," + std::to_wstring(top) +
                                   L"," + std::to_wstring(left),
                               screenWidth, screenHeight);
    // Show values other than 3 become 1, so a stored 0 or 2 is not carried over.
    p.show = show == 3 ? 3u : 1u;
  } else {
    p.normal = PanoraPlacement(L"", screenWidth, screenHeight);
  }
  return p;
}

std::wstring PanoraListText(const std::vector<std::uint32_t>& lifts) {
  std::wstring out;
  // Each number is followed by a semicolon, the last one too: 12 and 7 give "12;7;", and an empty
  // list gives an empty text.
  for (const auto id : lifts) out += std::to_wstring(id) + L";";
  return out;
}

}  // namespace vexo::tooldlg
