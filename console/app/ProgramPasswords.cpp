/*
 * Carries out the password menu command and opens the new-password dialogs. ChangePasswords wraps
 * the password question, the pop-up and the running of the choice as steps, and the vexo function
 * of the same name decides which to call.
 */
#include "console/app/ProgramPasswords.h"

#include <QCursor>
#include <QMenu>

#include "console/config/SetPasswLogic.h"
#include "console/config/widgets/DialogBoxesQt.h"
#include "console/config/widgets/SetPassw.h"
#include "console/users/PasswEntry.h"
#include "console/users/widgets/InpPassw.h"
#include "console/users/widgets/UserBoxesQt.h"
#include "platform/profile/AppProfile.h"
#include "platform/resources/Resources.h"

namespace program {

namespace {

int Run(const PasswordParts& parts, QDialog& dialog) {
  return parts.runDialog ? parts.runDialog(dialog) : dialog.exec();
}

QString Res(int id) {
  const auto text = vexo::LoadResString(static_cast<std::uint32_t>(id));
  // An id with no string still gives a readable label: 123 becomes "S123".
  return QString::fromStdWString(text.value_or(L"S" + std::to_wstring(id)));
}

}  // namespace

void ChangePasswords(const PasswordParts& parts) {
  const vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  vexo::PasswordChangeSteps steps;
  // The steps capture the profile and the parts by reference, so they must not be kept after this
  // call.
  steps.askSettingsPassword = [&] {
    vexo::QtUserBoxes qtBoxes(parts.parent);
    vexo::InpPasswEnv env;
    env.profile = &profile;
    env.journal = parts.journal;
    env.boxes = parts.userBoxes ? parts.userBoxes : &qtBoxes;
    InpPassw dialog(vexo::kPasswSettings, env, {}, parts.parent);
    return Run(parts, dialog) == 1;
  };
  steps.choose = [&] {
    QMenu menu(parts.parent);
    for (const int command : {vexo::kCmdPasswSettings, vexo::kCmdPasswOnLift, vexo::kCmdPasswService})
      menu.addAction(Res(command))->setData(command);
    if (parts.runMenu) return parts.runMenu(menu);
    const QAction* chosen = menu.exec(QCursor::pos());
    // A menu closed without a choice gives null, which becomes 0, the value for no command.
    return chosen ? chosen->data().toInt() : 0;
  };
  steps.run = parts.run;
  vexo::ChangePasswords(profile, steps);
}

void SetPassword(int command, const PasswordParts& parts) {
  vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  vexo::QtDialogBoxes qtBoxes;
  SetPassw dialog(vexo::PasswModeOfCommand(command), profile,
                  parts.dialogBoxes ? *parts.dialogBoxes : qtBoxes, parts.parent);
  // The boxes must exist before the dialog that refers to them, so their parent can be set only
  // now.
  qtBoxes.SetParent(&dialog);
  Run(parts, dialog);
}

}  // namespace program
