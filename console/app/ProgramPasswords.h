#pragma once
// The program's commands for the console's local passwords: "Смена паролей..." (the pop-up at the
// cursor, after the settings password while one is set) and the three new-password dialogs.
// GUI thread only.
#include <functional>

#include "console/config/DialogExchange.h"
#include "console/users/UserBoxes.h"

class QDialog;
class QMenu;
class QWidget;

namespace program {

struct PasswordParts {
  QWidget* parent = nullptr;
  // The operator event of a password entry (code and text).
  std::function<void(std::uint32_t, const std::wstring&)> journal;
  // Runs a command of the pop-up (the application's command table).
  std::function<void(int command)> run;
  vexo::UserBoxes* userBoxes = nullptr;      // none: Qt's
  vexo::DialogBoxes* dialogBoxes = nullptr;  // none: Qt's
  // In place of the modal loops (tests): the pop-up's chosen command (0 none), a dialog's result.
  std::function<int(QMenu&)> runMenu;
  std::function<int(QDialog&)> runDialog;
};

// 32788.
void ChangePasswords(const PasswordParts& parts);
// 32789, 32790, 32819: the new-password dialog in the mode of the command.
void SetPassword(int command, const PasswordParts& parts);

}  // namespace program
