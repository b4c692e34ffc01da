/*
 * Checks how the start shell carries calls from a worker thread to the windows on the GUI thread.
 * Questions, the reconnect dialog and the frame's work block the worker until the GUI thread has
 * served them, while information boxes are opened without waiting and are closed later by handle.
 * A call made on the GUI thread itself runs directly, since waiting there for its own event loop
 * would never end. Setting the shared abort flag releases a waiting worker with Cancel. The
 * windows double records the order and thread of the calls, and the fixture supplies the event
 * loop that serves them.
 */
#include "console/app/ProgramStartShell.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "console/model/JourRecord.h"
#include "console/model/ListDisp.h"
#include "console/shell/ShellPorts.h"
#include "console/shell/ZarvoApp.h"
#include "console/app/dialogs/InfoMsg.h"
#include "platform/testsupport/TempDir.h"

namespace {

using Answer = vexo::StartShell::Answer;

// Answers on the GUI thread and notes on which thread each call came.
class WindowsDouble : public StartShellWindows {
 public:
  Answer answer = Answer::Yes;
  std::vector<std::wstring> questions, reconnects;
  std::vector<std::string> calls;
  // Latches: one call on a wrong thread keeps it true for the rest of the test.
  bool offGuiThread = false;

  Answer Ask(const std::wstring& text) override {
    Note("ask");
    questions.push_back(text);
    return answer;
  }
  void RunReconnect(const std::wstring& text) override {
    Note("reconnect");
    reconnects.push_back(text);
  }
  QWidget* InfoParent() override { return nullptr; }
  void Disconnect() override { Note("disconnect"); }
  void StartWork() override { Note("start work"); }
  void KillKeepAlive() override { Note("kill keep-alive"); }

 private:
  void Note(const char* call) {
    calls.emplace_back(call);
    if (QThread::currentThread() != qApp->thread()) offGuiThread = true;
  }
};

// Time stands still, so an event's stamp can be compared for exact equality, and Sleep returns at
// once.
class FixedClock : public vexo::ShellClock {
 public:
  std::chrono::milliseconds Steady() const override { return {}; }
  vexo::OleDate LocalNow() const override { return vexo::OleDate(46000.5); }
  void Sleep(std::chrono::milliseconds) override {}
};

class StartShellTest : public ::testing::Test {
 protected:
  StartShellTest()
      : m_app(CZarvoApp::Options{m_dir.Path(), {}}),
        m_list(m_dir.Path(), {}),
        m_shell(ProgramStartShell::Parts{&m_abort, &m_app, &m_list, &m_windows, &m_clock,
                                         [this](const CJourRecord& r) {
                                           m_events.push_back(r);
                                           return true;
                                         },
                                         [] { return true; }, vexo::PictureEnv{}, {}}) {}

