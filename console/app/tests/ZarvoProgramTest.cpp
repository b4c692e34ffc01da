/*
 * Runs the console program whole, from its command line to its stop, and checks what it leaves
 * with the fixture: boxes in m_ui, connect dialogs in m_dialogs, start requests, events and stops
 * in m_root, relaunches in m_launches and waits in m_sleeps. A test first sets the root's answers,
 * settings or stored files, then builds a program, usually starts it with InitInstance, and reads
 * back those records, the main log and the main frame. The records outlive a single program, so
 * tests that loop over cases clear the ones they count. Effects that travel through Qt's event
 * loop show only after Pump or processEvents.
 */
#include "console/app/ZarvoProgram.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <fstream>
#include <set>
#include <thread>

#include "common/link/log/SslLog.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/app/ChildFrame.h"
#include "console/app/dialogs/DialReconnect.h"
#include "console/app/tests/ProgramFixture.h"
#include "console/model/IdeaSettingsCipher.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/environment/Environment.h"
#include "platform/files/AtomicFile.h"
#include "platform/profile/AppProfile.h"
#include "platform/resources/LangLib.h"
#include "platform/testsupport/Handoff.h"
#include "platform/text/Text.h"

namespace {

using apptest::ProgramTest;

TEST_F(ProgramTest, TheProgramFolderNameDecidesTheNoticeAndStartGoesOn) {
  struct Case {
    const char* folder;
    bool notice;
  };
  // The folder name affects the notice alone: "debug" passes silently, "Bin" brings the message,
  // and InitInstance succeeds with a visible frame in both.
  const Case cases[] = {{"debug", false}, {"Bin", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Messages pile up across programs, so without this the exact comparison below could see those
    // of an earlier pass.
    m_ui.messages.clear();
    ZarvoProgram& program = Make(c.folder);
    ASSERT_TRUE(program.InitInstance());
    EXPECT_TRUE(program.Frame()->isVisible());
    if (c.notice) {
      // Comparing the whole vector also proves that the notice comes once and carries the full
      // folder path.
      EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Программа запущена из нестандартной папки " +
                                                         m_programDir.wstring()});
    } else {
      EXPECT_TRUE(m_ui.messages.empty());
    }
  }
}

TEST_F(ProgramTest, ALanguageLibraryOfTheSameMajorAndMinorGivesItsTexts) {
  const vexo::ModuleVersion own = vexo::ProgramVersion();
  struct Case {
    const char* name;
    vexo::ModuleVersion version;
    std::wstring treeTitle;
    std::vector<std::wstring> errors;
  };
  // Adding one to a version field yields an int, and brace initialisation does not accept
  // narrowing that back, hence the uint16_t casts.
  const Case cases[] = {
      {"same minor, other build", {own.major, own.minor, std::uint16_t(own.build + 1), 7}, L"Addresses", {}},
      {"next minor",
       {own.major, std::uint16_t(own.minor + 1), own.build, own.revision},
       L"Адреса",
       {L"Version of ZarvoRC.dll is bad"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the library the previous pass loaded; otherwise its "Addresses" could still answer in
    // the pass where the library must be refused.
    vexo::SetResourceModule(nullptr);
    m_ui.errors.clear();
    std::filesystem::create_directories(m_dir / "Zarvo");
    // The library holds the single string 33173, which comes back below as the title of the tree
    // document, so one title tells which texts are in use.
    ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "Zarvo" / "ZarvoRC",
                                          vexo::WriteLangLib(c.version, {{33173, L"Addresses"}})));
    ZarvoProgram& program = Make();
    ASSERT_TRUE(program.InitInstance());
    CChildFrame* tree = program.Frame()->Frame(DocKind::kTree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Document().GetTitle(), c.treeTitle);
    EXPECT_EQ(m_ui.errors, c.errors);
    if (!c.errors.empty()) {
      // The box alone is not enough: the refusal has to be found in the main log too.
      EXPECT_NE(MainLog().find("Version of ZarvoRC.dll is bad"), std::string::npos);
    }
  }
}

TEST_F(ProgramTest, TheStartLineKeepsThePasswordOutAndTheConnectGetsIt) {
  // Two password switches in different spellings: the slash with a capital letter and the quoted
  // value with a space. The later one wins, so the root gets "S3 cr3t" without the quotes.
  ZarvoProgram& program = Make("Zarvo", {L"/WS3cr3t", L"-uIvan", L"-w\"S3 cr3t\""});
  ASSERT_TRUE(program.InitInstance());
  const vexo::ModuleVersion v = vexo::ProgramVersion();
  const std::string log = MainLog();
  // The logged line keeps -uIvan and drops both password switches, whichever spelling they used;
  // the closing " -" and the line break are part of the match, so nothing can follow unnoticed.
  const std::string want = "Start v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                           std::to_string(v.build) + "." + std::to_string(v.revision) + " - -uIvan -\n";
  EXPECT_NE(log.find(want), std::string::npos) << log;
  // Both passwords begin with S3, so one search covers the two of them.
  EXPECT_EQ(log.find("S3"), std::string::npos);
  // The password switch connects by itself, and only the root sees the password.
  ASSERT_EQ(m_dialogs.size(), 1u);
  EXPECT_TRUE(m_dialogs[0].autoConnect);
  ASSERT_EQ(m_root.requests.size(), 1u);
  EXPECT_EQ(m_root.requests[0].index, 0);
  EXPECT_EQ(m_root.requests[0].user, L"Ivan");
  EXPECT_EQ(m_root.requests[0].password, L"S3 cr3t");
}

