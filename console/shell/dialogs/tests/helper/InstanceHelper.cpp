// A stand-in console for the single-instance tests: takes the identity of a connection and a
// user as the connection dialog does, over the real lock file and local socket. Prints "held"
// and then "restore" for every notice of its own identity (what the main frame does with it), or,
// when another process holds the identity, sends the notice, prints "duplicate" and ends.
#include <cstdio>
#include <string>

#include <QCoreApplication>

#include "console/shell/ConnectSession.h"
#include "console/shell/dialogs/OpeningChannel.h"
#include "platform/instance/InstanceLock.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const std::uint32_t id = vexo::InstanceId(QString::fromLocal8Bit(argv[1]).toStdWString(),
                                            QString::fromLocal8Bit(argv[2]).toStdWString());
  vexo::InstanceLock lock;
  switch (lock.Acquire(vexo::InstanceName(id))) {
    case vexo::InstanceLock::Result::Held: {
      OpeningBroadcast broadcast;
      std::printf(broadcast.Broadcast(id) ? "duplicate\n" : "duplicate, no notice\n");
      return 3;
    }
    case vexo::InstanceLock::Result::Failed:
      std::printf("failed %d\n", lock.LastError());
      return 4;
    case vexo::InstanceLock::Result::Acquired:
      break;
  }
  OpeningListener listener;
  if (!listener.Listen()) return 5;
  QObject::connect(&listener, &OpeningListener::opening, [id](quint32 got) {
    std::printf(got == id ? "restore\n" : "other %u\n", got);
    std::fflush(stdout);
  });
  std::printf("held\n");
  std::fflush(stdout);
  return app.exec();
}
