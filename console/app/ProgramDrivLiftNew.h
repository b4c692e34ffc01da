#pragma once
// The program's short lift control window: the short form over the root's server operations, the
// lift's run-time records, the user's rights, the journal, the password entry and the lift's
// commands of the opener; and the lift's reference data window that both forms open. GUI thread.
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/app/ProgramDrivLift.h"
#include "console/lifttools/widgets/DrivLiftNewDialog.h"

namespace program {

// The console's options of the lift windows.
struct DrivConsoleOptions {
  bool useVAD = false;         // "UseVAD"
  bool fixedReaction = false;  // "DisableCallOnly"
  bool directTalk = false;
  bool enlarged = false;
  bool openCamera = false;
  bool serviceRequest = false;
};

struct DrivLiftNewParts {
  DrivLiftParts base;
  DrivConsoleOptions options;
  // A lift command of the console's opener (operator message, service request, Melvik, camera,
  // map, the keypad) for the lift.
  std::function<void(int command, CLift& lift)> open;
  std::function<void(bool on)> setShortForm;  // the console setting "ShortDial"
  std::function<void(CLift& lift)> showPanel;
  std::function<QPixmap(std::int32_t resource)> picture;
  // The reference data window's end, which reaches the open lift window under its lock.
  std::function<void()> infoClosed;
  // The direct-talk button's word to the open lift window (32794), under the same lock.
  std::function<void()> postDirection;
};

std::unique_ptr<vexo::IDrivLift> MakeDrivLiftNew(CLift& lift, const DrivLiftNewParts& parts);

// The lift's reference data beside a lift window whose frame's right edge and top give the place.
QWidget* OpenInfoLift(QPoint topLeft, const CLift& lift, bool enlarged, std::function<void()> closed,
                      QWidget* parent);

// The commands of the console's opener that the short form's menu and buttons use.
inline constexpr int kCmdServik = 32848, kCmdSvetra = 32821;

}  // namespace program