TEST_F(ProgramTest, AConnectThatDoesNotSucceedEndsTheProgram) {
  // The root refuses to start, which makes InitInstance return false. The frame object exists by
  // then, but it must not have been shown.
  m_root.starts = false;
  ZarvoProgram& program = Make();
  EXPECT_FALSE(program.InitInstance());
  EXPECT_FALSE(program.Frame()->isVisible());
}

// Offscreen no one answers the dialog: the password switch's failed try ends the start-up with a
// word on why; with someone at the screen the dialog waits for him and says nothing more.
TEST_F(ProgramTest, AnUnattendedConsoleWhoseConnectFailsEndsSayingWhy) {
  const std::wstring why = L"Подключение не удалось";
  for (const bool unattended : {true, false}) {
    SCOPED_TRACE(unattended);
    m_ui.errors.clear();
    m_ui.unattended = unattended;
    m_root.starts = false;
    ZarvoProgram& program = Make("Zarvo", {L"-wwrong"});
    EXPECT_FALSE(program.InitInstance());
    // Only the opening words are compared, so the message may go on with details, and other errors
    // may stand beside it. The attended pass therefore proves just that this one message is
    // absent.
    const bool told = std::any_of(m_ui.errors.begin(), m_ui.errors.end(),
                                  [&](const std::wstring& e) { return e.starts_with(why); });
    EXPECT_EQ(told, unattended);
  }
}

// The maintenance service's TLS errors are logged on its request workers: an error box they ask
// for comes up on the GUI thread, once the event loop runs.
TEST_F(ProgramTest, ATlsErrorOfAWorkerShowsItsBoxOnTheGuiThread) {
  // InitInstance is not called: handing boxes to the GUI thread has to work as soon as the program
  // object exists.
  ZarvoProgram& program = Make("Zarvo", {L"-uIvan", L"-w"});
  const auto missing = m_dir / "no-such-folder";
  std::thread worker([&] { PutErrSSL(program.App().m_log, missing, L"SSL_connect"); });
  // Once the worker has ended and before any event has run, an empty error list proves that the
  // worker did not show the box itself.
  worker.join();
  EXPECT_TRUE(m_ui.errors.empty()) << "not from the worker";
  // The box arrives with some later event, so the loop keeps running short rounds of events. The
  // five seconds only bound a failing run, which then stops at the size check instead of hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (m_ui.errors.empty() && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(m_ui.errors.size(), 1u);
  EXPECT_NE(m_ui.errors[0].find(L"PutErrSSL(SSL_connect)"), std::wstring::npos);
  // errorThreads runs parallel to errors; the test's own thread is the one that runs the Qt
  // events, so the identifiers must match.
  EXPECT_EQ(m_ui.errorThreads[0], std::this_thread::get_id());
}

// A password switch without a value reads the password from the line the program was handed.
TEST_F(ProgramTest, ABarePasswordSwitchConnectsWithTheLineHandedOver) {
  // The fixture's Options is used in place of Make so that passwordLine can be set before the
  // program is constructed.
  ZarvoProgram::Options options = Options("Zarvo", {L"-uIvan", L"-w"});
  int reads = 0;
  options.passwordLine = [&reads] {
    ++reads;
    return std::optional<std::wstring>(L"S3 cr3t");
  };
  m_program = std::make_unique<ZarvoProgram>(std::move(options));
  ASSERT_TRUE(m_program->InitInstance());
  // One start takes one line: a second read would ask for input the caller never meant to give.
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(m_dialogs.size(), 1u);
  EXPECT_TRUE(m_dialogs[0].autoConnect);
  ASSERT_EQ(m_root.requests.size(), 1u);
  EXPECT_EQ(m_root.requests[0].password, L"S3 cr3t");
  // A password read from the line must stay out of the log just like one given in a switch.
  EXPECT_EQ(MainLog().find("S3"), std::string::npos);
}

// The connection list as an earlier run left it: "Main" on this computer, chosen, and "Spare" over
// the remote link.
void WriteTwoConnections(const std::filesystem::path& dataFolder) {
  CListDisp list(dataFolder, {});
  list.Open();
  // The order matters: "Main" goes in last and so ends up as the chosen entry, the one a start
  // without -r uses.
  for (const auto* name : {L"Spare", L"Main"}) {
    auto record = list.NewConnection();
    record->Name = name;
    // The cast to a reference throws if the new record's parameters are of another type, so a
    // mismatch ends the test instead of writing to the wrong object.
    auto& par = dynamic_cast<CParPultC&>(*record->Param);
    par.Remote = std::wstring(name) == L"Spare";
    // There are three address places, but one is counted and the other two stay empty.
    par.TotalAddr = 1;
    par.AddrServ = {L"127.0.0.1", L"", L""};
    list.AddConnection(std::move(record));  // the last added is the chosen one
  }
  // The programs under test read the list from this folder, so it has to be on disk before they
  // start.
  list.Save();
}