  // Runs the call on a worker while the GUI thread serves events until the worker is done.
  void OnWorker(const std::function<void()>& call) {
    // The quit is posted to the loop and not called directly: a worker that finishes before exec()
    // has started leaves the event queued, and the loop still ends. A direct quit at that moment
    // would be lost.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);  // a hand-over that never comes back fails instead of hanging
    std::thread worker([&] {
      call();
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // A single-shot timer is inactive once it has fired, so an active guard means that the worker
    // ended the loop and not the timeout.
    EXPECT_TRUE(guard.isActive()) << "the worker's call did not come back";
  }

  static void Pump() {
    // Several passes, because handling one event may post another.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  vexo::test::TempDir m_dir;
  std::atomic<bool> m_abort{false};
  CZarvoApp m_app;
  CListDisp m_list;
  WindowsDouble m_windows;
  FixedClock m_clock;
  std::vector<CJourRecord> m_events;
  // Declared last: it holds pointers to the members above, so it is built after them and destroyed
  // before them.
  ProgramStartShell m_shell;
};

TEST_F(StartShellTest, AWorkersQuestionIsAnsweredOnTheGuiThread) {
  const Answer answers[] = {Answer::Yes, Answer::No, Answer::Cancel};
  for (const Answer want : answers) {
    SCOPED_TRACE(static_cast<int>(want));
    m_windows.answer = want;
    Answer got = Answer::Yes;
    std::thread::id asker;
    OnWorker([&] {
      asker = std::this_thread::get_id();
      got = m_shell.Ask(L"Загрузить изменения ?");
    });
    EXPECT_NE(asker, std::this_thread::get_id());
    EXPECT_EQ(got, want);
  }
  // Needed for the Yes round, where got already starts as Yes: the count shows that each of the
  // three questions really reached the windows.
  EXPECT_EQ(m_windows.questions.size(), 3u);
  EXPECT_FALSE(m_windows.offGuiThread);
}

TEST_F(StartShellTest, TheWorkerWaitsUntilTheReconnectDialogAndTheFramesWorkAreDone) {
  std::vector<std::string> seenAfterEachCall;
  OnWorker([&] {
    m_shell.RunReconnect(L"Связь потеряна");
    // The GUI thread has run the dialog before the call returns.
    seenAfterEachCall.push_back(m_windows.calls.empty() ? "" : m_windows.calls.back());
    m_shell.Disconnect();
    // The worker reads the list without a lock, relying on the GUI thread having finished its note
    // before the call returned. If Disconnect came back early, the last note would still be
    // "reconnect" and the comparison below would fail.
    seenAfterEachCall.push_back(m_windows.calls.back());
    m_shell.KillKeepAlive();
    seenAfterEachCall.push_back(m_windows.calls.back());
    m_shell.StartWork();
    seenAfterEachCall.push_back(m_windows.calls.back());
  });
  EXPECT_EQ(seenAfterEachCall,
            (std::vector<std::string>{"reconnect", "disconnect", "kill keep-alive", "start work"}));
  EXPECT_EQ(m_windows.reconnects, std::vector<std::wstring>{L"Связь потеряна"});
  EXPECT_FALSE(m_windows.offGuiThread);
}

TEST_F(StartShellTest, OnTheGuiThreadTheQuestionIsShownDirectly) {
  m_windows.answer = Answer::No;
  // No event is served here: a hand-over would never be answered.
  EXPECT_EQ(m_shell.Ask(L"Сохранить ?"), Answer::No);
  m_shell.RunReconnect(L"Связь потеряна");
  EXPECT_EQ(m_windows.calls, (std::vector<std::string>{"ask", "reconnect"}));
}

TEST_F(StartShellTest, TheAbortEndsTheWaitAndTheQuestionIsNeverShown) {
  // The GUI thread serves no events, as while it stops the root.
  std::atomic<bool> asked{false};
  auto got = std::async(std::launch::async, [&] {
    // Set just before the call, so the abort may arrive shortly before the wait begins or during
    // it; both must give Cancel.
    asked = true;
    return m_shell.Ask(L"Загрузить изменения ?");
  });
  while (!asked.load()) std::this_thread::yield();
  m_abort = true;
  const bool ended = got.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Not an ASSERT: leaving here would destroy the future, whose destructor blocks until the worker
  // ends, and no events would be served meanwhile.
  EXPECT_TRUE(ended) << "the abort did not end the wait";
  // Let a worker that still waits be answered, so that the test ends either way.
  while (got.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QApplication::processEvents();
  if (ended) {
    EXPECT_EQ(got.get(), Answer::Cancel);
  }
  // Delivers whatever the abandoned question left in the event queue, so a late showing would be
  // caught below.
  Pump();
  EXPECT_TRUE(m_windows.questions.empty());
}

TEST_F(StartShellTest, InformationBoxesOpenAndCloseByTheirHandles) {
  std::uint64_t first = 0, second = 0;
  OnWorker([&] {
    first = m_shell.OpenInfo(L"Загрузка структуры", false, 0);
    second = m_shell.OpenInfo(L"Сервер не отвечает", true, 5);
  });
  // OpenInfo gives the handle back before the box exists; the boxes come up only when the GUI
  // thread serves events.
  Pump();
  EXPECT_NE(first, second);
  EXPECT_EQ(m_shell.OpenInfoCount(), 2u);
  const auto boxes = qApp->topLevelWidgets();
  int red = 0;
  for (QWidget* w : boxes) {
    if (auto* box = qobject_cast<InfoMsg*>(w); box && box->isVisible()) {
      // Counts by text, not by colour: of the two visible boxes only the second carries this one,
      // hence 1.
      red += box->Text()->text() == QStringLiteral("Сервер не отвечает") ? 1 : 0;
    }
  }
  EXPECT_EQ(red, 1);
  OnWorker([&] { m_shell.CloseInfo(first); });
  Pump();
  EXPECT_EQ(m_shell.OpenInfoCount(), 1u);
  // A box that closed itself is no error.
  m_shell.CloseInfo(second);
  // The handle is already gone at this second close, as it would be after the box's own timeout;
  // the count must simply go from 1 to 0.
  m_shell.CloseInfo(second);
  Pump();
  EXPECT_EQ(m_shell.OpenInfoCount(), 0u);
}

TEST_F(StartShellTest, ABoxClosedBeforeItCameUpNeverShows) {
  std::uint64_t handle = 0;
  std::thread worker([&] { handle = m_shell.OpenInfo(L"Загрузка структуры", false, 0); });
  // The join succeeds although no events are served, so the open is still queued when the close
  // below overtakes it.
  worker.join();
  m_shell.CloseInfo(handle);  // on the GUI thread, before the open was served
  Pump();
  EXPECT_EQ(m_shell.OpenInfoCount(), 0u);
}

TEST_F(StartShellTest, EventsGoToTheRootAndTheJournalEmpties) {
  CFaultBits bits;
  // The numbers differ from each other, so swapped arguments would show: 3 must land in Flags, 17
  // in IdLift and 2 in Status.
  m_shell.SendEvent(3, 0, 17, 2, L"Выход - park", bits);
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Flags, 3u);
  EXPECT_EQ(m_events[0].IdLift, 17u);
  EXPECT_EQ(m_events[0].Status, 2u);
  EXPECT_EQ(m_events[0].Text, L"Выход - park");
  EXPECT_EQ(m_events[0].Time, m_clock.LocalNow());

  CJourRecord r;
  r.Key = 5;
  ASSERT_TRUE(m_app.m_jourFile.Put(r));
  // One record has to be there first, or the zero after ClearJournal would prove nothing.
  ASSERT_EQ(m_app.m_jourFile.GetCount(), 1u);
  m_shell.ClearJournal();
  EXPECT_EQ(m_app.m_jourFile.GetCount(), 0u);
  EXPECT_TRUE(m_shell.StartedWithConnection());
  // Compares addresses: the shell must hand out the fixture's own list, not a copy.
  EXPECT_EQ(&m_shell.Connections(), &m_list);
}

}  // namespace
