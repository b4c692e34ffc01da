#pragma once
// The root on the remote console link to a scripted server on 127.0.0.1 under the test key, for
// tests of windows over the link: a console at work with nothing open, and the link's start and
// stop around the test.
#include <cstdint>
#include <memory>

#include "common/link/disp/ReplyPump.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/model/RemoteConsole.h"
#include "console/model/Root.h"
#include "platform/net/Socket.h"

namespace vexo::testing {

class IdleConsole : public RemoteConsole, public IConsoleState {
 public:
  void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>&) override {}
  void SetServerEnded() override {}
  bool ConnectCancelling() const override { return false; }
  void PostToConnectDialog(std::uint32_t) override {}
  std::vector<std::uint32_t> ToolDialogUnits() override { return {}; }
  bool SubscripMsg(std::uint32_t, std::uint32_t) override { return true; }
  bool RestoreDefer() const override { return false; }
  bool LiftPassesFilter(const CLift&) const override { return true; }
  std::uint32_t ModeWord() const override { return 2; }
  bool Closing() const override { return false; }
};

// Completes the environment with the console and a blocking pump and starts the link's threads.
inline void StartRemoteLink(CRoot& root, RemoteLinkEnv env, IdleConsole& console, std::uint16_t port) {
  env.pump = std::make_shared<BlockingPump>();
  env.console = &console;
  env.state = &console;
  root.m_sender.SetEnv(env);
  root.m_remote = true;
  root.m_receiver.m_localAddress = SockAddrV4::Loopback().NetworkOrder();
  root.m_receiver.Start();
  root.m_sender.SetPeer(SockAddrV4::Loopback().NetworkOrder(), port);
  root.m_sender.SetSchedule(test::TestSchedule());
  root.m_sender.Start();
}

inline void StopRemoteLink(CRoot& root) {
  root.m_sender.Stop();
  root.m_receiver.Stop();
}

}  // namespace vexo::testing