TEST_F(ProgramTest, TheCommandLineChoosesWhatTheDialogConnectsWith) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool autoConnect;
    std::wstring connection, user, profile;
    bool remote;
  };
  // Without -w the dialog does not connect by itself, yet the root still gets a request because
  // the fixture presses the button. With no -r the entry is "Main", which is local; -rSpare picks
  // the remote one whatever is chosen in the list.
  const Case cases[] = {
      {"the chosen entry, pressed", {L"-uoper"}, false, L"Main", L"oper", L"", false},
      {"r, u, f with p, by itself",
       {L"-rSpare", L"-uIvan", L"-fday", L"-p", L"-wpw"},
       true,
       L"Spare",
       L"Ivan",
       L"day",
       true},
      {"an empty password still connects by itself",
       {L"-rSpare", L"-uIvan", L"-w"},
       true,
       L"Spare",
       L"Ivan",
       L"",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.requests.clear();
    m_dialogs.clear();
    // Written anew for each pass, so a case does not depend on what the previous program saved
    // into the list.
    WriteTwoConnections(m_dir.Path());
    // The second and third cases share the identity of Spare and Ivan, so the third start can hold
    // it only because the earlier program has let it go by then.
    ZarvoProgram& program = Make("Zarvo", c.args);
    ASSERT_TRUE(program.InitInstance());
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].autoConnect, c.autoConnect);
    ASSERT_EQ(m_root.requests.size(), 1u);
    const vexo::RootStartArgs& got = m_root.requests[0];
    EXPECT_EQ(got.connection, c.connection);
    EXPECT_EQ(got.user, c.user);
    EXPECT_EQ(got.profile, c.profile);
    EXPECT_EQ(got.remote, c.remote);
    // The keep-alive runs on the remote link only; the identity is the connection and user.
    EXPECT_EQ(program.Frame()->TimerRunning(3), c.remote);
    EXPECT_EQ(program.InstanceId(), vexo::InstanceId(c.connection, c.user));
    EXPECT_TRUE(program.HeldInstance().IsHeld());
  }
}

TEST_F(ProgramTest, ASecondConsoleForTheIdentityIsRefusedAndBringsTheFirstForward) {
  ZarvoProgram& first = Make("Zarvo", {L"-uoper"});
  ASSERT_TRUE(first.InitInstance());
  // The first window is minimised, and checked to be so, because otherwise finding it restored at
  // the end would prove nothing.
  first.Frame()->showMinimized();
  Pump();
  ASSERT_TRUE(first.Frame()->isMinimized());

  // A local object, so the first program stays alive beside it and keeps the identity.
  ZarvoProgram second(Options("Zarvo", {L"-uoper"}));
  EXPECT_FALSE(second.InitInstance());
  EXPECT_EQ(m_ui.errors, std::vector<std::wstring>{L"Пользователь oper уже запустил приложение Zarvo"});
  EXPECT_EQ(m_root.requests.size(), 1u);  // only the first connected
  // The refused console's call reaches the first one through the event loop, so events run until
  // the window is back. Ten seconds is the limit for a failing run, not a wait that is always
  // spent.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (first.Frame()->isMinimized() && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_FALSE(first.Frame()->isMinimized());

  // Another user is another console.
  ZarvoProgram third(Options("Zarvo", {L"-uIvan"}));
  // The user is part of the identity, so Ivan's console starts while the one of oper still holds
  // its own.
  EXPECT_TRUE(third.InitInstance());
}

TEST_F(ProgramTest, ARestartLetsTheNewConsoleTakeTheIdentity) {
  ZarvoProgram& program = Make("Zarvo", {L"-uoper"});
  ASSERT_TRUE(program.InitInstance());
  const std::string name = vexo::InstanceName(program.InstanceId());
  // The same lock object tries twice: it is refused while the program runs and succeeds once
  // Restart has returned. The old program object still exists at that point, so the release must
  // come from Restart and not from the destructor.
  vexo::InstanceLock other;
  EXPECT_EQ(other.Acquire(name), vexo::InstanceLock::Result::Held);
  program.Restart(false);
  ASSERT_EQ(m_launches.size(), 1u);
  EXPECT_EQ(other.Acquire(name), vexo::InstanceLock::Result::Acquired);
}

TEST_F(ProgramTest, ARestartedConsoleConnectsByItselfUnlessItRestartedTooOften) {
  struct Case {
    const char* name;
    bool autoConnect;
    std::wstring password;  // what the root gets
  };
  // The restarts are not counted here; the second case hands over what that limit leads to, a
  // cleared flag and no password. The dialog then waits, the fixture presses its button, and the
  // root gets one request with an empty password.
  const Case cases[] = {
      {"after a lost link", true, L"pw"},
      {"the fifth within ten minutes", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.requests.clear();
    m_dialogs.clear();
    RestartHandoff handoff;
    handoff.autoConnect = c.autoConnect;
    handoff.password = c.autoConnect ? L"pw" : L"";
    const std::string bytes = EncodeHandoff(handoff);
    // The handoff has to be in place before the program is built, since a start takes it and
    // removes the variable that announces it.
    ASSERT_TRUE(vexo::test::GiveHandoff(bytes));
    ZarvoProgram& program = Make("Zarvo", {L"-uoper"});
    ASSERT_TRUE(program.InitInstance());
    EXPECT_EQ(vexo::EnvironmentValue("VEXO_HANDOFF_FD"), std::nullopt);  // taken
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].autoConnect, c.autoConnect);
    // The shell must remember how the start went, and that follows the flag handed over, not the
    // fact that a connection was made in the end.
    EXPECT_EQ(program.StartShell().StartedWithConnection(), c.autoConnect);
    ASSERT_EQ(m_root.requests.size(), 1u);
    EXPECT_EQ(m_root.requests[0].password, c.password);
  }
}

