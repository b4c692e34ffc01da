#pragma once
// The program's lift control window: the drivlift window over the root's server operations, the
// lift's run-time records, the user's rights, the journal and the password entry. GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/shell/ShellPorts.h"

class CLift;
class CRoot;
class QWidget;
class QPoint;

namespace program {

struct DrivLiftParts {
  CRoot* root = nullptr;
  // An operator event of the lift: kind, lift, code and text.
  std::function<void(std::uint32_t kind, std::uint32_t idLift, std::uint32_t code, const std::wstring& text)>
      journal;
  std::function<bool(int mode)> askPassword;
  std::function<bool(const std::wstring&)> askYesNo;
  QWidget* parent = nullptr;
  // The lift's reference data beside the window (button 1047); none: the button does nothing.
  std::function<QWidget*(QPoint topLeft, CLift& lift, QWidget* owner)> openInfo;
};

std::unique_ptr<vexo::IDrivLift> MakeDrivLift(CLift& lift, const DrivLiftParts& parts);

}  // namespace program
