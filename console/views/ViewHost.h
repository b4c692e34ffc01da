#pragma once
// What the address tree and the journal view need of the rest of the console: the application
// and its frame, the group view's drop, the structure commands and menus of the tree, the lift
// tools, the journal's print selection and the lift painter's pictures. The Qt console gives the
// real ones; tests give recording doubles. Every call comes on the GUI thread.
#include <cstdint>

#include <QPixmap>
#include <QPoint>
#include <QSize>

class CHome;
class CLift;
class CNodeB;
class CStreet;
class QAction;
class QMenu;
class QWidget;

namespace vexo {

namespace views {
// The console modes as IViewHost::Mode gives them.
inline constexpr int kSettingsMode = 1;
inline constexpr int kWorkMode = 2;
inline constexpr int kConfigMode = 3;
}  // namespace views

// The group view's three drop pointers: the tree arms one on a press outside work mode, the group
// view completes the drop when the button is released over it.
class IGroupDrop {
 public:
  virtual ~IGroupDrop() = default;
  virtual void SetDropStreet(CStreet* street) = 0;
  virtual void SetDropHome(CHome* home) = 0;
  virtual void SetDropLift(CLift* lift) = 0;
  // One of the three pointers is set.
  virtual bool HasPendingDrop() const = 0;
  // Clears the three pointers and the frame the group view draws for them.
  virtual void CancelDrop() = 0;
};

// The application object, the main frame and the registry of the other views.
class IViewHost {
 public:
  virtual ~IViewHost() = default;
  // 1 settings, 2 work, 3 configuration console.
  virtual int Mode() const = 0;
  // The connection option that hides the events of points whose sound is off; their tree items
  // then start collapsed.
  virtual bool NoShowEventFromDisable() const = 0;
  // The open group view, or null.
  virtual IGroupDrop* GroupView() = 0;
  // Whether the journal view is open.
  virtual bool JournalOpen() const = 0;
  virtual void BlinkViews(CLift* lift) = 0;
  virtual void RelayoutViewsLocked() = 0;
  virtual void OpenDrivLiftOfCurrent() = 0;
  virtual void RunDrivLift(CLift& lift) = 0;
  virtual void ShowPanoraDlg(CLift& lift) = 0;
  virtual void RedrawLift(CLift& lift) = 0;
  virtual void SetJournalPaused(bool paused) = 0;
  // The main frame's timer with that number, started or restarted.
  virtual void StartFrameTimer(int timer, int milliseconds) = 0;
  // The pressed state of a button of the main frame's toolbar.
  virtual void PressButton(int command, bool pressed) = 0;
  // Around a print preview of the view: its frame maximized, the frame's bar and menu hidden;
  // then the placement, the bar and the mode's menu back.
  virtual void BeginPreview(QWidget* view) = 0;
  virtual void EndPreview(QWidget* view) = 0;
  // A thread message to the main thread's own queue, handled after the caller returns.
  virtual void PostToMain(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// A menu shown at a screen point; the chosen action or null. The console runs it modally.
class IMenuRunner {
 public:
  virtual ~IMenuRunner() = default;
  virtual QAction* Exec(QMenu& menu, QPoint screen) = 0;
};

// The address tree's structure commands and typed menus, which build on the tree.
class ITreeCommands {
 public:
  virtual ~ITreeCommands() = default;
  // A command of the tree (insert, change, delete, move, ...); the node is the one it acts on.
  virtual void Command(int command) = 0;
  // The menu of a node's type in the mode, shown at the screen point with the tree as owner.
  virtual void ShowNodeMenu(CNodeB& node, int mode, QPoint screen) = 0;
  // The pending moves completed by a click on their new place, with their questions.
  virtual void MoveStreet(CStreet& street, CNodeB& point) = 0;
  virtual void MoveHome(CHome& home, CStreet& street) = 0;
  virtual void MoveLift(CLift& lift, CHome& home) = 0;
};

// What the views open for one lift.
class ILiftTools {
 public:
  virtual ~ILiftTools() = default;
  // The lift's work-mode context menu; its commands come back to the owner.
  virtual void ShowMenuWork(CLift& lift, QPoint screen, QWidget* owner) = 0;
  // The lift editor in change mode, modally; true on OK.
  virtual bool EditLift(CLift& lift) = 0;
  // A lift command of the journal's table that opens a tool or a dialog (32778, 32810, 32826,
  // 135, 32828, 32837, 32848, 32849, 32829, 33508, 32842, 34269, 34330).
  virtual void LiftCommand(int command, CLift& lift) = 0;
};

// The lift painter's picture set: an icon resource drawn at a size.
class IStatePictures {
 public:
  virtual ~IStatePictures() = default;
  virtual QPixmap Picture(std::int32_t iconResource, QSize size) const = 0;
};

namespace journal {
struct LogSelection;
}

// The journal's print and export: the selection dialog and what follows it.
class IJournalPrint {
 public:
  virtual ~IJournalPrint() = default;
  // The selection dialog with the view's last selection; true when the operator confirmed it
  // (the selection then holds the new values).
  virtual bool SelectPrintRange(journal::LogSelection& selection) = 0;
  virtual void OpenPreview(const journal::LogSelection& selection) = 0;
  // Runs its own selection dialog first; the confirmed selection becomes the view's.
  virtual void Print(journal::LogSelection& selection) = 0;
  // The exports run their own selection dialog over the view's selection.
  virtual void ExportExcel(journal::LogSelection& selection) = 0;
  virtual void ExportCsv(journal::LogSelection& selection) = 0;
};

}  // namespace vexo
