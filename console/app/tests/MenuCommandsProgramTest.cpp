// The program's user tools (commands 144 and 267 to 274) started from the console settings' lines,
// and the public map page that the views' map links open.
#include <QLabel>
#include <fstream>

#include "console/app/ChildFrame.h"
#include "console/app/MainFrame.h"
#include "console/app/dialogs/AboutDlg.h"
#include "console/app/dialogs/WaitBeginExecute.h"
#include "console/app/tests/ProgramFixture.h"
#include "console/shell/Placement.h"
#include "console/views/ViewLog.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/Wave.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/RecordChild.h"
#include "platform/text/Text.h"

namespace {

using apptest::ProgramTest;

// Each row sends one command and checks its two visible results: a started line adds one pid and
// no beep, while an empty line or one that cannot start gives exactly one beep and no pid.
TEST_F(ProgramTest, UserToolsStartTheirLinesAndBeepWhenTheyCannot) {
  {
    std::ofstream file(m_dir / CListDisp::kFileName);
    // In each entry the part before the semicolon is the command line and the part after it the
    // title. The &quot; escapes become plain quotes once the XML is read, so the two-word name has
    // to arrive as a single argument, and $(id) has to arrive literally, since no shell may expand
    // it.
    file << "<Disp UserCMD1=\"'" << VEXO_RECORD_CHILD << "' &quot;Иван Петров&quot; $(id);Первый\" "
         << "UserCMD4=\"/nonexistent/tool -x;Нет\"/>";
  }
  auto options = Options("Zarvo", {});
  int beeps = 0;
  std::vector<int> pids;
  options.beep = [&] { ++beeps; };
  // The hook starts the real program but keeps its pid, so the test can wait for that child later.
  // A pid of 0 means nothing was started and is not recorded.
  options.spawnTool = [&](const std::filesystem::path& program, const std::vector<std::string>& args) {
    const vexo::SpawnResult started = vexo::SpawnProgram(program, args);
    if (started.pid != 0) pids.push_back(started.pid);
    return started;
  };
  m_program = std::make_unique<ZarvoProgram>(std::move(options));
  ASSERT_TRUE(m_program->InitInstance());
  struct Row {
    const char* name;
    int command;
    bool starts;
  };
  // The first entry has its own command, 144, and the later ones run on from 267, so entry n from
  // the second on is 265 + n: the fourth is 269 and the ninth 274.
  const Row rows[] = {
      {"first entry", 144, true},
      {"empty second entry", 267, false},
      {"fourth entry that cannot start", 269, false},
      {"ninth entry, empty", 274, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    beeps = 0;
    pids.clear();
    ::setenv("VEXO_CHILD_RECORD", (m_dir / "rec").c_str(), 1);
    // The record path is in the environment only around this call, because the child has to find
    // it there when it starts.
    m_program->OnCommand(r.command);
    ::unsetenv("VEXO_CHILD_RECORD");
    EXPECT_EQ(beeps, r.starts ? 0 : 1);
    ASSERT_EQ(pids.size(), r.starts ? 1u : 0u);
    // Without a started child there is no record to wait for, and pids[0] would be out of range.
    if (!r.starts) continue;
    const auto got = vexo::test::WaitRecordChild(pids[0], m_dir / "rec");
    ASSERT_TRUE(got);
    // Only the argument lines are compared; whatever the child records from "handoff:" on is cut
    // off.
    EXPECT_EQ(got->substr(0, got->find("handoff:")), "arg:Иван Петров\narg:$(id)\n");
  }
}

TEST_F(ProgramTest, TheMapLinkOpensThePageTheSettingChooses) {
  struct Row {
    const char* name;
    const char* setting;
    std::string page;
  };
  // The two pages take the point in opposite orders: pt wants longitude first, destination
  // latitude first. OpenMap(55.75, 37.6) therefore becomes 37.6,55.75 in one address and
  // 55.75,37.6 in the other, both with seven decimals.
  const Row rows[] = {
      {"marked point", "1", "https://yandex.ru/maps/?pt=37.6000000,55.7500000&z=18&l=map"},
      {"route page", "0", "https://www.google.com/maps/dir/?api=1&destination=55.7500000,37.6000000&zoom=17"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      // The inner scope closes the stream, so the setting is on disk before the program of this
      // row starts and reads it.
      std::ofstream file(m_dir / CListDisp::kFileName);
      file << "<Disp UseYandexMap=\"" << r.setting << "\"/>";
    }
    auto options = Options("Zarvo", {});
    std::vector<std::string> opened;
    // The address is collected instead of being opened, so no browser is started.
    options.openAddress = [&](const std::string& address) { opened.push_back(address); };
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    ASSERT_TRUE(m_program->InitInstance());
    static_cast<vexo::LiftViewHost&>(m_program->Views()).OpenMap(55.75, 37.6);
    EXPECT_EQ(opened, std::vector<std::string>{r.page});
    // The hook refers to the row's own list, so the program has to go before that list does.
    m_program.reset();
  }
}

TEST_F(ProgramTest, TheJournalPauseEndsByItselfOnlyInWorkModeAndItsButtonShowsIt) {
  struct Row {
    const char* name;
    int mode;
    bool timer;
  };
  const Row rows[] = {{"work mode", 2, true}, {"settings mode", 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZarvoProgram& program = Make();
    ASSERT_TRUE(program.InitInstance());
    CMainFrame& frame = *program.Frame();
    // The journal may already be open after the start, and a second one is not wanted.
    if (!program.Views().Journal()) {
      ASSERT_NE(frame.OpenDocument(DocKind::kLog), nullptr);
    }
    EXPECT_FALSE(program.App().IsJournalPaused());
    // Set after InitInstance, so that the command sees the row's mode whatever the start chose.
    program.m_mode = r.mode;
    program.OnCommand(32781);
    EXPECT_TRUE(program.App().IsJournalPaused());
    EXPECT_EQ(frame.TimerRunning(5), r.timer);
    EXPECT_TRUE(frame.ToolAction(32781)->isChecked());
    // The same command works as a toggle. This second call has to lift the pause, and in work mode
    // also stop timer 5, which the first call started.
    program.OnCommand(32781);
    EXPECT_FALSE(program.App().IsJournalPaused());
    EXPECT_FALSE(frame.TimerRunning(5));
    EXPECT_FALSE(frame.ToolAction(32781)->isChecked());
  }
}

TEST_F(ProgramTest, PostponedServiceComesBackOnlyOnYes) {
  struct Row {
    const char* name;
    CloseAnswer answer;
    bool loads;
  };
  const Row rows[] = {{"no", CloseAnswer::kNo, false}, {"yes", CloseAnswer::kYes, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZarvoProgram& program = Make();
    ASSERT_TRUE(program.InitInstance());
    // Questions asked during the start are dropped, so the comparison below sees only the one the
    // command asks.
    m_ui.questions.clear();
    m_ui.answers = {r.answer};
    program.OnCommand(34049);
    EXPECT_EQ(m_ui.questions,
              std::vector<std::wstring>{
                  L"Восстановить для лифтов отложенное обслуживание и реакцию только на вызов ?"});
    // Without a status file the load reports the file it looked for.
    const std::string file = vexo::ToUtf8(program.WorkRoot().GetStatusFileName());
    // The load is seen indirectly, through the file name in the main log. The "no" row runs first,
    // so a name logged by the "yes" row cannot be mistaken for its own.
    EXPECT_EQ(MainLog().find(file) != std::string::npos, r.loads) << file;
  }
}

TEST_F(ProgramTest, TheAboutBoxNamesTheProgramAndItsVersion) {
  auto options = Options("Zarvo", {});
  std::vector<std::string> seen;
  // Takes the place of running the dialog: it shows the box just long enough for the picture and
  // returns at once, so the test never waits for a user. Another kind of dialog is noted as
  // "other" and fails the comparison below.
  options.runMenuDialog = [&](QDialog& dialog) {
    auto* about = dynamic_cast<zarvo::CAboutDlg*>(&dialog);
    seen.push_back(about ? "about" : "other");
    if (about) {
      dialog.show();
      Pump();
      Screenshot(dialog, "about.png");
      const auto* name = dialog.findChild<QLabel*>(QStringLiteral("s1000"));
      EXPECT_TRUE(name && name->text().startsWith(QStringLiteral("Zarvo, версия ")));
    }
    return 1;
  };
  m_program = std::make_unique<ZarvoProgram>(std::move(options));
  ASSERT_TRUE(m_program->InitInstance());
  // One program goes through all three modes, and the box has to appear exactly once in each.
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    seen.clear();
    m_program->m_mode = mode;
    m_program->OnCommand(57664);
    EXPECT_EQ(seen, std::vector<std::string>{"about"});
  }
}

TEST_F(ProgramTest, TheLoudspeakerCheckRingsTheProgramsOwnRingElseTheBuiltInOne) {
  const std::filesystem::path sounds = std::filesystem::path(VEXO_BINARY_DIR) / "resources" / "sounds";
  struct Row {
    const char* name;
    const char* ownFile;  // copied in as ringin.wav; null: none
    const char* expected;
  };
  const Row rows[] = {{"own ring", "133.wav", "133.wav"}, {"built-in ring", nullptr, "132.wav"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    m_program.reset();
    auto options = Options(r.ownFile ? "Own" : "Builtin", {});
    // The own ring is deliberately a different file from the expected built-in one: if the program
    // ignored it, the samples of 132.wav would be played and the row would fail.
    if (r.ownFile) std::filesystem::copy_file(sounds / r.ownFile, m_programDir / "ringin.wav");
    vexo::ManualAudioClock clock;
    // The program gets only a pointer to this backend, and the backend refers to the clock, so
    // both must outlive the program; the reset at the end of the row sees to that.
    vexo::FakeAudioBackend audio(clock);
    audio.SetDevices({}, {L"Динамики"});
    options.audio = &audio;
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    ASSERT_TRUE(m_program->InitInstance());
    m_program->OnCommand(32820);
    // The list of played sounds is read only after one has begun; read earlier, it could still be
    // empty.
    ASSERT_TRUE(audio.WaitBegun(1));
    const auto played = audio.Played();
    ASSERT_EQ(played.size(), 1u);
    const auto want = vexo::ReadWaveFile(sounds / r.expected);
    ASSERT_TRUE(want);
    EXPECT_EQ(played[0].kind, vexo::PlayedSound::Kind::kWave);
    // The sound is recognised by its samples, compared with those of the expected file.
    EXPECT_EQ(played[0].sound.samples, want->samples);
    m_program.reset();
  }
}

TEST_F(ProgramTest, TheSwitchOffOfAllLiftsCountsDownOnlyAfterTheYes) {
  struct Row {
    const char* name;
    CloseAnswer answer;
    int countdowns;
  };
  const Row rows[] = {{"no", CloseAnswer::kNo, 0}, {"yes", CloseAnswer::kYes, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    m_program.reset();
    auto options = Options("Zarvo", {});
    int countdowns = 0;
    // Every dialog is rejected at once, so the countdown is only seen at its starting value of 10
    // and never runs out.
    options.runMenuDialog = [&](QDialog& dialog) {
      if (auto* wait = dynamic_cast<CWaitBeginExecute*>(&dialog)) {
        ++countdowns;
        EXPECT_EQ(wait->Seconds()->text(), QStringLiteral("10"));
      }
      dialog.reject();
      return static_cast<int>(QDialog::Rejected);
    };
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    ASSERT_TRUE(m_program->InitInstance());
    m_ui.questions.clear();
    m_ui.answers = {r.answer};
    m_program->OnCommand(154);
    EXPECT_EQ(m_ui.questions, std::vector<std::wstring>{L"Произвести плавное отключение всех лифтов ?"});
    EXPECT_EQ(countdowns, r.countdowns);
  }
}

// A save that fails still keeps where the windows are, reports itself and leaves the console
// open with its changes marked.
TEST_F(ProgramTest, AFailedSaveKeepsTheWindowPositionsAndTheConsoleRunning) {
  ZarvoProgram& program = Make();
  ASSERT_TRUE(program.InitInstance());
  program.m_mode = 1;
  CMainFrame& frame = *program.Frame();
  frame.show();
  CChildFrame* tree = frame.Frame(DocKind::kTree);
  if (!tree) tree = frame.OpenDocument(DocKind::kTree);
  ASSERT_NE(tree, nullptr);
  // Four different numbers, so that a swapped position or size would show in the saved text.
  tree->setGeometry(7, 9, 210, 330);
  CRoot& root = program.WorkRoot();
  // As a loaded structure has it; the recording start loads none.
  root.XMLCreateDoc();
  root.XMLCreate();
  // Both positions and the changed mark are cleared first, so that what is found afterwards can
  // only come from the save command.
  root.TreePos.clear();
  root.WindowPos.clear();
  root.ClearModified();
  m_ui.errors.clear();
  program.OnCommand(34000);
  EXPECT_EQ(root.TreePos, FormatFramePos({7, 9, 210, 330}));
  EXPECT_FALSE(root.WindowPos.empty());
  EXPECT_TRUE(root.IsModified());
  EXPECT_EQ(m_ui.errors.size(), 1u);
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_TRUE(frame.isVisible());
}

TEST_F(ProgramTest, TheLayoutResetForgetsThePlacementsTheModeKeeps) {
  struct Row {
    const char* name;
    int mode;
    bool configWindows;  // the users tree and the group rights table forgotten too
  };
  const Row rows[] = {{"settings mode", 1, false}, {"configuration console", 3, true}};
  // These three entries are forgotten only in mode 3; in mode 1 they must keep the "5,6" written
  // below.
  const std::pair<const wchar_t*, const wchar_t*> configEntries[] = {
      {L"Settings", L"TreeUsersPos"}, {L"Param", L"WinRightGroups"}, {L"Param", L"WidthColRightGroups"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZarvoProgram& program = Make();
    ASSERT_TRUE(program.InitInstance());
    program.m_mode = r.mode;
    vexo::AppProfile profile = vexo::AppProfile::Zarvo();
    ASSERT_TRUE(profile.WriteProfileString(L"Settings", L"ErrPos", L"1,2,3,4"));
    for (const auto& [section, entry] : configEntries)
      ASSERT_TRUE(profile.WriteProfileString(section, entry, L"5,6"));
    CRoot& root = program.WorkRoot();
    for (std::wstring* field : {&root.TreePos, &root.TabPos, &root.LogPos, &root.ColLog, &root.WindowPos})
      *field = L"1,2";
    program.OnCommand(32771);
    // The default "-" tells a missing entry from an emptied one: the reset has to leave the entry
    // present with an empty value.
    EXPECT_EQ(profile.GetProfileString(L"Settings", L"ErrPos", L"-"), L"");
    for (const auto& [section, entry] : configEntries)
      EXPECT_EQ(profile.GetProfileString(section, entry, L"-"), r.configWindows ? L"" : L"5,6")
          << vexo::ToUtf8(entry);
    for (const std::wstring* field : {&root.TreePos, &root.TabPos, &root.LogPos, &root.ColLog})
      EXPECT_EQ(*field, L"");
    EXPECT_NE(program.Views().Tree(), nullptr);  // the default views are open again
  }
}

}  // namespace
