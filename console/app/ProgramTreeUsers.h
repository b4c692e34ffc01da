#pragma once
// The users and rights administration window of the configuration console (menu command
// 34012): the window on the users document the server handed over, with the console's lift view
// and notification window. GUI thread.
#include <QDialog>
#include <functional>

#include "console/model/EventTexts.h"

class CRoot;
class QWidget;

namespace vexo {
class UserBoxes;
}

namespace program {

struct TreeUsersParts {
  CRoot* root = nullptr;
  const EventTextTable* texts = nullptr;
  vexo::UserBoxes* boxes = nullptr;  // none: Qt's
  // Runs the window in place of its modal loop (tests), then the dialogs it opens; none: modally.
  std::function<void(QDialog&)> runWindow;
  std::function<int(QDialog&)> runDialog;
  QWidget* parent = nullptr;
};

// Nothing unless the server made this console its administrator's (the users table came with
// the structure).
void OpenTreeUsers(const TreeUsersParts& parts);

}  // namespace program
