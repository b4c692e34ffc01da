#pragma once
// The dialog shown when the link to the server is lost ("Переподключение"): the reason, the
// "Подключиться" button with the countdown, "Отключить звонок" and "Отменить". The session does
// the work; GUI thread only.
#include <memory>

#include <QDialog>

#include "console/shell/ReconnectSession.h"

class QPushButton;
class QtDialogTimers;
class LogFile;

class CDialReconnect final : public QDialog, private vexo::ReconnectView {
  Q_OBJECT

 public:
  // countdown: the console setting "Reconnect" in seconds. timers null: Qt timers. The rest
  // outlives the dialog.
  CDialReconnect(const std::wstring& text, int countdown, vexo::IReconnectHost& host,
                 vexo::IConnectAudio& audio, LogFile& log, QWidget* parent = nullptr,
                 vexo::IDialogTimers* timers = nullptr);
  ~CDialReconnect() override;

  vexo::ReconnectSession& Session() { return *m_session; }
  QPushButton* ReconnectButton() const { return m_reconnect; }
  QPushButton* QuietButton() const { return m_quiet; }

  void reject() override;

 private:
  void SetButtonText(const std::wstring& text) override;
  void End() override;

  QPushButton* m_reconnect = nullptr;
  QPushButton* m_quiet = nullptr;
  std::unique_ptr<QtDialogTimers> m_ownTimers;
  std::unique_ptr<vexo::ReconnectSession> m_session;
  bool m_ending = false;
};