// Noise in place of the user's profile is said and set aside whole; the console starts with its
// defaults and writes its settings into a hive of its own.
TEST_F(ProgramTest, ADamagedUserProfileIsSaidSetAsideAndTheDefaultsCount) {
  std::string noise;
  // Repeatable noise of 204800 bytes: the product wraps at 32 bits and its top byte is kept. For i
  // = 1 that is 0x9E3779B1, giving 0x9E; for i = 2 it wraps to 0x3C6EF362, giving 0x3C.
  for (int i = 0; i < 200 * 1024; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
  const std::filesystem::path hive = m_dir / "home" / "Profile.txt";
  std::filesystem::create_directories(hive.parent_path());
  ASSERT_TRUE(vexo::WriteFileAtomically(hive, noise));
  ZarvoProgram& program = Make("Zarvo");
  ASSERT_TRUE(program.InitInstance());
  // Runs whatever the start left queued before the log and the errors are read.
  QApplication::processEvents();
  const std::string said = "Профиль пользователя " + hive.string() + " повреждён и не прочитан";
  EXPECT_NE(MainLog().find(said), std::string::npos) << MainLog();
  ASSERT_FALSE(m_ui.errors.empty());
  EXPECT_NE(vexo::ToUtf8(m_ui.errors[0]).find(said), std::string::npos);
  // The damaged hive is kept byte for byte under its own name with ".bad" added, so nothing in it
  // is lost to the user.
  EXPECT_EQ(vexo::ReadWholeFile(hive.string() + ".bad"), noise);
  ASSERT_TRUE(vexo::AppProfile::Zarvo().WriteProfileString(L"Test", L"Entry", L"1"));
  const auto fresh = vexo::ReadWholeFile(hive);
  ASSERT_TRUE(fresh);
  // The noise was 204800 bytes, so a hive below 1000 shows that the new one was begun empty and
  // did not take over the damaged content.
  EXPECT_LT(fresh->size(), 1000u);
}

// Without an output device the console says so once in its main log and keeps saying so in its
// status bar; with one it says nothing.
TEST_F(ProgramTest, ANoteSaysOnceThatNoDevicePlaysTheAlarms) {
  const std::string note = vexo::ToUtf8(ZarvoProgram::kNoSoundOutput);
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "a device" : "no device");
    m_program.reset();
    // Clears the logs of the previous pass, so a note found or missing below belongs to this
    // program.
    std::filesystem::remove_all(m_dir / "LogZarvoBad");
    auto options = Options(device ? "Card" : "NoCard", {});
    vexo::ManualAudioClock clock;
    vexo::FakeAudioBackend audio(clock);
    // Filling only the second list gives the console one output device; without the call the
    // backend has none.
    if (device) audio.SetDevices({}, {L"Динамики"});
    options.audio = &audio;
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    ASSERT_TRUE(m_program->InitInstance());
    // Idle work runs again and again, so it is called twice to show that the note is not repeated
    // with it.
    m_program->OnIdle();
    m_program->OnIdle();
    const std::string log = MainLog();
    const std::size_t first = log.find(note);
    EXPECT_EQ(first != std::string::npos, !device) << log;
    // Searching again from one character past the first hit finds a second note if there is one.
    if (first != std::string::npos) EXPECT_EQ(log.find(note, first + 1), std::string::npos);
    const auto* pane = m_program->Frame()->findChild<QLabel*>(QStringLiteral("59143"));
    ASSERT_NE(pane, nullptr);
    // Unlike the log line, the pane keeps the note for as long as no device is there, and stays
    // empty when there is one.
    EXPECT_EQ(pane->text().toStdString(), device ? std::string() : note);
    if (!device) SaveScreenshot(*m_program->Frame(), "NoSoundDevice.png");
    // The program holds a plain pointer to audio, a local of this pass, so it must be destroyed
    // before the backend and its clock go out of scope.
    m_program.reset();
  }
}

TEST_F(ProgramTest, TheReconnectDialogRestartsTheConsoleOnItsIdentity) {
  ZarvoProgram& program = Make("Zarvo", {L"-uoper"});
  ASSERT_TRUE(program.InitInstance());
  // The relaunch takes the user from the root and not from the old command line, so the name has
  // to be set here.
  program.WorkRoot().m_userName = L"oper";
  // Queued before RunReconnect because that call blocks in a modal dialog; the timer fires inside
  // the dialog's own event loop, finds it as the active modal widget and presses the button.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<CDialReconnect*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    SaveScreenshot(*dialog, "ReconnectInProgram.png");
    dialog->ReconnectButton()->click();
  });
  program.StartShell().RunReconnect(L"Связь с сервером потеряна");
  EXPECT_EQ(m_root.stops, 1);
  EXPECT_TRUE(program.WorkRoot().Closing);
  ASSERT_EQ(m_launches.size(), 1u);
  EXPECT_EQ(m_launches[0].args, (std::vector<std::string>{"-uoper"}));
  // The identity must be free after the relaunch, or the new console would be refused as a second
  // one.
  EXPECT_FALSE(program.HeldInstance().IsHeld());
  EXPECT_NE(MainLog().find("Retry connect"), std::string::npos);
}

