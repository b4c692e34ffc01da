/*
 * Builds the console's parts, ties them together through callbacks and runs them from start to
 * exit. The constructor does the wiring, InitInstance starts the log, makes the frame, runs the
 * connection dialog and opens the views, and Run then holds the Qt event loop until the program
 * quits or an exception ends it. Menu commands reach their handlers through m_commands, filtered
 * by the console mode in m_mode. Work from other threads is queued to the GUI thread by OnGui, and
 * thread messages go on from there through m_threadMessages. The working root m_root and the
 * connection list m_list are the state the handlers share.
 */
#include "console/app/ZarvoProgram.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/link/dsp/dbus/VEXODspBus.h"
#include "common/link/errors/ErrorDisplay.h"
#include "common/link/errors/ErrorXML.h"
#include "console/app/ChildFrame.h"
#include "console/app/ProgramDrivLiftNew.h"
#include "console/app/dialogs/InfoMsg.h"
#include "console/app/ProgramEntryLists.h"
#include "console/app/ProgramPasswords.h"
#include "console/app/ProgramPanora.h"
#include "console/app/ProgramToolDialogs.h"
#include "console/app/RootConnect.h"
#include "console/app/dialogs/Connect.h"
#include "console/app/dialogs/DialReconnect.h"
#include "console/app/dialogs/NewError.h"
#include "console/app/dialogs/OperMsg.h"
#include "console/app/dialogs/ReasonLTC.h"
#include "console/app/dialogs/ViewLift.h"
#include "console/app/dialogs/VoiceLoop.h"
#include "console/app/dialogs/WaitLoad.h"
#include "console/config/SetPasswLogic.h"
#include "console/config/widgets/DialogBoxesQt.h"
#include "console/config/widgets/FindLiftByLU.h"
#include "console/config/widgets/GrafStatictic.h"
#include "console/config/widgets/ParamConnect.h"
#include "console/config/widgets/StatLift.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/config/widgets/RootDialogs.h"
#include "console/config/widgets/SaveProfile.h"
#include "console/model/JourRecord.h"
#include "console/model/LiftB.h"
#include "console/model/ParPultC.h"
#include "console/model/UserRights.h"
#include "console/shell/FormPath.h"
#include "console/shell/MenuCommands.h"
#include "console/shell/ShellPorts.h"
#include "console/shell/Startup.h"
#include "console/users/PasswEntry.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/ChangeUser.h"
#include "console/users/widgets/UserBoxesQt.h"
#include "console/views/OwnerDrawn.h"
#include "console/views/ViewLog.h"
#include "console/views/ViewTree.h"
#include "platform/audio/PortAudioBackend.h"
#include "platform/audio/Wave.h"
#include "platform/files/PrivateFiles.h"
#include "platform/geometry/MulDiv.h"
#include "platform/paths/Paths.h"
#include "console/app/ProgramEntryLists.h"
#include "console/app/ProgramTreeUsers.h"
#include "console/app/ProgramParamLift.h"
#include "console/app/ProgramPasswords.h"
#include "platform/process/DocumentOpener.h"
#include "platform/process/Process.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/Profile.h"
#include "platform/resources/ResSound.h"
#include "platform/resources/Resources.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

// Gives the resource's text or, when it is missing, S and the number: id 33208 without text reads
// S33208, so a gap in the resources shows up instead of leaving an empty message.
std::wstring Res(std::uint32_t id) { return vexo::LoadResString(id).value_or(L"S" + std::to_wstring(id)); }

// Posted once at the end of InitInstance; m_threadMessages does not handle it itself and passes it
// on to the views.
constexpr std::uint32_t kMsgShowDynamics = 34037;
constexpr const wchar_t* kNoConnectUnattended =
    L"Подключение не удалось, а ответить окну подключения без экрана некому: Zarvo завершается "
    L"(причина в журнале LogZarvoBad)";

// Turns a failure to get the system keys into an empty result, with the reason left in error. The
// constructor calls this for m_cipher and the text waits in m_cipherError until InitInstance has
// started the log. The connection list then gets a null cipher. Because the text is written during
// construction, m_cipherError has to be declared before m_cipher.
std::optional<vexo::IdeaSettingsCipher> InstallationCipher(std::wstring& error) {
  try {
    return vexo::IdeaSettingsCipher::FromSystemKeys();
  } catch (const ErrorXML& e) {
    error = e.Text();
    return std::nullopt;
  }
}

}  // namespace

// Applies to the whole application. The sans-serif hint lets Qt choose a similar face where
// Liberation Sans is not installed.
void SetDialogFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

// Qt's offscreen platform has no display, so a modal box there would wait for an answer that
// nobody can give.
bool QtProgramUi::Unattended() const {
  return QGuiApplication::platformName() == QStringLiteral("offscreen");
}

// True means the text has gone to standard error, and to the log if SetLog gave one, so the caller
// must not open a modal box for it. False means a display is there and nothing has been written
// yet.
bool QtProgramUi::TellUnattended(const std::wstring& text) {
  if (!Unattended()) return false;
  std::fprintf(stderr, "Zarvo: %s\n", vexo::ToUtf8(text).c_str());
  std::fflush(stderr);
  if (m_log) m_log(text);
  return true;
}

void QtProgramUi::MessageBox(const std::wstring& text) {
  if (TellUnattended(text)) return;
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Ok);
  box.exec();
}

void QtProgramUi::ErrorBox(const std::wstring& text) {
  if (TellUnattended(text)) {
    // Shown all the same, for a screenshot, but it holds nothing up.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                                QMessageBox::Ok);
    // The box is on the heap because show() returns at once and a local one would vanish with the
    // function; closing it deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Ok);
  box.exec();
}

CloseAnswer QtProgramUi::AskYesNoCancel(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return CloseAnswer::kYes;
    case QMessageBox::No:
      return CloseAnswer::kNo;
    // Escape and the window's close button land here too, so leaving the question without a choice
    // cancels.
    default:
      return CloseAnswer::kCancel;
  }
}

bool QtProgramUi::AskYesNo(const std::wstring& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Zarvo"), QString::fromStdWString(text),
                  QMessageBox::Yes | QMessageBox::No);
  // Anything but an explicit Yes counts as a refusal.
  return box.exec() == QMessageBox::Yes;
}

void QtProgramUi::InfoMsg(const std::wstring& text, bool red, int seconds) {
  ::InfoMsg::Show(text, red, seconds, QApplication::activeWindow());
}

