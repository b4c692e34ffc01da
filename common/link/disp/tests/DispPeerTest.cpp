// The dispatcher link against a peer process over real UDP on 127.0.0.1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/link/crypto/Idea.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/disp/ReceivDisp.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/DispLinkSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

using vexo::test::NumberedMes;

// A peer_DispPeer process. Its own --timeout bounds how long it waits for us, so a line is
// awaited longer than that.
class DispPeerProcess : public vexo::test::PeerProcess {
 public:
  explicit DispPeerProcess(const std::vector<std::string>& args)
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer", args) {}
  std::string ReadLine() { return NextLine(std::chrono::seconds(150)).value_or(""); }
};

// Our end: one sender and its receiver, collecting the echoed message numbers.
class EchoLink : public CSendDisp {
 public:
  EchoLink(std::uint16_t peerPort, CReceivDisp& receiver, vexo::LinkClock& ticks)
      : CSendDisp(vexo::test::kPeerAddress, peerPort, 0, ticks), m_receiver(receiver) {
    SetSchedule(vexo::test::TestSchedule());
  }
  ~EchoLink() override { Stop(); }
  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override {
    return m_receiver.Send(data, length, address, port);
  }
  void Lost(std::uint32_t, std::uint32_t) override { m_lost = true; }
  void Handling(CPackDisp& frame) override {
    const auto ids = vexo::test::Ids(frame);
    std::lock_guard lock(m_mutex);
    for (auto id : ids) ++m_counts[id];
    if (frame.TrailerCount() > 0) ++m_acked;
    m_cv.notify_all();
  }
  // Waits until a frame of the peer that acknowledges one of ours has been handled whole.
  bool WaitAcknowledged(std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_acked > 0; });
  }
  bool WaitDistinct(std::size_t n, std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_counts.size() >= n; });
  }
  std::map<std::uint32_t, int> Counts() {
    std::lock_guard lock(m_mutex);
    return m_counts;
  }
  std::atomic<bool> m_lost{false};

 private:
  CReceivDisp& m_receiver;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<std::uint32_t, int> m_counts;
  int m_acked = 0;
};

class OneSenderReceiver : public CReceivDisp {
 public:
  ~OneSenderReceiver() override { Stop(); }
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

struct PeerCase {
  const char* name;
  std::vector<std::string> faults;
  std::uint32_t messages;
};

void RunAgainstPeer(const PeerCase& c) {
  SCOPED_TRACE(c.name);
  // Ticks of 5 ms: resends after 100 ms; the schedule in milliseconds is tested with driven ticks.
  std::vector<std::string> args = {"--key", vexo::test::kTestKeyHex, "--tick-ms", "5", "--timeout", "90"};
  args.insert(args.end(), c.faults.begin(), c.faults.end());
  DispPeerProcess peer(args);
  ASSERT_TRUE(peer.Started());
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(peer.ReadLine().c_str(), "PORT %u", &port), 1);

  vexo::SteadyTicks ticks(std::chrono::milliseconds(5));
  OneSenderReceiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.Start();
  {
    EchoLink link(static_cast<std::uint16_t>(port), receiver, ticks);
    receiver.m_sender = &link;
    link.Start();
    for (std::uint32_t id = 0; id < c.messages; ++id) link.Put(NumberedMes(id, 20));
    EXPECT_TRUE(link.WaitDistinct(c.messages, std::chrono::seconds(50)));
    const auto counts = link.Counts();
    EXPECT_EQ(counts.size(), c.messages);
    int twice = 0;
    for (const auto& [id, n] : counts) twice += n != 1;
    EXPECT_EQ(twice, 0);
    EXPECT_FALSE(link.m_lost);
    link.Stop();  // tells the peer with the link-closed message
    // The receiving thread may still be handing a late frame to the link: end it before the link goes.
    receiver.Stop();
    receiver.m_sender = nullptr;
  }
  const std::string stats = peer.ReadLine();
  int received = -1, dups = -1, unordered = -1;  // "answered" follows
  ASSERT_EQ(std::sscanf(stats.c_str(), "STATS received=%d dup=%d unordered=%d", &received, &dups, &unordered),
            3)
      << stats;
  // Each message reached the peer once; within a frame in the order queued (frames themselves may
  // overtake each other when one is resent).
  EXPECT_EQ(received, static_cast<int>(c.messages));
  EXPECT_EQ(dups, 0);
  EXPECT_EQ(unordered, 0);
}

TEST(DispPeer, EveryMessageArrivesOnceOverALossyLink) {
  const PeerCase cases[] = {
      {"5 % dropped both ways", {"--drop", "0.05", "--seed", "7"}, 10000},
      {"duplicated and delayed",
       {"--drop", "0.02", "--dup", "0.1", "--delay", "0.05", "--delay-ms", "300", "--seed", "11"},
       2000},
  };
  for (const auto& c : cases) RunAgainstPeer(c);
}

