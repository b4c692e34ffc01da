#pragma once
// Novira's hidden frame: the tray icon with its tip and menu, the timers, the message boxes, the
// windows and dialogs, the session bus on which "VEXO_Haltall" closes it and
// "VEXO_RestartNotification" tells the notifier to restart. Where the desktop has no tray (the
// tests offscreen) it runs headless: the tip and the menu are kept but shown nowhere. GUI
// thread, but for Post, which the service's notices call from the bus's thread.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "platform/ipc/Bus.h"
#include "update/runner/NoviraApp.h"
#include "update/runner/widgets/MessageList.h"

class QMenu;
class QSystemTrayIcon;

namespace vexo::novira {

// The notifier's restart request on the session bus.
inline constexpr char kNoviraPath[] = "/org/vexo/Novira";
inline constexpr char kNoviraInterface[] = "org.vexo.Novira";
inline constexpr char kRestartNotificationSignal[] = "VEXO_RestartNotification";

class CMainFrame final : public QWidget, public INoviraFrame, public IMessageSink {
  Q_OBJECT

 public:
  using ErrorBox = std::function<void(QWidget* parent, const QString& text)>;
  // The dialogs of the commands, run modally; the tests give their own.
  struct Dialogs {
    std::function<void(CMainFrame&)> updates;  // 2016
    std::function<bool(CMainFrame&)> params;   // 2013: true when saved
    std::function<void(CMainFrame&)> about;    // 57664
  };
  // `session` carries the two signals (none: neither heard nor sent).
  CMainFrame(NoviraSetup setup, INoviraClock& clock, std::unique_ptr<ipc::Bus> session, ErrorBox box = {},
             Dialogs dialogs = {});
  ~CMainFrame() override;

  CNoviraApp& App() { return *m_app; }

  // INoviraFrame
  void SetTip(const std::wstring& tip, TrayIcon icon) override;
  void MessageBox(const std::wstring& text) override;
  void SetTimer(int id, std::chrono::milliseconds wait) override;
  void KillTimer(int id) override;
  void ShowMessageList() override;
  void BroadcastRestartNotification() override;
  void StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args) override;
  void Close() override;
  // IMessageSink: any thread.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  void OnCommand(std::uint32_t id);
  // The tray menu as it is built on each right click.
  QMenu* TrayMenu();
  const QString& Tip() const { return m_tip; }
  TrayIcon Icon() const { return m_icon; }
  bool Headless() const { return m_tray == nullptr; }
  // The timer's wait when it runs.
  std::optional<std::chrono::milliseconds> TimerWait(int id) const;
  CMessageList* MessageList() const { return m_list; }
  bool Closing() const { return m_closing; }

 signals:
  void closing();

 protected:
  void customEvent(QEvent* event) override;

 private:
  void RebuildMenu();

  std::unique_ptr<ipc::Bus> m_session;
  std::unique_ptr<ipc::Exported> m_haltall;
  ErrorBox m_box;
  Dialogs m_dialogs;
  QSystemTrayIcon* m_tray = nullptr;
  QMenu* m_menu = nullptr;
  QString m_tip;
  TrayIcon m_icon = TrayIcon::kIdle;
  std::map<int, std::unique_ptr<QTimer>> m_timers;
  QPointer<CMessageList> m_list;
  bool m_closing = false;
  std::unique_ptr<CNoviraApp> m_app;  // last: gone first, with its connection
};

}  // namespace vexo::novira
