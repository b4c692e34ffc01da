// Real processes of a stand-in console (the connection dialog over a root that always starts,
// whose error box closes by itself) share one per-user folder. The program's refused start sends
// its notice once the operator closes the box, which nobody can do offscreen: what the running
// consoles hear of it is shown here; the program's own processes are the app's tests.
#include <QByteArray>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "console/shell/ConnectSession.h"
#include "console/app/dialogs/OpeningChannel.h"
#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/shell/tests/ConnectTestSupport.h"

namespace {

using dialogtest::PumpUntil;

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::unique_ptr<QProcess> Start(const QString& connection, const QString& user) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXO_HOME"), QString::fromStdString(folder.Dir().string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->start(QString::fromStdString(INSTANCE_HELPER), {connection, user});
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }
  // The next line the process prints.
  static QByteArray Line(QProcess& p) {
    while (!p.canReadLine())
      if (!p.waitForReadyRead(10000)) return "<none>";
    return p.readLine().trimmed();
  }
  static int Finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(10000));
    return p.exitCode();
  }

  connecttest::ConnectFolder folder;
};

TEST_F(SingleInstanceTest, ARefusedStartCallsTheHolderOfItsIdentityForward) {
  folder.WriteList({{.name = L"Main", .remote = false},
                    {.name = L"a.b", .remote = false},
                    {.name = L"a", .remote = false}});
  auto first = Start(QStringLiteral("Main"), QStringLiteral("oper"));
  ASSERT_EQ(Line(*first), "held");

  auto second = Start(QStringLiteral("Main"), QStringLiteral("oper"));
  EXPECT_EQ(Line(*second), "error: Пользователь oper уже запустил приложение Zarvo");
  EXPECT_EQ(Finish(*second), 3);
  EXPECT_EQ(Line(*first), "restore");

  // "a.b"/"c" is "a"/"b.c".
  auto joined = Start(QStringLiteral("a.b"), QStringLiteral("c"));
  EXPECT_EQ(Line(*joined), "held");
  auto same = Start(QStringLiteral("a"), QStringLiteral("b.c"));
  EXPECT_EQ(Line(*same), "error: Пользователь b.c уже запустил приложение Zarvo");
  EXPECT_EQ(Finish(*same), 3);
  // The notice names one identity: only its holder answers it, every listener hears it.
  EXPECT_EQ(Line(*joined), "restore");
  EXPECT_EQ(Line(*first), QByteArray("other ") + QByteArray::number(vexo::InstanceId(L"a", L"b.c")));

  for (auto* p : {first.get(), joined.get()}) {
    p->kill();
    p->waitForFinished(5000);
  }
}

TEST_F(SingleInstanceTest, TheListenerTakesOnlyAWholeIdentity) {
  OpeningListener listener;
  ASSERT_TRUE(listener.Listen());
  QSignalSpy heard(&listener, &OpeningListener::opening);
  const auto send = [&](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(listener.SocketPath());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes);
    socket.flush();
    socket.disconnectFromServer();
  };
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case dropped[] = {{"empty", QByteArray()},
                          {"short", QByteArray("\x01\x02\x03", 3)},
                          {"long", QByteArray("\x01\x02\x03\x04\x05", 5)}};
  for (const auto& c : dropped) {
    SCOPED_TRACE(c.name);
    send(c.bytes);
  }
  // The connections are served in order: by the time the whole one is heard, the others were.
  send(QByteArray("\x1F\x84\x70\x18", 4));
  ASSERT_TRUE(PumpUntil([&] { return heard.count() >= 1; }));
  ASSERT_EQ(heard.count(), 1);
  EXPECT_EQ(heard.at(0).at(0).toUInt(), 0x1870841Fu);
}

}  // namespace