// Members are initialised in the order the class declares them, and that order matters: m_root
// takes the alarm list from m_views, m_link takes the services from it, and m_voice uses
// m_soundCard. Where two parts need each other, one gets only an address or a lambda and must not
// use it before construction ends. An interface given in the options replaces the own object: with
// options.ui set, m_ownUi stays null and m_ui points at the caller's object, which has to stay
// alive as long as the program uses it.
ZarvoProgram::ZarvoProgram(Options options)
    : m_options(std::move(options)),
      m_programDir(m_options.programDir.empty() ? vexo::ProgramDir() : m_options.programDir),
      m_dataFolder(m_options.dataFolder.empty() ? vexo::UserDataDir() : m_options.dataFolder),
      m_ownUi(m_options.ui ? nullptr : std::make_unique<QtProgramUi>()),
      m_ui(m_options.ui ? m_options.ui : m_ownUi.get()),
      m_ownRoot(m_options.root ? nullptr : std::make_unique<RootConnect>(m_root)),
      m_start(m_options.root ? m_options.root : m_ownRoot.get()),
      m_app(CZarvoApp::Options{m_dataFolder, {}}),
      m_packetLog(m_app.m_log, m_app.m_remLog),
      m_cipher(InstallationCipher(m_cipherError)),
      m_list(m_dataFolder, vexo::SettingsEnv{this, m_cipher ? &*m_cipher : nullptr}),
      m_startShell(ProgramStartShell::Parts{
          &m_abort, &m_app, &m_list, this, &m_clock,
          [this](const CJourRecord& r) { return m_start->Event(r); }, [this] { return m_passwordGiven; },
          vexo::PictureEnv{&m_pictureLoader, this, {m_programDir, m_dataFolder}},
          [this] {
            if (m_voice) m_voice->Serial().Stop();
          }}),
      m_views(std::make_unique<ProgramViews>(ProgramViews::Parts{
          &m_root, &m_app, this, this, &m_mode,
          [this](const std::wstring& text) { return m_ui->AskYesNo(text); },
          [this](const std::wstring& text) { m_ui->ErrorBox(text); },
          [this](const std::wstring& text) { RunReconnect(text); }, [this] { m_link.RemoveDeadToolLinks(); },
          [this](int waiting, int now) {
            // m_sound is made only in the constructor's body, hence the check.
            if (m_sound) m_sound->Remind(waiting, now);
          },
          [this](int mode) { m_mode = mode; }, m_options.userBoxes,
          [this](std::uint32_t unit) { return m_link.ToolStart(unit); }, [this] { return UnitRoute(); },
          [this] {
            // With no matching entry in the connection list the service counts as off.
            const CParPultC* connection = CurrentConnection();
            return connection && connection->EnableService;
          },
          [this] { return m_link.ToolPort(); }, m_programDir,
          [this](double latitude, double longitude) { OpenMap(latitude, longitude); },
          [this] { ShowDynamicsCommand(); }, m_options.chooseImportFile})),
      m_link(ProgramLink::Parts{&m_root, &m_app.m_inpEventQueue, &m_list, &m_views->Services(), &m_abort,
                                &m_openDialog, &m_packetLog, this}),
      m_root(RootEnv{this, this, m_views.get(), nullptr, &m_views->AlarmList(), &m_startShell},
             std::make_unique<CTabUserDispCfg>([this](const std::wstring& text) { Put(text); })),
      m_ownAudio(m_options.audio ? nullptr : std::make_unique<vexo::PortAudioBackend>()),
      m_soundCard(m_options.audio ? m_options.audio : m_ownAudio.get()),
      m_voice(MakeVoice()),
      m_playWav(*m_soundCard, [this] { return m_list.NumWavOut; }),
      m_saveWav([this](const std::wstring& text) { Put(text); }),
      m_audio(*m_soundCard, m_voice->SoftTest(), m_voice->HardTest()),
      m_alarmSound(*m_soundCard, std::nullopt),
      m_clockTimers(),
      m_alarmClock(vexo::AlarmClock::Parts{
          &m_clockTimers, &m_alarmSound, this, [this] { return m_mode; }, [this] { return m_root.Timer; },
          [this] { return static_cast<int>(m_root.AlarmAdmin); }, [] { return vexo::OleDate::Now(); },
          [this](const std::wstring& text) { Put(text); }}),
      m_waitLoad(std::make_shared<CWaitLoad>()) {
  // The link is made without its voice parts and gets them here. The destructor sets them back to
  // null first, so the link never holds a pointer to a destroyed object.
  m_link.SetVoice(m_voice.get());
  m_link.SetRecorded(&m_playWav, &m_saveWav);
  m_views->SetToolDialogs(m_link.ToolDialogs());
  // The callback reads m_line when it runs, not now: the command line is parsed only in
  // InitInstance. The cast is needed because CurrentConnection gives a const pointer, while the
  // panel's parts take a mutable one to the same entry of m_list.
  m_views->ToolDialogs()->panoraParts = [this](vexo::tooldlg::CPanoraDlg::Parts& parts) {
    program::FillPanoraParts(
        parts, {&m_root, &m_list, m_line.extendedPanels,
                [this] { return const_cast<CParPultC*>(CurrentConnection()); },
                [this](const std::wstring& text, std::uint32_t code) { m_app.m_log.PutErr(text, code, false); }});
  };
  m_views->SetDrivLiftConsole([this] { return DrivLiftConsole(); });
  m_views->SetEditLiftRun(m_options.dialogBoxes, m_options.runEditLift);
  m_sound =
      std::make_unique<CSound>(CSound::Parts{m_soundCard, &m_clock, &m_app.m_locks, m_programDir, true, {}});
  m_views->SetAlarmClock(&m_alarmClock);
  m_views->SetDrivOptions(
      [this] {
        program::DrivConsoleOptions o;
        o.useVAD = m_list.UseVAD;
        o.fixedReaction = m_list.DisableCallOnly;
        o.directTalk = m_connectOptions.directGGSButton;
        o.enlarged = m_connectOptions.bigPanelLift;
        o.openCamera = m_connectOptions.avtoOpenVideo;
        return o;
      },
      [this](bool on) { SetShortDial(on); });
  // The link already holds the root's address, so the root can get its own way back to the link
  // only now that both exist.
  ConnectServerLink();
  AddCommands();
  if (m_ownUi) m_ownUi->SetLog([this](const std::wstring& text) { Put(text); });
  // The journal resolves each record's lift in the root's index: its lift and source columns and
  // its row commands name that lift.
  m_app.m_jourFile.SetLiftIndex(&m_root.LiftIndex);
  // Handles what Post has queued, so it runs on the GUI thread. Two messages are served here
  // because they need the root's sender or the frame; the others go to the views.
  m_threadMessages = [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The refresh fetched the lifts' states on the pool; they are applied here, on the GUI thread.
    if (message == vexo::kMsgApplyStatus) return m_root.m_sender.ApplyStatus();
    // The alarm clock's timer thread tells the tool bar's button here.
    if (message == vexo::kMsgAlarmButton) {
      // wParam carries the button's command number, and a non-zero lParam means pressed.
      if (m_frame) m_frame->PressButton(static_cast<int>(wParam), lParam != 0);
      return;
    }
    m_views->OnThreadMessage(message, wParam, lParam);
  };
  // An error may be reported on any thread, so the box is queued to the GUI thread with its own
  // copy of the text. The handler holds this object, which is why the destructor clears it.
  vexo::SetErrorDisplay([this](const std::wstring& text) { OnGui([this, text] { m_ui->ErrorBox(text); }); });
}

// Collects what the sound card and the serial voice device need from the program. Device numbers
// and options are passed as functions, so a change in m_list counts at the next read without
// building the voice again. The constructor's initialiser list calls this, so only members made
// before m_voice may be used directly; the lambdas reach the others later.
std::unique_ptr<vexo::ConsoleVoice> ZarvoProgram::MakeVoice() {
  vexo::ConsoleVoice::Parts parts;
  MultiGGS::Parts& card = parts.card;
  card.audio = m_soundCard;
  card.devices = [this] { return vexo::WaveDevices{m_list.NumWavIn, m_list.NumWavOut}; };
  card.options = [this] { return vexo::VoiceOptions{m_list.ShortDial, m_list.UseVAD}; };
  card.send = [this](const CDispMsg& message) { m_root.m_sender.Put(message); };
  card.voiceMode = [this] { return static_cast<std::uint8_t>(m_root.m_voicePoint); };
  // The identifier starts as zeros and takes the root's voice GUID from the front, so the GUID
  // must not be longer than Ident16.
  card.voiceIdent = [this] {
    CDispMsg::Ident16 ident{};
    std::copy(m_root.m_voiceGuid.begin(), m_root.m_voiceGuid.end(), ident.begin());
    return ident;
  };
  card.post = [this](std::uint32_t message, std::uintptr_t param) {
    m_views->Services().PostToDrivLift(message, param);
  };
  // Passed by address: setTalkDirection in DrivLiftConsole changes this same m_talk, so a new
  // direction needs no further call to the card.
  card.direction = &m_app.m_talk;
  parts.device.report = [this](const std::wstring& text, std::uint32_t code) { PutErr(text, code, true); };
  parts.report = [this](const std::wstring& text) { m_ui->ErrorBox(text); };
  return std::make_unique<vexo::ConsoleVoice>(std::move(parts));
}

