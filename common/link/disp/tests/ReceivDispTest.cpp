/*
 * Runs a real receiver thread on a loopback UDP socket and checks what it hands to its sender
 * object, what it logs and how it stops, then checks binding and sending through a fake protocol
 * server. TestReceiver records log lines and datagram sizes under a mutex, because its callbacks
 * run on the receiver's thread while the test reads them. Datagrams are handled in the background,
 * so the tests wait for an event or for an acknowledgement before they look at results. Objects
 * the thread uses must stay alive until Stop() has returned.
 */
#include "common/link/disp/ReceivDisp.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/DispLinkSupport.h"

namespace {

class TestReceiver : public CReceivDisp {
 public:
  // The thread calls the overrides of this class, so it has to end before the derived part and its
  // members are destroyed.
  ~TestReceiver() override { Stop(); }
  void Log(const std::wstring& text) override {
    Note(text);
    // The line logged when Stop() runs out of time is what frees the blocked handler. The test
    // therefore always reaches the late-stop path first and can still finish.
    if (text == L"Not stopped CReceivDisp::WinSockProc") m_release.Set();
  }
  // Errors go into the same list as log lines, so comparing Logs() exactly also catches an error
  // that should not have been reported.
  void ReportError(const std::wstring& text, std::uint32_t) override { Note(text); }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  void OnDatagram(std::uint32_t, std::uint16_t, const std::uint8_t*, std::size_t length) override {
    std::lock_guard lock(m_mutex);
    m_sizes.push_back(length);
  }
  // The address is ignored: every datagram goes to the one sender the test has set.
  CSendDisp* FindSender(std::uint32_t, std::uint16_t) override { return m_sender; }
  void Disconnect() override {}
  std::vector<std::wstring> Logs() {
    std::lock_guard lock(m_mutex);
    return m_logs;
  }
  std::vector<std::size_t> Sizes() {
    std::lock_guard lock(m_mutex);
    return m_sizes;
  }
  CSendDisp* m_sender = nullptr;
  vexo::Event m_release{vexo::Event::Mode::Manual, false};

 private:
  void Note(const std::wstring& text) {
    std::lock_guard lock(m_mutex);
    m_logs.push_back(text);
  }
  std::mutex m_mutex;
  std::vector<std::wstring> m_logs;
  std::vector<std::size_t> m_sizes;
};

// A sender whose frame handling blocks until the receiver lets it go.
class BlockingLink : public vexo::test::CaptureLink {
 public:
  BlockingLink(vexo::LinkClock& ticks, vexo::Event& release) : CaptureLink(ticks), m_release(release) {}
  void Handling(CPackDisp& frame) override {
    // Tells the test that the thread is now inside the handler, before it blocks; the frame is
    // passed on for recording only after the release.
    m_entered.Set();
    m_release.Wait();
    CaptureLink::Handling(frame);
  }
  using CSendDisp::Handling;
  vexo::Event m_entered{vexo::Event::Mode::Manual, false};

 private:
  // A reference to the receiver's event, so the receiver must be declared before this link and
  // outlive it.
  vexo::Event& m_release;
};

// Returns void because the ASSERT macros need that. A failure here ends only this helper, not the
// test that called it.
void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
  vexo::UdpSocket s;
  ASSERT_FALSE(s.Open().Failed());
  ASSERT_TRUE(s.SendTo(bytes, vexo::SockAddrV4::Loopback(port)).Ok());
}

// 10040 is the Winsock code WSAEMSGSIZE, given when a datagram is larger than the receive buffer.
std::wstring TooLongLine() { return FormatWinError(L"CReceivDisp::WinSockProc recvfrom()", 10040); }

