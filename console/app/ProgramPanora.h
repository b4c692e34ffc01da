#pragma once
// What the program gives the lift state panels: the console settings' background, the profile's
// "Settings" for the placement, where the panel's lifts are kept (the console's own settings, or
// the connection entry on the remote link), the switch "el", the user's rights for the move item
// and the move command itself. GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "console/lifttools/widgets/PanoraDlg.h"

class CListDisp;
class CParPultC;
class CRoot;

namespace program {

struct PanoraEnv {
  CRoot* root = nullptr;
  CListDisp* list = nullptr;
  bool extendedPanels = false;                                  // the switch "el"
  std::function<CParPultC*()> connection;                       // the current connection entry, if any
  std::function<void(const std::wstring&, std::uint32_t)> log;  // the main log
};
void FillPanoraParts(vexo::tooldlg::CPanoraDlg::Parts& parts, const PanoraEnv& env);

}  // namespace program
