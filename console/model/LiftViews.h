#pragma once
// What the working root needs of the console's lift views: their titles name the current point,
// so the root asks the first open view to renew its title when the point changes. The views
// implement these; tests give doubles. GUI thread only.
#include <cstdint>

// The drawing part of a lift view.
class CDrawLift {
 public:
  virtual ~CDrawLift() = default;
  // Renews the view's title from its text and the root's caption.
  virtual void UpdateTitle() = 0;
};

namespace vexo {

// The application keeps one view of each kind at most.
enum class LiftViewKind : std::uint8_t { State, Block, Group, Street, Provider };

class LiftViews {
 public:
  virtual ~LiftViews() = default;
  // The open view of that kind, or null while it is closed.
  virtual CDrawLift* OpenView(LiftViewKind kind) const = 0;
};

}  // namespace vexo