TEST(ReceivDisp, HandsFramesOnAndLogsAThreadThatDoesNotStop) {
  TestReceiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  // A short limit makes Stop() give up waiting quickly, while the handler is certain to be still
  // blocked.
  receiver.SetStopLimit(std::chrono::milliseconds(20));
  vexo::test::ManualTicks ticks;
  BlockingLink link(ticks, receiver.m_release);
  receiver.m_sender = &link;
  receiver.Start();
  ASSERT_NE(receiver.BoundPort(), 0);

  SendTo(receiver.BoundPort(), {1, 2, 3, 4, 5});                 // seen, goes no further
  SendTo(receiver.BoundPort(), std::vector<std::uint8_t>(600));  // too long: skipped
  SendTo(receiver.BoundPort(), vexo::test::PeerDatagram(0, {vexo::test::NumberedMes(1)}));
  // Without this wait Stop() could end the thread before the frame reached the handler, and the
  // late-stop line would never be logged.
  ASSERT_TRUE(link.m_entered.Wait(std::chrono::seconds(10)));
  receiver.Stop();  // the thread sits in the handling until the late log releases it

  EXPECT_EQ(link.Handled().size(), 1u);
  EXPECT_EQ(receiver.Sizes().front(), 5u);
  const auto logs = receiver.Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), TooLongLine()), 1);
  EXPECT_EQ(std::count(logs.begin(), logs.end(), L"Not stopped CReceivDisp::WinSockProc"), 1);
  EXPECT_FALSE(receiver.Running());
}

// Over-long datagrams are logged, never reported as errors (the console shows those in a box),
// and a flood of them gives one line a second with the count.
TEST(ReceivDisp, OverLongDatagramsAreCountedIntoOneLineASecond) {
  struct StepClock : vexo::LinkClock {
    std::uint32_t TickMs() override { return ms; }
    std::int64_t UnixSeconds() override { return 0; }
    // Atomic because the test moves the time while the receiver's thread may be reading it.
    std::atomic<std::uint32_t> ms{0};
  } clock;
  TestReceiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  // Set before Start(), so the thread uses this clock from its first datagram on.
  receiver.SetClock(clock);
  vexo::test::ManualTicks ticks;
  vexo::test::CaptureLink link(ticks);
  receiver.m_sender = &link;
  receiver.Start();
  // Numbered: the acknowledgement goes out once the frame has been handled.
  const auto frame = [](std::uint8_t seq) {
    return vexo::test::PeerDatagram(seq, {vexo::test::NumberedMes(seq)});
  };
  const auto handled = [&](std::size_t n) { return link.WaitSent(n); };
  for (int i = 0; i < 5; ++i) SendTo(receiver.BoundPort(), std::vector<std::uint8_t>(600));
  SendTo(receiver.BoundPort(), frame(1));
  // The acknowledgement of the frame sent last shows that the five long datagrams before it have
  // been dealt with, so the log can be compared.
  ASSERT_TRUE(handled(1));
  EXPECT_EQ(receiver.Logs(), std::vector<std::wstring>{TooLongLine()});

  // The first long datagram was logged at once and the other four were only counted. Moving the
  // clock on by one period lets the count come out as a summary of 4.
  clock.ms = vexo::RepeatLines::kPeriodMs;
  SendTo(receiver.BoundPort(), frame(2));
  ASSERT_TRUE(handled(2));
  EXPECT_EQ(receiver.Logs(),
            (std::vector<std::wstring>{TooLongLine(), vexo::RepeatLines::Summary(TooLongLine(), 4)}));
  receiver.Stop();  // no late datagram may reach the link once it is gone
  receiver.m_sender = nullptr;
}

// Records the protocol server's calls in order.
struct Calls {
  std::mutex mutex;
  std::vector<std::wstring> log;
  vexo::HRESULT setPar = vexo::S_OK;
  std::vector<vexo::HRESULT> sendResults;  // taken in turn; S_OK when used up
  bool create = true;
  void Add(std::wstring s) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(s));
  }
};

// Stands in for the component and writes each call as text. Its state lives in Calls, so when a
// failed send leads to a second component, both write into one log.
class FakeVexoSend : public IVEXOSend {
 public:
  explicit FakeVexoSend(Calls& calls) : m_calls(calls) {}
  vexo::HRESULT SetClientName(const std::wstring& name) override {
    m_calls.Add(L"SetClientName " + name);
    return vexo::S_OK;
  }
  vexo::HRESULT SetPar(std::uint32_t gateway, std::uint32_t local) override {
    m_calls.Add(L"SetPar " + vexo::SockAddrV4::FromNetworkOrder(gateway).Text() + L" " +
                vexo::SockAddrV4::FromNetworkOrder(local).Text());
    return m_calls.setPar;
  }
  vexo::HRESULT SendUDP(std::uint16_t ownPort, std::uint32_t address, std::uint16_t port, std::uint32_t count,
                        const std::uint8_t*) override {
    m_calls.Add(L"SendUDP " + std::to_wstring(ownPort) + L" " +
                vexo::SockAddrV4::FromNetworkOrder(address, port).TextWithPort() + L" " +
                std::to_wstring(count));
    // The lock is taken only after Add() has returned, since Add() locks the same mutex and it is
    // not recursive.
    std::lock_guard lock(m_calls.mutex);
    if (m_calls.sendResults.empty()) return vexo::S_OK;
    const vexo::HRESULT hr = m_calls.sendResults.front();
    // Each result is used once, so {E_FAIL, S_OK} fails the first send and lets the one on the new
    // component succeed.
    m_calls.sendResults.erase(m_calls.sendResults.begin());
    return hr;
  }
  vexo::HRESULT GetErrorText(vexo::HRESULT, std::wstring& text) override {
    text = L"busy";
    return vexo::S_OK;
  }