std::wstring ConfigText(int parts) {
  std::wstring text;
  for (int k = 1; k <= parts; ++k) text += std::to_wstring(k) + L":" + std::wstring(k, L'ж');
  return text;
}

using Results = std::vector<std::wstring>;

struct ServerCase {
  const char* name;
  std::vector<std::string> flags;
  std::function<Results(CSendDisp&, vexo::test::DrivenPump&)> run;
  Results want;
  int answered;
};

void RunAgainstServer(const ServerCase& c) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> args = {"--key",  vexo::test::kTestKeyHex, "--tick-ms", "5", "--timeout", "60",
                                   "--serve"};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  DispPeerProcess peer(args);
  ASSERT_TRUE(peer.Started());
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(peer.ReadLine().c_str(), "PORT %u", &port), 1);

  vexo::SteadyTicks ticks(std::chrono::milliseconds(5));
  auto pump = std::make_shared<vexo::test::DrivenPump>();
  OneSenderReceiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.Start();
  {
    EchoLink link(static_cast<std::uint16_t>(port), receiver, ticks);
    link.SetPump(pump);
    receiver.m_sender = &link;
    link.Start();
    auto results = std::async(std::launch::async, [&] { return c.run(link, *pump); });
    ASSERT_EQ(results.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(results.get(), c.want);
    link.Stop();
    receiver.Stop();  // no late frame may reach the link once it is gone
    receiver.m_sender = nullptr;
  }
  int received = -1, dups = -1, unordered = -1, answered = -1;
  const std::string stats = peer.ReadLine();
  ASSERT_EQ(std::sscanf(stats.c_str(), "STATS received=%d dup=%d unordered=%d answered=%d", &received, &dups,
                        &unordered, &answered),
            4)
      << stats;
  EXPECT_EQ(answered, c.answered);
}

// The request's value as text, or "error: " and its failure's text.
template <typename F>
std::wstring Try(F f) {
  try {
    return f();
  } catch (const ErrorXML& e) {
    return L"error: " + e.Text();
  }
}

TEST(DispPeer, TheServerAnswersEveryKindOfRequest) {
  const CDispMsg::Ident16 transfer{9, 8, 7};
  const vexo::OleDate from(45000.0), to(45001.0);
  auto every = [&](CSendDisp& l, vexo::test::DrivenPump&) {
    using std::to_wstring;
    CDispMsg::NextState state;
    return Results{
        Try([&] { return to_wstring(l.GetParamConfig().lifts); }),
        Try([&] { return to_wstring(l.GetParamReconnect().structId); }),
        Try([&] { return l.GetConfiguration(); }),
        Try([&] { return to_wstring(l.GetGroupErr(5)); }),
        Try([&] { return to_wstring(l.NextState(5, state)) + L" " + state.text; }),
        Try([&] { return l.StateCar(5).text; }),
        Try([&] { return to_wstring(l.StateOpenLog({})); }),
        Try([&] { return l.EventLog(3).text; }),
        Try([&] { return l.TypLU(5); }),
        Try([&] { return to_wstring(l.StateOpenStatist(1, from, to)); }),
        Try([&] { return to_wstring(l.Statist(3, 1).n1); }),
        Try([&] { return to_wstring(l.StateOpenErr(1, from, to)); }),
        Try([&] { return to_wstring(l.Err(3, 1, 255).bytes.size()); }),
        Try([&] { return to_wstring(l.ParamStatist(5).value); }),
        Try([&] { return to_wstring(l.ChangeUser(L"Пётр", L"смена", L"профиль", L"пароль")); }),
        Try([&] { return to_wstring(l.ChangeUser(L"Пётр", L"смена", L"профиль", L"не тот")); }),
        Try([&] { return to_wstring(l.StatLUNode(5, 2).n[0]); }),
        Try([&] { return to_wstring(l.Profil(1, std::wstring(500, L'п'))); }),
        Try([&] { return to_wstring(l.SendStruct(std::wstring(600, L'с'))); }),
        Try([&] { return to_wstring(l.GetData(1, 2, 100, transfer).length.value_or(0)); }),
    };
  };
  const Results all = {L"12",      L"4660",   ConfigText(4), L"50",  L"0 state 5", L"car 5", L"10",
                       L"event 3", L"type 5", L"6",          L"0",   L"13",        L"3",     L"2.500000",
                       L"0",       L"1",      L"9",          L"500", L"600",       L"100"};
  auto groupErr = [](CSendDisp& l, vexo::test::DrivenPump& pump) {
    Results r{Try([&] { return std::to_wstring(l.GetGroupErr(5)); })};
    r.push_back(std::to_wstring(pump.Waits()));
    return r;
  };
  // Still-working messages renew the wait; two read in one turn of a loaded machine renew it once.
  auto renewed = [](CSendDisp& l, vexo::test::DrivenPump& pump) {
    Results r{Try([&] { return std::to_wstring(l.GetGroupErr(5)); })};
    r.push_back(pump.Waits() >= 2 ? L"renewed" : std::to_wstring(pump.Waits()));
    return r;
  };
  auto silent = [](CSendDisp& l, vexo::test::DrivenPump& pump) {
    auto f = std::async(std::launch::async,
                        [&] { return Try([&] { return std::to_wstring(l.GetGroupErr(5)); }); });
    pump.WaitWaits(1);
    // The peer has handled the request once its acknowledgement is back; an answer would have
    // come with it.
    if (!static_cast<EchoLink&>(l).WaitAcknowledged(std::chrono::seconds(20))) return Results{L"no ack"};
    pump.Advance(std::chrono::milliseconds(CSendDisp::kReplyMs));
    return Results{f.get()};
  };
  const ServerCase cases[] = {
      {"every kind", {"--user", "Пётр,смена,профиль,пароль"}, every, all, 20},
      {"part 3 of 4 missing: asked for alone",
       {"--omit", "3"},
       [](CSendDisp& l, vexo::test::DrivenPump&) {
         return Results{Try([&] { return l.GetConfiguration(); })};
       },
       {ConfigText(4)},
       2},
      {"parts last to first with a gap",
       {"--reverse", "--omit", "2", "--config-parts", "5"},
       [](CSendDisp& l, vexo::test::DrivenPump&) {
         return Results{Try([&] { return l.GetConfiguration(); })};
       },
       {ConfigText(5)},
       5},  // the whole request, then parts 1 to 4 asked for when 5 (the last) came first
      // Without the renewal the request would wait once.
      {"two still-working before the reply",
       {"--working", "2", "--working-ms", "300"},
       renewed,
       {L"50", L"renewed"},
       1},
      {"silent", {"--silent"}, silent, {L"error: Not receive GroupErr"}, 0},
  };
  for (const auto& c : cases) RunAgainstServer(c);
}

