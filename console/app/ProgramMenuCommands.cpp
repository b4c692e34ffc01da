// The program's menu commands that belong to no single view: the About box, the print set-up,
// the address list's print, the smooth switch-off of all lifts, the loudspeaker check, save and
// close, the reload, the profile commands, the lift parameters' save and the structure export.
#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/RequestPort.h"
#include "common/link/http/TlsClientContext.h"
#include "console/app/ChildFrame.h"
#include "console/app/ZarvoProgram.h"
#include "console/app/dialogs/AboutDlg.h"
#include "console/app/dialogs/WaitBeginExecute.h"
#include "console/config/widgets/ServiceRequest.h"
#include "console/config/widgets/ServiceStructure.h"
#include "console/lifttools/voice/Sound.h"
#include "console/model/ParPultC.h"
#include "console/views/ViewTree.h"
#include "platform/resources/Resources.h"

namespace {

constexpr std::uint32_t kStrAskReload = 34104;
constexpr int kCancelledSeconds = 2;

// A structure or profile text that could not be made: logged and shown, the console goes on.
void Report(CZarvoApp& app, ProgramUi& ui, const ErrorXML& e) {
  app.m_log.PutErr(e.Text(), e.Code(), false);
  ui.ErrorBox(e.Text());
}

}  // namespace

// What the maintenance service's workers ask of the console: the journal event and the box, both
// taken to the GUI thread.
class ZarvoProgram::ServiceShellPort final : public vexo::ServiceShell {
 public:
  explicit ServiceShellPort(ZarvoProgram& program) : m_program(program) {}
  // Called on a worker's thread. The task captures its arguments by value because it may run after
  // this call has returned; true means that the event was handed over, not that it has been sent.
  bool SendEvent(std::int32_t kind, std::int32_t code, std::int32_t lift, std::int32_t value,
                 const std::wstring& text, std::span<const std::uint8_t> faultBits) override {
    // The span only borrows the caller's bytes, so they are parsed into an object of our own
    // before the hand-over. An empty span leaves the bits as constructed.
    CFaultBits bits;
    if (!faultBits.empty()) bits.Parse(faultBits);
    m_program.OnGui([&program = m_program, kind, code, lift, value, text, bits] {
      program.m_views->Services().SendEvent(
          static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(code),
          static_cast<std::uint32_t>(lift), static_cast<std::uint32_t>(value), text, bits);
    });
    return true;
  }
  void ShowBox(const std::wstring& text, vexo::ServiceBoxIcon) override {
    m_program.OnGui([&program = m_program, text] { program.m_ui->MessageBox(text); });
  }

 private:
  ZarvoProgram& m_program;
};

// Built together at the first use of the service and then reused. Members are destroyed from last
// to first, so the port goes before the TLS context it points to.
struct ZarvoProgram::ServiceParts {
  std::unique_ptr<TlsClientContext> tls;
  std::unique_ptr<CRequestPort> port;
  std::unique_ptr<ServiceShellPort> shell;
};

// Ties each command number to its action and to the console modes it is registered for: 34000, for
// example, is given modes 1 and 3 but not 2. The actions capture this, so they must not run once
// the program object is gone.
void ZarvoProgram::AddMenuCommands() {
  using vexo::AppCommands;
  m_views->SetSaveOnServer([this] { SaveOnServer(); });
  m_commands.Add(57664, AppCommands::kAnyMode, [this] { AboutCommand(); });
  m_commands.Add(57606, AppCommands::kAnyMode, [this] { PageSetupCommand(); });
  m_commands.Add(32797, AppCommands::kAnyMode, [this] { AddressPrintCommand(false); });
  m_commands.Add(32798, AppCommands::kAnyMode, [this] { AddressPrintCommand(true); });
  m_commands.Add(154, AppCommands::Modes({2}), [this] { GradOffAllCommand(); });
  m_commands.Add(32820, AppCommands::kAnyMode, [this] { SpeakerCheckCommand(); });
  m_commands.Add(34000, AppCommands::Modes({1, 3}), [this] { SaveAndCloseCommand(); });
  m_commands.Add(CViewTree::kCmdInsertPunct, AppCommands::Modes({3}),
                 [this] { m_views->TreeCommand(CViewTree::kCmdInsertPunct); });
  m_commands.Add(34032, AppCommands::Modes({3}), [this] { ReloadCommand(); });
  // Three commands share one handler, which passes the number on. It is captured by value since
  // the loop variable no longer exists when the command runs.
  for (const int command : {34042, 34043, 34048})
    m_commands.Add(command, AppCommands::Modes({1}), [this, command] { ProfileCommand(command); });
  m_commands.Add(34333, AppCommands::Modes({1}), [this] { SaveOnServer(); });
  m_commands.Add(34348, AppCommands::Modes({3}), [this] { ExportStructureCommand(); });
  m_commands.Add(34274, AppCommands::Modes({3}), [this] { ServiceStructureCommand(); });
  // This command acts on a lift, so it goes to the lift opener instead of the command table. The
  // opener may pass null when there is no current lift, and the command then does nothing.
  m_views->Opener().Add(34269, [this](CLift* lift) {
    if (lift) ServiceRequestCommand(*lift);
  });
  AddAudioPlayer();
}

