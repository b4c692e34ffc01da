/*
 * Runs the subnet dialog modally and reports whether it was accepted; the message boxes are
 * declared first because they must outlive the dialog using them.
 */
#include "console/app/ProgramHouseAddress.h"

#include "console/config/widgets/DialogBoxesQt.h"
#include "console/config/widgets/SetSubnetUMOfHome.h"

namespace program {

bool RunSetSubnetUMOfHome(CRootB& root, CHomeB& home, QWidget* parent) {
  vexo::QtDialogBoxes boxes(parent);
  return SetSubnetUMOfHome(root, home, boxes, parent).exec() == QDialog::Accepted;
}

}  // namespace program
