#pragma once
// A dialog's numbered timers as Qt timers on the GUI thread; each tick calls the handler with the
// number.
#include <functional>
#include <map>
#include <memory>

#include <QTimer>

#include "console/shell/ConnectPorts.h"

class QtDialogTimers final : public vexo::IDialogTimers {
 public:
  explicit QtDialogTimers(std::function<void(int)> onTimer) : m_onTimer(std::move(onTimer)) {}
  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;

 private:
  std::function<void(int)> m_onTimer;
  std::map<int, std::unique_ptr<QTimer>> m_timers;
};
