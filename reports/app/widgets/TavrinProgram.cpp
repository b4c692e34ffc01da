/*
 * Ties the application object, the main frame, the report dialogs and the connection dialog into
 * one program. InitInstance builds them in order: folders, frame, commands, pictures, connection,
 * and then shows the frame. Menu commands are closures that build their dialog or view when
 * chosen, from the application's root and database connections. Requests from other threads reach
 * the GUI thread as queued calls or posted events; a question makes its caller wait for the
 * answer. A lost link comes in through Post and ends with one box and the closing of the frame.
 */
#include "reports/app/widgets/TavrinProgram.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QThread>

#include "common/link/disp/DispMsg.h"
#include "console/app/dialogs/Connect.h"
#include "console/app/dialogs/GuiHandover.h"
#include "console/config/widgets/ParamConnect.h"
#include "platform/process/Process.h"
#include "reports/app/ReportCommands.h"
#include "reports/app/ReportSources.h"
#include "reports/app/TavrinLineInfo.h"
#include "reports/app/widgets/IdleLift.h"
#include "reports/app/widgets/AboutDlg.h"
#include "reports/app/widgets/EpisodeDlgs.h"
#include "reports/app/widgets/JournalView.h"
#include "reports/app/widgets/SavedVoiceDlg.h"

namespace vexo::tavrin {

namespace {

// A thread message for the GUI thread.
class ThreadMessage : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Registered once, at first use; the initialisation of a local static is thread-safe, which
    // matters because Post may come from any thread.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  ThreadMessage(std::uint32_t m, std::uintptr_t w) : QEvent(Kind()), message(m), wParam(w) {}
  std::uint32_t message;
  std::uintptr_t wParam;
};

// Tavrin talks to no cabin: the connection dialog finds no sound devices, and its sound tests run
// nothing.
class NoSoundTest final : public ISoundTest {
 public:
  void Start(int, int, const std::wstring&) override {}
  void SwitchToPlayback() override {}
  void Feed(std::span<const std::uint8_t>) override {}
  void Stop() override {}
  bool IsRunning() const override { return false; }
};
class NoSound final : public IConnectAudio {
 public:
  std::vector<std::wstring> WaveInNames() const override { return {}; }
  std::vector<std::wstring> WaveOutNames() const override { return {}; }
  ISoundTest& SoftTest() override { return m_test; }
  ISoundTest& HardTest() override { return m_test; }
  void PlayLoop(int) override {}
  void StopSound() override {}

 private:
  // One idle test object serves as both the soft and the hard test, since it holds no state.
  NoSoundTest m_test;
};

// Puts the program's name before the arguments with single spaces and no quoting: the arguments a
// and b give "Tavrin a b".
std::wstring JoinedLine(const std::vector<std::wstring>& args) {
  std::wstring line = L"Tavrin";
  for (const auto& a : args) line += L" " + a;
  return line;
}

}  // namespace

TavrinProgram::TavrinProgram(Options options) : m_options(std::move(options)) {
  AppEnv env;
  // An empty option falls back to the folder of the running program file.
  env.moduleFolder = m_options.moduleFolder.empty() ? OwnProgramPath().parent_path() : m_options.moduleFolder;
  env.dataFolder = m_options.dataFolder;
  env.main = this;
  env.remote = m_options.remote;
  // Boxes asked for on a worker wait for the GUI thread's turn; the worker goes on.
  env.errorBox = [this](const std::wstring& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { ErrorBox(text); }, Qt::QueuedConnection);
  };
  env.infoMsg = [this](const std::wstring& text, bool, int) {
    QMetaObject::invokeMethod(
        this, [this, text] { InfoBox(text); }, Qt::QueuedConnection);
  };
  // Unlike the boxes above this cannot just be queued, because the caller needs the answer.
  env.ask = [this](const std::wstring& text) { return AskOnGui(text); };
  env.killLinkTimer = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Tested when the queued call runs, as the request can come before the frame exists or
          // after it is gone.
          if (m_frame) m_frame->StopLinkTimer();
        },
        Qt::QueuedConnection);
  };
  m_app = std::make_unique<CTavrinApp>(std::move(env));
}

TavrinProgram::~TavrinProgram() {
  // The frame's callbacks reach into m_app, so the frame has to go first.
  m_frame.reset();
  m_app.reset();
}

