/*
 * Creates the console's views and stands between them and the services, timers, dialogs and lift
 * tools. Small port classes translate the interfaces those parts expect into calls on the root,
 * the frame and the callbacks in m_parts. The constructor builds the ports, then the services that
 * hold pointers to them, and then files lift commands in m_opener, from which menus and windows
 * run them by number. CreateView makes a view and remembers it in a pointer that reads as null
 * once the view is gone. Several entry points copy the program's mode into the services before
 * calling them.
 */
#include "console/app/ProgramViews.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFileDialog>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/link/errors/ErrorXML.h"
#include "console/app/JournalPrinter.h"
#include "console/app/ProgramHouseAddress.h"
#include "console/app/ProgramDrivLift.h"
#include "console/app/ProgramDrivLiftNew.h"
#include "console/app/MainFrame.h"
#include "console/app/ProgramDrivLift.h"
#include "console/app/ProgramEntryLists.h"
#include "console/app/ProgramToolDialogs.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/views/LiftCommands.h"
#include "console/app/dialogs/JurnikDlg.h"
#include "console/app/dialogs/NewError.h"
#include "console/app/dialogs/OperMsg.h"
#include "console/config/widgets/DialListIntercom.h"
#include "console/config/widgets/DialListTerm.h"
#include "console/config/widgets/EditLiftDialog.h"
#include "console/config/widgets/StructDialogs.h"
#include "console/lifttools/drivlift/DrivRules.h"
#include "console/lifttools/menu/LiftMenu.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"
#include "console/users/LiftAccess.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/Choosers.h"
#include "console/users/widgets/InpPassw.h"
#include "console/users/widgets/UserBoxesQt.h"
#include "console/views/AddressTreeLogic.h"
#include "console/views/BlkView.h"
#include "console/views/GrpView.h"
#include "console/views/LiftPainter.h"
#include "console/views/MTabView.h"
#include "console/views/ProviderView.h"
#include "console/views/StreetView.h"
#include "console/views/TitleView.h"
#include "console/views/ViewLog.h"
#include "console/views/ViewTree.h"
#include "console/views/ViewText.h"
#include "platform/environment/Environment.h"
#include "platform/process/Process.h"
#include "platform/profile/AppProfile.h"

using vexo::views::CBlkView;

namespace {

// The unit's terminal list over a link of the list's own.
ListTermParams UnitListParams(const CLift& lift, const CRoot& root, const vexo::lifttools::UnitRoute& route) {
  // Three sources meet here: the lift gives the unit number and link key, the root the console's
  // endpoint, and the route the server's four address octets, the port and the cloud flag.
  ListTermParams params;
  params.ident = lift.UnitNumber();
  params.linkKey = lift.m_key;
  params.console = root.m_endpoint;
  params.server =
      vexo::SockAddrV4::FromOctets(route.server[0], route.server[1], route.server[2], route.server[3]);
  params.toolPort = route.portLU;
  params.useCloud = route.cloud;
  return params;
}

// The lift's intercoms, compared with the devices its unit reports in its terminal list.
void OpenIntercomList(CLift& lift, bool canReachUnit, const CDialListIntercom::ReadUnitDevices& readUnit,
                      QWidget* parent) {
  // The dialog works on the lift's own device table and runs modally, so the lift must not be
  // removed from the structure until exec returns.
  CDialListIntercom dialog(lift.TabTermDev(), program::EntryEditors(), canReachUnit, readUnit, parent);
  dialog.exec();
}

}  // namespace

using vexo::views::CMTabView;
using vexo::views::CProviderView;
using vexo::views::CStreetView;

// The alarm list as the services and the painter see it, with the blink phase the list itself
// does not keep.
class ProgramViews::AlarmPort : public vexo::IAlarmList {
 public:
  AlarmPort(CAlarmList& list, vexo::ConsoleShell& shell) : m_list(list), m_shell(shell) {}
  int Find(const CLift& lift) const override {
    // The list reports a missing lift with its own size_t marker, which must be translated: a
    // plain cast to int would not be sure to match the interface's kNotFound.
    const std::size_t at = m_list.Find(lift);
    return at == CAlarmList::kNotFound ? kNotFound : static_cast<int>(at);
  }
  void Add(CLift& lift) override { m_list.Add(lift); }
  bool Drop(CLift& lift, bool force) override { return m_list.Drop(lift, force); }
  void Remove(CLift& lift) override {
    // The redraw follows even when the lift was not listed, so a caller can use Remove to bring
    // its picture up to date as well.
    if (const std::size_t at = m_list.Find(lift); at != CAlarmList::kNotFound) m_list.Remove(at);
    m_shell.RedrawLift(lift);
  }
  void RemoveAt(std::size_t position) override { m_list.Remove(position); }
  void Recheck() override { m_list.Recheck(); }
  std::size_t GetCount() const override { return m_list.Lifts().size(); }
  CLift* GetAt(std::size_t position) const override { return m_list.Lifts().at(position); }
  int GetBlink() const override { return m_blink; }
  void SetBlink(int phase) override { m_blink = phase; }

 private:
  CAlarmList& m_list;
  vexo::ConsoleShell& m_shell;
  // Starts in phase 1 and changes just through SetBlink; this port merely stores the phase for
  // whoever paints.
  int m_blink = 1;
};

// The working root's server operations. A line controller's event names its slot as subnet,
// line controller and slot; the device there is the slot's intercom-only pseudo-lift (address 32).
class ProgramViews::RootPort : public vexo::IRootOps {
 public:
  static constexpr std::int32_t kIntercomAddr = 32;

  explicit RootPort(CRoot& root) : m_root(root) {}
  bool Event(const CJourRecord& record) override { return m_root.Event(record); }
  void RefreshLU(std::int32_t idDB) override { m_root.RefreshLU(idDB); }
  void SaveLiftStatus() override { m_root.SaveLiftStatus(); }
  void LoadLiftStatus() override { m_root.LoadLiftStatus(); }
  void StatLUNode() override { m_root.StatLUNode(); }
  void Rebuild() override { m_root.Rebuild(); }
  void SaveStructFile() override { m_root.SaveStructFile(); }
  void SaveOnServer() override {
    if (saveOnServer) saveOnServer();
  }
  CPunct* GetCurrentPunct() const override { return m_root.m_curPunct; }
  CLift* FindDevice(CPunct& point, int subNet, int um, int slot) override {
    // Null has two causes here: nothing is found at the intercom address of that slot, or the
    // device found there is not a CLift.
    return dynamic_cast<CLift*>(point.m_struct.FindDev(subNet, um, slot, kIntercomAddr));
  }
  bool HasSlot(CPunct& point, int subNet, int um, int slot) override {
    // A subnet without a pult answers no, the same as a pult that lacks the slot.
    const CPult* pult = point.m_struct.FindPult(subNet);
    return pult && pult->FindSlot(um, slot);
  }
  CSlot* FindRootSlot(int subNet, int um, int slot) override {
    // Searches the root's own structure, while FindDevice and HasSlot search the structure of the
    // point they are given.
    const CPult* pult = m_root.m_struct.FindPult(subNet);
    return pult ? pult->FindSlot(um, slot) : nullptr;
  }

  // Empty until SetSaveOnServer fills it; SaveOnServer does nothing before that.
  std::function<void()> saveOnServer;  // the program's

 private:
  CRoot& m_root;
};

// The remote link's sender as the keep-alive sees it. Its send time is a local date; the
// keep-alive measures on the steady clock, so the age is carried over.
class ProgramViews::RemotePort : public vexo::IRemoteSender {
 public:
  RemotePort(CRoot& root, const vexo::ShellClock& clock) : m_root(root), m_clock(clock) {}
  int DroppedCount() const override { return m_root.m_sender.DroppedCount(); }
  std::chrono::milliseconds LastSend() const override {
    // The dates count in days, so the difference times 86,400,000 is the age in milliseconds. If
    // the last send was 3 seconds ago, days is about 0.0000347 and the age about 3000 ms; with the
    // steady clock at 100,000 ms the result is about 97,000 ms. The clocks' absolute values cannot
    // be compared, but an age can be subtracted from either.
    const double days = m_clock.LocalNow().Value() - m_root.m_sender.LastSendTime().Value();
    return m_clock.Steady() - std::chrono::milliseconds(static_cast<std::int64_t>(days * 86'400'000.0));
  }
  void SendEmpty() override { m_root.m_sender.SendKeepAlive(); }

 private:
  CRoot& m_root;
  const vexo::ShellClock& m_clock;
};

