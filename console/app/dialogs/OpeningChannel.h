#pragma once
// How a refused second start tells the running consoles of the same user: every console listens
// on a local socket of its own in the private run-time folder "opening"; the refused one connects
// to each and writes its identity as 4 bytes, low byte first. A message of any other length is
// dropped, and no one but the user can reach the folder. GUI thread only.
#include <cstdint>

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "console/shell/ConnectPorts.h"

// Hears the notices; the frame compares the identity with its own.
class OpeningListener final : public QObject {
  Q_OBJECT

 public:
  explicit OpeningListener(QObject* parent = nullptr);
  ~OpeningListener() override;
  // False when the folder is refused or the socket cannot be made.
  bool Listen();
  QString SocketPath() const { return m_path; }

 signals:
  void opening(quint32 identity);

 private:
  void OnConnection();

  QLocalServer m_server;
  QString m_path;
};

class OpeningBroadcast final : public vexo::IOpeningBroadcast {
 public:
  // Reaches every listener of the folder; a socket nobody listens on any more (a console that
  // died) is removed. False when the folder is refused.
  bool Broadcast(std::uint32_t identity) override;
};