TEST_F(ProgramTest, AConnectionsSystemKeyReadsUnderTheInstallationsSettingsKey) {
  {
    // Declared before the list, so it is destroyed after it: the list is given a pointer to this
    // cipher. The block ends before the program opens the same folder.
    const vexo::IdeaSettingsCipher cipher(vexo::test::kConsoleSettingsKey);
    CListDisp list(m_dir.Path(), vexo::SettingsEnv{nullptr, &cipher});
    list.Open();
    auto record = list.NewConnection();
    record->Name = L"Main";
    dynamic_cast<CParPultC&>(*record->Param).SystemKey = L"k3y";
    list.AddConnection(std::move(record));
  }
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  const CPult* entry = vexo::FindConnection(program.Connections(), L"Main");
  ASSERT_NE(entry, nullptr);
  // The key comes back in clear text, which shows that the program opened the list with the
  // settings key it was written under.
  EXPECT_EQ(dynamic_cast<const CParPultC&>(*entry->Param).SystemKey, L"k3y");
}

// What the shell's services act on comes from the command line and the connection it made.
TEST_F(ProgramTest, TheCommandLineAndTheConnectionReachTheShellsSettings) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool alarmFocus, noShowEventFromDisable, remote;
    int talkKey;
  };
  // In the second case -af gives alarmFocus, -n gives noShowEventFromDisable and -ls changes the
  // talk key from 162 to 160. The remote flag has no switch of its own: it comes from the entry
  // "Spare".
  const Case cases[] = {
      {"the plain local connection", {L"-uoper"}, false, false, false, 162},
      {"switches and the remote connection",
       {L"-rSpare", L"-uIvan", L"-w", L"-af", L"-n", L"-ls"},
       true,
       true,
       true,
       160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTwoConnections(m_dir.Path());
    ZarvoProgram& program = Make("Zarvo", c.args);
    ASSERT_TRUE(program.InitInstance());
    const vexo::ShellSettings& s = program.Views().Settings();
    EXPECT_EQ(s.alarmFocus, c.alarmFocus);
    EXPECT_EQ(s.noShowEventFromDisable, c.noShowEventFromDisable);
    EXPECT_EQ(s.remote, c.remote);
    EXPECT_EQ(s.talkKey, c.talkKey);
  }
}

// The clock's ping of a server on this computer fails twice: the error ends the message loop's
// work from the timer, as an escaped exception does, instead of leaving Qt's handler.
TEST_F(ProgramTest, AFailedPingOfTheServerStopsTheConsoleFromTheTimer) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  auto server = std::make_shared<vexo::testing::FakeDsp>();
  server->Script("StatLUNode", {vexo::E_FAIL, vexo::E_FAIL});
  // The failing server goes in after the start, so the start itself is not disturbed and the ping
  // is the first thing to meet it.
  program.WorkRoot().m_pIVEXODsp = server;
  // The handler of timer 1 is called directly, so the test need not wait for the clock.
  EXPECT_NO_THROW(program.OnTimer(1));
  EXPECT_GE(server->CallsOf("StatLUNode"), 1u);
  EXPECT_EQ(m_root.stops, 1);
  EXPECT_TRUE(program.WorkRoot().Closing);
  // The reconnect the failure tries finds no server link here; its error is the one shown.
  EXPECT_EQ(m_ui.errors.size(), 1u);
}

