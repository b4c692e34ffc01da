#pragma once
// The report client's remote link to a peer_DispPeer that relays SELECTs to a PostgreSQL server:
// the console's remote-link sender with the relay as its receive handler, over real UDP on
// 127.0.0.1 under the test key, installed as the process's relay in remote mode while it lives.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/link/testsupport/DispLinkSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "reports/data/RemoteSql.h"
#include "reports/data/SDBApp.h"

namespace reports_test {

class RelayRig {
 public:
  // `sql`: the server as "127.0.0.1:port"; `knobs`: more switches of the peer.
  RelayRig(const std::string& sql, const std::string& passwordFile, const std::string& database,
           const std::vector<std::string>& knobs = {})
      : m_peer(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer", Args(sql, passwordFile, database, knobs)) {
    unsigned port = 0;
    const auto first = m_peer.NextLine(std::chrono::seconds(20)).value_or("");
    if (std::sscanf(first.c_str(), "PORT %u", &port) != 1) return;
    CRemoteSql::Env env;
    env.put = [this](const CDispMsg& m) { m_root.m_sender.Put(m); };
    env.info = &m_sink;
    relay = std::make_unique<CRemoteSql>(env);
    vexo::RemoteLinkEnv link;
    link.shell = &m_shell;
    link.handling = [this](CPackDisp& f) { relay->Handling(f); };
    m_root.m_sender.SetEnv(link);
    m_root.m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    m_root.m_receiver.Start();
    m_root.m_sender.SetPeer(vexo::SockAddrV4::Loopback().NetworkOrder(), port);
    m_root.m_sender.SetSchedule(vexo::test::TestSchedule());
    m_root.m_sender.Start();
    theSDBRemote = relay.get();
    RemoteMode = true;
    up = relay->ExecuteSQL(0, 1, L"OpenSQLConn") && relay->ExecuteSQL(1, 1, L"OpenSQLConn");
  }
  ~RelayRig() {
    RemoteMode = false;
    theSDBRemote = nullptr;
    m_root.m_sender.Stop();
    m_root.m_receiver.Stop();
  }

  std::unique_ptr<CRemoteSql> relay;
  bool up = false;

 private:
  static std::vector<std::string> Args(const std::string& sql, const std::string& passwordFile,
                                       const std::string& database, const std::vector<std::string>& knobs) {
    std::vector<std::string> a = {"--key", vexo::test::kTestKeyHex, "--tick-ms", "5", "--timeout", "600", "--serve",
                                  "--sql", sql, "--sql-password-file", passwordFile, "--sql-db", database};
    a.insert(a.end(), knobs.begin(), knobs.end());
    return a;
  }
  // The information window's texts are dropped.
  class Sink : public vexo::IMessageSink {
   public:
    void Post(std::uint32_t message, std::uintptr_t, std::intptr_t l) override {
      if (message == kMsgRelayInfo) delete reinterpret_cast<std::wstring*>(l);
    }
  };
  vexo::test::PeerProcess m_peer;
  vexo::testing::RecordingShell m_shell;
  Sink m_sink;
  CRoot m_root{RootEnv{&m_shell, nullptr, nullptr}, nullptr};
};

}  // namespace reports_test
