#pragma once
// The views of the program's child frames and what they are hosted over: the street view with its
// tab strip (frame 208), the address tree (182) and the journal view (184) over the program's
// working root and journal; the application services whose broadcasts reach them through the view
// registry; the six frame timers, the keep-alive of the remote link among them; the alarm list
// with its blink phase. What later issues build (the lift control window, the dynamics panels,
// the tree's commands, the lift tools, the journal's print) is held by null parts that open
// nothing; each is named in ProgramViews.cpp. GUI thread only.
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/app/ProgramDrivLift.h"
#include "console/app/ProgramLiftOpener.h"
#include "console/config/EntryEditors.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/lifttools/menu/ToolLaunch.h"
#include "console/model/AlarmList.h"
#include "console/model/LiftViews.h"
#include "console/shell/AppServices.h"
#include "console/shell/DocTemplates.h"
#include "console/shell/FrameTimers.h"
#include "console/users/UserBoxes.h"
#include "console/views/LiftViewHost.h"
#include "console/views/TreeCommands.h"
#include "console/views/ViewHost.h"

class CMainFrame;
class ProgramToolDialogs;
namespace vexo::tooldlg {
class ToolRegistry;
}  // namespace vexo::tooldlg
namespace program {
struct DrivConsoleOptions;
}
class CRoot;
class CViewLog;
class JournalPrinter;
class QToolBar;
class CViewTree;
class CUserRights;
class QDialog;
class QWidget;

namespace vexo {
class DialogBoxes;
}
namespace vexo::lifttools {
class LiftMenu;
}

namespace vexo::views {
class CBlkView;
class CGrpView;
class CMTabView;
class CProviderView;
class IViewPrint;
struct LiftViewParts;
class CStreetView;
class ViewDialogs;
}  // namespace vexo::views

