#pragma once
// The countdown before all lifts are shut down ("До начала отключения осталось"): ends with
// Accepted when the seconds run out or the operator confirms, with Rejected after "Отменено" when
// he cancels, presses Escape or closes it. Modal; GUI thread only.
#include <QDialog>
#include <functional>
#include <string>

#include "console/app/dialogs/QtDialogTimers.h"
#include "console/shell/SmallDialogLogic.h"

class QLineEdit;
class QProgressBar;

class CWaitBeginExecute final : public QDialog {
  Q_OBJECT

 public:
  // `info` shows the cancellation's information box.
  CWaitBeginExecute(int seconds, std::function<void(const std::wstring&)> info, QWidget* parent = nullptr);
  void OnTimer(int id);
  void reject() override;
  QProgressBar* Bar() const { return m_bar; }
  QLineEdit* Seconds() const { return m_edit; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  vexo::WaitCountdown m_countdown;
  std::function<void(const std::wstring&)> m_info;
  QtDialogTimers m_timers;
  QProgressBar* m_bar = nullptr;
  QLineEdit* m_edit = nullptr;
};
