// Novira's windows offscreen over the runner's rules, against the service played in this process;
// the frame also on a private session bus. Each window leaves a PNG in the build folder.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "installer/Helpers.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "update/runner/tests/FakeNovira.h"
#include "update/runner/widgets/AboutDlg.h"
#include "update/runner/widgets/MainFrame.h"
#include "update/runner/widgets/MessageList.h"
#include "update/runner/widgets/Param.h"
#include "update/runner/widgets/TreeUpdates.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {
namespace {

using namespace std::chrono_literals;
using renovo::LoadResText;

// Runs the pending layout and paint events before the grab, so the picture shows the window as it
// settled. A failed save marks the test as failed but lets it go on.
void Shot(QWidget& w, const char* name) {
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/") + name + ".png"));
}

// A headless frame without a session bus, driven by a fake service and a fake clock. Its message
// boxes are collected in m_boxes, so no modal box blocks a test. Members are destroyed in reverse
// order: m_frame goes first, while the service, the clock and the boxes it refers to still exist,
// and must stay declared last.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = std::make_unique<CMainFrame>(
        NoviraSetup{L"/opt/vexo/Zarvo/",
                    m_temp / "Novira",
                    {"-dhttps://h/Soft.xml", "-sVEXO"},
                    m_temp / "SaveList.txt",
                    m_service.Connector()},
        m_clock, nullptr, [this](QWidget*, const QString& text) { m_boxes.push_back(text); });
    // When an ASSERT fails in SetUp, gtest does not run the test body, so the tests can count on a
    // parsed command line and a started runner.
    ASSERT_TRUE(App().ParseCommandLine());
    App().Start();
  }
  CNoviraApp& App() { return m_frame->App(); }
  // Counts the configurations sent to the service; 0 shows that a dialog ended without saving.
  std::size_t SetConfigs() { return m_service.Count(L"SetConfig"); }

  vexo::test::TempDir m_temp;
  test::FakeService m_service;
  test::FakeClock m_clock;
  std::vector<QString> m_boxes;
  std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(Windows, TheListShowsEveryNoticeAndClosesItselfAfterItsStayAndSpringsBackWhenShrunk) {
  // Note stamps the notice with the fake clock's time, which row 0 shows as 09:05:07; the second
  // notice brings its own time.
  App().Note(L"Обновление: Zarvo/Zarvo");
  App().Notices().Append({4, 0, L"Нужно обновить: Zarvo/Novira", OleDate::FromParts(2024, 4, 3, 9, 6, 0)});
  // On the stack because this part does not close it. A closed list deletes itself, which is why
  // shortStay below is made with new.
  CMessageList list(App().Notices(), nullptr);
  list.show();
  EXPECT_EQ(list.windowTitle(), "Список сообщений");
  EXPECT_EQ(list.List()->headerItem()->text(0), "Время");
  EXPECT_EQ(list.List()->headerItem()->text(1), "Событие");
  EXPECT_EQ(list.List()->columnWidth(0), 120);
  EXPECT_EQ(list.List()->columnWidth(1), 1000);
  ASSERT_EQ(list.List()->topLevelItemCount(), 2);
  EXPECT_EQ(list.List()->topLevelItem(0)->text(0), "03.04.24 09:05:07");
  EXPECT_EQ(list.List()->topLevelItem(1)->text(1), "Нужно обновить: Zarvo/Novira");
  EXPECT_TRUE(list.CloseTimer().isActive());
  EXPECT_EQ(list.CloseTimer().intervalAsDuration(), 30000ms);
  Shot(list, "novira-message-list");

  list.resize(300, 100);
  // The spring-back happens in the resize event, so the events must run before the size is read.
  QCoreApplication::processEvents();
  EXPECT_GE(list.width(), 400);
  EXPECT_GE(list.height(), 200);
  // Smaller than the 400 × 200 a window springs back to, yet above the 350 × 150 limit: the limit
  // decides, not the target.
  list.resize(360, 160);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.size(), QSize(360, 160)) << "large enough: kept";

  // Without a refresh it closes by itself when its stay ends; a refresh starts the stay again.
  auto* shortStay = new CMessageList(App().Notices(), nullptr, 50ms);
  // Becomes null when the list is deleted, so waiting on it checks the close and the deletion
  // together. The 30000 is only the longest wait allowed; the stay itself is 50 ms.
  QPointer<CMessageList> alive(shortStay);
  shortStay->show();
  App().Note(L"ещё");
  // The window holds a copy of the notices, so the third one appears only with this call.
  shortStay->Refresh();
  EXPECT_EQ(shortStay->List()->topLevelItemCount(), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000)) << "closed and gone";
}

