#pragma once
// Tavrin's main window: the report menu, a tool bar and an empty dialog bar, the status bar with
// the lock-key panes, the document area, and timer 0 that keeps the dispatcher link alive. The
// close logs and stops the structure root before the window goes. GUI thread.
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/app/KeepAlive.h"
#include "reports/app/ReportCommands.h"

class QAction;
class QMenu;
class QMdiArea;
class QToolBar;

namespace vexo::tavrin {

class CTavrinApp;

// The child frame of a report document, and that of the journal: the framework's own.
class CChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  using QMdiSubWindow::QMdiSubWindow;
};
class CChildFrameLog : public QMdiSubWindow {
  Q_OBJECT
 public:
  using QMdiSubWindow::QMdiSubWindow;
  // The print preview's "&Закрыть" (58112) is never offered in the journal's preview.
  static bool CloseEnabled() { return false; }
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  using Handler = std::function<void()>;

  // `keepAlive` reads and feeds the link; `onClose` runs once before the window closes.
  CMainFrame(KeepAliveEnv keepAlive, std::function<void()> onClose, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Bars, menus and the document area; false when a step failed.
  bool OnCreate();
  // A command's work; a command without one stays greyed.
  void SetCommand(int id, Handler handler);
  QAction* Action(int id) const;
  QMdiArea* Area() const { return m_mdi; }

  // Timer 0, the link's keep-alive.
  void StartLinkTimer(int milliseconds);
  void StopLinkTimer();
  bool LinkTimerActive() const { return m_linkTimer.isActive(); }
  KeepAliveStep OnLinkTimer(int id) { return m_keepAlive.OnLinkTimer(id); }

  // The journal window; the journal command is greyed while it is open.
  CChildFrameLog* OpenJournalFrame(QWidget* view);
  CChildFrameLog* JournalFrame() const { return m_journal; }
  // The recent files above "Выход" ("&1 name" and on); opening one is the report document's work.
  void ShowRecentFiles(const std::vector<std::wstring>& files);
  // Refreshes which commands are offered.
  void UpdateCommands();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMenu* AddMenu(const QString& title, std::span<const MenuCommand> commands);
  // The action runs its command's handler.
  void Wire(QAction* action, int id);

  LinkKeepAlive m_keepAlive;
  std::function<void()> m_onClose;
  bool m_closed = false;
  QMdiArea* m_mdi = nullptr;
  QMenu* m_fileMenu = nullptr;
  std::vector<QAction*> m_recent;  // the recent files and their separator
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndDlgBar = nullptr;
  std::map<int, QAction*> m_actions;
  std::map<int, Handler> m_handlers;
  QTimer m_linkTimer;
  CChildFrameLog* m_journal = nullptr;
};

}  // namespace vexo::tavrin