TEST_F(ProgramTest, TheModeChoosesMenuButtonsAndTimers) {
  struct Case {
    const char* name;
    bool config;
    int menu;
    bool layoutButton;
    bool faultsButton;
    bool drain;
  };
  // Timers 0 and 4 and the faults button belong to work mode, the layout button to the
  // configuration console; timer 1 runs in both.
  const Case cases[] = {
      {"work", false, 220, false, true, true},
      {"configuration console", true, 222, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The root answers with the mode when it starts, so this must be set before InitInstance,
    // which builds the menu and timers from it.
    m_root.result.configConsole = c.config;
    ZarvoProgram& program = Make();
    ASSERT_TRUE(program.InitInstance());
    CMainFrame& frame = *program.Frame();
    EXPECT_EQ(frame.MenuNumber(), c.menu);
    EXPECT_EQ(frame.ToolAction(32771)->isEnabled(), c.layoutButton);
    EXPECT_EQ(frame.ToolAction(137)->isEnabled(), c.faultsButton);
    EXPECT_TRUE(frame.TimerRunning(1));
    EXPECT_EQ(frame.TimerRunning(0), c.drain);
    EXPECT_EQ(frame.TimerRunning(4), c.drain);
    // The exit and the About box are there in every mode.
    ASSERT_NE(frame.MenuAction(57665), nullptr);
    EXPECT_TRUE(frame.MenuAction(57665)->isEnabled());
    ASSERT_NE(frame.MenuAction(57664), nullptr);
    EXPECT_TRUE(frame.MenuAction(57664)->isEnabled());
    Screenshot(frame, c.config ? "MainFrameConfig.png" : "MainFrameWork.png");
  }
}

// The picture of an action as the tool bar shows it.
QImage Picture(const QIcon& icon) {
  // One size and one pixel format for all, because comparing two QImage objects also compares
  // their formats.
  return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The commands of the nine launcher places in the settings: UserCMD1 has 144, and UserCMD2 to
// UserCMD9 have 267 to 274, so UserCMD5 is 270.
const int kUserTools[] = {144, 267, 268, 269, 270, 271, 272, 273, 274};

TEST_F(ProgramTest, EveryToolBarCommandShowsAPictureOfItsOwn) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  CMainFrame& frame = *program.Frame();

  std::vector<int> commands = ToolBarCommands();
  commands.insert(commands.end(), std::begin(kUserTools), std::end(kUserTools));
  std::vector<std::pair<int, QImage>> seen;
  for (int command : commands) {
    SCOPED_TRACE(command);
    const QImage image = Picture(ButtonIcon(command));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    // Drawn, not blank: some of it covers the bar, in more than one colour.
    std::set<QRgb> colours;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (qAlpha(image.pixel(x, y)) > 0) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2u);
    // Each picture is held against the ones before it, which covers every pair once and names the
    // twin when two are alike.
    for (const auto& [other, picture] : seen)
      EXPECT_FALSE(picture == image) << "the same picture as " << other;
    seen.emplace_back(command, image);
    // Launcher commands are skipped here: their buttons exist only when the settings define them,
    // and may show the operator's picture instead.
    if (frame.ToolAction(command) && command != 144 && (command < 267 || command > 274)) {
      EXPECT_TRUE(Picture(frame.ToolAction(command)->icon()) == image);
    }
  }
  for (int command : ToolBarCommands()) ASSERT_NE(frame.ToolAction(command), nullptr) << command;

  // The program keeps a picture for each of these commands and nothing else.
  QStringList expected;
  // Command 144 stands for the file 144.png. Comparing the full lists finds a missing picture as
  // well as a leftover one, so a new command needs its file and a removed one must lose it.
  for (int command : commands) expected << QStringLiteral("%1.png").arg(command);
  QStringList kept = QDir(QStringLiteral(":/toolbar")).entryList();
  // Both lists are sorted, as neither the command order nor the folder's order matters, and joined
  // so that a failure prints readable names.
  expected.sort();
  kept.sort();
  EXPECT_EQ(kept.join(' ').toStdString(), expected.join(' ').toStdString());
  EXPECT_TRUE(ButtonIcon(12345).isNull());

  // Settings without tool launchers add nothing after the help button.
  const auto* bar = frame.findChild<QToolBar*>(QStringLiteral("59392"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->actions().back(), frame.ToolAction(57669));
  EXPECT_EQ(frame.ToolAction(144), nullptr);
}

TEST_F(ProgramTest, TheSettingsToolLaunchersBecomeButtonsWithTheirCaptions) {
  // A picture of the operator's own, and the connection list that names it.
  const std::filesystem::path own = m_dir / "mine.bmp";
  QImage drawn(16, 16, QImage::Format_RGB32);
  drawn.fill(QColor(0x12, 0x80, 0x34));
  // The white diagonal makes the picture differ from any plain fill, so finding it on the button
  // shows that the file was really loaded.
  for (int i = 0; i < 16; ++i) drawn.setPixelColor(i, i, Qt::white);
  ASSERT_TRUE(drawn.save(QString::fromStdString(own.string()), "BMP"));
  const std::filesystem::path missing = m_dir / "gone.bmp";
  {
    // The inner block closes the stream, so the whole list is on disk before the program reads it.
    std::ofstream file(m_dir / CListDisp::kFileName);
    // Each value is command;caption;picture, with the spaces around the parts trimmed. The first
    // one gives the tip "Процессы", the third has an empty caption and so shows its command line,
    // and the ninth has a caption but no command and gets no button.
    file << "<Disp UserCMD1=\" /usr/bin/xterm -e top ; Процессы \" UserCMD2=\"\" "
         << "UserCMD3=\"/usr/bin/tool --x;;" << own.string() << "\" "
         << "UserCMD5=\"other;Другое;" << missing.string() << "\" UserCMD9=\";caption only\"/>";
  }
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  Pump();
  CMainFrame& frame = *program.Frame();
  frame.resize(1200, 400);  // room for the whole tool bar beside the clock
  Pump();
  Screenshot(frame, "MainFrameToolBar.png");

  struct Row {
    const char* name;
    int command;
    std::string tip;
    QImage picture;
  };
  // The last row's file does not exist, so its button falls back to the built-in picture of
  // command 270 and is still usable.
  const Row rows[] = {
      {"caption as the tip", 144, "Процессы", Picture(ButtonIcon(144))},
      {"no caption: the command line", 268, "/usr/bin/tool --x", drawn},
      {"picture that does not load", 270, "Другое", Picture(ButtonIcon(270))},
  };
  const auto* bar = frame.findChild<QToolBar*>(QStringLiteral("59392"));
  ASSERT_NE(bar, nullptr);
  const QList<QAction*> actions = bar->actions();
  ASSERT_GE(actions.size(), 4);
  // The bar ends with a separator and the three launchers. With n actions the separator is at n -
  // 4 and the launchers at n - 3 to n - 1, which is the arithmetic used in the loop.
  EXPECT_TRUE(actions[actions.size() - 4]->isSeparator());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    QAction* action = frame.ToolAction(r.command);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(actions[actions.size() - 3 + static_cast<int>(i)], action);  // in the settings' order
    EXPECT_EQ(action->toolTip().toStdString(), r.tip);
    EXPECT_TRUE(action->isEnabled());
    // The drawn picture is in RGB32, so it is converted first; images of different formats never
    // compare as equal.
    EXPECT_TRUE(Picture(action->icon()) == r.picture.convertToFormat(QImage::Format_ARGB32));
  }
  // Entries without a command line have no button.
  for (int command : {267, 269, 271, 272, 273, 274}) EXPECT_EQ(frame.ToolAction(command), nullptr) << command;

  const std::wstring error = L"Error load BMP file " + missing.wstring();
  // One error in all: the picture that loads and the launchers that name none must not report
  // anything.
  EXPECT_EQ(m_ui.errors, std::vector<std::wstring>{error});
  EXPECT_NE(MainLog().find(vexo::ToUtf8(error)), std::string::npos);
}