TEST_F(Windows, TheFrameOpensTheListOnceAndRefreshesItOnTheNextCompletion) {
  m_service.script.notices = {{7, L"Проверка обновлений завершена. Обновлений нет"}};
  m_frame->OnCommand(cmd::kCheck);
  // The service's notices reach the frame as posted events. Sending them here delivers them at
  // once, without running an event loop.
  QCoreApplication::sendPostedEvents(m_frame.get());
  ASSERT_TRUE(m_frame->MessageList());
  EXPECT_EQ(m_frame->MessageList()->List()->topLevelItemCount(), 2);
  CMessageList* first = m_frame->MessageList();
  m_frame->OnCommand(cmd::kCheck);
  QCoreApplication::sendPostedEvents(m_frame.get());
  EXPECT_EQ(m_frame->MessageList(), first);
  // Each check leaves two notices, so the rows go from 2 to 4, and the unchanged pointer shows
  // that the same window was refreshed.
  EXPECT_EQ(first->List()->topLevelItemCount(), 4);
  EXPECT_EQ(m_frame->Tip(), QString::fromStdWString(App().Tip(2001)));
  first->close();
}

TEST_F(Windows, TheTrayMenuShowsTheRulesItemsWithTheDefaultInBold) {
  EXPECT_TRUE(m_frame->Headless()) << "offscreen has no tray";
  QMenu* menu = m_frame->TrayMenu();
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  // The expected texts are loaded from the same resources, so this fixes the order, the separators
  // and the places where the name from "-sVEXO" is added, not the wording.
  EXPECT_EQ(texts, (QStringList{QString::fromStdWString(LoadResText(2011)) + " VEXO",
                                QString::fromStdWString(LoadResText(2000)) + " VEXO", "-",
                                QString::fromStdWString(LoadResText(2016)), "-",
                                QString::fromStdWString(LoadResText(2013)),
                                QString::fromStdWString(LoadResText(57664)), "-",
                                QString::fromStdWString(LoadResText(57665)) + " VEXO"}));
  ASSERT_TRUE(menu->defaultAction());
  EXPECT_EQ(menu->defaultAction()->data().toUInt(), cmd::kUpdate);
  EXPECT_TRUE(menu->defaultAction()->font().bold());
  for (QAction* a : menu->actions()) EXPECT_TRUE(a->isSeparator() || a->isEnabled());
  // The clock stands at 9:05:07 and the daily run at 3:37 has passed, so the wait reaches into the
  // next day: 3:37:00 − 9:05:07 + 24:00:00 = 18:31:53.
  EXPECT_EQ(m_frame->TimerWait(kTimerSchedule),
            std::optional(std::chrono::milliseconds(3h + 37min - 9h - 5min - 7s + 24h)));
}

