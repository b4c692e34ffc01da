#pragma once
// The dialog that moves a house's locally addressed lifts to another subnet and line controller,
// on its own: its strings clash with the lift editor's. GUI thread only.
class CHomeB;
class CRootB;
class QWidget;

namespace program {

// True when the dialog wrote the lifts.
bool RunSetSubnetUMOfHome(CRootB& root, CHomeB& home, QWidget* parent);

}  // namespace program
