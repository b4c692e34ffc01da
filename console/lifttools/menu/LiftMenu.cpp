/*
 * Shows a lift's context menu and passes the choice on. ShowLiftMenu calls Track, which gets the
 * items from MenuItems, greys them through IsEnabled and runs the popup; a command other than 0
 * then goes to the deliver hook.
 */
#include "console/lifttools/menu/LiftMenu.h"

#include <QMenu>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"

namespace vexo::lifttools {

bool LiftMenu::IsEnabled(int command) const {
  // The view's own commands need nobody else; the dynamics panel, like every window, is there
  // only once the opener can open it.
  if (command == kCmdSelect || command == kCmdUnselect) return true;
  return m_env.opener && m_env.opener->CanOpen(command);
}

int LiftMenu::Track(int mode, CLift& lift, const QPoint& screen, QWidget* owner) {
  const LiftMenuState state = m_env.state ? m_env.state(lift) : LiftMenuState{};
  const auto items = MenuItems(mode, lift, *m_env.rights, state);
  // A mode without items returns before any popup is made.
  if (items.empty()) return 0;
  QMenu menu(owner);
  for (const LiftMenuItem& item : items) {
    if (item == LiftMenuItem{}) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdWString(StrFromRes(item.text)));
    action->setData(item.command);
    action->setEnabled(IsEnabled(item.command));
  }
  const QAction* chosen = m_env.exec ? m_env.exec(menu, screen) : menu.exec(screen);
  // The action is null when the menu was closed without a choice. The exec hook may also return a
  // greyed action, which counts as no choice.
  return chosen && chosen->isEnabled() ? chosen->data().toInt() : 0;
}

void LiftMenu::ShowLiftMenu(int mode, CLift& lift, const QPoint& screen, QWidget* owner) {
  const int command = Track(mode, lift, screen, owner);
  if (command && m_env.deliver) m_env.deliver(owner, command, lift);
}

}  // namespace vexo::lifttools