TEST_F(Windows, ThreeSavedUpdatesOnlyTheNewestOffersItsRollbackAndEverythingElseBeeps) {
  // The updates are given out of date order, and the files of the first out of alphabetical order,
  // so that the checks below prove both sortings.
  m_service.script.updates =
      L"<Updates><Update Date=\"2024.02.01 10:00:00\" Path=\"Update_2024_02_01\"><File Name=\"Zarvo\\Zarvo\" "
      L"Param=\"v3.2.0.0\"/>"
      L"<File Name=\"Bin\\A.dll\" Param=\"v1.0.0.0\"/></Update>"
      L"<Update Date=\"2024.04.03 09:05:07\" Path=\"Update_2024_04_03\"><File Name=\"Zarvo\\Novira\" "
      L"Param=\"v3.2.0.0\"/></Update>"
      L"<Update Date=\"2023.01.05 08:00:00\" Path=\"Update_2023_01_05\"/></Updates>";
  std::vector<std::vector<MenuItem>> popups;
  // The popup reads this at each click, so changing it between clicks changes the user's choice; 0
  // is a popup closed without one.
  std::uint32_t pick = 0;
  int beeps = 0;
  std::vector<QString> questions;
  TreeUpdates dlg(
      App(), nullptr,
      [&](const std::vector<MenuItem>& items, QPoint) {
        popups.push_back(items);
        return pick;
      },
      [&] { ++beeps; },
      [&](QWidget*, const QString& q) {
        questions.push_back(q);
        return true;
      });
  dlg.show();
  ASSERT_TRUE(dlg.Filled());
  // The list is fetched over a connection that is already given up here, unlike the parameters
  // dialog, which holds its own while open.
  EXPECT_FALSE(App().Connected());
  UpdatesCtrl* tree = dlg.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "2024.04.03 09:05:07 (Update_2024_04_03)");
  EXPECT_EQ(tree->topLevelItem(2)->text(0), "2023.01.05 08:00:00 (Update_2023_01_05)");
  QTreeWidgetItem* older = tree->topLevelItem(1);
  ASSERT_EQ(older->childCount(), 2);
  EXPECT_EQ(older->child(0)->text(0), "Bin\\A.dll v1.0.0.0") << "files in alphabetical order";
  // A row under a collapsed parent has no visible rectangle, so without this the click on a file
  // below would not land on it.
  tree->expandAll();
  Shot(dlg, "novira-updates");

  const auto rightClick = [&](QTreeWidgetItem* item) {
    // The click goes to the viewport because visualItemRect gives its coordinates, and it is the
    // widget that receives the tree's mouse events.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
  };
  // A file, the middle update and the oldest one: the stored places are 0, 2 and 3, so each click
  // beeps and opens no popup.
  rightClick(older->child(0));
  rightClick(older);
  rightClick(tree->topLevelItem(2));
  EXPECT_EQ(beeps, 3);
  EXPECT_TRUE(popups.empty());
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2)) << "the clicked item is selected";

  rightClick(tree->topLevelItem(0));  // nothing picked
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0][0], (MenuItem{cmd::kRollback, L"Отменить (откатить) обновление", false}));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(m_service.Count(L"RollbackUpdate"), 0u);

  // The same click as before, now with a choice: it must bring one question and one request.
  pick = cmd::kRollback;
  rightClick(tree->topLevelItem(0));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Отменить (откатить) обновление 2024.04.03 09:05:07 (Update_2024_04_03) ?");
  EXPECT_EQ(m_service.Count(L"RollbackUpdate"), 1u);
  EXPECT_TRUE(App().Connected()) << "held until the rollback completes";
  EXPECT_EQ(m_frame->Tip(), QString::fromStdWString(App().Tip(2022)));
  // The close was queued with a zero timer, so the dialog is still there when the click returns;
  // the wait runs the event loop that closes it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000));
}

TEST_F(Windows, AnEmptyHistoryLeavesTheDialogOpenAndAFailedOneClosesIt) {
  {
    // The empty popup and question fall back to the real modal ones, which would block the test,
    // but nothing here clicks on the tree.
    TreeUpdates dlg(App(), nullptr, {}, [] {}, {});
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.Filled());
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(dlg.isVisible());
    dlg.resize(200, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(dlg.width(), 400);
    EXPECT_GE(dlg.height(), 200);
  }
  // Set after the first dialog is done, since the list is fetched in the constructor: the next
  // dialog meets the failure as it is built.
  m_service.script.getUpdates = renovo::E_FAIL;
  TreeUpdates dlg(App(), nullptr, {}, [] {}, {});
  dlg.show();
  EXPECT_FALSE(dlg.Filled());
  ASSERT_EQ(m_boxes.size(), 1u);
  // E_FAIL is 0x80004005, which reads as -2147467259 as a signed 32-bit number.
  EXPECT_TRUE(m_boxes[0].startsWith(QString::fromStdWString(LoadResText(2007)) + ": -2147467259"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000));
}

