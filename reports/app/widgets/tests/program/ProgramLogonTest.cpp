// The Tavrin program end to end: the console's connection dialog filled in and pressed, the log-on
// through peer_DispPeer with the databases behind its relay, the connected frame (its screenshot),
// the keep-alive timer running, and the server's stop order ending the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/app/dialogs/Connect.h"
#include "console/model/ParPultC.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/tests/RelayLogon.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "console/config/widgets/StatLift.h"
#include "reports/app/ReportCommands.h"
#include "reports/app/widgets/IdleLift.h"
#include "reports/app/widgets/TavrinProgram.h"
#include "reports/app/widgets/TreeLiftRpt.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/testsupport/PgServer.h"

using reports_test::TheServer;
using tavrin_test::kPassword;
using tavrin_test::kUser;
using tavrin_test::LogText;
using tavrin_test::TempDir;
using namespace vexo::tavrin;

namespace {

bool PumpUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The program's options that log on through the connection dialog as the operator.
TavrinProgram::Options LogonOptions(const std::filesystem::path& dir, std::vector<std::wstring>& errors) {
  TavrinProgram::Options o;
  o.args = {L"-R"};
  o.moduleFolder = dir / "Zarvo";
  o.dataFolder = dir / "data";
  o.errorBox = [&errors](const std::wstring& t) { errors.push_back(t); };
  o.infoBox = [](const std::wstring&) {};
  o.runConnect = [&errors, dir](CConnect& d) {
    d.show();
    static_cast<QComboBox*>(d.Control(vexo::kIdUser))->setCurrentText(QString::fromWCharArray(kUser));
    auto* remote = static_cast<QCheckBox*>(d.Control(vexo::kIdRemote));
    if (!remote->isChecked()) remote->click();
    static_cast<QLineEdit*>(d.Control(vexo::kIdPassword))->setText(QString::fromWCharArray(kPassword));
    static_cast<QPushButton*>(d.Control(vexo::kIdConnect))->click();
    const bool ended = PumpUntil([&d] { return !d.isVisible(); });
    if (!ended) {
      ADD_FAILURE() << "the dialog stayed: " << d.windowTitle().toStdString() << " user "
                    << static_cast<QComboBox*>(d.Control(vexo::kIdUser))->currentText().toStdString()
                    << " errors " << errors.size() << (errors.empty() ? "" : vexo::ToUtf8(errors[0])) << "\n"
                    << LogText(dir / "data");
      d.reject();
    }
    return ended && d.result() == QDialog::Accepted;
  };
  return o;
}

}  // namespace

TEST(TavrinProgramLogon, LogsOnShowsItsFrameAndEndsAtTheServersStopOrder) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(TheServer().Psql(
      "insert into UserTeam (CodUser, CodUserSrc, CodTeam, Name) values (731, 0, 0, 'Оператор');",
      "vexocloud"));
  TempDir dir;
  auto server = tavrin_test::RelayPeer(dir.Path(), "vexocloud");
  auto& peer = *server;
  ASSERT_TRUE(peer.Ready());

  std::vector<std::wstring> errors;
  TavrinProgram::Options o = LogonOptions(dir.Path(), errors);
  {
    TavrinProgram program(std::move(o));
    // The connection the dialog offers: through the server's relay to its PostgreSQL databases.
    tavrin_test::AddRelayConnection(program.App().List(), peer.Port());

    ASSERT_TRUE(program.InitInstance()) << (errors.empty() ? std::string() : vexo::ToUtf8(errors[0]));
    CMainFrame* frame = program.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tavrin - Парк.Оператор (transit)"));
    EXPECT_EQ(program.App().m_userId, 731);
    EXPECT_TRUE(frame->LinkTimerActive());
    // Offscreen windows have no title bar: the title is drawn in a strip above the window.
    const QPixmap client = frame->grab();
    QImage shot(client.width(), client.height() + 24, QImage::Format_RGB32);
    shot.fill(QColor(0xD8, 0xE4, 0xF0));
    QPainter painter(&shot);
    painter.drawText(QRect(6, 0, client.width() - 12, 24), Qt::AlignVCenter | Qt::AlignLeft,
                     frame->windowTitle());
    painter.drawPixmap(0, 24, client);
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_connected_frame.png")));

    ASSERT_TRUE(peer.Do("close"));
    ASSERT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Связь прервалась"});
    program.ExitInstance();
  }
  StoppedByServer = false;
  RemoteMode = false;
  ChosenUseDomain = false;
  const std::string log = LogText(dir.Path() / "data");
  EXPECT_NE(log.find("Stop (from server)"), std::string::npos) << log;
}

