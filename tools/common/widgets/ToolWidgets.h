#pragma once
// The Qt side of the tools' shell: window messages as Qt events, the wait of an opening that
// keeps the event loop running, Setrano's connection page and Flasmo's connection dialog. The
// logic they drive is Qt-free (ConnectSettings, UnitLink); these only bind it to widgets. GUI
// thread.
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/widgets/WindowMessage.h"
#include "tools/common/ConnectSettings.h"
#include "tools/common/UnitLink.h"

class QButtonGroup;
class QComboBox;
class QCoreApplication;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QRadioButton;

// The controls both connection windows have.
struct ConnectFields {
  QComboBox* port;
  QLineEdit* address;
  QLineEdit* ipPort;
  QLineEdit* key;
  QLineEdit* ident;
  QRadioButton* kinds[4];
  QButtonGroup* group;
};

// A window message posted from any thread.
using ToolMessageEvent = WindowMessageEvent;

// Runs the event loop until the event is set or the time is over (a steady deadline); false when
// not set, or when a quit was seen meanwhile.
bool WaitWithEvents(vexo::Event& answer, std::chrono::milliseconds timeout, const std::atomic<bool>& quit);
// Qt's own texts in Russian.
inline void InstallToolRussian(QCoreApplication& app) { InstallQtRussian(app); }
// Boxes of the error display shown on the GUI thread, not waited for.
void InstallToolErrorDisplay();

// The About box: the program's version "%d.%d.%d.%d" in a read-only field and its name.
class CAboutDlg final : public QDialog {
 public:
  CAboutDlg(const CToolApp& app, QWidget* parent = nullptr);
};
// A small button that opens the About box, for the windows' corner (Qt has no system menu).
QPushButton* AboutButton(const CToolApp& app, const QString& text, QWidget* parent);

// What Setrano's page needs of its main window.
class ISetranoMain {
 public:
  virtual ~ISetranoMain() = default;
  virtual void PrepareUnit() = 0;
  virtual void ResetUnit() = 0;
  virtual void StartMainTimer(std::chrono::milliseconds period) = 0;
  virtual void StopMainTimer() = 0;
  virtual const std::atomic<bool>& QuitSeen() const = 0;
};

// Setrano's first page "Подключение": the connection kind, its values and the connect button.
class CConnect final : public QWidget, public ISetranoPage {
 public:
  static constexpr std::uint32_t kMsgAutoConnect = 0x8065;
  static constexpr int kTimerTicks = 22;

  CConnect(CToolApp& app, ISetranoMain& main, QWidget* parent = nullptr);
  ~CConnect() override;

  // The button's action (also the timeout's and the auto-connect's).
  void OpenLink() { SetranoOpenLink(m_app, *this); }
  // The main window has the unit's parameters: the progress stops, the button is free again.
  void LinkReady();
  // The values shown, as the data exchange reads them (no check).
  ConnectValues Values() const;
  // Writes the profile when the values hold (leaving the page).
  void OnKillActive();

  std::optional<LinkTarget> Exchange() override;
  void DisableAll() override;
  void EnableAll() override;
  void StartProgress() override;
  void SetButtonText(const std::wstring& text) override;
  void PrepareUnit() override { m_main.PrepareUnit(); }
  void ResetUnit() override { m_main.ResetUnit(); }
  void StartMainTimer(std::chrono::milliseconds period) override { m_main.StartMainTimer(period); }
  void StopMainTimer() override { m_main.StopMainTimer(); }
  void SetStatus(const std::wstring& text) override;
  void Warn(const std::wstring& text) override;
  bool WaitAnswer(std::chrono::milliseconds timeout) override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  void OnInitDialog();
  void EnableByKind();
  void OnTimer();
  void FillComPorts();
  void Show(const ConnectValues& v);

  CToolApp& m_app;
  ISetranoMain& m_main;
  ConnectValues m_values;
  std::uint32_t m_local = 0, m_gateway = 0;
  int m_counter = 0;
  ConnectFields m_f;
  QPushButton* m_connect;
  QLineEdit* m_status;
  QProgressBar* m_progress;
  QTimer m_timer;
};

// Flasmo's modal connection dialog; OK only when the values hold. In command-line mode only the
// device choice is open.
class CFlasmoConnect final : public QDialog {
 public:
  CFlasmoConnect(CToolApp& app, const std::wstring& key, QWidget* parent = nullptr);
  ~CFlasmoConnect() override;
  ConnectValues Values() const;

  QComboBox* DeviceBox() const { return m_devices; }
  QLineEdit* DeviceCode() const { return m_code; }

 private:
  void OnConnect();
  void OnDeviceSelChange(int index);
  void OnDeviceCodeChange(const QString& text);
  void EnableByKind();

  CToolApp& m_app;
  ConnectValues m_values;
  ConnectFields m_f;
  QLineEdit* m_code;
  QComboBox* m_devices;
};