TEST_F(Windows, TheParametersSendNothingUnchangedAndEnterSavesAsTheButtonDoes) {
  // The dialog has no fields for PathStruct and NameSoft. Their values differ from the fixture's
  // arguments, so the check after the save shows that the service's own values are sent back.
  m_service.script.config =
      L"<Renovo HourStart=\"4\" PathStruct=\"https://other/S.xml\" NameSoft=\"Другое\"/>";
  std::vector<QString> asked;
  // Captured by reference, so the blocks below can change the reply while a dialog is open.
  int answer = QMessageBox::Yes;
  const auto ask = [&](QWidget*, const QString& q) {
    asked.push_back(q);
    return answer;
  };
  {
    CParam dlg(App(), nullptr, ask);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Параметры обновлений");
    EXPECT_TRUE(App().Connected());
    EXPECT_EQ(dlg.Hour()->text(), "4");
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    // Escape calls reject, which goes to OnSave. With nothing modified it must ask nothing, send
    // nothing and give up the connection.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(SetConfigs(), 0u);
    EXPECT_FALSE(App().Connected());
  }
  {
    CParam dlg(App(), nullptr, ask);
    dlg.show();
    // click() acts as the user does and emits clicked, which setChecked would not; the save button
    // and the greying depend on that signal.
    dlg.DisableUpdate()->click();
    EXPECT_FALSE(dlg.ManualOnly()->isEnabled()) << "updates disabled greys manual only";
    EXPECT_TRUE(dlg.Hour()->isEnabled()) << "the hour stays until the next opening";
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    Shot(dlg, "novira-parameters");
    dlg.Hour()->selectAll();
    // The field itself accepts 25; the range is checked only on saving.
    QTest::keyClicks(dlg.Hour(), "25");
    answer = QMessageBox::Cancel;
    // Return presses the default button, so it takes the same path as a click on save. With Cancel
    // as the reply the hour is not even checked, and no box appears.
    QTest::keyClick(dlg.Hour(), Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1u) << "Enter asks as the save button does";
    EXPECT_TRUE(dlg.isVisible());
    answer = QMessageBox::Yes;
    QTest::keyClick(dlg.Hour(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible()) << "hour 25 does not pass";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Введите целое число от 0 до 23.");
    EXPECT_EQ(SetConfigs(), 0u);
    // Selected first so that the 7 replaces the text; typed after it, the field would hold 257.
    dlg.Hour()->selectAll();
    QTest::keyClicks(dlg.Hour(), "7");
    QTest::keyClick(dlg.Hour(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(SetConfigs(), 1u);
    // The save must be the last call the service recorded, so this is read before another dialog
    // opens.
    const std::wstring sent = m_service.calls.back();
    EXPECT_NE(sent.find(L"HourStart=\"7\""), std::wstring::npos);
    EXPECT_NE(sent.find(L"DisableUpdate=\"1\""), std::wstring::npos);
    EXPECT_NE(sent.find(L"PathStruct=\"https://other/S.xml\" NameSoft=\"Другое\""), std::wstring::npos)
        << "kept";
    EXPECT_FALSE(App().Connected());
  }
  {
    // Opened again with updates disabled: the hour and manual only are both greyed.
    m_service.script.config = L"<Renovo HourStart=\"7\" DisableUpdate=\"1\"/>";
    CParam dlg(App(), nullptr, ask);
    EXPECT_FALSE(dlg.Hour()->isEnabled());
    EXPECT_FALSE(dlg.ManualOnly()->isEnabled());
    dlg.close();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  {
    // No service: the connection's box, and the dialog closes unsaved.
    m_service.script.available = false;
    CParam dlg(App(), nullptr, ask);
    dlg.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_boxes.back().startsWith("CoCreateInstance: "));
  }
}

TEST_F(Windows, OnlyASavedParameterDialogRestartsTheRunner) {
  struct Case {
    const char* name;
    bool saved;
    bool restarts;
  };
  for (const Case& c : {Case{"closed unsaved", false, false}, Case{"saved", true, true}}) {
    SCOPED_TRACE(c.name);
    // A new frame for each case, because a restart closes it. Of the three dialogs only the
    // parameters one is given, and its result is the only thing that differs between the cases.
    CMainFrame frame(NoviraSetup{L"/opt/vexo/Zarvo/",
                                 m_temp / "Novira",
                                 {"-dU", "-sVEXO"},
                                 m_temp / "SaveList.txt",
                                 m_service.Connector()},
                     m_clock, nullptr, [](QWidget*, const QString&) {},
                     {{}, [&](CMainFrame&) { return c.saved; }, {}});
    ASSERT_TRUE(frame.App().ParseCommandLine());
    // Removed first, so that a file found afterwards can only have been written by the restart of
    // this case.
    std::filesystem::remove(m_temp / "SaveList.txt");
    frame.OnCommand(cmd::kParams);
    EXPECT_EQ(frame.Closing(), c.restarts);
    EXPECT_EQ(std::filesystem::exists(m_temp / "SaveList.txt"), c.restarts);
  }
}

TEST_F(Windows, TheAboutBoxShowsTheVersion) {
  CAboutDlg about(nullptr);
  about.show();
  EXPECT_EQ(about.Version()->text(), QString::fromStdWString(AboutVersion()));
  // Only the major version is fixed, so a new minor version does not break the test.
  EXPECT_TRUE(about.Version()->text().startsWith("v3."));
  Shot(about, "novira-about");
}

// On the session bus: the uninstaller's signal closes the frame; a completion naming the notifier
// sends the restart request.
TEST(FrameOnTheBus, HaltallClosesItAndAReplacedNotifierIsToldToRestart) {
  // Declared first, so the private bus runs before anything connects to it and is destroyed after
  // all the connections below.
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  vexo::test::TempDir temp;
  test::FakeService service;
  test::FakeClock clock;
  CMainFrame frame(NoviraSetup{L"/opt/vexo/Zarvo/",
                               temp / "Novira",
                               {"-dU", "-sVEXO"},
                               temp / "SaveList.txt",
                               service.Connector()},
                   clock, ipc::Bus::AtAddress(bus.Address()), [](QWidget*, const QString&) {});
  ASSERT_TRUE(frame.App().ParseCommandLine());
  frame.App().Start();

  // A second connection in the notifier's place: what it hears has really crossed the bus.
  auto listener = ipc::Bus::AtAddress(bus.Address());
  ASSERT_TRUE(listener);
  // Atomic because the callback may run on the bus's thread while this one waits and reads.
  std::atomic<int> heard{0};
  auto subscription = listener->Subscribe({}, kNoviraPath, kNoviraInterface, kRestartNotificationSignal, "",
                                          [&](const ipc::Values&) { ++heard; });
  ASSERT_TRUE(subscription);
  // The first notice names the notifier as updated, and the second ends the update. The request
  // must then be sent once, and since the runner's own program is not named, the frame stays open.
  service.script.notices = {{4, L"Нужно обновить: Bin/Notification"}, {1, L"Обновление завершено"}};
  frame.OnCommand(cmd::kUpdate);
  QCoreApplication::sendPostedEvents(&frame);
  EXPECT_TRUE(QTest::qWaitFor([&] { return heard.load() == 1; }, 30000));
  EXPECT_FALSE(frame.Closing()) << "the runner itself was not replaced";
  if (frame.MessageList()) frame.MessageList()->close();

  // Set up before the signal goes out, so a quick close cannot be missed.
  QSignalSpy closing(&frame, &CMainFrame::closing);
  auto haltall = ipc::Bus::AtAddress(bus.Address());
  // Sent with the installer's own constants, so the test fails if the uninstaller and the frame no
  // longer agree on the path, the interface or the name.
  ASSERT_NE(haltall->EmitNumbered(installer::kHaltallPath, installer::kHaltallInterface,
                                  installer::kHaltallSignal, {}),
            0u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closing.count() == 1; }, 30000));
}

}  // namespace
}  // namespace vexo::novira

int main(int argc, char** argv) {
  // QApplication reads the platform when it is constructed, so this must come first. Offscreen
  // needs no display and has no tray, which the headless checks rely on; a platform already set by
  // the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