// The option, when set, takes the place of the modal loop. It has to return QDialog's result
// codes, because GradOffAllCommand compares the result with Accepted.
int ZarvoProgram::RunMenuDialog(QDialog& dialog) {
  return m_options.runMenuDialog ? m_options.runMenuDialog(dialog) : dialog.exec();
}

void ZarvoProgram::AboutCommand() {
  zarvo::CAboutDlg dialog(m_version, m_frame.get());
  RunMenuDialog(dialog);
}

void ZarvoProgram::PageSetupCommand() {
  // Created at the first use and kept, so that the dialog opens next time with the settings chosen
  // before in this run.
  if (!m_pageSetup) m_pageSetup = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPageSetupDialog dialog(m_pageSetup.get(), m_frame.get());
  RunMenuDialog(dialog);
}

void ZarvoProgram::AddressPrintCommand(bool preview) {
  CViewTree* tree = m_views->Tree();
  if (!tree) return;
  // The tree's window is brought to the front first. A frame outside an MDI area has no mdiArea(),
  // and printing then goes on without the activation.
  if (CChildFrame* frame = m_frame->Frame(DocKind::kTree); frame && frame->mdiArea())
    frame->mdiArea()->setActiveSubWindow(frame);
  preview ? tree->OnFilePrintPreview() : tree->OnFilePrint();
}

// Supplies the question, the countdown and the journal event as callbacks, and leaves the order of
// these steps to SmoothSwitchOffAll.
void ZarvoProgram::GradOffAllCommand() {
  vexo::GradOffAllEnv env;
  env.root = &m_root;
  env.ask = [this](const std::wstring& text) { return m_ui->AskYesNo(text); };
  // Only a countdown that ends in Accepted gives true. A text the dialog hands back meanwhile is
  // shown for kCancelledSeconds, that is 2 seconds.
  env.countdown = [this](int seconds) {
    CWaitBeginExecute dialog(
        seconds, [this](const std::wstring& text) { m_ui->InfoMsg(text, false, kCancelledSeconds); },
        m_frame.get());
    return RunMenuDialog(dialog) == QDialog::Accepted;
  };
  // The event's kind is 3 and the code travels in the value position, after a zero code and a zero
  // lift: code 5 goes out as (3, 0, 0, 5, text).
  env.sendEvent = [this](std::uint32_t code, const std::wstring& text) {
    m_views->Services().SendEvent(3, 0, 0, code, text, CFaultBits{});
  };
  vexo::SmoothSwitchOffAll(env);
}

void ZarvoProgram::SpeakerCheckCommand() {
  // The ring plays the program folder's "ringin.wav" when start-up found it, else the built-in one.
  if (m_sound) m_sound->Put(CSound::kRing);
}

void ZarvoProgram::SaveAndCloseCommand() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  vexo::SaveCloseEnv env;
  env.root = &m_root;
  env.users = m_root.m_users.get();
  env.saveWindowPositions = [this] { SaveWindowPositions(); };
  env.saveAll = [this] { return m_root.SaveAll(); };
  env.message = [this](const std::wstring& text) { m_ui->MessageBox(text); };
  env.report = [this](const ErrorXML& e) { Report(m_app, *m_ui, e); };
  // The close goes after the cursor is back: the frame's close may still ask.
  bool close = false;
  // The callback only sets the flag, which it holds by reference; it must therefore not be called
  // after this method returns.
  env.close = [&close] { close = true; };
  vexo::SaveAndClose(env);
  QApplication::restoreOverrideCursor();
  if (close) m_frame->close();
}

void ZarvoProgram::ReloadCommand() {
  // Asked before anything is touched, so a No leaves the links, dialogs and views as they were.
  if (!m_ui->AskYesNo(StrFromRes(kStrAskReload))) return;
  // The tools' links and the tool dialogs name lifts of the structure that goes.
  m_link.DropToolLinks();
  m_views->CloseToolDialogs();
  // The views hold the lifts the reload replaces.
  m_frame->CloseAllDocuments();
  m_root.Reload();
  // Opened last, since the new views have to be built on the structure that Reload has just put in
  // place.
  m_frame->OpenDefaultViews(CurrentViewKind());
}