// Puts together the parts for a lift control window. The plain values are a snapshot of the
// options at this call, while the callbacks read m_list when they run. TypVoiceCnv must therefore
// stay the same between voiceStart and voiceStop, or the stop would go to the path that was not
// started.
program::DrivLiftParts ZarvoProgram::DrivLiftConsole() {
  program::DrivLiftParts parts;
  parts.serialVoice = m_list.TypVoiceCnv != 0;
  parts.directTalk = m_connectOptions.directGGSButton;
  parts.askReasonOption = m_list.EnableReasonLTC;
  parts.fixedReaction = m_list.DisableCallOnly;
  parts.openVideo = m_connectOptions.avtoOpenVideo;
  const CParPultC* connection = CurrentConnection();
  parts.serviceRequest = connection && connection->EnableService;
  // The serial device's unit address and sub-argument are both 7.
  parts.voiceStart = [this](std::uint32_t lift) {
    // A non-zero TypVoiceCnv selects the serial converter on the port named in m_list.Port; zero
    // selects the sound card.
    if (m_list.TypVoiceCnv != 0)
      m_voice->Serial().Start(7, 7, vexo::ToUtf8(m_list.Port), lift);
    else
      m_voice->Card().Start(lift);
  };
  parts.voiceStop = [this] {
    // Reset before the wait, so the voiceIdent callback already gives the null identifier while
    // the last frames arrive. The wait holds the calling thread for one second.
    m_root.m_voiceGuid = m_root.m_nullGuid;
    // The server's last frames of the link still come in.
    m_clock.Sleep(std::chrono::milliseconds(1000));
    if (m_list.TypVoiceCnv != 0)
      m_voice->Serial().Stop();
    else
      m_voice->Card().Stop();
  };
  parts.setVoiceIdle = [this](bool idle) { m_app.m_voiceIdle = idle; };
  parts.setTalkDirection = [this](std::int32_t direction) {
    m_app.m_talk = static_cast<std::uint8_t>(direction);
    m_views->Services().PostToDrivLift(vexo::kMsgDrivVoice, 0);
  };
  parts.playSound = [this](int resource) { PlayResourceSound(resource); };
  parts.reportError = [this](const std::wstring& text) { PutErr(text, 0, true); };
  parts.logLine = [this](const std::wstring& text) { Put(text); };
  parts.askReason = [this](QPoint at) -> std::optional<std::wstring> {
    CReasonLTC dialog(
        m_list.ReasonLTC, at,
        [this](const std::wstring& question) {
          // CReasonLTC takes the answer as a number: 1 for yes, 2 for no and 0 for cancel.
          switch (m_ui->AskYesNoCancel(question)) {
            case CloseAnswer::kYes:
              return 1;
            case CloseAnswer::kNo:
              return 2;
            default:
              return 0;
          }
        },
        m_frame.get());
    // A cancelled dialog gives no value at all, which the caller can tell from an accepted reason
    // that is empty.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Reason();
  };
  return parts;
}

// Plays on a thread of its own, so loading and playing do not hold up the caller. The exchange
// sets the busy flag and returns its earlier value in one step: false lets this call through, true
// drops the request. Sounds started here therefore neither overlap nor queue up.
void ZarvoProgram::PlayResourceSound(int resource) {
  if (m_resourceSoundBusy.exchange(true)) return;  // the last one still plays
  // The earlier thread clears the flag as its last step, so this join waits only for it to return.
  if (m_resourceSound.joinable()) m_resourceSound.join();
  m_resourceSound = std::jthread([this, resource] {
    if (const auto bytes = vexo::LoadResSound(static_cast<std::uint32_t>(resource)))
      if (const auto sound = vexo::ReadWave(*bytes)) m_soundCard->Play(*sound, -1);
    // Reached whether or not the resource could be loaded and decoded; otherwise one missing sound
    // would leave the flag set and silence all later ones.
    m_resourceSoundBusy = false;
  });
}

// Gives the root its way to the server and the root's sender the surroundings of the remote link.
// Both work over the link's one event queue and use the same m_link for the tools and their port.
void ZarvoProgram::ConnectServerLink() {
  CRoot::ServerLink server;
  server.queue = &m_link.Events();
  server.tools = &m_link;
  server.toolPort = &m_link;
  server.gui = this;
  // The sinks' refusals of callers other than the server go to the main log.
  server.create = [this](std::shared_ptr<IVEXODsp>& out) {
    // The call fills a unique_ptr, and its ownership then moves into the root's shared_ptr. The
    // assignment happens whatever the result, so the caller has to judge by the returned code. The
    // time limit of 30000 ms is half a minute.
    std::unique_ptr<IVEXODsp> created;
    const vexo::HRESULT hr = CoCreateVEXODsp(created, std::chrono::milliseconds(30000),
                                             [this](const std::wstring& line) { Put(line); });
    out = std::move(created);
    return hr;
  };
  m_root.SetServerLink(std::move(server));
  vexo::RemoteLinkEnv remote;
  remote.display = m_waitLoad;
  remote.shell = this;
  remote.gui = this;
  remote.queue = &m_link.Events();
  remote.tools = &m_link;
  remote.toolPort = &m_link;
  remote.state = &m_root.m_serverState;
  remote.console = &m_link;
  remote.voice = &m_link;
  remote.alarms = &m_views->AlarmList();
  remote.packets = &m_packetLog;
  remote.runPacketLog = [this](bool on) {
    // Switching off only stops the log. Switching on makes the private folder before the log is
    // started.
    if (!on) return m_app.m_remLog.Stop();
    vexo::MakePrivateFolder(m_dataFolder / "LogZarvoRmt");
    m_app.m_remLog.Start();
  };
  m_root.m_sender.SetEnv(remote);
}

// Takes the parts apart before the members are destroyed. First go the references that others hold
// to this object's parts: dialogs, voice, error display and alarm clock. Then the timers stop,
// then the tools' port and the refresh. The frame is deleted last, after the views have dropped
// their pointer to it.
ZarvoProgram::~ZarvoProgram() {
  // Their registry is the link's.
  m_views->CloseToolDialogs();
  m_link.SetVoice(nullptr);
  m_link.SetRecorded(nullptr, nullptr);
  vexo::SetErrorDisplay(nullptr);
  m_views->SetAlarmClock(nullptr);
  m_clockTimers.Shutdown();
  m_alarmClock.Stop();
  // The tools' links and the refresh reach the root, which goes first.
  m_link.StopUtilPort();
  m_views->StopRefresh();
  m_views->SetFrame(nullptr);
  m_frame.reset();
}