// A peer run by hand on a machine without the installation's keys cannot check a change of user:
// it refuses it and goes on serving, where it used to end with terminate.
TEST(DispPeer, AChangeOfUserItCannotCheckIsRefusedAndServingGoesOn) {
  (void)vexo::GetSystemKeys();  // this process keeps the keys it has read
  vexo::test::TempDir noKeys;
  const std::string saved = vexo::EnvironmentValue("VEXO_MACHINE").value_or("");
  vexo::SetEnvironmentValue("VEXO_MACHINE", noKeys.Path().string());  // read by the peer as it starts
  struct Restore {
    const std::string& saved;
    ~Restore() { vexo::SetEnvironmentValue("VEXO_MACHINE", saved); }
  } restore{saved};
  RunAgainstServer(
      {"no system keys",
       {"--user", "Пётр,смена,профиль,пароль"},
       [](CSendDisp& l, vexo::test::DrivenPump&) {
         return Results{
             Try([&] { return std::to_wstring(l.ChangeUser(L"Пётр", L"смена", L"профиль", L"пароль")); }),
             Try([&] { return std::to_wstring(l.GetGroupErr(5)); })};
       },
       {L"1", L"50"},
       2});
}

// The account to change to comes from files, as the simulator gives it; once accepted, the link
// goes on under the account's key as soon as the console sends under it, and a refused proof leaves
// the old key in place.
TEST(DispPeer, AnAcceptedChangeOfUserGoesOnUnderTheAccountsKey) {
  constexpr wchar_t kUserKey[] = L"00112233445566778899AABBCCDDEEFF";
  const vexo::test::TempDir dir;
  const auto user = dir / "user", key = dir / "key";
  std::ofstream(user) << ",operator2,,пароль\n";
  std::ofstream(key) << vexo::ToUtf8(kUserKey) << "\n";
  IdeaSchedule next{};
  IdeaSetKey(next, CLinkKey::FromHexDigits(kUserKey).m_key.data());
  const std::vector<std::string> flags = {"--user-file", user.string(), "--user-key-file", key.string()};
  RunAgainstServer(
      {"accepted",
       flags,
       [&](CSendDisp& l, vexo::test::DrivenPump&) {
         Results r{Try([&] { return std::to_wstring(l.ChangeUser(L"", L"operator2", L"", L"пароль")); })};
         l.SetSchedule(next);
         r.push_back(Try([&] { return std::to_wstring(l.GetGroupErr(5)); }));
         return r;
       },
       {L"0", L"50"},
       2});
  RunAgainstServer(
      {"refused",
       flags,
       [&](CSendDisp& l, vexo::test::DrivenPump&) {
         return Results{Try([&] { return std::to_wstring(l.ChangeUser(L"", L"operator2", L"", L"не тот")); }),
                        Try([&] { return std::to_wstring(l.GetGroupErr(5)); })};
       },
       {L"1", L"50"},
       2});
}

}  // namespace