void TavrinProgram::ErrorBox(const std::wstring& text) {
  if (m_options.errorBox) return m_options.errorBox(text);
  // A hidden frame is no parent for a box; during start-up, before the frame is shown, the box
  // stands alone.
  QMessageBox::critical(m_frame && m_frame->isVisible() ? m_frame.get() : nullptr, QStringLiteral("Tavrin"),
                        QString::fromStdWString(text));
}

void TavrinProgram::InfoBox(const std::wstring& text) {
  if (m_options.infoBox) return m_options.infoBox(text);
  QMessageBox::information(m_frame && m_frame->isVisible() ? m_frame.get() : nullptr,
                           QStringLiteral("Tavrin"), QString::fromStdWString(text));
}

StartShell::Answer TavrinProgram::AskBox(const std::wstring& text) {
  if (m_options.askBox) return m_options.askBox(text);
  // The active window is the parent, so that a question asked during the connect lies over the
  // dialog in front. Closing the box without a choice counts as Cancel.
  switch (QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Tavrin"),
                                QString::fromStdWString(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return StartShell::Answer::Yes;
    case QMessageBox::No:
      return StartShell::Answer::No;
    default:
      return StartShell::Answer::Cancel;
  }
}

StartShell::Answer TavrinProgram::AskOnGui(const std::wstring& text) {
  // An aborted connect asks nothing more.
  if (QThread::currentThread() != thread() && m_app->AbortFlag().load()) return StartShell::Answer::Cancel;
  // The answer is shared with the closure and not kept on this stack: an abort can end the wait
  // while the box is still pending or open, and a late answer then still has a place to go. It
  // starts as Cancel.
  auto answer = std::make_shared<StartShell::Answer>(StartShell::Answer::Cancel);
  if (!RunOnGuiThread(
          *this, [this, answer, text] { *answer = AskBox(text); }, m_app->AbortFlag()))
    return StartShell::Answer::Cancel;
  return *answer;
}

// A notice from the folder step is shown and start-up goes on; a frame that cannot be created or a
// connection dialog that is not accepted ends it with false.
bool TavrinProgram::InitInstance() {
  if (auto notice = m_app->StartFolders(JoinedLine(m_options.args))) InfoBox(*notice);

  KeepAliveEnv keep;
  // The closures below keep this reference, so the sender must outlive the frame's use of them;
  // the destructor drops the frame before the application object for that reason too.
  CSendRemoteDisp& sender = m_app->Root().m_sender;
  keep.givenUp = [&sender] { return sender.LostCount(); };
  keep.lastSend = [&sender] { return sender.LastSendTime(); };
  keep.sendEmpty = [&sender] { sender.Put(CDispMsg{}); };
  keep.stopTimer = [this] { m_frame->StopLinkTimer(); };
  // Posted and not called directly, so the box and the close run from the event loop and not
  // inside the keep-alive's own check.
  keep.postLinkLost = [this](std::uintptr_t who) { Post(kMsgLinkLost, who, 0); };
  keep.log = [this](const std::wstring& line) { m_app->Put(line); };
  m_frame = std::make_unique<CMainFrame>(std::move(keep), [this] { m_app->StopRoot(); });
  if (!m_frame->OnCreate()) return false;
  // Needs the frame that OnCreate has set up, and creates the report documents that the later
  // commands refer to.
  InstallCommands();
  InstallVoiceAndJournal();
  m_frame->ShowRecentFiles(m_app->m_recentFiles.Files());

  m_app->TakeLine(CTavrinLineInfo::Parse(m_options.args));
  // The event texts came with the application object; the pictures are read before the log-on.
  m_pictures.emplace();
  if (!RunConnectDialog()) return false;
  m_frame->setWindowTitle(QString::fromStdWString(m_app->FrameTitle()));
  m_frame->resize(900, 600);
  // Shown after the log-on has succeeded, so a cancelled connection dialog leaves no main window
  // flashing up.
  m_frame->show();
  return true;
}

void TavrinProgram::InstallCommands() {
  // The journal view and the other reports come with their own windows; until then they stay greyed.
  m_frame->SetCommand(kCmdExit, [this] { m_frame->close(); });
  m_documents = std::make_unique<ReportDocuments>(ReportDocuments::Env{
      m_frame.get(), m_app.get(), [this](const std::wstring& t) { InfoBox(t); },
      [this](const std::wstring& t) { ErrorBox(t); }});
  m_documents->Install();
  m_frame->SetCommand(kCmdIdleLift, [this] {
    IdleSources sources;
    // The event source is built when the dialog asks for it, with the options the user has set by
    // then, and not when the command starts.
    sources.events = [this](const IdleOptions& o) {
      return std::make_unique<DbIdleEvents>(&m_app->m_conn1, &m_app->m_conn2, o.faults,
                                            IdleExclusions{o.excludeKey, o.excludeCall, o.excludeStop});
    };
    sources.log = DetailLog();
    // The dialog lives on the stack and exec blocks until it closes, so the pointers it gets from
    // ReportEnv need to last for that call only.
    CIdleLift dlg(ReportEnv(), std::move(sources), m_frame.get());
    dlg.exec();
  });
  m_frame->SetCommand(kCmdDownTime, [this] {
    DownSources sources;
    sources.records = [this] { return std::make_unique<DbDriveRecords>(&m_app->m_conn1); };
    sources.log = DetailLog();
    CDownTime dlg(ReportEnv(), std::move(sources), m_frame.get());
    dlg.exec();
  });
  m_frame->SetCommand(kCmdAbout, [this] {
    CAboutDlg about(m_app->m_version, m_frame.get());
    about.exec();
  });
  InstallEpisodeReports();
}

// Shared body of the episode report commands: each run makes a fresh environment and a modal
// dialog of the given type.
template <class Dlg>
void TavrinProgram::RunEpisodeReport() {
  ReportDlgEnv env = ReportEnv();
  EpisodeDbEnv db{&m_app->m_conn1, &m_app->m_conn2, m_app->Root().IdDB, nullptr};
  // Without the detail log db.log stays empty, which is how the dialog is told to write none.
  if (m_app->m_detailLog) db.log = [this](const std::wstring& line) { m_app->Put(line); };
  Dlg dlg(std::move(env), std::move(db));
  // The constructor takes no parent, so it is set afterwards. The window flags are passed along
  // because setParent without them would clear them and turn the dialog into a plain child widget
  // inside the frame.
  dlg.setParent(m_frame.get(), dlg.windowFlags());
  dlg.exec();
}

void TavrinProgram::InstallEpisodeReports() {
  m_frame->SetCommand(32804, [this] { RunEpisodeReport<CPril1>(); });
  m_frame->SetCommand(32805, [this] { RunEpisodeReport<CPril2>(); });
  m_frame->SetCommand(32806, [this] { RunEpisodeReport<CPril3>(); });
  m_frame->SetCommand(32807, [this] { RunEpisodeReport<CPril4>(); });
  m_frame->SetCommand(32808, [this] { RunEpisodeReport<CPril5>(); });
  m_frame->SetCommand(32847, [this] { RunEpisodeReport<CPril6>(); });
}

// Hands out pointers into the application object and the documents, owning nothing. It
// dereferences m_documents, so it must not be called before InstallCommands has created them.
ReportDlgEnv TavrinProgram::ReportEnv() {
  return ReportDlgEnv{&m_app->Root(), &m_documents->Formed(), &m_app->m_profile, nullptr, nullptr};
}

std::function<void(const std::wstring&)> TavrinProgram::DetailLog() {
  // The setting is read at the call: a dialog already holding the function keeps it, and an empty
  // function means no detail lines.
  if (!m_app->m_detailLog) return nullptr;
  return [this](const std::wstring& text) { m_app->Log(text, false); };
}

bool TavrinProgram::RunConnectDialog() {
  // Static, so the pointer put into the environment stays valid for as long as the process uses
  // it.
  static NoSound sound;
  ConnectEnv env;
  env.log = &m_app->m_log;
  env.waitThreadStop = [this](const std::atomic<std::uint32_t>& running, std::wstring_view name) {
    m_app->WaitWorkers(running, std::wstring(name), true);
  };
  env.list = &m_app->List();
  env.root = &m_app->ConnectRoot();
  env.audio = &sound;
  env.param = this;
  env.host = this;
  env.broadcast = this;
  env.abort = &m_app->AbortFlag();
  env.options = &m_connectOptions;
  // One Tavrin per connection and user; a console of the same user is no obstacle.
  env.lockFolder = m_app->m_dataFolder / "TavrinLocks";
  // Qt's offscreen platform has nobody to answer a dialog, so such a run is marked as unattended.
  env.unattended = QGuiApplication::platformName() == QStringLiteral("offscreen");
  CConnect::Boxes boxes;
  boxes.error = [this](const std::wstring& t) { ErrorBox(t); };
  boxes.info = [this](const std::wstring& t) { InfoBox(t); };
  boxes.ask = [](const std::wstring& t) {
    return QMessageBox::question(nullptr, QStringLiteral("Tavrin"), QString::fromStdWString(t)) ==
           QMessageBox::Yes;
  };
  CConnect dialog(env, m_frame.get(), boxes);
  const bool ok = m_options.runConnect ? m_options.runConnect(dialog) : dialog.exec() == QDialog::Accepted;
  // The lock is moved out of the session before the dialog is destroyed, and is then held by this
  // object for the rest of its life. After a refusal or cancel it stays with the session.
  if (ok) m_instanceLock = dialog.Session().TakeInstanceLock();
  return ok;
}

void TavrinProgram::StartFrameTimer(int id, int) {
  // The console's keep-alive is Tavrin's timer 0; the clock has no place here.
  if (id == kFrameTimerKeepAlive && m_frame) m_frame->StartLinkTimer(kLinkTimerMs);
}

bool TavrinProgram::Run(CPult& entry, bool isNew) {
  CParamConnect dialog(entry, m_app->List(), isNew ? ParamConnect::Mode::New : ParamConnect::Mode::Change,
                       false, nullptr, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

void TavrinProgram::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
  // The event queue takes ownership of the message and postEvent may be called from any thread.
  // The third argument is not carried.
  QCoreApplication::postEvent(this, new ThreadMessage(message, wParam));
}

void TavrinProgram::customEvent(QEvent* event) {
  // Foreign event types go on to QObject; a thread message other than kMsgLinkLost is dropped here
  // without effect.
  if (event->type() != ThreadMessage::Kind()) return QObject::customEvent(event);
  const auto* m = static_cast<ThreadMessage*>(event);
  if (m->message == kMsgLinkLost) OnLinkLost(m->wParam);
}

void TavrinProgram::OnLinkLost(std::uintptr_t) {
  // The keep-alive, the link and the server's stop may all report one loss.
  if (m_linkLostShown) return;
  // Set before the box opens, because the modal box runs an event loop in which a second report of
  // the loss can be delivered. With the flag set later, that report would open another box over
  // the first. It is not cleared again, so one program run shows the loss once.
  m_linkLostShown = true;
  if (m_frame) m_frame->StopLinkTimer();
  ErrorBox(ResText(kStrLinkLost));
  // The frame is tested anew, since events handled while the box was open may have changed things.
  if (m_frame) m_frame->close();
}

void TavrinProgram::ExitInstance() { m_app->ExitInstance(); }

void TavrinProgram::InstallVoiceAndJournal() {
  m_frame->SetCommand(kCmdSavedVoice, [this] {
    ReportDlgEnv env{&m_app->Root(), &m_documents->Formed(), &m_app->m_profile, nullptr, nullptr};
    CSavedVoiceDlg dlg(
        std::move(env), [this] { return MakeJournalTalkSources(&m_app->m_conn1, &m_app->m_conn2); },
        m_app->m_soundFolder, m_frame.get());
    dlg.exec();
  });
  m_frame->SetCommand(kCmdJournalView, [this] {
    auto view = std::make_unique<CJournalView>(
        CJournalView::Env{&m_app->Root(), &m_app->m_conn1, Pictures(), nullptr, nullptr, nullptr, nullptr, nullptr});
    // If no events are selected the view is still owned here and is deleted on return, so no empty
    // frame opens.
    if (!view->SelectEvents()) return;
    view->OnInitialUpdate();
    // Kept because release empties the smart pointer when the view passes to the frame, while its
    // title is still needed for the child window.
    CJournalView* shown = view.get();
    m_frame->OpenJournalFrame(view.release())->setWindowTitle(shown->windowTitle());
  });
}

}  // namespace vexo::tavrin