// The profile's kind and text are read at the moment of the call, so each command builds its own
// environment instead of keeping one. The callbacks work on the live root and the user interface.
vexo::ProfileCommandEnv ZarvoProgram::ProfileEnv() {
  vexo::ProfileCommandEnv env;
  env.working = &m_root;
  env.profileKind = m_root.TypProfil;
  env.profileText = m_root.GetProfileText();
  env.ask = [this](const std::wstring& text) { return m_ui->AskYesNo(text); };
  env.saveWindowPositions = [this] { SaveWindowPositions(); };
  env.save = [this](const std::wstring& code, const std::wstring& text) {
    return m_root.SaveProfile(code, text);
  };
  env.log = [this](const std::wstring& text) { Put(text); };
  env.infoMsg = [this](const std::wstring& text, bool red, int seconds) {
    m_ui->InfoMsg(text, red, seconds);
  };
  return env;
}

// An ErrorXML ends here, logged and shown through Report; an exception of another type goes on to
// the caller.
void ZarvoProgram::ProfileCommand(int command) {
  try {
    vexo::RunProfileCommand(command, ProfileEnv());
  } catch (const ErrorXML& e) {
    Report(m_app, *m_ui, e);
  }
}

void ZarvoProgram::SaveOnServer() {
  try {
    vexo::SaveLiftParamsOnServer(ProfileEnv());
  } catch (const ErrorXML& e) {
    Report(m_app, *m_ui, e);
  }
}

// The suggested folder is a sibling of the program's: /opt/console gives /opt/VEXODomain.
// lexically_normal folds the ".." in the text alone, without looking at the disk, so the folder
// need not exist.
void ZarvoProgram::ExportStructureCommand() {
  // The importing system looks beside the console's folder.
  const std::filesystem::path folder = (m_programDir / ".." / "VEXODomain").lexically_normal();
  const std::wstring name = L"CopiedTeam.xml";
  std::optional<std::filesystem::path> chosen;
  // The option supplies the file in place of the dialog. Either way an empty result means that the
  // user cancelled, and nothing is written.
  if (m_options.chooseExportFile) {
    chosen = m_options.chooseExportFile(folder, name);
  } else {
    QFileDialog dialog(m_frame.get(), QString(), QString::fromStdString((folder / name).string()),
                       QStringLiteral("Struct(*.xml)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets ".xml".
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = std::filesystem::path(dialog.selectedFiles().first().toStdString());
  }
  if (!chosen) return;
  try {
    // The file carries the lifts' link keys: it is written whole or not at all, owner-only.
    m_root.SaveXmlText(*chosen);
  } catch (const ErrorXML& e) {
    Report(m_app, *m_ui, e);
  }
}

// Fills env for a service dialog. With no current connection, or with the service switched off in
// it, the result is false and env stays untouched. On success env holds plain pointers to the log
// and to the parts in m_service, so these must live longer than the dialog that receives it.
bool ZarvoProgram::ServiceEnvOf(vexo::ServiceEnv& env) {
  // Only where the default connection uses the maintenance service.
  const CParPultC* connection = CurrentConnection();
  if (!connection || !connection->EnableService) return false;
  if (!m_service) {
    m_service = std::make_shared<ServiceParts>();
    m_service->tls = TlsClientContext::Make(m_app.m_log, m_programDir);
    m_service->port = std::make_unique<CRequestPort>(m_app.m_log, m_programDir);
    m_service->port->SetContext(m_service->tls.get());
    m_service->shell = std::make_unique<ServiceShellPort>(*this);
  }
  // Set on each call, not just when the port is made, because the current connection may have
  // changed since.
  m_service->port->SetUrl(connection->URLService);
  env.log = &m_app.m_log;
  env.port = m_service->port.get();
  env.shell = m_service->shell.get();
  env.user = m_root.m_userName;
  env.reasons = m_list.ListReasonsServing;
  return true;
}

void ZarvoProgram::ServiceStructureCommand() {
  vexo::ServiceEnv env;
  // Without the service the command ends silently, with no box.
  if (!ServiceEnvOf(env)) return;
  vexo::CServiceStructure dialog(m_root, std::move(env), m_frame.get());
  RunMenuDialog(dialog);
}

void ZarvoProgram::ServiceRequestCommand(CLift& lift) {
  vexo::ServiceEnv env;
  if (!ServiceEnvOf(env)) return;
  vexo::CServiceRequest dialog(m_root, lift, std::move(env), m_frame.get());
  RunMenuDialog(dialog);
}

// Saves the placement of each document window that exists and then of the main frame; kinds with
// no open window are skipped. With no main frame there is nothing to save.
void ZarvoProgram::SaveWindowPositions() {
  if (!m_frame) return;
  for (const DocKind kind : {DocKind::kTree, DocKind::kTab, DocKind::kBlk, DocKind::kGrp, DocKind::kStreet,
                             DocKind::kProvider, DocKind::kLog})
    if (CChildFrame* frame = m_frame->Frame(kind)) frame->SavePlacement();
  m_frame->SavePlacement();
}