TEST_F(ProgramTest, ADynamicsListIsPostedAndALocalServerIsNoticed) {
  m_root.result.linked = true;
  // The list is followed by spaces that must be cut, giving "12;15", and the capital -LS must act
  // like -ls.
  ZarvoProgram& program = Make("Zarvo", {L"-d12;15  ", L"-LS"});
  std::vector<std::uint32_t> posted;
  // Set before the start so that nothing posted during InitInstance is missed; only the message
  // number is kept.
  program.m_threadMessages = [&](std::uint32_t m, std::uintptr_t, std::intptr_t) { posted.push_back(m); };
  ASSERT_TRUE(program.InitInstance());
  EXPECT_TRUE(posted.empty());  // the GUI thread takes it later
  Pump();
  EXPECT_EQ(posted, std::vector<std::uint32_t>{34037});
  EXPECT_EQ(program.m_line.dynamics, L"12;15");
  EXPECT_EQ(program.m_line.talkKey, 160);
  ASSERT_EQ(m_ui.infos.size(), 1u);
  EXPECT_EQ(m_ui.infos[0].text, vexo::LoadResString(34318));
  EXPECT_TRUE(m_ui.infos[0].red);
}

TEST_F(ProgramTest, FramesTakeTheirDefaultsOrTheirStoredPlaces) {
  ZarvoProgram& program = Make();
  // The last four numbers are left, top, right and bottom: 10,20,1010,820 gives a frame at (10,
  // 20) of 1000 by 800. The place is read during InitInstance, so it must be set before.
  program.WorkRoot().WindowPos = L"0,1,-1,-1,-1,-1,10,20,1010,820";
  program.WorkRoot().TabPos = L"";
  ASSERT_TRUE(program.InitInstance());
  CMainFrame& frame = *program.Frame();
  EXPECT_EQ(frame.frameGeometry(), QRect(10, 20, 1000, 800));
  ASSERT_NE(frame.OpenDocument(DocKind::kTab), nullptr);
  Pump();
  // The default places fill the child area without gaps: 250 + 730 gives the 980 that the log
  // takes below them, starting at 480 where both end.
  EXPECT_EQ(frame.Frame(DocKind::kTree)->geometry(), QRect(0, 0, 250, 480));
  EXPECT_EQ(frame.Frame(DocKind::kTab)->geometry(), QRect(250, 0, 730, 480));
  EXPECT_EQ(frame.Frame(DocKind::kLog)->geometry(), QRect(0, 480, 980, 212));
  Screenshot(frame, "MainFrameDefaultPlaces.png");

  // The close box of a child frame does nothing.
  frame.Frame(DocKind::kTree)->close();
  Pump();
  ASSERT_NE(frame.Frame(DocKind::kTree), nullptr);
  EXPECT_TRUE(frame.Frame(DocKind::kTree)->isVisible());

  // All five lift views share one stored place.
  frame.CloseDocuments(DocKind::kTab);
  // The order here is height, width, top, left, unlike that of the main window: 400,600,0,250
  // becomes a frame at (250, 0) of 600 by 400.
  program.WorkRoot().TabPos = L"400,600,0,250";
  ASSERT_NE(frame.OpenDocument(DocKind::kStreet), nullptr);
  EXPECT_EQ(frame.Frame(DocKind::kStreet)->geometry(), QRect(250, 0, 600, 400));
}

TEST_F(ProgramTest, NineNumbersGiveTheScreenHeightDefault) {
  ZarvoProgram& program = Make();
  // The tenth number, the bottom edge, is left out, so the program has to supply it.
  program.WorkRoot().WindowPos = L"0,1,-1,-1,-1,-1,10,20,1010";
  ASSERT_TRUE(program.InitInstance());
  const int screenHeight = program.Frame()->screen()->geometry().height();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a screen 800 high the
  // frame must end at 776.
  EXPECT_EQ(program.Frame()->frameGeometry().bottom() + 1, screenHeight - 24);
}

