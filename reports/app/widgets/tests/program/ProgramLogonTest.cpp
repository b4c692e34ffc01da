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
#include <QTest>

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
#include "reports/app/widgets/TavrinProgram.h"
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
  TavrinProgram::Options o;
  o.args = {L"-R"};
  o.moduleFolder = dir.Path() / "Zarvo";
  o.dataFolder = dir.Path() / "data";
  o.errorBox = [&](const std::wstring& t) { errors.push_back(t); };
  o.infoBox = [](const std::wstring&) {};
  o.runConnect = [&](CConnect& d) {
    d.show();
    static_cast<QComboBox*>(d.Control(vexo::kIdUser))->setCurrentText(QString::fromWCharArray(kUser));
    auto* remote = static_cast<QCheckBox*>(d.Control(vexo::kIdRemote));
    if (!remote->isChecked()) remote->click();
    static_cast<QLineEdit*>(d.Control(vexo::kIdPassword))->setText(QString::fromWCharArray(kPassword));
    static_cast<QPushButton*>(d.Control(vexo::kIdConnect))->click();
    const bool ended = PumpUntil([&] { return !d.isVisible(); });
    if (!ended) {
      ADD_FAILURE() << "the dialog stayed: " << d.windowTitle().toStdString() << " user "
                    << static_cast<QComboBox*>(d.Control(vexo::kIdUser))->currentText().toStdString()
                    << " errors " << errors.size() << (errors.empty() ? "" : vexo::ToUtf8(errors[0])) << "\n"
                    << LogText(dir.Path() / "data");
      d.reject();
    }
    return ended && d.result() == QDialog::Accepted;
  };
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
    EXPECT_TRUE(shot.save(QStringLiteral(VEXO_BINARY_DIR "/tavrin_connected_frame.png")));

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

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new reports_test::PgServerEnvironment);
  return RUN_ALL_TESTS();
}
