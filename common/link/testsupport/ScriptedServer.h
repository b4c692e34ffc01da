#pragma once
// The dispatch server played by a peer_DispPeer process with --serve --script --data: it answers
// the link's requests, prints what it receives and sends what the test's commands ask for, and
// serves the TCP data port. ServerLink is a plain link to it under the test key.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/testsupport/DispLinkSupport.h"
#include "common/link/testsupport/PeerProcess.h"

namespace vexo::test {

class ScriptedServer : public PeerProcess {
 public:
  explicit ScriptedServer(const std::vector<std::string>& extra = {})
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer", Args(extra)) {
    unsigned port = 0, data = 0;
    const auto first = NextLine(std::chrono::seconds(20)).value_or("");
    const auto second = NextLine(std::chrono::seconds(20)).value_or("");
    if (std::sscanf(first.c_str(), "PORT %u", &port) == 1 &&
        std::sscanf(second.c_str(), "DATA %u", &data) == 1) {
      m_port = static_cast<std::uint16_t>(port);
      m_dataPort = static_cast<std::uint16_t>(data);
    }
  }
  bool Ready() const { return m_port != 0 && m_dataPort != 0; }
  std::uint16_t Port() const { return m_port; }
  SockAddrV4 DataAddress() const { return SockAddrV4::Loopback(m_dataPort); }

  // Sends the command and waits until the peer has carried it out.
  bool Do(const std::string& command) {
    const std::string word = command.substr(0, command.find(' '));
    const auto ok = [&](const std::string& l) { return l == "OK " + word; };
    const std::size_t before = Count(ok);
    return WriteLine(command) && WaitLines(ok, before + 1, std::chrono::seconds(10));
  }
  // The hex bytes after the type of every message of the type received so far.
  std::vector<std::string> Messages(int type) const {
    std::vector<std::string> out;
    const std::string prefix = "MSG " + std::to_string(type) + " ";
    for (const auto& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
  bool WaitMessages(int type, std::size_t n, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const std::string prefix = "MSG " + std::to_string(type) + " ";
    return WaitLines([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, n, limit);
  }
  std::size_t Count(const std::function<bool(const std::string&)>& match) const {
    std::size_t n = 0;
    for (const auto& l : Lines()) n += match(l);
    return n;
  }
  std::size_t CountPrefix(const std::string& prefix) const {
    return Count([&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // The peer prints a line after its client has gone, so a test may see its own end first.
  bool WaitPrefix(const std::string& prefix, std::size_t n,
                  std::chrono::seconds limit = std::chrono::seconds(10)) {
    return WaitLines([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, n, limit);
  }

 private:
  static std::vector<std::string> Args(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--key", kTestKeyHex, "--tick-ms", "5",     "--timeout",
                                     "60",    "--serve",   "--script",  "--data"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::uint16_t m_port = 0, m_dataPort = 0;
};

// Ticks of 5 ms, as the server's; shared by every link of the process, which it outlives.
inline LinkClock& FastTicks() {
  static SteadyTicks ticks(std::chrono::milliseconds(5));
  return ticks;
}

// One sender to the server and its receiver, under the test key; frames handled only by the base.
class ServerLink {
 public:
  class Link : public CSendDisp {
   public:
    Link(std::uint16_t port, CReceivDisp& receiver)
        : CSendDisp(kPeerAddress, port, 0, FastTicks()), m_receiver(receiver) {
      SetSchedule(TestSchedule());
    }
    ~Link() override { Stop(); }
    void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
    void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
    void Log(const std::wstring&) override {}
    void ReportError(const std::wstring&, std::uint32_t) override {}
    void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
    int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
             std::uint32_t port) override {
      return m_receiver.Send(data, length, address, port);
    }
    void Lost(std::uint32_t, std::uint32_t) override {}
    void Handling(CPackDisp&) override {}

   private:
    CReceivDisp& m_receiver;
  };
  class Receiver : public CReceivDisp {
   public:
    ~Receiver() override { Stop(); }
    void Log(const std::wstring&) override {}
    void ReportError(const std::wstring&, std::uint32_t) override {}
    void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
    CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override {
      CSendDisp* s = m_sender.load();
      return s && s->PeerAddress() == address && s->PeerPort() == port ? s : nullptr;
    }
    void Disconnect() override {}
    std::atomic<CSendDisp*> m_sender{nullptr};
  };

  ServerLink(std::uint16_t port, std::shared_ptr<MessagePump> pump) : link(port, receiver) {
    receiver.m_localAddress = SockAddrV4::Loopback().NetworkOrder();
    receiver.Start();
    link.SetPump(std::move(pump));
    receiver.m_sender = &link;
    link.Start();
  }
  ~ServerLink() {
    link.Stop();
    receiver.Stop();  // no late frame may reach the link once it is gone
    receiver.m_sender = nullptr;
  }

  Receiver receiver;
  Link link;
};

}  // namespace vexo::test