namespace {

// Logs the program on through the relay with the installed forms, runs the report behind command
// from the frame's menu (drive answers its modal dialog: false while the dialog is not the
// report's) and hands the program with its report windows to check.
void RunReportFromMenu(int command, const std::function<bool(QWidget*)>& drive,
                       const std::function<void(TavrinProgram&)>& check) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Common");
  for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(TAVRIN_TREE) / "Common"))
    std::filesystem::copy(f.path(), dir.Path() / "Common" / f.path().filename());
  auto server = tavrin_test::RelayPeer(dir.Path(), "vexocloud");
  ASSERT_TRUE(server->Ready());
  std::vector<std::wstring> errors;
  TavrinProgram::Options o = LogonOptions(dir.Path(), errors);
  o.infoBox = [&errors](const std::wstring& t) { errors.push_back(t); };
  {
    TavrinProgram program(std::move(o));
    tavrin_test::AddRelayConnection(program.App().List(), server->Port());
    ASSERT_TRUE(program.InitInstance()) << (errors.empty() ? std::string() : vexo::ToUtf8(errors[0]));
    // The dialog runs modally: it is driven from the event loop once it shows.
    bool ran = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (!ran) ran = drive(QApplication::activeModalWidget());
    });
    driver.start(10);
    program.Frame()->Action(command)->trigger();
    driver.stop();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : vexo::ToUtf8(errors[0]));
    check(program);
    program.ExitInstance();
  }
  StoppedByServer = false;
  RemoteMode = false;
  ChosenUseDomain = false;
}

}  // namespace

// 32786 over the remote link: the drive statistics of the park's lift are read from the server
// and formed by the installed Kolum from the installed "StatLift" form into a report window.
TEST(TavrinProgramLogon, TheDriveStatisticsReportOpensFormedFromTheInstalledForm) {
  ASSERT_TRUE(TheServer().Started());
  RunReportFromMenu(
      kCmdStatLift,
      [](QWidget* w) {
        auto* dialog = qobject_cast<CStatLift*>(w);
        if (!dialog) return false;
        dialog->findChild<QPushButton*>(QString::number(CStatLift::kAll))->click();
        dialog->findChild<QPushButton*>(QString::number(CStatLift::kRun))->click();
        return true;
      },
      [](TavrinProgram& program) {
        const auto views = program.Documents()->Views();
        ASSERT_EQ(views.size(), 1u);
        const std::wstring text = views[0]->document()->toPlainText().toStdWString();
        EXPECT_NE(text.find(L"Статистика работы приводов лифтов"), std::wstring::npos);
        EXPECT_NE(text.find(L"подъезд 1"), std::wstring::npos) << vexo::ToUtf8(text);
        EXPECT_NE(text.find(L"Итого по лифту"), std::wstring::npos);
        EXPECT_TRUE(views[0]->Doc().Generated());
        program.Frame()->Area()->subWindowList()[0]->showMaximized();
        QApplication::processEvents();
        EXPECT_TRUE(program.Frame()->grab().save(
            QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_statlift_report.png")));
      });
}

// The idle reports run from the frame's menu hand what they form to the frame's report windows.
TEST(TavrinProgramLogon, TheIdleReportsOpenWhatTheyFormInAReportWindow) {
  ASSERT_TRUE(TheServer().Started());
  // Both dialogs run for every lift of the tree.
  const auto runAll = [](auto* dialog) {
    if (!dialog) return false;
    dialog->Tree().CheckAll();
    dialog->template findChild<QPushButton*>(QStringLiteral("1000"))->click();
    return true;
  };
  const struct {
    int command;
    std::function<bool(QWidget*)> drive;
  } cases[] = {
      {kCmdIdleLift, [&](QWidget* w) { return runAll(qobject_cast<CIdleLift*>(w)); }},
      {kCmdDownTime, [&](QWidget* w) { return runAll(qobject_cast<CDownTime*>(w)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RunReportFromMenu(c.command, c.drive, [](TavrinProgram& program) {
      const auto views = program.Documents()->Views();
      ASSERT_EQ(views.size(), 1u);
      EXPECT_TRUE(views[0]->Doc().Generated());
    });
  }
}

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new reports_test::PgServerEnvironment);
  return RUN_ALL_TESTS();
}