// Brings the program to the point where Run can start the event loop. It returns false when the
// frame cannot be created or the connection dialog is not accepted. The order counts: the log is
// started before the first Put, the frame exists before the views are hosted, and the command line
// is parsed before the dialog, which takes its switches from m_line.
bool ZarvoProgram::InitInstance() {
  if (auto notice = NonStandardFolderNotice(m_programDir)) m_ui->MessageBox(*notice);
  vexo::MakePrivateFolder(m_dataFolder / "LogZarvoBad");
  m_app.m_log.Start();
  if (!m_cipher) Put(m_cipherError);
  m_version = vexo::ProgramVersion();
  LoadLanguageLibrary(
      m_programDir / "ZarvoRC", m_version,
      {[this](const std::wstring& t) { Put(t); }, [this](const std::wstring& t) { m_ui->ErrorBox(t); }});
  // The position in this list is the index in m_wavPresent, so clock.wav is number 1 below. The
  // list must hold at least as many names as m_wavPresent has entries.
  const char* wavs[] = {"Alarm.wav", "clock.wav", "ringin.wav", "stunned.wav", "Warn.wav"};
  std::error_code ec;
  // The form with an error code does not throw, so a folder that cannot be read just counts as
  // having no sounds.
  for (std::size_t i = 0; i < m_wavPresent.size(); ++i)
    m_wavPresent[i] = std::filesystem::exists(m_programDir / wavs[i], ec);
  // Without the file, m_alarmSound stays as it was constructed, with none set.
  if (m_wavPresent[1]) m_alarmSound.SetFile(m_programDir / "clock.wav");
  Put(vexo::Format(L"Start v%d.%d.%d.%d %s", int(m_version.major), int(m_version.minor), int(m_version.build),
                   int(m_version.revision), LoggedCommandLine(m_options.args)));
  CheckUserProfile();
  // Said once: the alarms still keep their timing, but nobody hears them.
  m_noSoundOutput = !m_soundCard->HasOutput();
  if (m_noSoundOutput) Put(kNoSoundOutput);

  m_frame = std::make_unique<CMainFrame>(*this);
  if (!m_frame->OnCreate()) return false;
  HostViews();
  m_frame->setWindowTitle(QStringLiteral("Zarvo"));
  for (std::size_t i = 0; i < m_days.size(); ++i) m_days[i] = m_frame->m_sDayName[i];
  for (std::size_t i = 0; i < m_months.size(); ++i) m_months[i] = m_frame->m_sMonthName[i];
  m_views->SetClockNames(m_days, m_months);

  m_line = ParseZarvoLine(m_options.args, m_options.passwordLine);
  vexo::views::SetHandCursorButtons(m_line.handCursor);
  // These bytes come from a console that restarted itself into this one through Restart. On an
  // ordinary start there are none, and bytes that do not decode are ignored, so the start goes on
  // as an ordinary one.
  if (const auto bytes = vexo::TakeHandoff()) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    if (const auto handoff = DecodeHandoff({data, bytes->size()})) {
      m_restartHistory = handoff->history;
      m_autoConnect = handoff->autoConnect;
      m_password = handoff->password;
      // The password is used without asking only when the earlier console also asked for an
      // automatic connection.
      m_passwordGiven = handoff->autoConnect;
    }
  }
  if (m_line.passwordGiven) {
    // A password on the command line replaces the one handed over, but m_autoConnect still decides
    // whether it is used. If the handoff has turned that off, m_passwordGiven becomes false and
    // MakeSwitches passes no password to the dialog.
    m_password = m_line.password;
    m_passwordGiven = m_autoConnect;
  }
  FillEventTexts(m_eventTexts);

  // A second start for this console's identity brings it forward.
  connect(&m_listener, &OpeningListener::opening, this, [this](quint32 identity) {
    if (m_frame) m_frame->OnOpeningZarvo(0, static_cast<std::intptr_t>(identity));
  });
  if (!m_listener.Listen()) Put(L"OpeningListener::Listen: the notices of a second start are not heard");

  if (!RunConnectDialog()) return false;
  SetFormFiles(m_programDir);
  m_connected = true;
  const ConnectResult result = m_start->Connected();
  // A configuration console starts in mode 3, every other connection in mode 2. Later changes come
  // through the setMode callback given to the views.
  m_mode = result.configConsole ? 3 : 2;
  // Only now are the settings complete: the connection dialog has filled m_connectOptions, and
  // RunConnectDialog has set m_connectRemote.
  m_views->SetSettings(ConsoleSettings());
  m_frame->LoadBitmaps(ToolEntries(m_list.UserCMD));
  m_frame->SetModeMenu();
  if (m_mode == 3) {
    m_frame->RestorePlacement(kShowNormal);
  } else {
    m_frame->StartWork();
    m_frame->RestorePlacement(kShowNormal);
    // OnTimer of the root is a stored value, not this class's method. Non-zero arms the alarm
    // clock, and the button is set to the same state.
    if (m_root.OnTimer != 0) m_alarmClock.Start();
    m_frame->PressButton(32812, m_root.OnTimer != 0);
  }
  // Does the clock timer's work once at once instead of waiting for its first tick.
  OnTimer(1);
  m_frame->EnableModeButtons();
  m_frame->OpenDefaultViews(CurrentViewKind());
  const QScreen* screen = m_frame->screen();
  // Adding 0.5 before the cast rounds to the nearest whole number, so 119.6 dots per inch become
  // 120. Without a screen 96 is used.
  m_tabHeight = TabStripHeight(screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96);
  // The notices concern only a connection that is linked and not remote. In mode 3 without a
  // domain nothing is shown.
  if (result.linked && !m_connectRemote) {
    if (m_mode == 3 && result.useDomain) {
      m_ui->InfoMsg(Res(34317), false, 0);
    } else if (m_mode == 2) {
      m_ui->InfoMsg(Res(34318), true, 0);
    }
  }
  // The panel of the switch's lifts, else of those it showed when it last closed.
  Post(kMsgShowDynamics, 0, 0);
  // Refreshes the status bar four times a second and watches for the end of the program. The
  // direct call after it fills the status bar before the first tick.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] { OnIdle(); });
  idle->start(250);
  OnIdle();
  return true;
}

void ZarvoProgram::CheckUserProfile() {
  // Settings read from noise would be noise: the file goes aside whole and the defaults count.
  vexo::ProfileStore hive = vexo::ProfileStore::Open(vexo::Hive::User);
  if (!hive.Damaged()) return;
  // An empty result means the damaged file could not be moved away, and the message then says so
  // instead of naming a copy.
  const auto aside = hive.SetAsideDamaged();
  std::wstring text = L"Профиль пользователя " + hive.File().wstring() + L" повреждён и не прочитан";
  text += aside ? L". Его копия: " + aside->wstring() + L"; настройки взяты по умолчанию"
                : std::wstring(L". Убрать его не удалось; настройки взяты по умолчанию");
  PutErr(text, 0, true);
}

int ZarvoProgram::ExitInstance() {
  // Without a loaded park there are no marks to keep.
  if (m_mode == 2 && m_connected && m_root.m_structLoaded) m_root.SaveLiftStatus();
  // The log stops last, so it can still take whatever the steps before it report.
  m_sound->Stop();
  m_app.m_log.Stop();
  return 0;
}

// Holds the event loop and decides between an ordinary exit and a restart. When an ErrorXML is
// caught in OnTimer, Escaped sets the root's Closing and m_escaped, the next OnIdle quits the
// loop, and exec returns normally. The flag then leads past the early return to ExitInstance and
// Restart. An exception thrown out of exec itself takes the same way. The final 1 is returned only
// if Restart comes back.
int ZarvoProgram::Run() {
  try {
    const int code = QApplication::exec();
    if (!m_escaped) {
      ExitInstance();
      return code;
    }
  } catch (const ErrorXML& e) {
    Escaped(&e);
  } catch (...) {
    Escaped(nullptr);
  }
  ExitInstance();
  Restart(true);
  return 1;
}

// Stops the root before showing anything, because the error box runs an event loop of its own in
// which the timers keep firing. Without an ErrorXML there is no text to show, so only a general
// line is logged.
void ZarvoProgram::Escaped(const ErrorXML* error) {
  StopRoot();
  if (error) {
    m_app.m_log.PutErr(error->Text(), error->Code(), false);
    m_ui->ErrorBox(error->Text());
  } else {
    Put(Res(33208));
  }
  m_escaped = true;
}

// Called by the 250 ms timer. It asks for the end of the program once the root is closing, and
// otherwise rewrites the status bar. False means the status bar was left alone.
bool ZarvoProgram::OnIdle() {
  if (m_root.Closing) {
    // Queued because InitInstance also calls this directly, before exec has started: an immediate
    // quit would find no loop to end, while the queued one is carried out as soon as the loop
    // runs.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return false;
  }
  if (!m_frame) return false;
  std::int32_t calls = 0, faults = 0;
  CRoot::PointCounts current;
  // One pass counts the whole park and, on meeting the current point, fills in its own figures as
  // well.
  const std::int32_t all = m_root.CountLiftStates(&calls, &faults, m_root.m_curPunct, &current);
  std::wstring text = vexo::Format(Res(33236), all, calls, faults);
  // The part in brackets is added only when the root has more than one child and a point is
  // current. If the pass above did not meet that point, it is counted separately.
  if (m_root.m_children.size() > 1 && m_root.m_curPunct) {
    if (!current.found)
      current.lifts = m_root.m_curPunct->CountLiftStates(&current.calls, &current.faults, &current.insured);
    text += L" (" + m_root.m_curPunct->Name + L": " + vexo::Format(Res(33509), current.lifts, current.insured) +
            L")";
  }
  // A paused journal takes precedence over missing sound output. With neither, the second field is
  // cleared.
  m_frame->SetStatusTexts(text, m_app.IsJournalPaused() ? Res(33213)
                                : m_noSoundOutput     ? std::wstring(kNoSoundOutput)
                                                      : std::wstring());
  return true;
}

