/*
 * Carries a 4-byte identity from one process to the consoles listening in a common run-time
 * folder. A listener's socket name is unique within the folder, so the sender finds its targets by
 * listing it. Received bytes gather in a property of the socket and are judged only on
 * disconnection, so the sender has to close the connection for its message to count.
 */
#include "console/app/dialogs/OpeningChannel.h"

#include <atomic>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include "platform/instance/InstanceLock.h"
#include "platform/process/Process.h"

namespace {

constexpr int kMessageBytes = 4;
constexpr int kWaitMs = 500;

QString Folder() { return QString::fromStdString(vexo::PrivateRuntimeDir("opening").string()); }

}  // namespace

OpeningListener::OpeningListener(QObject* parent) : QObject(parent) {
  connect(&m_server, &QLocalServer::newConnection, this, &OpeningListener::OnConnection);
}

OpeningListener::~OpeningListener() {
  m_server.close();
  if (!m_path.isEmpty()) QFile::remove(m_path);
}

bool OpeningListener::Listen() {
  const QString folder = Folder();
  if (folder.isEmpty()) return false;
  // The process number, and which listener of the process (the program's tests run several).
  static std::atomic<int> listeners{0};
  // The second listener of process 4120 gets the name "4120.1".
  m_path = QDir(folder).filePath(QString::number(vexo::ProcessId()) + QLatin1Char('.') +
                                 QString::number(listeners++));
  QLocalServer::removeServer(m_path);  // a dead console of the same process number
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  return m_server.listen(m_path);
}

void OpeningListener::OnConnection() {
  // One newConnection signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, socket, [socket] {
      QByteArray got = socket->property("got").toByteArray() + socket->readAll();
      if (got.size() > kMessageBytes) {
        socket->abort();
        got.clear();
        socket->setProperty("over", true);
      }
      socket->setProperty("got", got);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      QByteArray got = socket->property("got").toByteArray();
      // Picks up bytes that arrived together with the disconnection and were not yet read.
      if (socket->isOpen()) got += socket->readAll();
      if (got.size() == kMessageBytes && !socket->property("over").toBool()) {
        // The unsigned step stops a byte such as 0xF0 from being sign-extended over the higher
        // ones. Bytes 78 56 34 12 give 0x12345678.
        const auto byte = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(got[i])); };
        emit opening(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
      }
      // Deferred, because the socket is still emitting this signal.
      socket->deleteLater();
    });
  }
}

bool OpeningBroadcast::Broadcast(std::uint32_t identity) {
  const QString folder = Folder();
  if (folder.isEmpty()) return false;
  QByteArray message(kMessageBytes, '\0');
  for (int i = 0; i < kMessageBytes; ++i) message[i] = static_cast<char>((identity >> (8 * i)) & 0xFF);
  const QDir dir(folder);
  // On Unix, socket files are listed only with the System filter.
  for (const QString& name : dir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    const QString path = dir.filePath(name);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs)) {
      // Only a refusal shows that nobody listens; after a timeout the file stays, as its console
      // may just be busy.
      if (socket.error() == QLocalSocket::ConnectionRefusedError) QFile::remove(path);
      continue;
    }
    socket.write(message);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
  }
  // Also true when no listener was found or reached.
  return true;
}