class ProgramViews : public vexo::LiftViewHost,
                     public vexo::IViewHost,
                     public vexo::LiftViews,
                     public vexo::IStatePictures,
                     public vexo::IMenuRunner {
 public:
  struct Parts {
    CRoot* root = nullptr;
    CZarvoApp* app = nullptr;
    vexo::ConsoleShell* shell = nullptr;  // main log, boxes; the program's
    vexo::IMessageSink* sink = nullptr;   // thread messages to the GUI thread
    const int* mode = nullptr;            // the program's console mode
    // The program's boxes and its reconnect dialog (run modally).
    std::function<bool(const std::wstring&)> askYesNo;
    std::function<void(const std::wstring&)> warning;
    std::function<void(const std::wstring&)> runReconnect;
    std::function<void()> removeDeadToolLinks;  // the tools' links that ended
    std::function<void(int, int)> remind;       // the alarm sound: waiting class, new class
    std::function<void(int)> setMode;           // the program's mode follows the services' switch
    vexo::UserBoxes* userBoxes = nullptr;       // the password entry's boxes; none: Qt's
    // The key of a new start of a tool for the unit at the local tool port; none without one.
    std::function<std::optional<std::array<std::uint8_t, 16>>(std::uint32_t)> toolStart;
    // The server's address and lift-unit port of the connection; none greys the unit tools.
    std::function<vexo::lifttools::UnitRoute()> unitRoute;
    std::function<bool()> serviceEnabled;  // the maintenance-request service of the connection
    // The local tool port the console's tools reach it at; 0 while it is not open.
    std::function<std::uint16_t()> toolPort;
    std::filesystem::path programDir;  // where the tools are looked for; empty: the running program's
    std::function<void(double, double)> openMap;  // the public map at latitude, longitude
    std::function<void()> showDynamicsCommand;    // command 34037's configured list
    // The earlier console's structure file for the tree's import; none: the file dialog.
    std::function<std::optional<std::filesystem::path>()> chooseImportFile;
  };
  // The root may still be under construction: only its address is kept until a view opens.
  explicit ProgramViews(const Parts& parts);
  ~ProgramViews() override;

  // The frame the views live in; set once it exists, cleared before it goes.
  void SetFrame(CMainFrame* frame) { m_frame = frame; }
  // The view of a new document of the kind, or null when the kind has none yet.
  QWidget* CreateView(DocKind kind);
  // The tab strip's height by the display's logical dots per inch, program-wide.
  static void InitMetrics(int dpi);
  // The frame's timers 0 to 5; false for any other.
  bool OnTimer(int timer);
  // The console settings and the connection's options, once the connection is made.
  void SetSettings(const vexo::ShellSettings& settings);
  const vexo::ShellSettings& Settings() { return m_services->Settings(); }
  // The clock's names of days (Sunday first) and months, as the frame has them.
  void SetClockNames(const std::array<std::wstring, 7>& days, const std::array<std::wstring, 12>& months);
  // Stops the refresh of stale lifts and waits for it (the frame's disconnect).
  void StopRefresh();
  // A thread message on the GUI thread.
  void OnThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // The operator's alarm clock the services restart; null: none.
  void SetAlarmClock(vexo::IAlarmClock* clock);
  // The console's options of the lift control windows, read at each opening, and the change of
  // its short-form option.
  void SetDrivOptions(std::function<program::DrivConsoleOptions()> options,
                      std::function<void(bool)> setShortForm);

  CAlarmList& AlarmList() { return m_alarmList; }
  // A lift's message of the operator into the journal.
  static constexpr int kCmdOperMsg = 32778;
  static constexpr int kCmdJurnik = 32829;
  // The voice device, sounds, reason dialog and options the lift control window uses; the rest
  // of its parts are the views' own.
  void SetDrivLiftConsole(std::function<program::DrivLiftParts()> make) { m_drivConsole = std::move(make); }
  // The lift parameters editor's boxes (none: Qt's) and what runs it in place of its modal loop
  // (tests; none: modally).
  void SetEditLiftRun(vexo::DialogBoxes* boxes, std::function<int(QDialog&)> run) {
    m_editLiftBoxes = boxes;
    m_runEditLift = std::move(run);
  }
  // The opener of every lift view and of the tree's and journal's lift commands.
  ProgramLiftOpener& Opener() { return m_opener; }
  // The link's registry of tool dialogs, once the link exists: the tool dialogs open only then.
  void SetToolDialogs(vexo::tooldlg::ToolRegistry& registry);
  // Closes every open tool dialog: the lifts they work on go (the reload), or the link does.
  void CloseToolDialogs();
  ProgramToolDialogs* ToolDialogs() { return m_toolDialogs.get(); }
  vexo::AppServices& Services() { return *m_services; }
  // The address tree's structure commands (they do nothing while the tree is closed).
  vexo::TreeCommands& TreeCommands() { return *m_treeCommands; }
  // A lift the operator looked for: its point made current, the lift selected in every view and
  // in the tree, then in work mode its control window (when it may be opened), otherwise its
  // editor.
  void ShowFoundLift(CLift& lift);
  // What besides the rights decides the lift's menu items now.
  vexo::lifttools::LiftMenuState LiftMenuStateOf(const CLift& lift) const;
  // Command 137: the unviewed-faults window, in work mode only.
  void OpenNewErrors();
  vexo::views::CStreetView* Street() const;
  vexo::views::CMTabView* State() const;
  vexo::views::CBlkView* Block() const;
  vexo::views::CProviderView* Provider() const;
  vexo::views::CGrpView* Group() const;
  CViewTree* Tree() const;
  CViewLog* Journal() const;
  JournalPrinter& Printer() { return *m_printer; }
  // The end of a journal pause: the journal view shows every record again.
  void EndJournalPause();
  // What the services' save of changed lift parameters on the server runs.
  void SetSaveOnServer(std::function<void()> save);
  // A structure command of the address tree's (141, 2912) while the tree is open.
  void TreeCommand(int command);

  // vexo::LiftViewHost and vexo::IViewHost
  int Mode() const override { return *m_parts.mode; }
  void RedrawLift(CLift& lift) override;
  vexo::IGroupDrop* GroupView() override;
  // vexo::LiftViewHost
  CRootB& Root() override;
  CPunct* CurrentPunct() const override;
  void SetCurrentPunct(CPunct& point) override;
  const vexo::IAlarmList& Alarms() const override;
  bool StopsJournalToo() const override;
  void RedrawTitleTabs() override;
  void StartFlashTimer() override;
  bool RefreshFocusedTitle() override;
  std::wstring Caption(const std::wstring& title) const override;
  void PostViewRightClick(bool tabHit, int screenX, int screenY) override;
  void OpenDrivLift(CLift& lift) override;
  void ShowDynamics(CLift& lift) override;
  void OpenMap(double latitude, double longitude) override;
  void RemovePunctLifts(CPunct& point) override;
  void ExpandTreeItem(CPunct& point) override;
  void RebuildRoot() override;
  bool EditLift(CLift& lift) override;
  // The lift editor in either mode, modally; true on OK.
  bool EditLift(CLift& lift, vexo::EntryEdit mode);
  // Whether the unit tools reach the lift's unit.
  bool CanReachUnit(const CLift& lift) const;
  // The addresses the lift's unit reports, read through its terminal list (modal).
  std::function<std::optional<std::set<std::int32_t>>()> UnitDevices(CLift& lift);
  void RefreshTreeItem(CLift& lift) override;
  // vexo::IViewHost
  bool NoShowEventFromDisable() const override;
  bool JournalOpen() const override;
  void BlinkViews(CLift* lift) override;
  void RelayoutViewsLocked() override;
  void OpenDrivLiftOfCurrent() override;
  void RunDrivLift(CLift& lift) override;
  void ShowPanoraDlg(CLift& lift) override;
  void SetJournalPaused(bool paused) override;
  void StartFrameTimer(int timer, int milliseconds) override;
  void PressButton(int command, bool pressed) override;
  void BeginPreview(QWidget* view) override;
  void EndPreview(QWidget* view) override;
  void PostToMain(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  // vexo::LiftViews
  CDrawLift* OpenView(vexo::LiftViewKind kind) const override;
  // vexo::IStatePictures
  QPixmap Picture(std::int32_t iconResource, QSize size) const override;
  // vexo::IMenuRunner
  QAction* Exec(QMenu& menu, QPoint screen) override;

 private:
  class AlarmPort;
  class RootPort;
  class FramePort;
  void AddShortDrivLift();
  void FillDrivParts(program::DrivLiftParts& parts);
  bool AskPassword(int mode);
  class RemotePort;
  class ShellParts;
  class ClockPort;
  class BlockPort;
  class GroupPort;
  class TreePort;

  // The lift menus' commands and the tools they start.
  void AddLiftTools();
  void DeliverLiftCommand(QWidget* owner, int command, CLift& lift);
  std::uint16_t LocalToolPort() const;
  // What every lift view of the program is hosted over.
  vexo::views::LiftViewParts LiftParts(vexo::ViewRegistry* registry);

  Parts m_parts;
  CMainFrame* m_frame = nullptr;
  CAlarmList m_alarmList;
  std::unique_ptr<AlarmPort> m_alarms;
  std::unique_ptr<RootPort> m_rootOps;
  std::unique_ptr<FramePort> m_framePort;
  std::unique_ptr<RemotePort> m_remote;
  ProgramLiftOpener m_opener;
  std::unique_ptr<ShellParts> m_shellParts;
  std::function<program::DrivLiftParts()> m_drivConsole;
  vexo::DialogBoxes* m_editLiftBoxes = nullptr;
  std::function<int(QDialog&)> m_runEditLift;
  std::function<program::DrivConsoleOptions()> m_drivOptions;
  std::function<void(bool)> m_setShortForm;
  std::unique_ptr<ClockPort> m_clockPort;
  std::unique_ptr<vexo::lifttools::LiftMenu> m_liftMenu;
  std::unique_ptr<vexo::lifttools::ToolLauncher> m_launcher;
  std::unique_ptr<CUserRights> m_rights;
  std::unique_ptr<JournalPrinter> m_printer;
  std::vector<QPointer<QToolBar>> m_previewBars;  // hidden for a print preview
  std::unique_ptr<BlockPort> m_blockPort;
  std::unique_ptr<GroupPort> m_groupPort;
  std::unique_ptr<TreePort> m_treePort;
  std::unique_ptr<vexo::TreeCommands> m_treeCommands;
  vexo::SystemShellClock m_clock;
  std::unique_ptr<vexo::AppServices> m_services;
  std::unique_ptr<vexo::FrameTimers> m_timers;
  std::unique_ptr<ProgramToolDialogs> m_toolDialogs;  // before the services go
  std::unique_ptr<vexo::views::ViewDialogs> m_dialogs;
  std::unique_ptr<vexo::views::IViewPrint> m_print;
  QPointer<vexo::views::CStreetView> m_street;
  QPointer<vexo::views::CMTabView> m_state;
  QPointer<vexo::views::CBlkView> m_block;
  QPointer<vexo::views::CProviderView> m_provider;
  QPointer<vexo::views::CGrpView> m_group;
  QPointer<CViewTree> m_tree;
  QPointer<CViewLog> m_journal;
};
