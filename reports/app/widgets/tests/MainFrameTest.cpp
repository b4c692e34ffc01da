// Tavrin's frame offscreen: its menus and bars, the greyed commands, the journal command while a
// journal window is open, the close's log line and the lost link's box and close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "reports/app/ReportCommands.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "reports/app/widgets/AboutDlg.h"
#include "reports/app/widgets/MainFrame.h"
#include "reports/app/widgets/StatePictures.h"
#include "reports/app/widgets/TavrinProgram.h"
#include "reports/data/SDBApp.h"

using namespace vexo::tavrin;

using tavrin_test::LogText;
using tavrin_test::TempDir;

namespace {

// Stands in for the link in frames that are not about the keep-alive. It returns a value, so a
// test can change single members of its own copy before the frame is built, as the link timer test
// does.
KeepAliveEnv Idle() { return tavrin_test::IdleKeepAlive(); }

}  // namespace

TEST(TavrinFrame, OffersOnlyBuiltCommandsAndGreysTheJournalWhileItsWindowIsOpen) {
  // Counts the runs of the frame's close callback; the two close() calls at the end must add up to
  // one.
  int closes = 0;
  CMainFrame frame(Idle(), [&] { ++closes; });
  ASSERT_TRUE(frame.OnCreate());
  frame.setWindowTitle(QStringLiteral("Tavrin - Диспетчерская.Иванов (transit)"));
  frame.resize(900, 560);
  // A command is offered once it has a handler. Only the about box gets one here, so every other
  // command checked below must still be grey.
  frame.SetCommand(kCmdAbout, [] {});
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  const auto menus = frame.menuBar()->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[1]->text(), QStringLiteral("&Отчеты"));
  // The cast brings both sizes to the type Qt uses for its lists, so the comparison does not mix
  // signed and unsigned numbers.
  ASSERT_EQ(menus[1]->menu()->actions().size(), static_cast<qsizetype>(ReportMenu().size()));
  for (const auto& c : ReportMenu()) {
    SCOPED_TRACE(c.id);
    // Stops here if the command has no action, because the next two lines go through the pointer.
    ASSERT_NE(frame.Action(c.id), nullptr);
    EXPECT_EQ(frame.Action(c.id)->text(), QString::fromWCharArray(c.text));
    EXPECT_FALSE(frame.Action(c.id)->isEnabled());  // its window is not built yet
  }
  EXPECT_TRUE(frame.Action(kCmdAbout)->isEnabled());
  // The tool bar is found by its object name, so renaming it in the frame has to be matched here.
  const auto buttons = frame.findChild<QToolBar*>(QStringLiteral("59392"))->actions();
  ASSERT_EQ(buttons.size(), 4);
  // The buttons follow their commands: new, open and the journal greyed, the about box offered.
  EXPECT_EQ((std::vector<bool>{buttons[0]->isEnabled(), buttons[1]->isEnabled(), buttons[2]->isEnabled(),
                               buttons[3]->isEnabled()}),
            (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(frame.statusBar()->findChildren<QLabel*>().size(), 3);

  // The handler opens the journal window through the frame itself, so the frame knows of the
  // window and can grey the command as long as it is open.
  frame.SetCommand(kCmdJournalView, [&] { frame.OpenJournalFrame(new QLabel(QStringLiteral("Журнал"))); });
  EXPECT_TRUE(frame.Action(kCmdJournalView)->isEnabled());
  // trigger() does nothing on a disabled action, so the window opening also depends on the handler
  // having enabled the command.
  frame.Action(kCmdJournalView)->trigger();
  ASSERT_NE(frame.JournalFrame(), nullptr);
  EXPECT_FALSE(frame.Action(kCmdJournalView)->isEnabled());
  frame.JournalFrame()->close();
  // The frame may drop its pointer only when later events are handled, so the check runs the event
  // loop until it does. The command is looked at after that, since it comes back with the window's
  // end.
  QTRY_VERIFY(frame.JournalFrame() == nullptr);
  EXPECT_TRUE(frame.Action(kCmdJournalView)->isEnabled());

  // The recent files stand between the printer set-up and the exit, and a new list replaces them.
  const auto fileTexts = [&] {
    QStringList texts;
    // Separators are written as "-", so the comparison below also fixes where they stand.
    for (QAction* a : menus[0]->menu()->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
  };
  frame.ShowRecentFiles({L"/r/a.rtf", L"/r/b.rtf"});
  // "a" is in both lists: it moves from place 1 to place 2, "c" takes place 1 and "b" is gone.
  // Appending instead of replacing would leave four file lines.
  frame.ShowRecentFiles({L"/r/c.rtf", L"/r/a.rtf"});
  EXPECT_EQ(fileTexts(), (QStringList{QStringLiteral("Созд&ать"), QStringLiteral("&Открыть..."),
                                      QStringLiteral("Нас&тройка печати..."), QStringLiteral("-"),
                                      QStringLiteral("&1 /r/c.rtf"), QStringLiteral("&2 /r/a.rtf"),
                                      QStringLiteral("-"), QStringLiteral("В&ыход")}));
  frame.ShowRecentFiles({});
  // Two files gave eight entries. None gives four, which is just the number of the commands
  // Создать, Открыть, Настройка печати and Выход, with no room for a separator beside them.
  EXPECT_EQ(fileTexts().size(), 4);
  // Filled again so that the picture of the file menu further down shows recent files.
  frame.ShowRecentFiles({L"/r/c.rtf", L"/r/a.rtf"});

  const QString png = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_main_frame.png");
  // Only the saving is checked, not the pixels; the picture is left in the build folder to be
  // looked at.
  EXPECT_TRUE(frame.grab().save(png));
  QMenu* reports = menus[1]->menu();
  // popup() returns at once, where exec() would hold the test until the menu closed. The wait
  // after it makes sure the menu is on the screen before it is grabbed.
  reports->popup(frame.mapToGlobal(QPoint(60, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(reports));
  EXPECT_TRUE(reports->grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_report_menu.png")));
  reports->hide();
  QMenu* file = menus[0]->menu();
  file->popup(frame.mapToGlobal(QPoint(10, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  EXPECT_TRUE(file->grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_file_menu.png")));
  file->hide();
  frame.close();
  // A second close of a frame already closed must not run the callback again.
  frame.close();
  EXPECT_EQ(closes, 1);
}

TEST(TavrinFrame, LinkTimerRunsOnlyTimerZero) {
  int sent = 0;
  KeepAliveEnv env = Idle();
  env.givenUp = [] { return 1; };
  // The members are set before the frame is built, since the constructor is given the environment.
  // The counter is captured by reference and read at the end.
  env.sendEmpty = [&] { ++sent; };
  CMainFrame frame(env, [] {});
  ASSERT_TRUE(frame.OnCreate());
  // Another timer's number is ignored and sends nothing: with the two link ticks after it the
  // counter ends at 2, not 3.
  EXPECT_EQ(frame.OnLinkTimer(1), KeepAliveStep::kIgnored);
  EXPECT_EQ(frame.OnLinkTimer(kLinkTimer), KeepAliveStep::kSent);
  EXPECT_EQ(frame.OnLinkTimer(kLinkTimer), KeepAliveStep::kSent);
  EXPECT_EQ(sent, 2);
}

TEST(TavrinFrame, AboutShowsTheVersion) {
  CAboutDlg about({3, 2, 7, 1});
  EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("3.2.7.1"));
}

namespace {

// The program up to its frame, without the connection dialog (cancelled).
struct Program {
  // The callbacks capture this, so a Program has to stay at the address where it was built. They
  // collect the texts of the boxes instead of showing them, which would stop the test.
  explicit Program(const std::filesystem::path& dir) {
    TavrinProgram::Options o;
    o.moduleFolder = dir / "Zarvo";
    o.dataFolder = dir / "data";
    o.errorBox = [this](const std::wstring& t) { errors.push_back(t); };
    o.infoBox = [this](const std::wstring& t) { infos.push_back(t); };
    // False stands for a cancelled dialog. InitInstance then returns false, but the frame, the
    // profile and the pictures are there by that time, and the tests below work on them.
    o.runConnect = [](CConnect&) { return false; };
    o.askBox = [this](const std::wstring& t) {
      questions.push_back(t);
      // Read at the moment of the question, so a test may set the answer after the program has
      // been built.
      return answer;
    };
    program = std::make_unique<TavrinProgram>(std::move(o));
  }
  std::vector<std::wstring> errors, infos, questions;
  vexo::StartShell::Answer answer = vexo::StartShell::Answer::No;
  // Declared last and so destroyed first: the vectors and the answer used by its callbacks are
  // still alive while the program goes down.
  std::unique_ptr<TavrinProgram> program;
};

}  // namespace

TEST(TavrinProgram, ACancelledConnectEndsTheStartUp) {
  TempDir dir;
  Program p(dir.Path());
  EXPECT_FALSE(p.program->InitInstance());
  // "Zarvo" is a standard folder: no notice.
  EXPECT_TRUE(p.infos.empty());
  // Called although InitInstance returned false; the log is read only after it.
  p.program->ExitInstance();
  EXPECT_NE(LogText(dir.Path() / "data").find("Start v"), std::string::npos);
}

TEST(TavrinProgram, ItsProfileUnderVexoKeepsTheRecentFilesFromRunToRun) {
  TempDir dir;
  // Must be the very file the program reads its profile from, in the data folder given by the
  // fixture. The folder does not exist yet in a fresh temporary directory, so it is made before
  // the first write.
  const std::filesystem::path hive = dir.Path() / "data" / "Profile.txt";
  std::filesystem::create_directories(hive.parent_path());
  ASSERT_TRUE(vexo::AppProfile(L"Tavrin", hive).WriteProfileString(L"Recent File List", L"File1", L"/r/a.rtf"));
  {
    // The inner block destroys the first program before the file is read and the second program
    // starts on it.
    Program p(dir.Path());
    p.program->InitInstance();
    EXPECT_EQ(p.program->App().m_recentFiles.Files(), std::vector<std::wstring>{L"/r/a.rtf"});
    // Offered in the file menu: the report documents open it.
    QAction* recent = p.program->Frame()->Action(kCmdRecentFile1);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->text(), QStringLiteral("&1 /r/a.rtf"));
    EXPECT_TRUE(recent->isEnabled());
    // Command numbers count up from kCmdRecentFile1, one for each file. With one file in the list
    // the next number has no action at all, not a grey one.
    EXPECT_EQ(p.program->Frame()->Action(kCmdRecentFile1 + 1), nullptr);
    EXPECT_TRUE(p.program->Frame()->Action(kCmdStatLift)->isEnabled());
    // The newest file goes to the front: {a} becomes {b, a}, and the second run must read it back
    // in that order.
    p.program->App().m_recentFiles.Add(L"/r/b.rtf");
    p.program->ExitInstance();
  }
  std::ifstream in(hive);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[VEXO\\Tavrin\\Recent File List]"), std::string::npos) << text.str();
  Program next(dir.Path());
  next.program->InitInstance();
  EXPECT_EQ(next.program->App().m_recentFiles.Files(), (std::vector<std::wstring>{L"/r/b.rtf", L"/r/a.rtf"}));
  next.program->ExitInstance();
}

TEST(TavrinProgram, ReadsTheLiftStatePicturesAtStartUp) {
  TempDir dir;
  Program p(dir.Path());
  // The pictures do not exist before InitInstance, so a caller has to expect null until then.
  EXPECT_EQ(p.program->Pictures(), nullptr);
  p.program->InitInstance();
  const StatePictures* pictures = p.program->Pictures();
  ASSERT_NE(pictures, nullptr);
  for (int code = 0; code < StatePictures::kCodes; ++code)
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(testing::Message() << "code " << code << " column " << column);
      EXPECT_FALSE(pictures->Image(code, column).isNull());
    }
  // The idle kind has pictures of its own for units of type 1 and 2.
  const struct Case {
    const char* name;
    // Codes from kKindCount up stand for the same kinds in units of type 1 and 2: the idle kind 8
    // is found there at kKindCount + 8. The table ends at kCodes - 1, so kCodes is the first code
    // outside it.
    int code, column;
    std::int32_t resource;
  } cases[] = {
      {"no device", 0, 2, 133},
      {"lift, alarm column 1", 1, 1, 151},
      {"idle kind", 8, 0, 158},
      {"idle kind of type 1 and 2", CLift::kKindCount + 8, 2, 248},
      {"lift of type 1 and 2", CLift::kKindCount + 1, 0, 149},
      {"outside the table", StatePictures::kCodes, 0, CLift::kDefaultIcon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pictures->Resource(c.code, c.column), c.resource);
  }
  // Outside the table the two calls differ: Resource falls back to the default icon, while Image
  // gives a null image.
  EXPECT_EQ(pictures->Image(StatePictures::kCodes, 0).isNull(), true);
  EXPECT_EQ(pictures->Picture(248, QSize(15, 14)).size(), QSize(15, 14));
  // Resource 248 is the picture of kKindCount + 8 in column 2. QImage compares the format along
  // with the pixels, so the pixmap is first converted to the format Image delivers.
  EXPECT_EQ(pictures->Picture(248, QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            pictures->Image(CLift::kKindCount + 8, 2));
  p.program->ExitInstance();
}

TEST(TavrinProgram, TheLostLinkIsShownOnceAndClosesWithTheStopLine) {
  struct Case {
    const char* name;
    bool stoppedByServer;
    // The line break after "Stop" keeps the plain line from being found in "Stop (from server)".
    const char* line;
  } cases[] = {
      {"link lost", false, "Stop\n"},
      {"the server's stop order", true, "Stop (from server)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      Program p(dir.Path());
      p.program->InitInstance();
      StoppedByServer = c.stoppedByServer;
      p.program->Frame()->show();
      // Started so that the check after the close can show that the timer was stopped.
      p.program->Frame()->StartLinkTimer(kLinkTimerMs);
      // From a link thread, twice: one box.
      std::thread([&] {
        // The GUI thread sits in join() meanwhile, so Post must return without waiting for it, and
        // both messages are queued before the first is handled.
        p.program->Post(kMsgLinkLost, kLostRemote, 0);
        p.program->Post(kMsgLinkLost, kLostStopped, 0);
      }).join();
      QTRY_VERIFY(!p.program->Frame()->isVisible());
      // Handles what is still queued, so that a second box would be in the list before it is
      // compared.
      QCoreApplication::processEvents();
      EXPECT_EQ(p.errors, std::vector<std::wstring>{L"Связь прервалась"});
      EXPECT_FALSE(p.program->Frame()->LinkTimerActive());
      p.program->ExitInstance();
    }
    // The flag is global and outlives the program; left set, it would reach into the next case and
    // the tests after it.
    StoppedByServer = false;
    const std::string log = LogText(dir.Path() / "data");
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

TEST(TavrinProgram, TheRootsQuestionFromTheConnectWorkerIsAnsweredInTheBox) {
  using Answer = vexo::StartShell::Answer;
  const struct Case {
    const char* name;
    Answer given;
    // kBefore sets the abort flag before the worker starts, kWhileWaiting once it has been started
    // and while the GUI thread handles no events.
    enum { kNever, kBefore, kWhileWaiting } abort;
    Answer expected;
    std::size_t boxes;
  } cases[] = {
      {"no keeps the local structure", Answer::No, Case::kNever, Answer::No, 1},
      {"yes takes the server's", Answer::Yes, Case::kNever, Answer::Yes, 1},
      {"cancel refuses the start", Answer::Cancel, Case::kNever, Answer::Cancel, 1},
      {"an aborted connect asks nothing more", Answer::Yes, Case::kBefore, Answer::Cancel, 0},
      {"the abort ends the worker's wait", Answer::Yes, Case::kWhileWaiting, Answer::Cancel, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Program p(dir.Path());
    p.answer = c.given;
    p.program->App().AbortFlag() = c.abort == Case::kBefore;
    std::optional<Answer> got;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      got = p.program->App().Ask(L"Изменилось число лифтов");
      // Set after the answer is stored: a GUI thread that sees the atomic true also sees the
      // complete answer.
      finished = true;
    });
    if (c.abort == Case::kWhileWaiting) {
      // The GUI thread has not had its turn: only the abort can end the wait.
      p.program->App().AbortFlag() = true;
      // No events are handled during this join, so Ask has to return by the flag alone; if it
      // needed the GUI thread, the test would hang here.
      worker.join();
    }
    // The box is shown only by the GUI thread's turn; the worker waits for it.
    while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The abort case has joined already, and joining a thread twice throws.
    if (worker.joinable()) worker.join();
    // A question queued by a worker that has since given up may still be waiting. Handling it here
    // proves that it opens no box.
    QCoreApplication::processEvents();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
    EXPECT_EQ(p.questions.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(p.questions[0], L"Изменилось число лифтов");
    }
  }
}

int main(int argc, char** argv) {
  // The test list is read without a display too.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The constructor picks the platform plugin, so the variable has to be set before it, and
  // widgets can be built only after it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