// Starts the console anew under the present user, connection and profile. PrepareRestart works out
// the arguments, the delay and the handoff that the next InitInstance takes up. The call comes
// back only when options.launch has taken the launch over or when the replacement failed.
void ZarvoProgram::Restart(bool afterException) {
  RestartRequest request;
  request.values = m_line;
  request.identity = {m_root.m_userName, m_root.m_connectionName, m_root.m_profileName, m_line.quiet};
  // While the root holds no password, the one this start was given is passed on.
  request.password = m_root.m_password.empty() ? m_password : m_root.m_password;
  request.previous = m_restartHistory;
  request.afterException = afterException;
  request.now = static_cast<std::int64_t>(std::time(nullptr));
  const RestartLaunch launch = PrepareRestart(request);
  // The new console takes this identity: it must not find it held.
  m_instanceLock.Release();
  Sleep(launch.delay);
  if (m_options.launch) {
    m_options.launch(launch);
    return;
  }
  // The new console runs in this process (its parent, terminal and Ctrl+C stay): what the logs
  // hold reaches their files first, since nothing of this image runs after the replacement.
  m_sound->Stop();
  // Each log gets up to two seconds, so a writer that does not finish delays the restart by about
  // four seconds at most.
  for (CBaseLog* log : {static_cast<CBaseLog*>(&m_app.m_log), static_cast<CBaseLog*>(&m_app.m_remLog)})
    log->WaitDrained(std::chrono::seconds(2));
  const int error = vexo::ReplaceProgram(vexo::OwnProgramPath(), launch.args, launch.handoff);
  m_app.m_log.PutErr(L"CZarvoApp::Restart execv", static_cast<std::uint32_t>(error), false);
}

// A snapshot of what decides which commands are available. It does not follow later changes, so it
// has to be taken again after the mode, the rights or the structure change.
CommandInputs ZarvoProgram::CommandState() const {
  CommandInputs in;
  in.mode = m_mode;
  in.disGrad = m_root.DisGrad;
  in.disServKey = m_root.DisServKey;
  in.anythingModified = m_root.IsModified();
  in.typProfil = m_root.TypProfil;
  in.profileFlag = m_line.profiles;
  in.enableProfil = m_connectOptions.enableProfil;
  in.noModeSwitch = m_line.compact;
  in.liftParamsChanged = m_liftParamsChanged;
  in.lockOut = m_root.LockOut;
  return in;
}

// The present mode is passed here and in OnCommand, so a command added for Modes({3}) is handled
// in mode 3 only.
bool ZarvoProgram::HandlesCommand(int command) const { return m_commands.Handles(command, m_mode); }

void ZarvoProgram::OnCommand(int command) { m_commands.Run(command, m_mode); }

// Registers each command with the modes in which it runs, and with the opener those commands that
// work on a lift. The constructor calls this while the frame does not exist yet, so the handlers
// must read m_frame when they run and must not capture its pointer.
void ZarvoProgram::AddCommands() {
  using vexo::AppCommands;
  m_commands.Add(57665, AppCommands::kAnyMode, [this] { m_frame->close(); });
  m_commands.Add(57600, AppCommands::kAnyMode, [this] { m_frame->OpenDefaultViews(CurrentViewKind()); });
  m_commands.Add(32771, AppCommands::Modes({1, 3}), [this] { ResetLayout(); });
  m_commands.Add(34041, AppCommands::Modes({1}), [this] { SaveProfileAs(); });
  m_commands.Add(137, AppCommands::kAnyMode, [this] { m_views->OpenNewErrors(); });
  m_commands.Add(32779, AppCommands::kAnyMode, [this] { COperMsg(m_views->Services(), 0).exec(); });
  m_commands.Add(32795, AppCommands::kAnyMode, [this] { JournalCommand(CViewLog::kCmdPrint); });
  m_commands.Add(32796, AppCommands::kAnyMode, [this] { JournalCommand(CViewLog::kCmdPrintPreview); });
  m_commands.Add(32801, AppCommands::Modes({1}), [this] {
    if (CViewLog* journal = m_views->Journal()) journal->ExportCsv();
  });
  m_commands.Add(32777, AppCommands::Modes({1, 2}), [this] { m_views->Services().OnSwitchMode(); });
  // The earlier console's structure merges through the address tree, which shows the result.
  m_commands.Add(2912, AppCommands::Modes({3}), [this] { m_views->TreeCommands().Command(2912); });
  m_commands.Add(34004, AppCommands::kAnyMode, [this] { ChangeUser(); });
  m_commands.Add(34256, AppCommands::kAnyMode, [this] { FindLiftCommand(); });
  m_commands.Add(32802, AppCommands::kAnyMode, [this] {
    // Unlike the CSV export, this one shows a message when the journal view is not open.
    if (CViewLog* journal = m_views->Journal())
      journal->ExportExcel();
    else
      m_ui->MessageBox(StrFromRes(33228));
  });
  m_commands.Add(32803, AppCommands::kAnyMode, [this] { ViewLiftCommand(); });
  m_commands.Add(34322, AppCommands::kAnyMode, [this] { VoiceLoopCommand(); });
  m_commands.Add(vexo::kCmdAlarmClock, AppCommands::kAnyMode, [this] { AlarmClockCommand(); });
  // The lift passed in is ignored, since ViewLiftCommand works on the root's current point.
  m_views->Opener().Add(33497, [this](CLift*) { ViewLiftCommand(); });
  // The extra inputs that apply to all lift units, and the service keys (changed only in mode 3).
  m_commands.Add(146, AppCommands::Modes({1, 3}), [this] {
    program::OpenExtraInputs(
        m_root.TabState, QString::fromStdWString(StrFromRes(33234)),
        [this](std::int32_t resource, QSize size) { return m_views->Picture(resource, size); }, false,
        m_frame.get());
  });
  m_commands.Add(32816, AppCommands::kAnyMode,
                 [this] { program::OpenServiceKeys(m_root.TabKey, m_mode, m_frame.get()); });
  // The local passwords: the pop-up asks the settings password first while one is set.
  m_commands.Add(vexo::kCmdChangePasswords, AppCommands::Modes({2, 3}),
                 [this] { program::ChangePasswords(PasswordParts()); });
  // The command number is captured by value, so each handler keeps its own; a reference would
  // outlive the loop variable.
  for (const int command : {vexo::kCmdPasswSettings, vexo::kCmdPasswOnLift, vexo::kCmdPasswService})
    m_commands.Add(command, AppCommands::Modes({2, 3}),
                   [this, command] { program::SetPassword(command, PasswordParts()); });
  m_commands.Add(148, AppCommands::Modes({1, 3}), [this] {
    program::OpenOutputs(m_root.TabOut, QString::fromStdWString(StrFromRes(33234)), m_frame.get());
  });
  m_commands.Add(32852, AppCommands::Modes({1, 3}), [this] { CommonParameters(); });
  // One handler serves all these numbers, and UserToolCommand turns each into an index in the list
  // of tools.
  for (const int command : {144, 267, 268, 269, 270, 271, 272, 273, 274})
    m_commands.Add(command, AppCommands::kAnyMode, [this, command] { UserToolCommand(command); });
  m_commands.Add(34037, AppCommands::kAnyMode, [this] { ShowDynamicsCommand(); });
  m_commands.Add(CViewLog::kButtonPause, AppCommands::kAnyMode, [this] { JournalPauseCommand(); });
  m_commands.Add(34049, AppCommands::kAnyMode, [this] { RestorePostponedCommand(); });
  m_commands.Add(34012, AppCommands::kAnyMode, [this] {
    program::OpenTreeUsers({&m_root, &m_eventTexts, m_options.userBoxes, m_options.runTreeUsers,
                            m_options.runTreeUsersDialog, m_frame.get()});
  });
  AddMenuCommands();
  // A saved reference page leaves the lifts' parameters for the server (34333 and the close).
  m_views->Opener().Add(34320, [this](CLift* lift) {
    // The services keep a flag of their own, so both are set. CommandState and CloseRequested read
    // the one in this class.
    if (lift)
      program::OpenParamLift(
          *lift, m_root, [this] { m_liftParamsChanged = m_views->Services().m_liftParamsChanged = true; },
          m_frame.get());
  });
  m_commands.Add(32800, AppCommands::Modes({1}),
                 [this] { program::OpenUserEventName(m_root, m_frame.get()); });
  // The drive statistics report: of the whole park from the work menu, of one lift from its menus.
  const auto statLift = [this](CLift* lift) {
    StatLiftEnv env;
    env.root = &m_root;
    env.log = &m_app.m_log;
    env.handCursor = m_line.handCursor;
    CStatLift(std::move(env), lift, m_frame.get()).exec();
  };
  m_commands.Add(134, AppCommands::kAnyMode, [statLift] { statLift(nullptr); });
  m_views->Opener().Add(vexo::lifttools::kCmdStatReport, [statLift](CLift* lift) {
    if (lift) statLift(lift);
  });
  // The same statistics of one lift as a chart, from its menus, the tree, the journal and the group view.
  m_views->Opener().Add(vexo::lifttools::kCmdStatChart, [this](CLift* lift) {
    if (!lift) return;
    GrafStaticticParts parts;
    parts.root = &m_root;
    CGrafStatictic(*lift, std::move(parts), m_frame.get()).exec();
  });
}