 private:
  Calls& m_calls;
};

TEST(ReceivDisp, SendsThroughTheProtocolServerWhenSet) {
  struct Case {
    const char* name;
    bool create;
    vexo::HRESULT setPar;
    std::vector<vexo::HRESULT> sends;
    std::uint32_t bindCode;
    std::wstring bindError;
    int sendResult;
    std::vector<std::wstring> calls;
  };
  const std::wstring prefix =
      L"CReceivDisp::Bind(): IP 127.0.0.1, GTW 10.1.2.3, error connect to VEXOProt - ";
  const std::wstring name = L"SetClientName CReceivDisp", par = L"SetPar 10.1.2.3 127.0.0.1",
                     udp = L"SendUDP 7000 127.0.0.1:4000 3";
  // A failed send is repeated once, with the name and the parameters set again on a new component.
  // For SetPar, a failure code gives a fixed text, while S_FALSE, which is 1, still fails the bind
  // but takes its text from GetErrorText().
  const Case cases[] = {
      {"sends", true, vexo::S_OK, {}, 0, L"", 0, {name, par, udp}},
      {"retries once on a new component",
       true,
       vexo::S_OK,
       {vexo::E_FAIL, vexo::S_OK},
       0,
       L"",
       0,
       {name, par, udp, name, par, udp}},
      {"fails twice",
       true,
       vexo::S_OK,
       {vexo::E_FAIL, vexo::E_FAIL},
       0,
       L"",
       -1,
       {name, par, udp, name, par, udp}},
      {"not registered",
       false,
       vexo::S_OK,
       {},
       static_cast<std::uint32_t>(vexo::REGDB_E_CLASSNOTREG),
       prefix + L"CoCreateInstance VEXOProt",
       -1,
       {}},
      {"SetPar fails",
       true,
       vexo::E_FAIL,
       {},
       static_cast<std::uint32_t>(vexo::E_FAIL),
       prefix + L"m_pIVEXOSend->SetPar",
       -1,
       {name, par}},
      {"SetPar says something", true, vexo::S_FALSE, {}, 1, prefix + L"busy", -1, {name, par}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fakes keep a reference to this object, so it is declared before the receiver and
    // outlives it.
    Calls calls;
    calls.setPar = c.setPar;
    calls.sendResults = c.sends;
    SetVexoProtFactory([&calls, create = c.create](vexo::HRESULT& hr) -> std::unique_ptr<IVEXOSend> {
      if (!create) {
        hr = vexo::REGDB_E_CLASSNOTREG;
        return nullptr;
      }
      hr = vexo::S_OK;
      return std::make_unique<FakeVexoSend>(calls);
    });
    TestReceiver receiver;
    receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    // The local port and both addresses reappear in the recorded calls, which shows that they are
    // passed on in the right order and byte order.
    receiver.m_localPort = 7000;
    receiver.m_gateway = vexo::SockAddrV4::FromOctets(10, 1, 2, 3).NetworkOrder();
    receiver.m_sendCom = 1;
    std::wstring error;
    EXPECT_EQ(receiver.Bind(error), c.bindCode);
    EXPECT_EQ(error, c.bindError);
    // Sending is tried only after a successful bind, so the -1 in the rows where binding fails is
    // not compared with anything.
    if (c.bindCode == 0) {
      const std::uint8_t bytes[3] = {1, 2, 3};
      EXPECT_EQ(receiver.Send(bytes, 3, vexo::test::kPeerAddress, vexo::test::kPeerPort), c.sendResult);
    }
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.log, c.calls);
    // The factory holds a reference to this row's calls, so it must be removed before they go out
    // of scope.
    SetVexoProtFactory(nullptr);
  }
}

}  // namespace