// The main frame as the services and the timers see it.
class ProgramViews::FramePort : public vexo::IFrame {
 public:
  explicit FramePort(ProgramViews& owner) : m_owner(owner) {}
  void SetMenu(int menu) override {
    // The services switch menus just before they take the new mode: the frame's menu follows the
    // program's mode, so that goes first.
    const int mode = menu == 221 ? vexo::kModeSettings : menu == 222 ? vexo::kModeConfig : vexo::kModeWork;
    if (m_owner.m_parts.setMode) m_owner.m_parts.setMode(mode);
    if (CMainFrame* f = Frame()) f->SetModeMenu();
  }
  void SetSizingBorder(bool) override {}  // the frames take their border from the mode when opened
  void Disconnect() override {
    if (CMainFrame* f = Frame()) f->Disconnect();
  }
  void StartWork() override {
    if (CMainFrame* f = Frame()) f->StartWork();
  }
  void ShowModeButtons(int) override {
    if (CMainFrame* f = Frame()) f->EnableModeButtons();
  }
  void PressButton(int command, bool pressed) override {
    if (CMainFrame* f = Frame()) f->PressButton(command, pressed);
  }
  void SavePlacement() override {
    if (CMainFrame* f = Frame()) f->SavePlacement();
  }
  void ShowClock(const std::wstring& text) override {
    if (CMainFrame* f = Frame()) f->ShowClock(text);
  }
  void KillTimer(int timer) override {
    if (CMainFrame* f = Frame()) f->KillTimer(timer);
  }
  void CloseAllDocuments() override {
    if (CMainFrame* f = Frame()) f->CloseAllDocuments();
  }
  void OpenDefaultViews() override {
    if (CMainFrame* f = Frame()) f->OpenDefaultViews(CurrentKind());
  }
  void CloseDocuments(int viewKind) override {
    // The services name documents by view kind and the frame by document kind; the template table
    // joins the two. A view kind without a template has no document, and the call then does
    // nothing.
    const DocTemplate* t = TemplateOfViewKind(viewKind);
    if (CMainFrame* f = Frame(); f && t) f->CloseDocuments(t->kind);
  }
  void OpenDocument(int viewKind) override {
    const DocTemplate* t = TemplateOfViewKind(viewKind);
    if (CMainFrame* f = Frame(); f && t) f->OpenDocument(t->kind);
  }
  void ShowDynamicsCommand() override {
    if (m_owner.m_parts.showDynamicsCommand) m_owner.m_parts.showDynamicsCommand();
  }
  void EndJournalPause() override { m_owner.EndJournalPause(); }

 private:
  // Read again at each call and not kept in the port, because the port is built in the constructor
  // and the frame can be null at the time of a call.
  CMainFrame* Frame() const { return m_owner.m_frame; }
  int CurrentKind() const {
    const CPunct* p = m_owner.m_parts.root->m_curPunct;
    // Without a current point the default views open for kind 0.
    return p ? p->GetViewKind() : 0;
  }
  ProgramViews& m_owner;
};

// The windows the shell opens and the lift tools, through the factories the program sets once its
// services exist: the lift control window in both forms, the unviewed-faults window, the password
// entry, the lift menu and editor, the tool dialogs' slot messages and the lift state panel. The
// boxes and the reconnect dialog are the program's.
class ProgramViews::ShellParts : public vexo::IShellWindows,
                                 public vexo::IConsoleParts,
                                 public vexo::ILiftTools {
 public:
  // Both arguments are kept as references to members of the owning ProgramViews, so this object
  // must not outlive it. The factories below start empty and are filled by the constructor,
  // AddShortDrivLift, AddLiftTools and SetToolDialogs; until then a call answers null or no.
  ShellParts(const Parts& parts, ProgramLiftOpener& opener) : m_parts(parts), m_opener(opener) {}
  // vexo::IShellWindows
  std::unique_ptr<vexo::IDrivLift> CreateDrivLift(CLift& lift, bool newWindow) override {
    // The short form is used when it is asked for and its factory is set; otherwise the request
    // falls through to the full form, so a missing short form still opens a window.
    if (newWindow && drivLiftNew) return drivLiftNew(lift);
    return drivLift ? drivLift(lift) : nullptr;
  }
  vexo::IPanora* CreatePanora(CLift& lift, bool extended, bool maximised) override {
    return panora ? panora(lift, extended, maximised) : nullptr;
  }
  vexo::INewError* CreateNewError() override { return newError ? newError() : nullptr; }
  // A missing password entry refuses: the settings stay closed unless a dialog has really accepted
  // the password.
  bool AskAdminPassword() override { return askPassword && askPassword(); }
  bool AskYesNo(const std::wstring& text) override { return m_parts.askYesNo && m_parts.askYesNo(text); }
  void Warning(const std::wstring& text) override {
    if (m_parts.warning) m_parts.warning(text);
  }
  void RunReconnect(const std::wstring& text) override {
    if (m_parts.runReconnect) m_parts.runReconnect(text);
  }
  // vexo::IConsoleParts
  void Remind(int repeatClass, int soundNow) override {
    if (m_parts.remind) m_parts.remind(repeatClass, soundNow);
  }
  // m_talk is an atomic character, and '_' is the one value that counts as talking here.
  bool IsTalking() const override { return m_parts.app->m_talk.load() == '_'; }
  void RemoveDeadToolLinks() override {
    if (m_parts.removeDeadToolLinks) m_parts.removeDeadToolLinks();
  }
  void PostToolWindows(std::uint32_t message, CSlot* slot) override {
    if (postToolWindows) postToolWindows(message, slot);
  }
  // vexo::ILiftTools
  void ShowMenuWork(CLift& lift, QPoint screen, QWidget* owner) override {
    if (showMenuWork) showMenuWork(lift, screen, owner);
  }
  bool EditLift(CLift& lift) override { return editLift && editLift(lift); }
  // Passes the command on without asking CanOpen first, unlike DeliverLiftCommand, which checks it
  // for the tree's lifts.
  void LiftCommand(int command, CLift& lift) override { m_opener.Open(command, &lift); }

  std::function<vexo::INewError*()> newError;  // the unviewed-faults window, once services exist
  std::function<void(std::uint32_t, CSlot*)> postToolWindows;  // once the tool dialogs can open
  std::function<vexo::IPanora*(CLift&, bool, bool)> panora;     // the same
  std::function<bool()> askPassword;           // the settings password, once services exist
  std::function<std::unique_ptr<vexo::IDrivLift>(CLift&)> drivLift;  // the lift control window

  // The lift control window's short form.
  std::function<std::unique_ptr<vexo::IDrivLift>(CLift&)> drivLiftNew;
  std::function<void(CLift&, QPoint, QWidget*)> showMenuWork;
  std::function<bool(CLift&)> editLift;

 private:
  const Parts& m_parts;
  ProgramLiftOpener& m_opener;
};

// The program's alarm clock once it has one; before that (and after) a clock that never runs.
class ProgramViews::ClockPort : public vexo::IAlarmClock {
 public:
  bool IsRunning() const override { return clock && clock->IsRunning(); }
  void Stop() override {
    if (clock) clock->Stop();
  }
  void Start() override {
    if (clock) clock->Start();
  }
  // Not owned. Whoever sets it through SetAlarmClock must set null again before the clock is
  // destroyed, since the services may still call this port.
  vexo::IAlarmClock* clock = nullptr;
};

// What the block view asks of the program for the slots' intercom-only devices.
class ProgramViews::BlockPort : public vexo::views::BlockActions {
 public:
  explicit BlockPort(ProgramViews& owner) : m_owner(owner) {}
  bool DropAlarm(CLift& lift, bool force) override { return m_owner.m_alarmList.Drop(lift, force); }
  bool OffGGS(CLift& lift) override { return m_owner.m_parts.root->OffGGS(lift.IdDB); }
  std::uint32_t DefaultBlockColour() const override { return m_owner.m_parts.shell->DefaultSlotColour(); }
  // The parent widget offered by the view is ignored, because the program's question callback
  // takes the text alone.
  bool AskYesNo(const std::wstring& text, QWidget*) override {
    return m_owner.m_parts.askYesNo && m_owner.m_parts.askYesNo(text);
  }
  void SendOperatorEvent(std::uint32_t kind, std::uint32_t code, const std::wstring& text) override {
    // The two zeros are the class and the lift number: the event is journalled without naming a
    // lift, as the slot's device is not passed in.
    m_owner.m_services->SendEvent(kind, 0, 0, code, text, CFaultBits{});
  }

 private:
  ProgramViews& m_owner;
};