void ZarvoProgram::RestorePostponedCommand() {
  // Loads back, after a confirmation, the lift marks that ExitInstance saves on leaving work mode.
  if (m_ui->AskYesNo(Res(34110))) m_root.LoadLiftStatus();
}

void ZarvoProgram::JournalPauseCommand() {
  if (!m_views->Journal()) return;
  // The same command ends a pause that is already running, so the button works as a switch.
  if (m_app.IsJournalPaused()) return m_views->EndJournalPause();
  m_app.SetJournalPaused(true);
  // Only in work mode does the pause end by itself; elsewhere it lasts until the next command.
  if (m_mode == vexo::kModeWork) m_frame->SetTimer(CViewLog::kTimerPause, CViewLog::kPauseMs);
  m_frame->PressButton(CViewLog::kButtonPause, true);
}

void ZarvoProgram::OpenMap(double latitude, double longitude) {
  const std::string address = vexo::MapPageAddress(latitude, longitude, m_list.UseYandexMap);
  if (m_options.openAddress) return m_options.openAddress(address);
  const vexo::SpawnResult opened = vexo::OpenDocument(address);
  // A process id of 0 means the opener did not start. That is only logged, and the operator gets
  // no box.
  if (opened.pid == 0)
    m_app.m_log.PutErr(L"OpenMap xdg-open", static_cast<std::uint32_t>(opened.error), false);
}

// Runs the tool the operator has set for one of the user commands. A negative index means the
// number is not such a command. Any other index goes straight into m_list.UserCMD, so
// UserToolIndex must stay within that list.
void ZarvoProgram::UserToolCommand(int command) {
  const int index = vexo::UserToolIndex(command);
  if (index < 0) return;
  vexo::UserToolEnv env;
  env.programDir = m_programDir;
  env.spawn = m_options.spawnTool;
  // Starting a program and beeping fall back to the real ones only where the options give no
  // replacement.
  if (!env.spawn)
    env.spawn = [](const std::filesystem::path& program, const std::vector<std::string>& args) {
      return vexo::SpawnProgram(program, args);
    };
  env.beep = m_options.beep;
  if (!env.beep) env.beep = [] { QApplication::beep(); };
  vexo::RunUserTool(m_list.UserCMD[static_cast<std::size_t>(index)].Command, env);
}

void ZarvoProgram::SetShortDial(bool on) {
  // Set before saving, because the voice options and ConsoleSettings read this same value.
  m_list.ShortDial = on;
  try {
    m_list.Save();
  } catch (const ErrorXML& e) {
    // The option still holds for this run; the log tells why it was not kept.
    m_app.m_log.PutErr(e.Text(), e.Code(), false);
  }
}

void ZarvoProgram::ShowDynamicsCommand() {
  // On the remote link the list is the connection's, else the console's own.
  const CParPultC* connection = m_root.m_remote ? CurrentConnection() : nullptr;
  // A remote connection whose entry is not found also falls back on the console's own list.
  const std::wstring& list = connection ? connection->Panora : m_list.Panora;
  for (CLift* lift : vexo::PanoraListLifts(list, m_root)) m_views->ShowPanoraDlg(*lift);
}

// Supplies the password dialogs with their parent, journal and boxes. The run callback goes
// through m_commands with the present mode, so a choice in the pop-up obeys the same mode filter
// as the menu.
program::PasswordParts ZarvoProgram::PasswordParts() {
  program::PasswordParts parts;
  parts.parent = m_frame.get();
  parts.journal = [this](std::uint32_t code, const std::wstring& text) {
    m_views->Services().SendEvent(3, 0, 0, code, text, CFaultBits{});
  };
  parts.run = [this](int command) { m_commands.Run(command, m_mode); };
  parts.userBoxes = m_options.userBoxes;
  parts.dialogBoxes = m_options.dialogBoxes;
  parts.runMenu = m_options.runPasswMenu;
  parts.runDialog = m_options.runPasswDialog;
  return parts;
}

void ZarvoProgram::CommonParameters() {
  const auto resetErrPos = [] {
    vexo::AppProfile profile = vexo::AppProfile::Zarvo();
    CNewError::ResetPos(profile);
  };
  // The configuration console edits every parameter, settings mode the console's own.
  std::unique_ptr<QDialog> dialog;
  // Work mode matches neither branch, so no dialog is made and the command ends below.
  if (m_mode == vexo::kModeConfig)
    dialog = std::make_unique<EditRoot>(m_root, resetErrPos, m_options.dialogBoxes, m_frame.get());
  else if (m_mode == vexo::kModeSettings)
    dialog = std::make_unique<CEditRootTune>(m_root, resetErrPos, m_options.dialogBoxes, m_frame.get());
  if (!dialog) return;
  // When the options bring their own runner, its result stands for acceptance and exec is not
  // called. Either way a refusal leaves the root unmarked and unsaved.
  if (m_options.runCommonParameters ? !m_options.runCommonParameters(*dialog)
                                    : dialog->exec() != QDialog::Accepted)
    return;
  m_root.m_modified = true;
  // Without an XML element there is nothing to save into, and the change remains marked as
  // modified.
  if (m_root.m_element) m_root.XMLSave();
}

void ZarvoProgram::ViewLiftCommand() {
  if (!m_root.m_curPunct) return;
  CViewLift(*m_root.m_curPunct, *this, m_frame.get()).exec();
}

void ZarvoProgram::VoiceLoopCommand() {
  // The hardware converter's path is the voice link's; the console tests its sound card.
  VoiceLoop(m_audio, vexo::VoiceLoopLogic::Path{}, m_frame.get()).exec();
}

void ZarvoProgram::AlarmClockCommand() {
  const bool armed = m_alarmClock.Command(
      m_root.OnTimer != 0, Res(33227), Res(33226),
      [this](const std::wstring& text) { return m_ui->AskYesNo(text); });
  // The button takes the state Command returns, not the one clicked, so it stays right when the
  // operator answers no.
  if (m_frame) m_frame->PressButton(vexo::kCmdAlarmClock, armed);
}