TEST_F(ProgramTest, TheMainWindowNeverStaysMaximisedAndInWorkModeStaysPut) {
  struct Case {
    const char* name;
    bool config;
    QPoint afterMove;
  };
  const Case cases[] = {{"work mode snaps back", false, {10, 20}},
                        {"configuration console moves", true, {300, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.result.configConsole = c.config;
    ZarvoProgram& program = Make();
    program.WorkRoot().WindowPos = L"0,1,-1,-1,-1,-1,10,20,810,620";
    ASSERT_TRUE(program.InitInstance());
    CMainFrame& frame = *program.Frame();
    // Maximising is undone in both modes, by the time the queued events have run.
    frame.showMaximized();
    Pump();
    EXPECT_FALSE(frame.isMaximized());
    // The stored corner is (10, 20). In work mode the move is taken back to it, while the
    // configuration console stays at (300, 200).
    frame.move(300, 200);
    Pump();
    EXPECT_EQ(frame.frameGeometry().topLeft(), c.afterMove);
  }
}

TEST_F(ProgramTest, OnlyOurOwnIdentityBringsTheWindowBack) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  CMainFrame& frame = *program.Frame();
  frame.showMinimized();
  Pump();
  // The foreign identity comes first, while the window is minimised; in the other order the window
  // would already be back and the check would show nothing.
  frame.OnOpeningZarvo(0, static_cast<std::intptr_t>(program.InstanceId() + 1));
  Pump();
  EXPECT_TRUE(frame.isMinimized());
  frame.OnOpeningZarvo(0, static_cast<std::intptr_t>(program.InstanceId()));
  Pump();
  EXPECT_FALSE(frame.isMinimized());
}

TEST_F(ProgramTest, CloseSendsTheExitEventWaitsAndStops) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  // The exit event names the user, and the text is searched for this name below.
  program.WorkRoot().m_userName = L"Ivan";
  program.Frame()->close();
  Pump();
  EXPECT_FALSE(program.Frame()->isVisible());
  ASSERT_EQ(m_root.events.size(), 1u);
  EXPECT_EQ(m_root.events[0].Status, 2u);
  EXPECT_EQ(m_root.events[0].Flags, 3u);
  // rfind with position 0 matches at the very start only, so this is a test for the prefix.
  EXPECT_EQ(m_root.events[0].Text.rfind(L"Выход - ", 0), 0u);
  EXPECT_NE(m_root.events[0].Text.find(L"Ivan"), std::wstring::npos);
  // The event needs time to leave before the root stops; exactly one wait of a second is allowed
  // for it.
  EXPECT_EQ(m_sleeps, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
  EXPECT_EQ(m_root.stops, 1);
  EXPECT_TRUE(program.WorkRoot().Closing);
  EXPECT_FALSE(program.Frame()->TimerRunning(0));
  EXPECT_FALSE(program.Frame()->TimerRunning(1));
  // The line break right after the word tells an ordinary stop from the one marked as coming from
  // the server.
  EXPECT_NE(MainLog().find(" Stop\n"), std::string::npos);
}

TEST_F(ProgramTest, ACancelledCloseLeavesTheConsoleWorking) {
  m_root.result.configConsole = true;
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  // Unsaved changes in the configuration console make the close ask first; the answer must be
  // queued before close is called.
  program.WorkRoot().m_modified = true;
  m_ui.answers = {CloseAnswer::kCancel};
  program.Frame()->close();
  Pump();
  EXPECT_EQ(m_ui.questions, std::vector<std::wstring>{L"Сохранить изменения ?"});
  EXPECT_TRUE(program.Frame()->isVisible());
  // Cancelling must come before any step of the shutdown: the clock still runs, no exit event was
  // sent and the root was not stopped.
  EXPECT_TRUE(program.Frame()->TimerRunning(1));
  EXPECT_TRUE(m_root.events.empty());
  EXPECT_EQ(m_root.stops, 0);
  EXPECT_FALSE(program.WorkRoot().Closing);
}

TEST_F(ProgramTest, ACloseOrderedByTheServerSendsNothing) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  // The server's close message on the remote link marks the close as the server's; the lost
  // link it also posts is another test's.
  program.m_threadMessages = [](std::uint32_t, std::uintptr_t, std::intptr_t) {};
  CDispMsg close;
  ASSERT_TRUE(close.MakeClose());
  CPackDisp frame;
  ASSERT_TRUE(frame.AddMes(close));
  frame.m_cursor = 4;
  // Handled as if it had just arrived over the link, so the mark is set along the real path and
  // not by the test.
  program.WorkRoot().m_sender.Handling(frame);
  program.Frame()->close();
  Pump();
  EXPECT_FALSE(program.Frame()->isVisible());
  EXPECT_TRUE(m_root.events.empty());
  // With no exit event to send there is nothing to wait for either.
  EXPECT_TRUE(m_sleeps.empty());
  EXPECT_NE(MainLog().find(" Stop (from server)\n"), std::string::npos);
}

TEST_F(ProgramTest, ARestartHandsOnTheIdentityAndThePasswordPrivately) {
  // The relaunch drops -wOld, replaces the user by the root's current one and passes -q on
  // unchanged.
  ZarvoProgram& program = Make("Zarvo", {L"-wOld", L"-uOld", L"-q"});
  ASSERT_TRUE(program.InitInstance());
  program.WorkRoot().m_userName = L"Петров";
  program.WorkRoot().m_password = L"New";
  program.Restart(true);
  ASSERT_EQ(m_launches.size(), 1u);
  EXPECT_EQ(m_launches[0].args, (std::vector<std::string>{"-uПетров", "-q"}));
  // The handoff is kept as characters while the decoder takes unsigned bytes, so the same memory
  // is viewed as bytes without a copy.
  const auto* data = reinterpret_cast<const std::uint8_t*>(m_launches[0].handoff.data());
  const auto handoff = DecodeHandoff({data, m_launches[0].handoff.size()});
  ASSERT_TRUE(handoff);
  // The new password travels in the handoff alone; the argument list compared above has no
  // password switch, so it does not show in the process list.
  EXPECT_EQ(handoff->password, L"New");
  // The first restart counts itself, so the next console starts with a history of one.
  EXPECT_EQ(handoff->history.count, 1u);
  // Durations compare by length and not by unit, so the recorded 1000 milliseconds equal one
  // second.
  EXPECT_EQ(m_sleeps.back(), std::chrono::seconds(1));
}

}  // namespace