// What the group view asks of the program: its boxes and dialogs, the tree's lift images, the
// user's rights, and the editors (those the console lacks answer no).
class ProgramViews::GroupPort : public vexo::views::GroupViewPorts, public vexo::IEditors {
 public:
  explicit GroupPort(ProgramViews& owner) : m_owner(owner) {}
  // vexo::views::GroupViewPorts
  bool AskYesNo(const std::wstring& text, QWidget*) override {
    return m_owner.m_parts.askYesNo && m_owner.m_parts.askYesNo(text);
  }
  void Exclamation(const std::wstring& text, QWidget*) override {
    if (m_owner.m_parts.warning) m_owner.m_parts.warning(text);
  }
  std::optional<std::wstring> ChoosePicture(QWidget* parent) override {
    const QString file = QFileDialog::getOpenFileName(
        parent, QString::fromStdWString(StrFromRes(34295)), QString(), QStringLiteral("*.bmp"), nullptr,
        QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    // Qt gives an empty name when the dialog is cancelled; nullopt keeps that apart from a chosen
    // file.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdWString();
  }
  std::optional<LiftGroupSize> SizeLift(LiftGroupSize size, QWidget* parent) override {
    return vexo::views::RunSizeLift(size, parent);
  }
  bool TreeOpen() const override { return m_owner.m_tree != nullptr; }
  void SetLiftImage(CLift& lift) override {
    if (m_owner.m_tree) m_owner.m_tree->SetLiftImage(&lift);
  }
  bool NamedProfile() const override { return false; }
  bool Holds(const CLift& lift, int code) const override {
    // The rights are built anew from the server state for this question, with the lift's own
    // access mask deciding where the code applies.
    return CUserRights(m_owner.m_parts.root->m_serverState).HasRight(code, lift.Access);
  }
  const vexo::PictureEnv* Pictures() const override { return nullptr; }
  // vexo::IEditors
  bool EditGroup(CGroupB& group, bool isNew) override {
    if (!isNew) return CEditGroup(group, nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
    // The view has filed the new group already; the editor files it itself on OK only.
    auto* parent = dynamic_cast<CGroupB*>(group.m_parent);
    // A group without a CGroupB parent cannot be taken out of a list, so the edit is refused
    // before anything changes.
    if (!parent) return false;
    auto& list = parent->SubGroups;
    // The search compares addresses, not contents, because two groups may carry equal data and
    // ownership of exactly this one is needed.
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& g) { return g.get() == &group; });
    if (it == list.end()) return false;
    // Ownership moves out first and the emptied entry is erased after, so the parent never holds a
    // null group while the editor is open. With SubGroups of A, new, B the list is A, B during the
    // dialog. After a cancel the reference passed in no longer names a living group, so nothing
    // may use it after this call.
    std::unique_ptr<CGroupB> owned = std::move(*it);
    list.erase(it);
    // Not stored: the editor deletes the group and the view finds nothing left to take out.
    return CEditGroup(std::move(owned), nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
  }
  bool ListCustomSost(CLift&) override { return false; }
  // The additional parameters' sheet is the program's lift command.
  bool ParamLift(CLift& lift) override {
    // False tells the view that no sheet was opened; Open is not called for a command the opener
    // does not offer at present.
    if (!m_owner.m_opener.CanOpen(34320)) return false;
    m_owner.m_opener.Open(34320, &lift);
    return true;
  }
  bool DialOut(CLift& lift) override {
    program::OpenOutputs(lift.TabOut(), QString::fromStdWString(lift.GetDisplayName()), m_owner.m_frame);
    // Reports that the window was run, not that something in it was changed; OpenOutputs gives no
    // result that is used here.
    return true;
  }
  bool EditLift(CLift& lift) override { return m_owner.EditLift(lift); }
  bool StatLift(CLift& lift) override {
    if (!m_owner.m_opener.CanOpen(vexo::lifttools::kCmdStatReport)) return false;
    m_owner.m_opener.Open(vexo::lifttools::kCmdStatReport, &lift);
    return true;
  }
  bool GrafStatictic(CLift& lift) override {
    if (!m_owner.m_opener.CanOpen(vexo::lifttools::kCmdStatChart)) return false;
    m_owner.m_opener.Open(vexo::lifttools::kCmdStatChart, &lift);
    return true;
  }
  bool NewPult(std::unique_ptr<CPunctB> point) override {
    // The leading :: is needed: inside this class the plain name means the member function
    // EditPult, which hides the dialog class. Ownership of the new point passes to the dialog, so
    // the caller has nothing left to free after a cancel.
    return ::EditPult(std::move(point), m_owner.Mode(), nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
  }
  bool EditPult(CPunctB& point) override {
    return ::EditPult(point, m_owner.Mode(), nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
  }
  bool NewHouse(std::unique_ptr<CHomeB> house) override {
    return ::EditHouse(std::move(house), nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
  }
  bool EditHouse(CHomeB& house) override {
    return ::EditHouse(house, nullptr, m_owner.m_frame).exec() == QDialog::Accepted;
  }
  std::optional<std::wstring> EditNode(const std::wstring& caption, const std::wstring& value) override {
    ::EditNode dialog(caption, value, nullptr, m_owner.m_frame);
    // A cancel gives nullopt, while an accepted empty text is returned as a value; callers can
    // tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Value();
  }
  bool NewLift(CLift& lift) override { return m_owner.EditLift(lift, vexo::EntryEdit::New); }
  bool SetSubnetUMOfHome(CHomeB& home) override {
    return program::RunSetSubnetUMOfHome(*m_owner.m_parts.root, home, m_owner.m_frame);
  }

 private:
  ProgramViews& m_owner;
};

// What the address tree's structure commands ask of the program: its boxes, the server calls,
// the clipboard, the import's file and the users part's choosers.
class ProgramViews::TreePort : public vexo::ITreeProgram, public vexo::IUserDialogs {
 public:
  explicit TreePort(ProgramViews& owner) : m_owner(owner) {}
  // vexo::ITreeProgram
  void Stop(const std::wstring& text) override { Warn(text); }
  void Info(const std::wstring& text) override { Warn(text); }
  void Plain(const std::wstring& text) override { Warn(text); }
  bool AskYesNo(const std::wstring& text) override {
    return m_owner.m_parts.askYesNo && m_owner.m_parts.askYesNo(text);
  }
  void PutErr(const std::wstring& text, std::uint32_t code) override {
    m_owner.m_parts.shell->PutErr(text, code, true);
  }
  void RelayoutViews() override { m_owner.m_services->RelayoutViews(); }
  void OnChangeLiftView(std::int32_t from, std::int32_t to) override {
    // The views change kind from the main loop, after the command.
    m_owner.m_parts.sink->Post(vexo::kMsgChangeLiftView, std::uintptr_t(from), std::intptr_t(to));
  }
  void RedrawTitleTabs() override { m_owner.m_services->RedrawTitleTabs(); }
  void RepaintGroupView() override {
    if (m_owner.m_group) m_owner.m_group->update();
  }
  void OpenMap(double latitude, double longitude) override { m_owner.OpenMap(latitude, longitude); }
  std::optional<std::wstring> ClipboardText() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard holding just a picture or files has no text and is reported like an unreadable
    // one, with the error code 0.
    if (!data || !data->hasText()) {
      PutErr(L"::OpenClipboard: " + StrFromRes(42070), 0);
      return std::nullopt;
    }
    return data->text().toStdWString();
  }
  std::optional<std::filesystem::path> ChooseImportFile() override {
    // The program's own chooser takes precedence, and its answer is final: when it returns
    // nothing, the Qt dialog is not tried.
    if (m_owner.m_parts.chooseImportFile) return m_owner.m_parts.chooseImportFile();
    const QString file = QFileDialog::getOpenFileName(
        m_owner.m_frame, QString::fromStdWString(StrFromRes(34203)), QStringLiteral("../Korvane/"),
        QString::fromStdWString(vexo::views::QtFileFilter(StrFromRes(34202))), nullptr,
        QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdWString());
  }
  std::unique_ptr<CRoot> TemporaryRoot() override {
    // The temporary root reports to the same shell, sink and views as the real one, but it is a
    // separate object owned by the caller, so dropping it leaves the working root in place.
    return std::make_unique<CRoot>(RootEnv{m_owner.m_parts.shell, m_owner.m_parts.sink, &m_owner}, nullptr);
  }
  void GradOff(CLift& lift) override { m_owner.m_parts.root->GradOff(lift.IdDB); }
  void SendEvent(std::uint32_t code, const std::wstring& text) override {
    m_owner.m_services->SendEvent(3, 0, 0, code, text, CFaultBits{});
  }
  const CUserRights* Rights() const override { return m_owner.m_rights.get(); }
  bool OptionParamLift() const override {
    // Tests one bit of the feature mask. Features of 6 (binary 110) contain it and give true;
    // features of 3 (binary 011) do not.
    return (m_owner.m_parts.root->m_serverState.ServerFeatures() & 4) != 0;
  }
  bool CanReachUnit(const CLift& lift) const override { return m_owner.CanReachUnit(lift); }
  // vexo::IUserDialogs
  std::optional<std::uint32_t> AddGroups(std::uint32_t hide, const std::wstring& caption) override {
    const CTabUserDisp* users = Users();
    // Without a users table there are no groups to offer, and the answer looks like a cancelled
    // dialog.
    if (!users) return std::nullopt;
    vexo::QtUserBoxes qtBoxes(m_owner.m_frame);
    // The Qt boxes are made in either case because the reference may bind to them; they must stay
    // declared before the dialog so that they outlive it.
    vexo::UserBoxes& boxes = m_owner.m_parts.userBoxes ? *m_owner.m_parts.userBoxes : qtBoxes;
    vexo::choose::CDialAddGroup dialog(*users, hide, caption, boxes, m_owner.m_frame);
    if (dialog.exec() != 1) return std::nullopt;
    return dialog.m_result;
  }
  std::optional<std::uint32_t> MemberGroups(std::uint32_t access) override {
    const CTabUserDisp* users = Users();
    if (!users) return std::nullopt;
    vexo::choose::CDialMemberGroup dialog(*users, access, m_owner.m_frame);
    if (dialog.exec() != 1) return std::nullopt;
    return dialog.m_result;
  }
  void RemovePunctFromProfiles(std::int32_t idPunct) override {
    // The profiles are cleaned just when the root has a users table; without one there is nothing
    // to remove.
    if (IUsersTable* users = m_owner.m_parts.root->m_users.get()) users->RemovePunctFromProfiles(idPunct);
  }
  void RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) override {
    if (IUsersTable* users = m_owner.m_parts.root->m_users.get()) users->RemoveLiftFromPunct(idPunct, guid);
  }

 private:
  void Warn(const std::wstring& text) {
    if (m_owner.m_parts.warning) m_owner.m_parts.warning(text);
  }
  const CTabUserDisp* Users() const {
    // Casting a null pointer gives null, so one check by the caller covers both a missing table
    // and one of another type.
    return dynamic_cast<const CTabUserDisp*>(m_owner.m_parts.root->m_users.get());
  }
  ProgramViews& m_owner;
};

// The ports receive this object while it is still being built, which works because their
// constructors merely store references. The root and the shell are dereferenced here, so both must
// be set in the parts. The lambdas made in the body capture this, so the object has to stay at one
// address for its whole life.
ProgramViews::ProgramViews(const Parts& parts)
    : m_parts(parts),
      m_alarmList(AlarmListEnv{parts.shell, parts.sink, parts.root}),
      m_alarms(std::make_unique<AlarmPort>(m_alarmList, *parts.shell)),
      m_rootOps(std::make_unique<RootPort>(*parts.root)),
      m_framePort(std::make_unique<FramePort>(*this)),
      m_remote(std::make_unique<RemotePort>(*parts.root, m_clock)),
      m_shellParts(std::make_unique<ShellParts>(m_parts, m_opener)),
      m_clockPort(std::make_unique<ClockPort>()),
      m_blockPort(std::make_unique<BlockPort>(*this)),
      m_groupPort(std::make_unique<GroupPort>(*this)),
      m_treePort(std::make_unique<TreePort>(*this)),
      m_dialogs(std::make_unique<vexo::views::QtViewDialogs>()),
      m_print(std::make_unique<vexo::views::QtViewPrint>()) {
  // The qualified name is the services' plain struct of pointers; unqualified, ShellParts would
  // mean the nested port class. The struct receives bare pointers, so the ports must live as long
  // as the services do.
  vexo::ShellParts sp;
  sp.app = parts.app;
  sp.root = parts.root;
  sp.rootOps = m_rootOps.get();
  sp.alarms = m_alarms.get();
  // One object fills two places, here as the shell's windows and below as its console parts.
  sp.windows = m_shellParts.get();
  sp.frame = m_framePort.get();
  sp.alarmClock = m_clockPort.get();
  sp.console = m_shellParts.get();
  sp.shell = parts.shell;
  sp.sink = parts.sink;
  sp.clock = &m_clock;
  // The services start with default settings, and SetSettings replaces them later. Callbacks that
  // need a setting therefore read it from the services when they run.
  m_services = std::make_unique<vexo::AppServices>(sp, vexo::ShellSettings{});
  m_timers = std::make_unique<vexo::FrameTimers>(*m_services, m_remote.get());
  // A benchmark reads the drain's figures more often than once a minute.
  if (const auto ms = vexo::EnvironmentValue("VEXO_EVENT_STATS_MS"); ms && std::atoi(ms->c_str()) > 0)
    m_timers->SetStatsPeriod(std::chrono::milliseconds(std::atoi(ms->c_str())));
  // Made when the services ask, so the enlarged-panel option is the one in force at that moment.
  // The new window goes back as a bare pointer with the frame passed to it.
  m_shellParts->newError = [this]() -> vexo::INewError* {
    const auto pictures = [this](std::int32_t resource, QSize size) { return Picture(resource, size); };
    return new CNewError(
        CNewError::Parts{m_services.get(), &m_alarmList, m_services->Settings().bigPanelLift, pictures},
        m_frame);
  };
  m_shellParts->askPassword = [this] { return AskPassword(vexo::kPasswSettings); };
  m_shellParts->drivLift = [this](CLift& lift) {
    // The console's own parts come first and the views' values are written over them, here and in
    // FillDrivParts. With the order reversed, the console's struct would wipe out what the views
    // set.
    program::DrivLiftParts drivParts = m_drivConsole ? m_drivConsole() : program::DrivLiftParts{};
    drivParts.remoteLink = m_parts.root->m_remote;
    drivParts.talkKey = m_services->Settings().talkKey;
    drivParts.enlarged = m_services->Settings().bigPanelLift;
    drivParts.picture = [this](std::int32_t resource, int size) {
      return Picture(resource, QSize(size, size));
    };
    drivParts.talkHint = [this] { return m_services->GetTalkHint(); };
    drivParts.canOpen = [this](int command) { return m_opener.CanOpen(command); };
    drivParts.open = [this](int command, CLift& target) { m_opener.Open(command, &target); };
    drivParts.redraw = [this](CLift& target) { m_services->RedrawLift(&target); };
    drivParts.passesFilter = [this](const CLift& target) { return m_services->LiftPassesFilter(target); };
    FillDrivParts(drivParts);
    drivParts.openInfo = [this](QPoint at, CLift& target, QWidget* owner) {
      // When the info window closes it tells the services through this callback, the same one the
      // short form gets as infoClosed.
      return program::OpenInfoLift(
          at, target, m_services->Settings().bigPanelLift, [this] { m_services->InfoLiftClosed(); }, owner);
    };
    return program::MakeDrivLift(lift, drivParts);
  };
  AddShortDrivLift();
  // The lift's own extra inputs, titled with its display name.
  m_opener.Add(142, [this](CLift* lift) {
    if (!lift) return;
    // The picture callback scales by resource and size on request, so the dialog can choose its
    // own image sizes.
    program::OpenExtraInputs(
        lift->TabState(), QString::fromStdWString(lift->GetDisplayName()),
        [this](std::int32_t resource, QSize size) { return Picture(resource, size); }, false, m_frame);
  });
  // The lift's own outputs, titled with its display name.
  m_opener.Add(147, [this](CLift* lift) {
    if (lift) program::OpenOutputs(lift->TabOut(), QString::fromStdWString(lift->GetDisplayName()), m_frame);
  });
  m_opener.Add(kCmdOperMsg, [this](CLift* lift) {
    if (lift) COperMsg(*m_services, static_cast<std::uint32_t>(lift->IdDB)).exec();
  });
  // A lift's check points, read from the server in a modal dialog of the main window.
  m_opener.Add(kCmdJurnik, [this](CLift* lift) {
    if (!lift) return;
    // The source lives on this stack frame and the dialog reads through it, which is sound because
    // exec returns when the dialog is done.
    RootCheckPointSource source(*m_parts.root);
    CJurnikDlg::Parts dialog;
    dialog.source = &source;
    dialog.info = m_parts.warning;
    CJurnikDlg(*lift, std::move(dialog), m_frame).exec();
  });
  // The lift's lift-group memberships; a changed mask goes into the lift and its element.
  m_opener.Add(2921, [this](CLift* lift) {
    // One test covers a missing lift and a missing users table, since both leave the pointer null.
    const auto* users = lift ? dynamic_cast<const CTabUserDisp*>(m_parts.root->m_users.get()) : nullptr;
    if (!users) return;
    vexo::choose::CDialMemberGroup dialog(*users, static_cast<std::uint32_t>(lift->Access), m_frame);
    // Only an accepted dialog writes back; a cancel leaves the lift's mask and its element as they
    // were.
    if (dialog.exec() == 1) vexo::access::ApplyMembership(*lift, dialog.m_result);
  });
  JournalPrinter::Env print;
  print.root = parts.root;
  print.host = this;
  print.pictures = this;
  // A callback and not a pointer, because the journal view can be closed and opened again during
  // the printer's life; it gives null while no journal is open.
  print.view = [this]() -> QWidget* { return m_journal.data(); };
  print.info = parts.warning;
  print.stop = parts.warning;
  print.ask = parts.askYesNo;
  // Captures the shell pointer by value, and a missing shell drops the note.
  print.note = [shell = parts.shell](const std::wstring& text) {
    if (shell) shell->InfoMsg(text, false, 10);
  };
  m_printer = std::make_unique<JournalPrinter>(std::move(print));
  // The lift's parameters: the editor saves them only in the configuration console.
  m_opener.Add(32810, [this](CLift* lift) {
    if (lift) EditLift(*lift);
  });
  // The lift's intercom list.
  m_opener.Add(34316, [this](CLift* lift) {
    // Reachability is settled once, before the list opens, while the unit's devices are read by
    // the returned callback at the moment the dialog calls it.
    if (lift) OpenIntercomList(*lift, CanReachUnit(*lift), UnitDevices(*lift), m_frame);
  });
  AddLiftTools();
  m_treeCommands = std::make_unique<vexo::TreeCommands>(vexo::TreeCommands::Parts{
      parts.root, this, m_shellParts.get(), this, m_groupPort.get(), m_treePort.get(), m_treePort.get()});
  // A lift's journal selections go through the journal view while it is open.
  const auto journalOpen = [this] { return m_journal != nullptr; };
  m_opener.Add(
      CViewLog::kCmdPreviewLift,
      [this](CLift* lift) {
        if (lift && m_journal) m_journal->PreviewLift(static_cast<std::uint32_t>(lift->IdDB));
      },
      journalOpen);
  m_opener.Add(
      CViewLog::kCmdShowLiftMessages,
      [this](CLift* lift) {
        if (lift && m_journal) m_journal->ShowLiftMessages(static_cast<std::uint32_t>(lift->IdDB));
      },
      journalOpen);
}

// Defined here because the nested port classes are complete just in this file, and destroying the
// unique_ptr members needs the complete types.
ProgramViews::~ProgramViews() = default;

void ProgramViews::SetToolDialogs(vexo::tooldlg::ToolRegistry& registry) {
  // Needs the services and m_rights, both made in the constructor; the dialogs keep the bare
  // rights pointer, so m_rights must not be replaced afterwards.
  m_toolDialogs = std::make_unique<ProgramToolDialogs>(registry, *m_services, m_rights.get());
  m_shellParts->postToolWindows = [this](std::uint32_t message, CSlot* slot) {
    m_toolDialogs->PostAll(message, slot);
  };
  // From here on the shell can make the lift state panel; before this call CreatePanora answers
  // null.
  m_shellParts->panora = [this](CLift& lift, bool extended, bool maximised) {
    return m_toolDialogs->OpenPanora(lift, extended, maximised);
  };
  // The lift control window's panel button.
  m_opener.Add(vexo::views::kCmdDynamics, [this](CLift* lift) {
    // Goes through the services and not straight to OpenPanora, so the panel opens the same way
    // from a button, the tree or a view.
    if (lift) ShowPanoraDlg(*lift);
  });
  // The terminal button of a type-6 unit's control window.
  m_opener.Add(vexo::drivlift::kToolInputsCheck, [this](CLift* lift) {
    if (lift) m_toolDialogs->OpenInputsCheck(*lift);
  });
  m_opener.Add(vexo::lifttools::kCmdRamzelDlg, [this](CLift* lift) {
    if (lift) m_toolDialogs->OpenNvramTransfer(*lift, m_rights.get());
  });
  m_opener.Add(vexo::lifttools::kCmdSonvel, [this](CLift* lift) {
    if (lift) m_toolDialogs->OpenQualityTest(*lift, m_rights.get());
  });
  m_opener.Add(vexo::lifttools::kCmdFlasmoDlg, [this](CLift* lift) {
    if (lift) m_toolDialogs->OpenFirmware(*lift, m_rights.get());
  });
  // The keypad from the lift menu, the short form and the full window's terminal menu; the
  // control station's terminal from both forms.
  for (const int command : {vexo::lifttools::kCmdServik, vexo::drivlift::kToolKeypad})
    m_opener.Add(command, [this](CLift* lift) {
      // Two command numbers lead to the same keypad, so the loop files one handler under both.
      if (lift) m_toolDialogs->OpenKeypad(*lift);
    });
  m_opener.Add(vexo::drivlift::kToolStation, [this](CLift* lift) {
    if (lift) m_toolDialogs->OpenStationTerminal(*lift);
  });
}

void ProgramViews::CloseToolDialogs() {
  // Can be called before SetToolDialogs, when there is nothing to close.
  if (m_toolDialogs) m_toolDialogs->CloseAll();
}

// What both forms of the lift control window take from the views: the root, the journal and the
// password entry.
// The local password entry of the mode, journalling its outcome.
bool ProgramViews::AskPassword(int mode) {
  // Declared before the dialog because env may point at it: locals are destroyed in reverse order,
  // so the boxes outlive the dialog that uses them.
  vexo::QtUserBoxes qtBoxes(m_frame);
  vexo::InpPasswEnv env;
  const vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  env.profile = &profile;
  env.boxes = m_parts.userBoxes ? m_parts.userBoxes : &qtBoxes;
  env.journal = [this](std::uint32_t code, const std::wstring& text) {
    // The event carries kind 3 and no lift number, like the address tree's own events.
    m_services->SendEvent(3, 0, 0, code, text, CFaultBits{});
  };
  InpPassw dialog(mode, env, {}, m_frame);
  return dialog.exec() == 1;
}

// Writes the values common to the full and the short form. It runs after the console's parts are
// in place, and what it sets replaces theirs; members it does not touch stay as the console filled
// them.
void ProgramViews::FillDrivParts(program::DrivLiftParts& drivParts) {
  // Both forms switch the console's form option the same way.
  drivParts.setShortForm = [this](bool on) {
    // The running setting changes first, so the next window opened already uses the new form, and
    // the program is told afterwards if it gave a callback.
    m_services->Settings().newDrivLift = on;
    if (m_setShortForm) m_setShortForm(on);
  };
    drivParts.root = m_parts.root;
    drivParts.parent = m_frame;
    drivParts.journal = [this](std::uint32_t kind, std::uint32_t idLift, std::uint32_t code,
                               const std::wstring& text) {
      // The zero is the event's class; the lift number comes from the window, unlike the password
      // and tree events, which leave it at zero.
      m_services->SendEvent(kind, 0, idLift, code, text, CFaultBits{});
    };
    drivParts.askYesNo = m_parts.askYesNo;
    drivParts.askPassword = [this](int mode) { return AskPassword(mode); };
}

void ProgramViews::SetDrivOptions(std::function<program::DrivConsoleOptions()> options,
                                  std::function<void(bool)> setShortForm) {
  // Both functions are read when a window is opened, not when the factory is made, so this may be
  // called after the constructor and affects the next window.
  m_drivOptions = std::move(options);
  m_setShortForm = std::move(setShortForm);
}

// The short form of the lift control window, which the console's "ShortDial" chooses.
void ProgramViews::AddShortDrivLift() {
  // Fills the factory that CreateDrivLift prefers when the new form is asked for. The steps depend
  // on each other: the console's base, then the shared values, then the options, and last the
  // fields copied out of the base.
  m_shellParts->drivLiftNew = [this](CLift& lift) {
    program::DrivLiftNewParts parts;
    // The voice device, sounds and reason dialog are the console's, as for the full form.
    if (m_drivConsole) parts.base = m_drivConsole();
    parts.base.remoteLink = m_parts.root->m_remote;
    FillDrivParts(parts.base);
    if (m_drivOptions) parts.options = m_drivOptions();
    // Either source can enlarge the window: with the console's option off and the panel setting
    // on, the result is still enlarged, and the setting cannot shrink what the console asked for.
    parts.options.enlarged = parts.options.enlarged || m_services->Settings().bigPanelLift;
    parts.options.serviceRequest = m_parts.serviceEnabled && m_parts.serviceEnabled();
    parts.open = [this](int command, CLift& target) { m_opener.Open(command, &target); };
    // Must follow FillDrivParts, which creates the callback that is copied here; copied earlier,
    // it would miss the switch set there.
    parts.setShortForm = parts.base.setShortForm;
    parts.showPanel = [this](CLift& target) { m_services->ShowPanoraDlg(target); };
    parts.picture = [this](std::int32_t resource) { return Picture(resource, QSize(20, 20)); };
    parts.infoClosed = [this] { m_services->InfoLiftClosed(); };
    // Sent as a message through the services and not called on the window, so the callback needs
    // no pointer to the window that is open.
    parts.postDirection = [this] { m_services->PostToDrivLift(vexo::kMsgDrivVoice, 0); };
    return program::MakeDrivLiftNew(lift, parts);
  };
}

void ProgramViews::AddLiftTools() {
  namespace lt = vexo::lifttools;
  // Made before the menu, which takes the bare pointer, and reused by the tool commands below and
  // by SetToolDialogs. It refers to the server state of the working root.
  m_rights = std::make_unique<CUserRights>(m_parts.root->m_serverState);
  lt::LiftMenu::Env menu;
  menu.rights = m_rights.get();
  menu.opener = &m_opener;
  // The state is worked out by this callback when the menu wants it, so an opened journal or a
  // changed route shows without building the menu anew.
  menu.state = [this](const CLift& lift) { return LiftMenuStateOf(lift); };
  menu.deliver = [this](QWidget* owner, int command, CLift& lift) {
    DeliverLiftCommand(owner, command, lift);
  };
  m_liftMenu = std::make_unique<lt::LiftMenu>(std::move(menu));
  m_shellParts->editLift = [this](CLift& lift) { return EditLift(lift); };
  m_shellParts->showMenuWork = [this](CLift& lift, QPoint screen, QWidget* owner) {
    // This entry asks for the work menu regardless of the program's mode.
    m_liftMenu->ShowLiftMenu(lt::kModeWork, lift, screen, owner);
  };
  m_launcher = std::make_unique<lt::ToolLauncher>(lt::ToolLauncher::Env{
      m_parts.programDir.empty() ? vexo::OwnProgramPath().parent_path() : m_parts.programDir, nullptr,
      [] { QApplication::beep(); }, [this](const std::wstring& line) { m_parts.shell->Put(line); }});
  // Voltrin and Melvik work through the console's tool port under a start's own key.
  const auto startKey = [this](const CLift& lift) -> std::optional<std::string> {
    // No tool port, or a start that was refused, gives nullopt; the callers answer that with a
    // beep and launch nothing.
    if (!m_parts.toolStart) return std::nullopt;
    const auto key = m_parts.toolStart(static_cast<std::uint32_t>(lift.IdDB));
    if (!key) return std::nullopt;
    return lt::KeyLine(*key);
  };
  const auto hasToolPort = [this] { return static_cast<bool>(m_parts.toolStart); };
  m_opener.Add(
      lt::kCmdBattery,
      [this, startKey](CLift* lift) {
        if (!lift) return;
        // The key is obtained for this one start, after the lift is checked and just before the
        // launch, so a command without a lift asks for none.
        const auto key = startKey(*lift);
        if (!key) return QApplication::beep();
        m_launcher->Run("Voltrin", lt::VoltrinArgs(*lift, *m_rights, LocalToolPort()), *key);
      },
      hasToolPort);
  // One handler serves the normal and the short command. It takes a copy of startKey, because that
  // lambda is a local of this function and would be gone when the command runs.
  const auto melvik = [this, startKey](CLift* lift) {
    if (!lift) return;
    const auto key = startKey(*lift);
    if (!key) return QApplication::beep();
    m_launcher->Run("Melvik", lt::MelvikArgs(*lift, *m_rights, LocalToolPort()), *key);
  };
  m_opener.Add(lt::kCmdMelvik, melvik, hasToolPort);
  m_opener.Add(lt::kCmdMelvikShort, melvik, hasToolPort);
  m_opener.Add(lt::kCmdVideo, [this](CLift* lift) {
    if (!lift) return;
    // std::as_const makes this a read through a const lift, as the command line is just looked up
    // and the lift must not change.
    m_launcher->RunVideo(lt::ExpandVideoCommand(std::as_const(*lift).Refs().VideoCmd.Wide(),
                                                lt::AddressText(*lift), lt::MachineVideoValue));
  });
  // Setrano and Flasmo reach the unit through the server under the unit's own link key.
  const auto unitTool = [this](bool flasmo) {
    // Returns a handler with the choice of program fixed inside it, so the two commands below
    // share the route check, the arguments and the key handling.
    return [this, flasmo](CLift* lift) {
      if (!lift || !m_parts.unitRoute) return;
      m_launcher->Run(flasmo ? "Flasmo" : "Setrano", lt::SetranoArgs(*lift, m_parts.unitRoute(), flasmo),
                      lt::KeyLine(lift->m_key.m_key));
    };
  };
  const auto hasRoute = [this] { return static_cast<bool>(m_parts.unitRoute); };
  // The unit's terminal devices, asked over a link of the dialog's own.
  m_opener.Add(
      lt::kCmdTerminals,
      [this](CLift* lift) {
        // The route is tested again although hasRoute guards the command, because calling an empty
        // std::function would throw.
        if (!lift || !m_parts.unitRoute) return;
        CDialListTerm(UnitListParams(*lift, *m_parts.root, m_parts.unitRoute()), m_parts.app->m_log, m_frame)
            .exec();
      },
      hasRoute);
  m_opener.Add(lt::kCmdSetrano, unitTool(false), hasRoute);
  m_opener.Add(lt::kCmdFlasmo, unitTool(true), hasRoute);
  // The lift window's video phone runs its command line as the camera's does.
  m_opener.Add(1113, [this](CLift* lift) {
    // A lift without a video phone line has nothing to run, so the command ends before the
    // launcher is called.
    if (!lift || std::as_const(*lift).Refs().VideoPhone.empty()) return;
    m_launcher->RunVideo(lt::ExpandVideoCommand(std::as_const(*lift).Refs().VideoPhone.Wide(),
                                                lt::AddressText(*lift), lt::MachineVideoValue));
  });
  m_opener.Add(lt::kCmdMap, [this](CLift* lift) {
    if (!lift) return;
    const CLift::MapPoint p = lift->GetMapPosition();
    OpenMap(p.lat, p.lon);
  });
}

vexo::lifttools::LiftMenuState ProgramViews::LiftMenuStateOf(const CLift& lift) const {
  // A snapshot: the values are right for the moment of the call and are not updated while a menu
  // stays open.
  vexo::lifttools::LiftMenuState s;
  s.journalOpen = m_journal != nullptr;
  s.serviceEnabled = m_parts.serviceEnabled && m_parts.serviceEnabled();
  s.serverFeatures = m_parts.root->m_serverState.ServerFeatures();
  // The left side must come first, since it keeps an empty unitRoute from being called.
  // Reachability then depends on the lift, the root and the route's unit port.
  s.canReachUnit = m_parts.unitRoute && lift.CanReachUnit(*m_parts.root, m_parts.unitRoute().portLU);
  return s;
}

// 0 stands for having no tool port.
std::uint16_t ProgramViews::LocalToolPort() const { return m_parts.toolPort ? m_parts.toolPort() : 0; }

void ProgramViews::DeliverLiftCommand(QWidget* owner, int command, CLift& lift) {
  namespace lt = vexo::lifttools;
  // The owner decides who handles the command: a lift view or the journal takes it whole, with its
  // own meaning for the number, and other owners fall through to the tree's handling below.
  if (auto* view = dynamic_cast<vexo::views::LiftViewWidget*>(owner)) {
    view->OnCommand(command);
    return;
  }
  if (auto* journal = dynamic_cast<CViewLog*>(owner)) {
    journal->OnCommand(command);
    return;
  }
  switch (command) {  // the address tree's lift
    case lt::kCmdSelect:
    case lt::kCmdUnselect:
      // Both commands flip the flag and neither forces a value: a selected lift (1) becomes 0 and
      // an unselected one becomes 1, whichever of the two arrived. The menu has to offer the one
      // that fits.
      lift.IsSelected = lift.IsSelected ? 0 : 1;
      RedrawLift(lift);
      break;
    case lt::kCmdDynamics:
      ShowPanoraDlg(lift);
      break;
    default:
      // Commands that cannot run at present are dropped without a message.
      if (m_opener.CanOpen(command)) m_opener.Open(command, &lift);
      break;
  }
}

// This and the following getters give null while no such view is open, so a caller must test the
// result each time and not keep it across a return to the event loop.
CStreetView* ProgramViews::Street() const { return m_street; }
CMTabView* ProgramViews::State() const { return m_state; }
CBlkView* ProgramViews::Block() const { return m_block; }
CProviderView* ProgramViews::Provider() const { return m_provider; }
vexo::views::CGrpView* ProgramViews::Group() const { return m_group; }
vexo::IGroupDrop* ProgramViews::GroupView() { return m_group.data(); }
CViewTree* ProgramViews::Tree() const { return m_tree; }
CViewLog* ProgramViews::Journal() const { return m_journal; }

void ProgramViews::InitMetrics(int dpi) { vexo::views::CTitleView::InitMetrics(dpi); }

vexo::views::LiftViewParts ProgramViews::LiftParts(vexo::ViewRegistry* registry) {
  // The order follows the members of LiftViewParts. The dialogs, opener, menu and print objects
  // stay owned by this class and are shared by the lift views, so they must outlive them.
  return vexo::views::LiftViewParts{this,     m_dialogs.get(), &m_opener, m_liftMenu.get(),
                                    registry, m_print.get()};
}

// Builds the view for a document kind and hands it out without a parent, so the caller has to
// place and own it. The services' mode and the disabled-lifts option are refreshed first, because
// a view may consult them while it builds. In each case the member is set before OnInitialUpdate,
// so code reached from that call already finds the view. An unknown kind gives null.
QWidget* ProgramViews::CreateView(DocKind kind) {
  m_services->m_mode = Mode();
  m_services->Settings().noShowEventFromDisable = NoShowEventFromDisable();
  vexo::ViewRegistry* registry = &m_services->Views();
  switch (kind) {
    case DocKind::kStreet: {
      auto* view = new CStreetView(LiftParts(registry));
      m_street = view;
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kTab: {
      auto* view = new CMTabView(CMTabView::Parts{LiftParts(registry)});
      m_state = view;
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kBlk: {
      auto* view = new CBlkView(CBlkView::Parts{LiftParts(registry), m_blockPort.get()});
      m_block = view;
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kProvider: {
      auto* view = new CProviderView(CProviderView::Parts{LiftParts(registry), m_blockPort.get()});
      m_provider = view;
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kTree: {
      auto* view = new CViewTree(
          CViewTree::Parts{m_parts.root, this, m_treeCommands.get(), m_shellParts.get(), this, this, registry});
      m_tree = view;
      // The tree's commands are made once in the constructor and outlive single tree views, so a
      // newly opened tree has to be attached before its first update.
      m_treeCommands->Attach(view);
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kLog: {
      auto* view = new CViewLog(CViewLog::Parts{m_parts.root, &m_parts.app->m_jourFile, this, m_shellParts.get(),
                                                this, m_printer.get(), this, registry});
      m_journal = view;
      view->OnInitialUpdate();
      return view;
    }
    case DocKind::kGrp: {
      vexo::views::CGrpView::Parts p;
      // The cast selects the base part of the group view's struct, so the common values are
      // assigned in one step and the group's own two fields are added after it.
      static_cast<vexo::views::LiftViewParts&>(p) = LiftParts(registry);
      p.editors = m_groupPort.get();
      p.ports = m_groupPort.get();
      auto* view = new vexo::views::CGrpView(p);
      m_group = view;
      view->OnInitialUpdate();
      return view;
    }
    default:
      return nullptr;
  }
}

void ProgramViews::SetClockNames(const std::array<std::wstring, 7>& days,
                                 const std::array<std::wstring, 12>& months) {
  // The timers keep the names for the clock text; both arrays are taken whole, seven days and
  // twelve months, in the order the caller gives.
  m_timers->m_sDayName = days;
  m_timers->m_sMonthName = months;
}

// Replaces the whole struct, including newDrivLift and the disabled-lifts option, which other
// methods here write into the same settings; CreateView sets the latter again.
void ProgramViews::SetSettings(const vexo::ShellSettings& settings) { m_services->Settings() = settings; }

bool ProgramViews::OnTimer(int timer) {
  // Timers 0 to 5 belong to the services. For another number, such as 6 or -1, false tells the
  // caller that the timer was not handled here.
  if (timer < 0 || timer > 5) return false;
  m_services->m_mode = Mode();
  m_timers->OnTimer(timer);
  return true;
}

void ProgramViews::StopRefresh() { m_timers->StopRefresh(); }

void ProgramViews::OpenNewErrors() {
  // The services work with their own copy of the mode, so it is brought up to date before a call
  // whose outcome may depend on it; OnTimer and OnThreadMessage do the same.
  m_services->m_mode = Mode();
  m_services->OnOpenNewErrors(false);
}

void ProgramViews::SetAlarmClock(vexo::IAlarmClock* clock) { m_clockPort->clock = clock; }

void ProgramViews::OnThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  m_services->m_mode = Mode();
  m_services->OnThreadMessage(message, wParam, lParam);
}

void ProgramViews::EndJournalPause() {
  // The pause flag is lifted before the view is told to show everything, so ShowAll already runs
  // with the journal going again. The timer is stopped and the button released in between, and
  // without a frame or an open journal those steps are skipped.
  m_parts.app->SetJournalPaused(false);
  if (m_frame) {
    m_frame->KillTimer(CViewLog::kTimerPause);
    m_frame->PressButton(CViewLog::kButtonPause, false);
  }
  if (m_journal) m_journal->ShowAll();
}

void ProgramViews::SetSaveOnServer(std::function<void()> save) {
  // The function goes into the root port, which the services already hold, so nothing has to be
  // built again.
  m_rootOps->saveOnServer = std::move(save);
}

void ProgramViews::TreeCommand(int command) {
  if (m_tree && m_treeCommands) m_treeCommands->Command(command);
}

// Leads the operator to a lift found by a search: its point becomes current, the lift is marked
// and shown in the tree, and then its window opens. A lift whose point is not a CPunct has no
// place to show and is left alone.
void ProgramViews::ShowFoundLift(CLift& lift) {
  auto* point = dynamic_cast<CPunct*>(lift.GetPunct());
  if (!point) return;
  if (point != m_parts.root->m_curPunct) {
    // The point changes before the layout is worked out again, since the views lay out the current
    // point. Staying on the same point saves the relayout.
    m_parts.root->SetCurObject(point);
    m_services->RelayoutViews();
  }
  point->m_curLift = &lift;
  BlinkViews(&lift);
  if (m_tree) {
    if (QTreeWidgetItem* item = m_tree->ItemOf(lift.m_treeItem)) {
      // The parents are opened from the inside out up to the top, so the item is really visible
      // when it is made current and scrolled to.
      for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
      m_tree->setCurrentItem(item);
      m_tree->scrollToItem(item);
    }
  }
  if (Mode() == 2) {
    // In mode 2 the control window opens just for a lift whose control flag is set. In the other
    // modes the editor opens instead, and the tree text is renewed after an accepted edit.
    if (lift.m_controlFlag) RunDrivLift(lift);
  } else if (EditLift(lift)) {
    RefreshTreeItem(lift);
  }
}

void ProgramViews::RedrawLift(CLift& lift) { m_services->RedrawLift(&lift); }

CRootB& ProgramViews::Root() { return *m_parts.root; }

CPunct* ProgramViews::CurrentPunct() const { return m_parts.root->m_curPunct; }

void ProgramViews::SetCurrentPunct(CPunct& point) { m_parts.root->SetCurObject(&point); }

const vexo::IAlarmList& ProgramViews::Alarms() const { return *m_alarms; }

// The same shell option that CreateView copies into the settings decides here, so the two cannot
// differ.
bool ProgramViews::StopsJournalToo() const { return NoShowEventFromDisable(); }

void ProgramViews::RedrawTitleTabs() { m_services->RedrawTitleTabs(); }

void ProgramViews::StartFlashTimer() {
  // Asks the frame for timer 2 with a period of 100 ms; its ticks then come back through OnTimer.
  if (m_frame) m_frame->SetTimer(2, 100);
}

bool ProgramViews::RefreshFocusedTitle() {
  // The focus must be on the view widget itself; when a child of it has the focus, the comparison
  // fails and false is returned.
  const QWidget* focus = QApplication::focusWidget();
  if (m_tree && focus == m_tree) {
    m_tree->UpdateTitle();
    return true;
  }
  if (m_journal && focus == m_journal) {
    m_journal->UpdateTitle();
    return true;
  }
  return false;
}

std::wstring ProgramViews::Caption(const std::wstring& title) const {
  return m_parts.root->GetCaption(title);
}

void ProgramViews::PostViewRightClick(bool tabHit, int screenX, int screenY) {
  // Packs the point into one number, y in the upper 16 bits and x in the lower. For x 300 and y
  // 200 this is 200 * 65536 + 300 = 13,107,500. On a screen left of the main one x may be -1,
  // which is stored as 65535, so the receiver must read each half as a signed 16-bit value.
  const auto point = static_cast<std::intptr_t>((static_cast<std::uint32_t>(screenY & 0xFFFF) << 16) |
                                                static_cast<std::uint32_t>(screenX & 0xFFFF));
  m_parts.sink->Post(vexo::kMsgViewRightClick, tabHit ? 1 : 0, point);
}

void ProgramViews::OpenDrivLift(CLift& lift) { RunDrivLift(lift); }

void ProgramViews::ShowDynamics(CLift& lift) { ShowPanoraDlg(lift); }

void ProgramViews::OpenMap(double latitude, double longitude) {
  if (m_parts.openMap) m_parts.openMap(latitude, longitude);
}

void ProgramViews::RemovePunctLifts(CPunct& point) { m_alarmList.RemovePunctLifts(point); }

void ProgramViews::ExpandTreeItem(CPunct& point) {
  // The tree stores its items under the handle kept in the point, so nothing is searched by name
  // here.
  if (m_tree) m_tree->ExpandItem(point.m_treeItem);
}

void ProgramViews::RebuildRoot() { m_parts.root->Rebuild(); }

bool ProgramViews::CanReachUnit(const CLift& lift) const {
  // The route is fetched twice over a menu's life, here and in LiftMenuStateOf, and is not cached,
  // so a changed port counts at once.
  return m_parts.unitRoute && lift.CanReachUnit(*m_parts.root, m_parts.unitRoute().portLU);
}

std::function<std::optional<std::set<std::int32_t>>()> ProgramViews::UnitDevices(CLift& lift) {
  // The returned function keeps the lift by reference and this object by pointer, so it may be
  // called just while both exist; the modal intercom list that receives it fits that.
  return [this, &lift]() -> std::optional<std::set<std::int32_t>> {
    // nullopt means that the unit could not be asked. That differs from an empty set, which means
    // that the list was run and held no devices.
    if (!m_parts.unitRoute || !m_parts.app) return std::nullopt;
    // The active modal window becomes the parent, because this list is opened from inside another
    // modal dialog and must come up above it.
    CDialListTerm list(UnitListParams(lift, *m_parts.root, m_parts.unitRoute()), m_parts.app->m_log,
                       QApplication::activeModalWidget());
    list.exec();
    std::set<std::int32_t> addresses;
    // The addresses are the keys of the list's records, taken after the dialog has closed, so they
    // show whatever it had received by then.
    for (const auto& [device, record] : list.Records().Snapshot())
      addresses.insert(static_cast<std::int32_t>(device));
    return addresses;
  };
}

bool ProgramViews::EditLift(CLift& lift) { return EditLift(lift, vexo::EntryEdit::Change); }

bool ProgramViews::EditLift(CLift& lift, vexo::EntryEdit mode) {
  // The address a lift was opened with carries to the next new lift while the console runs.
  static vexo::EditLiftMemory memory;
  // The memory goes in by reference and is shared by later dialogs, whereas the rest of env is
  // made for this one call; the empty braces leave its callbacks unset.
  vexo::EditLiftLogic::Env env{*m_parts.root, Mode(), memory, {}, {}, {}};
  // The view kind changes after the dialog, from the main loop; a new lift's change is the
  // tree's insert to make, once the lift is in its house.
  if (mode == vexo::EntryEdit::Change)
    env.viewChanged = [this](std::int32_t from, std::int32_t to) {
      if (m_parts.sink) m_parts.sink->Post(vexo::kMsgChangeLiftView, std::uintptr_t(from), std::intptr_t(to));
    };
  ::EditLift::Windows windows;
  // Lets the editor open the intercom list for the lift it is editing, with the same reachability
  // test and device reading as the menu command.
  windows.intercoms = [this](CLift& l) { OpenIntercomList(l, CanReachUnit(l), UnitDevices(l), m_frame); };
  ::EditLift dialog(lift, mode, env, windows, m_editLiftBoxes, m_frame);
  // A set m_runEditLift runs the dialog in place of its modal loop, and its result is read like
  // that of exec: just Accepted counts as saved.
  return (m_runEditLift ? m_runEditLift(dialog) : dialog.exec()) == QDialog::Accepted;
}

void ProgramViews::RefreshTreeItem(CLift& lift) {
  if (!m_tree) return;
  // The item may be missing although the tree is open, and then the text is simply not renewed.
  // Just column 0 is rewritten.
  if (QTreeWidgetItem* item = m_tree->ItemOf(lift.m_treeItem))
    item->setText(0, QString::fromStdWString(vexo::tree::ItemText(lift)));
}

bool ProgramViews::NoShowEventFromDisable() const { return m_parts.shell->NoShowEventFromDisable(); }

bool ProgramViews::JournalOpen() const { return m_journal != nullptr; }

void ProgramViews::BlinkViews(CLift* lift) { m_services->BlinkViews(lift); }

void ProgramViews::RelayoutViewsLocked() { m_services->RelayoutViewsLocked(); }

void ProgramViews::OpenDrivLiftOfCurrent() {
  m_services->m_mode = Mode();
  m_services->OpenDrivLiftOfCurrent();
}

void ProgramViews::RunDrivLift(CLift& lift) { m_services->RunDrivLift(lift); }

void ProgramViews::ShowPanoraDlg(CLift& lift) { m_services->ShowPanoraDlg(lift); }

void ProgramViews::SetJournalPaused(bool paused) { m_parts.app->SetJournalPaused(paused); }

void ProgramViews::StartFrameTimer(int timer, int milliseconds) {
  if (m_frame) m_frame->SetTimer(timer, milliseconds);
}

void ProgramViews::PressButton(int command, bool pressed) {
  if (m_frame) m_frame->PressButton(command, pressed);
}

namespace {

QMdiSubWindow* FrameOf(QWidget* view) {
  // The view may sit several widgets deep inside its frame, so the search starts at the view
  // itself and climbs until a subwindow or the top is reached.
  for (QWidget* w = view; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

}  // namespace

void ProgramViews::BeginPreview(QWidget* view) {
  if (!m_frame) return;
  m_frame->menuBar()->hide();
  // Only the bars shown now come back after it: one the operator had hidden stays hidden.
  m_previewBars.clear();
  // isHidden is true for a bar that was hidden explicitly, which is the operator's choice to keep;
  // visibility would also depend on whether the frame itself is shown.
  for (QToolBar* bar : m_frame->findChildren<QToolBar*>())
    if (!bar->isHidden()) {
      // Kept as weak pointers, because a bar may be destroyed while the preview is open;
      // EndPreview skips those.
      m_previewBars.push_back(bar);
      bar->hide();
    }
  if (QMdiSubWindow* sub = FrameOf(view)) sub->showMaximized();
}

void ProgramViews::EndPreview(QWidget* view) {
  if (!m_frame) return;
  // Undoes BeginPreview: the subwindow returns to normal size, the remembered bars come back and
  // the list is emptied, so a second call does not show bars the operator has hidden since.
  if (QMdiSubWindow* sub = FrameOf(view)) sub->showNormal();
  for (const QPointer<QToolBar>& bar : m_previewBars)
    if (bar) bar->show();
  m_previewBars.clear();
  // The mode's menu comes back in a new bar, or (with no menu for the mode) the old one shows.
  m_frame->menuBar()->show();
  // Comes after the menu bar is shown, since setting the mode's menu may put another bar in its
  // place.
  m_frame->SetModeMenu();
}

void ProgramViews::PostToMain(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  m_parts.sink->Post(message, wParam, lParam);
}

// Finds the open view of a kind as the painter the services draw through, or null when it is
// closed. The cast names LiftPainter, the base by which these widgets become a CDrawLift; the
// pointer may change its value in that step, so it must not be replaced by a reinterpreting cast.
CDrawLift* ProgramViews::OpenView(vexo::LiftViewKind kind) const {
  switch (kind) {
    case vexo::LiftViewKind::Street:
      return m_street ? static_cast<vexo::views::LiftPainter*>(m_street.data()) : nullptr;
    case vexo::LiftViewKind::State:
      return m_state ? static_cast<vexo::views::LiftPainter*>(m_state.data()) : nullptr;
    case vexo::LiftViewKind::Block:
      return m_block ? static_cast<vexo::views::LiftPainter*>(m_block.data()) : nullptr;
    case vexo::LiftViewKind::Provider:
      return m_provider ? static_cast<vexo::views::LiftPainter*>(m_provider.data()) : nullptr;
    case vexo::LiftViewKind::Group:
      return m_group ? static_cast<vexo::views::LiftPainter*>(m_group.data()) : nullptr;
    default:
      return nullptr;
  }
}

QPixmap ProgramViews::Picture(std::int32_t iconResource, QSize size) const {
  // The picture is fitted to the exact size without keeping its proportions: an icon of 32 by 16
  // asked for at 20 by 20 comes out square.
  return QPixmap::fromImage(
      vexo::views::LiftIcon(iconResource).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Blocks until the menu closes and gives null when the operator leaves it without choosing.
QAction* ProgramViews::Exec(QMenu& menu, QPoint screen) { return menu.exec(screen); }
