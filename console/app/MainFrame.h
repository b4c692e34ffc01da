#pragma once
// The console's main window: tool bar, clock bar and status bar around the child frames of the
// views; the menu of the console mode; the frame's timers; its placement, which never stays
// maximised and in work mode cannot be moved; the close, which asks first. The program behind
// it is reached through MainFrameHost. GUI thread.
#include <QIcon>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/model/ListDisp.h"
#include "console/shell/DocTemplates.h"
#include "console/shell/FrameModes.h"
#include "console/shell/Placement.h"

class CRootB;
class CChildFrame;
class QAction;
class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;

// What the frame asks of the program.
class MainFrameHost {
 public:
  virtual ~MainFrameHost() = default;
  virtual int Mode() const = 0;
  virtual CRootB* Root() = 0;
  virtual CommandInputs CommandState() const = 0;
  // Whether the program carries the command out (the others stay disabled in the menus).
  virtual bool HandlesCommand(int command) const = 0;
  virtual void OnCommand(int command) = 0;
  virtual void OnTimer(int timer) = 0;
  // The close sequence; true when the window may go.
  virtual bool CloseRequested() = 0;
  // The tool port and its receive thread; the tool links, the port and the refresh worker.
  virtual void StartUtilPort() = 0;
  virtual void StopWork() = 0;
  virtual std::uint32_t InstanceId() const = 0;
  // The view of a new document of the kind; owned by its frame.
  virtual QWidget* CreateView(DocKind kind) = 0;
  // The main log, and an error box.
  virtual void Log(const std::wstring& text) = 0;
  virtual void ErrorBox(const std::wstring& text) = 0;
};

// A tool launcher of the console's settings.
struct ToolEntry {
  std::wstring commandLine;
  std::wstring caption;
  std::wstring picture;  // file name; empty: the program's picture for the command
};

// The tool launchers of the connection list's settings, in their order.
std::vector<ToolEntry> ToolEntries(const std::array<vexo::UserCommand, 9>& commands);

// The program's picture of a tool-bar command; null for a command that has none.
QIcon ButtonIcon(int command);

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(MainFrameHost& host);
  ~CMainFrame() override;

  // Bars, menus, font and texts; false when a step failed.
  bool OnCreate();
  // Adds the tool launchers' buttons (commands 144, 267 to 274) after a separator.
  void LoadBitmaps(const std::vector<ToolEntry>& tools);
  // Timers 0 (500 ms) and 4 (five minutes) and the tool port.
  bool StartWork();
  // The tool links and port, timers 0, 5 and 4, the refresh worker.
  void Disconnect();
  void SetModeMenu();
  void EnableModeButtons();
  void RestorePlacement(std::uint32_t showCmd);
  void SavePlacement();
  // A second start for this console's identity brings the window back.
  void OnOpeningZarvo(std::uintptr_t wParam, std::intptr_t lParam);

  void SetTimer(int timer, int milliseconds);
  void KillTimer(int timer);
  bool TimerRunning(int timer) const;
  void ShowClock(const std::wstring& text);
  void SetStatusTexts(const std::wstring& text, const std::wstring& pane);
  void PressButton(int command, bool pressed);

  // Child frames.
  CChildFrame* OpenDocument(DocKind kind);
  void CloseDocuments(DocKind kind);
  void CloseAllDocuments();
  // The address tree, the journal and the view of the current point's kind (none without one).
  void OpenDefaultViews(int currentViewKind);
  CChildFrame* Frame(DocKind kind) const;

  // The menu bar's number (220, 221, 222) and the tool bar's actions, for the tests.
  int MenuNumber() const { return m_menuNumber; }
  QAction* ToolAction(int command) const;
  QAction* MenuAction(int command) const;
  QLabel* Clock() const { return m_clock; }
  QMdiArea* Mdi() const { return m_mdi; }
  const std::optional<WindowPlacement>& Remembered() const { return m_wpRemembered; }
  // Names of the week's days (Sunday first) and months in the genitive.
  std::array<std::wstring, 7> m_sDayName;
  std::array<std::wstring, 12> m_sMonthName;

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateCommandStates();
  WindowPlacement CurrentPlacement() const;
  void ApplyNormal(const PlaceRect& rect);
  int Dpi() const;

  MainFrameHost& m_host;
  QMdiArea* m_mdi = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndDlgBar = nullptr;
  QLabel* m_clock = nullptr;  // control 1005
  QLabel* m_statusText = nullptr;
  QLabel* m_statusPane = nullptr;  // pane 59143
  std::map<int, QAction*> m_toolActions;
  std::map<int, QAction*> m_menuActions;
  std::map<int, QTimer*> m_timers;
  std::map<DocKind, CChildFrame*> m_frames;
  std::optional<WindowPlacement> m_wpRemembered;
  int m_menuNumber = 0;
  bool m_holding = false;  // while the frame puts itself back
};