void ZarvoProgram::ChangeUser() {
  // Declared before the dialog because env may carry its address there, so it has to outlive the
  // dialog.
  vexo::QtUserBoxes qtBoxes(m_frame.get());
  vexo::ChangeUserEnv env;
  env.change = [this](const std::wstring& user, const std::wstring& profile, const std::wstring& password,
                      std::uint32_t& result) { return m_root.ChangeUser(user, profile, password, result); };
  env.passwordPrefix = m_root.m_systemKey;
  env.profileName = m_root.m_profileName;
  env.boxes = m_options.userBoxes ? m_options.userBoxes : &qtBoxes;
  CChangeUser dialog(vexo::ChangeUserNames(m_list.ListName, m_root.m_userName), std::move(env),
                     m_frame.get());
  // The value 1 is QDialog's Accepted. On any other result the root keeps its present user.
  if (m_options.runChangeUser ? !m_options.runChangeUser(dialog) : dialog.exec() != 1) return;
  // The server took the new user: the console goes on under its identity, nothing reloaded.
  m_root.TakeUser(dialog.Name(), dialog.Password());
}

// Searches the list by name at each call, so it follows edits to the entries. Null comes back when
// no entry has the name or when its parameters are not a CParPultC, and callers have to check for
// that. The pointer holds only as long as the list keeps the entry.
const CParPultC* ZarvoProgram::CurrentConnection() const {
  for (const auto& pult : m_list.Pults)
    if (pult->Name == m_connectionEntry) return dynamic_cast<const CParPultC*>(pult->Param.get());
  return nullptr;
}

vexo::lifttools::UnitRoute ZarvoProgram::UnitRoute() const {
  // The port the console itself reaches the units at: the connection's, or the cloud's.
  return {m_serverAddress.load(), m_root.m_toolPort, m_root.UseCloud};
}

void ZarvoProgram::FindLiftCommand() {
  vexo::QtDialogBoxes qtBoxes(m_frame.get());
  CFindLiftByLU dialog(m_root, m_options.dialogBoxes ? *m_options.dialogBoxes : qtBoxes, m_frame.get());
  if (m_options.runFindLift ? !m_options.runFindLift(dialog) : dialog.exec() != QDialog::Accepted) return;
  CLift* lift = vexo::FindLift(m_root, dialog.Kind(), dialog.Values());
  // A search without a match only beeps and leaves the current point and selection as they were.
  if (!lift) return QApplication::beep();
  m_views->ShowFoundLift(*lift);
}

void ZarvoProgram::SaveProfileAs() {
  // The profile carries the windows where the operator has them now.
  SaveWindowPositions();
  vexo::SaveProfileEnv env;
  env.working = &m_root;
  env.save = [this](const std::wstring& type, const std::wstring& text) {
    return m_root.SaveProfile(type, text);
  };
  env.log = [this](const std::wstring& text) { Put(text); };
  env.infoMsg = [this](const std::wstring& text, bool red, int seconds) {
    m_ui->InfoMsg(text, red, seconds);
  };
  CSaveProfile dialog(std::move(env), m_options.dialogBoxes, m_frame.get());
  // An ErrorXML must not pass through Qt's event handlers, so it ends here in the log and a box.
  try {
    if (m_options.runSaveProfile) {
      m_options.runSaveProfile(dialog);
    } else {
      dialog.Run();
    }
  } catch (const ErrorXML& e) {
    m_app.m_log.PutErr(e.Text(), e.Code(), false);
    m_ui->ErrorBox(e.Text());
  }
}

void ZarvoProgram::JournalCommand(int command) {
  CViewLog* journal = m_views->Journal();
  if (!journal) return;
  // The journal's child window is made the active one before the command runs. The check of
  // mdiArea covers a frame that is in no such area.
  if (CChildFrame* frame = m_frame->Frame(DocKind::kLog); frame && frame->mdiArea())
    frame->mdiArea()->setActiveSubWindow(frame);
  journal->OnCommand(command);
}

// Puts the windows back to their default places. The child windows are closed before the stored
// positions are cleared, so a position stored on closing is wiped as well. The default views open
// again only after that and find empty fields.
void ZarvoProgram::ResetLayout() {
  m_frame->CloseAllDocuments();
  const QScreen* screen = m_frame->screen();
  const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const int dpi = EffectiveDpi(screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96);
  // The main window fills the screen but for a strip of 24 pixels at 96 dpi, scaled with the
  // display. At an effective 144 dpi the strip is 36 pixels, so a screen 1080 high gives a window
  // 1044 high.
  m_frame->setGeometry(0, 0, s.width(), s.height() - vexo::MulDiv(24, dpi, 96));
  for (std::wstring* field :
       {&m_root.TreePos, &m_root.TabPos, &m_root.LogPos, &m_root.ColLog, &m_root.WindowPos})
    field->clear();
  vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  CNewError::ResetPos(profile);
  // The configuration console's own windows: the users tree and the group rights table.
  if (m_mode == vexo::kModeConfig) {
    profile.WriteProfileString(L"Settings", L"TreeUsersPos", L"");
    profile.WriteProfileString(L"Param", L"WinRightGroups", L"");
    profile.WriteProfileString(L"Param", L"WidthColRightGroups", L"");
  }
  m_root.m_modified = true;
  if (m_root.m_element) m_root.XMLSave();
  m_frame->OpenDefaultViews(CurrentViewKind());
}

// Has to come after the frame is made and before OpenDefaultViews, so that the views find their
// frame and the tab strip's height when they are created.
void ZarvoProgram::HostViews() {
  m_views->SetFrame(m_frame.get());
  const QScreen* screen = m_frame->screen();
  ProgramViews::InitMetrics(screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96);
}

void ZarvoProgram::OnTimer(int timer) {
  // A failed ping of the server escapes as the message loop's error; Qt's event handlers must
  // not be left by an exception, so it ends the loop from here.
  try {
    m_views->OnTimer(timer);
  } catch (const ErrorXML& e) {
    Escaped(&e);
  }
}

// Joins the options of the connection, the saved list and the command line into one set for the
// services. It is of use only after the connection dialog, which supplies the connection's part.
// The field newDrivLift takes its value from ShortDial.
vexo::ShellSettings ZarvoProgram::ConsoleSettings() const {
  vexo::ShellSettings s;
  s.noShowEventFromDisable = m_connectOptions.noShowEventFromDisable;
  s.newDinamics = m_connectOptions.newDinamics;
  s.fullWindowsDinamics = m_connectOptions.fullWindowsDinamics;
  s.newOnlyCall = m_connectOptions.newOnlyCall;
  s.reLoad = m_list.ReLoad;
  s.newDrivLift = m_list.ShortDial;
  s.alarmFocus = m_line.alarmFocus;
  s.noModeSwitch = m_line.compact;
  s.remote = m_connectRemote;
  s.bigPanelLift = m_connectOptions.bigPanelLift;
  s.talkKey = m_line.talkKey;
  s.dynamicsList = m_line.dynamics;
  return s;
}

// Decides whether the main window may close. CloseMainFrame gets the state and this object to call
// back into; when it returns false, the window and the tool dialogs stay open.
bool ZarvoProgram::CloseRequested() {
  CloseState state;
  state.mode = m_mode;
  state.byServer = m_link.ServerEnded();
  state.liftParamsChanged = m_liftParamsChanged;
  state.structureModified = m_root.IsModified();
  state.exitText = m_eventTexts[2];
  state.structName = StructName();
  if (!CloseMainFrame(*this, state)) return false;
  // The tool dialogs are windows of their own: with them open the program would not end.
  m_views->CloseToolDialogs();
  return true;
}

QWidget* ZarvoProgram::CreateView(DocKind kind) { return m_views->CreateView(kind); }

// Returns before the box is shown and may be called from any thread, since the box is queued. A
// caller that needs an answer has to use AskYesNoCancel instead.
void ZarvoProgram::ErrorBox(const std::wstring& text) {
  OnGui([this, text] { m_ui->ErrorBox(text); });
}

void ZarvoProgram::PutErr(const std::wstring& text, std::uint32_t code, bool show) {
  m_app.m_log.PutErr(text, code, show);
}

void ZarvoProgram::Put(const std::wstring& text) { m_app.m_log.Put(text); }

void ZarvoProgram::InfoMsg(const std::wstring& text, bool red, int seconds) {
  OnGui([this, text, red, seconds] { m_ui->InfoMsg(text, red, seconds); });
}

void ZarvoProgram::DropAlarm(CLift& lift) { m_views->AlarmList().Drop(lift, true); }

