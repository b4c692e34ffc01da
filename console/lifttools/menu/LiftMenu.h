#pragma once
// The lift's context menu as a popup: the mode's items, each greyed while the window or tool
// behind it is not there; the chosen command goes back to the view that asked. GUI thread only.
#include <functional>

#include <QPoint>

#include "console/lifttools/menu/LiftMenus.h"
#include "console/views/LiftViewWidget.h"

class QMenu;
class QWidget;

namespace vexo::lifttools {

class LiftMenu : public views::ILiftMenu {
 public:
  struct Env {
    const CUserRights* rights = nullptr;                  // required
    std::function<LiftMenuState(const CLift&)> state;     // none: the default state
    ILiftOpener* opener = nullptr;                        // none greys every other part's item
    std::function<void(QWidget*, int, CLift&)> deliver;   // the command back to its view
    std::function<QAction*(QMenu&, const QPoint&)> exec;  // none: QMenu::exec
  };
  explicit LiftMenu(Env env) : m_env(std::move(env)) {}

  // The chosen command, or 0.
  int Track(int mode, CLift& lift, const QPoint& screen, QWidget* owner);
  // Whether the item can be chosen now.
  bool IsEnabled(int command) const;

  // views::ILiftMenu
  void ShowLiftMenu(int mode, CLift& lift, const QPoint& screen, QWidget* owner) override;

 private:
  Env m_env;
};

}  // namespace vexo::lifttools
