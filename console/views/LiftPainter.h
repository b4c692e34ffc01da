#pragma once
// The lift painter that every lift view shares: its picture set scaled to the view's cell size,
// one lift's cell painted into the view's image, the blinking of the alarm lifts and the choice
// of the view's current lift. A view derives from it (before its tab strip) and gives the cell
// rectangles, its image and the update of a part of its window. The state pictures are read
// once per program from the pictures compiled into it. GUI thread only.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>

#include "console/model/Lift.h"
#include "console/model/LiftViews.h"
#include "console/views/LiftLooks.h"
#include "console/views/LiftViewHost.h"

class CPunct;
class QPainter;

namespace vexo::views {

// The state pictures by resource number, 32 x 32, loaded on first use. A number without a
// picture gives an empty image.
const QImage& LiftIcon(std::int32_t resource);
QRect ToQRect(const PanelRect& r);

class LiftPainter : public CDrawLift {
 public:
  explicit LiftPainter(LiftViewHost& host);
  ~LiftPainter() override;

  // Paints the lift's cell into the painter, or into the view's image (a part of the window is
  // then updated). Nothing for no lift, a view not ready or a lift without a cell here.
  virtual void DrawLift(CLift* lift, QPainter* dc);
  // The lift's cell in client coordinates; empty when the view does not show it.
  virtual PanelRect GetLiftRect(const CLift& lift) const = 0;
  // The view's image that cells are painted into, or null before it has one.
  virtual QImage* Surface() = 0;
  // Asks the window to show that part of the image again.
  virtual void Flush(const QRect& rect) = 0;
  virtual void Relayout() = 0;
  // The group view lends its marked members a dotted frame.
  virtual bool IsHighlighted(const CLift&) const { return false; }

  // Rebuilds the picture set for the cell size; the ready flag.
  bool BuildImages();
  // Inverts the pictures of the alarm lifts shown here.
  void InvertBlinking();
  // Makes the lift the view's current one (and its point the current point).
  void SelectLift(CLift* lift);

  std::int32_t m_nOffX = 2;
  std::int32_t m_nOffY = 2;
  std::vector<QImage> m_ImageList;  // by the indices of LiftLooks.h
  std::int32_t m_nCellWidth = 0;
  std::int32_t m_nCellHeight = 0;
  std::int32_t m_nImgWidth = 0;
  std::int32_t m_nImgHeight = 0;
  CLift* m_pCurLift = nullptr;  // not owning
  bool m_bReady = false;

 protected:
  // The point's lift addresses (sorted) while the blink walks the alarm lifts, for the views
  // whose cells belong to the current point; null outside the blink or for another point.
  const std::vector<std::array<std::int32_t, 4>>* PassAddresses(const CPunct* point) const;

  LiftViewHost& m_host;

 private:
  // The blink asks for one cell per alarm lift: the point's lifts are walked once for all.
  struct Pass {
    const CPunct* point = nullptr;
    std::optional<std::vector<std::array<std::int32_t, 4>>> addresses;  // on first use
  };

  void Paint(CLift& lift, const PanelRect& rect, QPainter& p);

  mutable std::optional<Pass> m_pass;
};

}  // namespace vexo::views