void ZarvoProgram::RedrawLift(CLift& lift) { m_views->RedrawLift(lift); }

void ZarvoProgram::RedrawTitleTabs() { m_views->RedrawTitleTabs(); }

vexo::ConsoleShell::LiftMasks ZarvoProgram::GradOffMasks() const {
  // A lift is switched off smoothly only where the operator controls, sets up or may switch it off.
  const CUserRights rights(m_root.m_serverState);
  return {rights.Mask(1), rights.Mask(2), rights.Mask(6)};
}

void ZarvoProgram::CollapseTreeItem(std::uint32_t item) {
  if (CViewTree* tree = m_views->Tree()) tree->CollapseItem(item);
}

void ZarvoProgram::StopBox(const std::wstring& text) {
  OnGui([this, text] { m_ui->ErrorBox(text); });
}

// The result ends with a slash, so a file name can be appended directly: /data becomes /data/ and
// /data/ stays as it is.
std::wstring ZarvoProgram::DataFolder() const {
  std::wstring folder = m_dataFolder.wstring();
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder;
}

// Queued even when called on the GUI thread, so the caller's own work finishes before the message
// is handled.
void ZarvoProgram::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  OnGui([this, message, wParam, lParam] { m_threadMessages(message, wParam, lParam); });
}

// This object is the context of the call, so the work runs on its thread and Qt drops it if the
// object is destroyed first. The work runs after the caller has returned and must hold copies, not
// references to the caller's variables.
void ZarvoProgram::OnGui(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Called directly and not queued, because the caller waits for the answer. It must therefore be on
// the GUI thread.
CloseAnswer ZarvoProgram::AskYesNoCancel(const std::wstring& text) { return m_ui->AskYesNoCancel(text); }

void ZarvoProgram::SaveLiftParams() { SaveOnServer(); }

void ZarvoProgram::RebuildRoot() { m_root.Rebuild(); }

void ZarvoProgram::SaveStructure() { m_root.SaveStructFile(); }

void ZarvoProgram::KillClockTimer() { m_frame->KillTimer(1); }

void ZarvoProgram::Disconnect() {
  if (m_frame) m_frame->Disconnect();
}

void ZarvoProgram::SendExitEvent(const std::wstring& text) {
  CJourRecord r;
  r.Time = vexo::SystemShellClock().LocalNow();
  r.Flags = 3;
  r.Status = 2;
  r.Class = 0;
  r.Text = text;
  // Goes through m_start, so a root given in the options receives the record in place of the
  // working root.
  m_start->Event(r);
}

// Fills the dialog's surroundings with pointers to this object's members and runs it. On success
// the lock, the identity, the remote flag and the name of the connection are kept here; on failure
// those members stay unchanged.
bool ZarvoProgram::RunConnectDialog() {
  vexo::ConnectEnv env;
  env.log = &m_app.m_log;
  env.waitThreadStop = [this](const std::atomic<std::uint32_t>& running, std::wstring_view thread) {
    m_app.WaitThreadStop(running, thread);
  };
  env.list = &m_list;
  env.root = m_start;
  env.audio = &m_audio;
  env.param = this;
  env.host = this;
  env.broadcast = &m_broadcast;
  env.abort = &m_abort;
  env.options = &m_connectOptions;
  env.switches = MakeSwitches();
  env.timers = m_options.connectTimers;
  env.unattended = m_ui->Unattended();
  CConnect::Boxes boxes;
  boxes.error = [this](const std::wstring& text) { m_ui->ErrorBox(text); };
  boxes.info = [this](const std::wstring& text) { m_ui->MessageBox(text); };
  boxes.ask = [this](const std::wstring& text) { return m_ui->AskYesNo(text); };
  CConnect dialog(env, nullptr, boxes);
  const bool connected =
      m_options.runConnect ? m_options.runConnect(dialog) : dialog.exec() == QDialog::Accepted;
  if (!connected) {
    // No one could have answered the dialog: say why the program ends.
    if (env.unattended && m_passwordGiven) m_ui->ErrorBox(kNoConnectUnattended);
    return false;
  }
  // The lock is moved out of the dialog's session, which ends with this function. The console has
  // to hold it while it runs, and Restart lets it go.
  m_instanceLock = dialog.Session().TakeInstanceLock();
  m_instanceId = dialog.Session().Identity();
  m_connectRemote = dialog.Session().Values().remote;
  m_connectionEntry = dialog.Session().Values().connection;
  return true;
}

vexo::ConnectSwitches ZarvoProgram::MakeSwitches() const {
  vexo::ConnectSwitches s;
  // An empty text becomes no value at all, so the dialog sees a switch without text as one that
  // was not given.
  auto text = [](const std::wstring& value) {
    return value.empty() ? std::nullopt : std::optional<std::wstring>(value);
  };
  s.user = text(m_line.user);
  s.connection = text(m_line.connection);
  s.profile = text(m_line.profile);
  // After repeated restarts the operator connects himself.
  if (m_passwordGiven) s.password = m_password;
  s.compact = m_line.compact;
  s.profiles = m_line.profiles;
  s.directGGSButton = m_line.directGGSButton;
  s.bigPanelLift = m_line.bigPanelLift;
  s.noShowEventFromDisable = m_line.noShowEventFromDisable;
  s.fullWindowsDinamics = m_line.fullWindowsDinamics;
  s.newDinamics = m_line.newDinamics;
  return s;
}

vexo::StartShell::Answer ZarvoProgram::Ask(const std::wstring& text) {
  switch (m_ui->AskYesNoCancel(text)) {
    case CloseAnswer::kYes:
      return vexo::StartShell::Answer::Yes;
    case CloseAnswer::kNo:
      return vexo::StartShell::Answer::No;
    default:
      return vexo::StartShell::Answer::Cancel;
  }
}

void ZarvoProgram::RunReconnect(const std::wstring& text) {
  CDialReconnect dialog(text, m_list.Reconnect, *this, m_audio, m_app.m_log, m_frame.get());
  dialog.exec();
}

QWidget* ZarvoProgram::InfoParent() { return m_frame.get(); }

void ZarvoProgram::StartWork() {
  if (m_frame) m_frame->StartWork();
}

void ZarvoProgram::KillKeepAlive() {
  if (m_frame) m_frame->KillTimer(vexo::kFrameTimerKeepAlive);
}

void ZarvoProgram::StartFrameTimer(int id, int milliseconds) {
  if (m_frame) m_frame->SetTimer(id, milliseconds);
}

// Stops the two activities that reach the root from outside: the refresh of stale lifts and the
// tools' port.
void ZarvoProgram::StopWork() {
  m_views->StopRefresh();
  m_link.StopUtilPort();
}

// Queued, so the present handler finishes before the event loop ends.
void ZarvoProgram::Quit() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

// Not the event loop's Run: this overload opens the editor for one connection entry, as a new one
// or as a change. True means the operator accepted it.
bool ZarvoProgram::Run(CPult& entry, bool isNew) {
  CParamConnect dialog(entry, m_list,
                       isNew ? vexo::ParamConnect::Mode::New : vexo::ParamConnect::Mode::Change,
                       m_line.profiles, m_options.dialogBoxes, QApplication::activeWindow());
  if (m_options.runParamConnect) return m_options.runParamConnect(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// Blocks the calling thread unless the options supply a wait of their own.
void ZarvoProgram::Sleep(std::chrono::milliseconds time) {
  if (m_options.sleep) {
    m_options.sleep(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

// Stops the link before the XML tree is released. Closing is set last, and the next OnIdle reads
// it and ends the event loop.
void ZarvoProgram::StopRoot() {
  m_start->Stop();
  m_root.XMLRelease();
  m_root.Closing = true;
}

// Without a current point the kind is 0.
int ZarvoProgram::CurrentViewKind() const { return m_root.m_curPunct ? m_root.m_curPunct->GetViewKind() : 0; }

// Keeps only the file's name without folder and extension, so /data/park.xml gives park.
std::wstring ZarvoProgram::StructName() const {
  return std::filesystem::path(m_root.GetObjectFileName()).stem().wstring();
}
