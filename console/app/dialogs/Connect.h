#pragma once
// The start-up connection dialog ("Подключение"): shows the session's values and states and
// hands every press and choice to it. The connect worker posts to the dialog (it is the session's
// message sink), and Qt delivers the messages here on the GUI thread. OK ends it once connected;
// Cancel, refused while connecting, ends the program's start-up. GUI thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QDialog>

#include "console/shell/ConnectSession.h"
#include "platform/messages/MessageSink.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QtDialogTimers;

class CConnect final : public QDialog, public vexo::IMessageSink, private vexo::ConnectView {
  Q_OBJECT

 public:
  // Message boxes; tests answer them without a modal loop.
  struct Boxes {
    std::function<void(const std::wstring&)> error;
    std::function<void(const std::wstring&)> info;
    std::function<bool(const std::wstring&)> ask;
  };

  // env.dialog is this dialog; env.timers, when null, are Qt timers. Everything else outlives it.
  explicit CConnect(vexo::ConnectEnv env, QWidget* parent = nullptr, Boxes boxes = {});
  ~CConnect() override;

  vexo::ConnectSession& Session() { return *m_session; }
  QWidget* Control(int id) const;

  // Any thread.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  void reject() override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Build();
  void ShowValues(const vexo::ConnectValues& values) override;
  void ReadValues(vexo::ConnectValues& values) override;
  void FillDevices(const std::vector<std::wstring>& wavIn, const std::vector<std::wstring>& wavOut,
                   const std::vector<std::wstring>& ports) override;
  void FillUsers(const std::vector<std::wstring>& users) override;
  void FillProfiles(const std::vector<std::wstring>& profiles) override;
  void FillConnections(const std::vector<std::wstring>& names, const std::wstring& selected) override;
  void ApplyStates(const vexo::ControlStates& states) override;
  void EnableControl(int id, bool enabled) override;
  void SetControlText(int id, const std::wstring& text) override;
  void SetCaption(const std::wstring& text) override;
  void SetProgress(int position) override;
  void SetKeyBrush(bool on) override;
  void Compact() override;
  void ErrorBox(const std::wstring& text) override;
  void InfoBox(const std::wstring& text) override;
  bool AskYesNo(const std::wstring& text) override;
  void End(bool ok) override;

  Boxes m_boxes;
  std::map<int, QWidget*> m_controls;
  QComboBox* m_user = nullptr;
  QComboBox* m_profile = nullptr;
  QLineEdit* m_password = nullptr;
  QCheckBox* m_autoLoad = nullptr;
  QCheckBox* m_remote = nullptr;
  QCheckBox* m_oneForUser = nullptr;
  QComboBox* m_connection = nullptr;
  QProgressBar* m_progress = nullptr;
  QCheckBox* m_hardGGS = nullptr;
  QComboBox* m_port = nullptr;
  QSlider* m_volIn = nullptr;
  QSlider* m_volOut = nullptr;
  QComboBox* m_wavIn = nullptr;
  QComboBox* m_wavOut = nullptr;
  QGroupBox* m_connectionGroup = nullptr;
  QGroupBox* m_soundGroup = nullptr;
  std::unique_ptr<QtDialogTimers> m_ownTimers;
  std::unique_ptr<vexo::ConnectSession> m_session;
};
