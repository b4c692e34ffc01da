// The park simulator that scripts/run.sh starts: the park it writes loads into the console's
// root as asked, and its event stream is made of the scripted server's commands, which reach a
// console link as lift events and alarm states of the park's lifts.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "common/link/crypto/Idea.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/data/DataTransfer.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/Lift.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kSim[] = VEXO_BINARY_DIR "/tests/peers/peer_ParkSim";

// Every stdout line of a run of the simulator.
std::vector<std::string> RunSim(const std::vector<std::string>& args) {
  vexo::test::PeerProcess sim(kSim, args);
  std::vector<std::string> lines;
  if (!sim.Started()) return lines;
  while (auto line = sim.NextLine(20s)) lines.push_back(*line);
  return lines;
}

TEST(ParkSim, TheParkLoadsWithTheLiftsAndStreetsAsked) {
  const vexo::test::TempDir dir;
  struct Case {
    const char* name;
    int lifts, streets;
  };
  const Case cases[] = {
      {"a few hundred lifts", 302, 4}, {"more streets than houses", 7, 6}, {"one lift", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "park.xml";
    const auto out = RunSim({"park", "--out", file.string(), "--lifts", std::to_string(c.lifts), "--streets",
                             std::to_string(c.streets)});
    ASSERT_EQ(out.size(), 1u);
    int lifts = 0, streets = 0;
    unsigned ident = 0;
    ASSERT_EQ(std::sscanf(out[0].c_str(), "LIFTS %d STREETS %d IDENT %u", &lifts, &streets, &ident), 3);
    EXPECT_EQ(lifts, c.lifts);

    vexo::testing::RecordingShell shell;
    vexo::test::RecordingSink gui;
    CRoot root(RootEnv{&shell, &gui}, nullptr);
    root.XMLCreateDoc();
    ASSERT_TRUE(root.LoadStructFile(file));
    EXPECT_EQ(root.CountLiftStates(nullptr, nullptr), c.lifts);
    ASSERT_EQ(root.m_children.size(), 1u);
    int found = 0;
    for (const CNodeB* n : static_cast<const CNodeTreeB*>(root.m_children[0])->m_children)
      found += n->GetType() == kTypeStreet;
    EXPECT_EQ(found, c.streets);
    EXPECT_EQ(root.CRC, ident);
    // No two lifts share an address: the rebuild's duplicate check stays silent.
    EXPECT_TRUE(root.Rebuild());
    EXPECT_TRUE(shell.boxes.empty());
    // The events name the lifts 1 to N.
    for (const int id : {1, c.lifts}) EXPECT_NE(root.LiftIndex.Find(id), nullptr) << id;
    EXPECT_EQ(root.LiftIndex.Find(c.lifts + 1), nullptr);
  }
}

TEST(ParkSim, TheConnectionIsWrittenOnlyWhenTheUserHasNoneOfTheirOwn) {
  const vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
  const fs::path passwordFile = dir / "password", keyFile = dir / "key";
  std::ofstream(passwordFile) << "пароль-симулятора\n";
  const auto connect = [&](int port) {
    return RunSim({"connect", "--data", dir.string(), "--port", std::to_string(port), "--data-port", "4100",
                   "--user", "operator"});
  };
  const auto own = [&] { return RunSim({"own", "--data", dir.string()}); };
  vexo::testing::RecordingShell shell;
  const auto read = [&] {
    auto list = std::make_unique<CListDisp>(dir, vexo::SettingsEnv{&shell, nullptr});
    list->Open();
    return list;
  };

  // A second run (another port) renews the simulator's own entry rather than adding one.
  EXPECT_EQ(own(), std::vector<std::string>{"NONE"});
  ASSERT_EQ(connect(4000), std::vector<std::string>{"CONNECTION ParkSim"});
  EXPECT_EQ(own(), std::vector<std::string>{"NONE"});
  ASSERT_EQ(connect(4001), std::vector<std::string>{"CONNECTION ParkSim"});
  auto list = read();
  ASSERT_EQ(list->Pults.size(), 1u);
  const auto& par = static_cast<const CParPultC&>(*list->Pults[0]->Param);
  EXPECT_EQ(list->Pults[0]->Name, L"ParkSim");
  EXPECT_EQ(par.AddrServ[0], L"127.0.0.1");
  EXPECT_EQ(par.PortServ, 4001);
  EXPECT_EQ(par.PortData, 4100);
  EXPECT_EQ(par.User, L"operator");
  EXPECT_TRUE(par.Remote);

  // The key in the file is the one the console's link derives for that user and password.
  ASSERT_TRUE(RunSim({"key", "--user", "operator", "--password-file", passwordFile.string(), "--key-file",
                      keyFile.string()})
                  .empty());
  std::string hex;
  EXPECT_EQ(fs::status(keyFile).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  std::ifstream(keyFile) >> hex;
  IdeaSchedule peer{};
  IdeaSetKey(peer, CLinkKey::FromHexDigits(vexo::FromUtf8(hex)).m_key.data());
  CRoot root(RootEnv{&shell, nullptr}, nullptr);
  ASSERT_TRUE(root.m_sender.SetKey(L"", L"operator", L"пароль-симулятора", L""));
  EXPECT_EQ(root.m_sender.Schedule(), peer);

  // A connection of the user's own: nothing changes.
  list->Pults[0]->Name = L"Работа";
  list->Pults[0]->XMLSave();
  list->Save();
  EXPECT_EQ(own(), std::vector<std::string>{"OWN"});
  ASSERT_EQ(connect(4002), std::vector<std::string>{"OWN"});
  list = read();
  ASSERT_EQ(list->Pults.size(), 1u);
  EXPECT_EQ(list->Pults[0]->Name, L"Работа");
  EXPECT_EQ(static_cast<const CParPultC&>(*list->Pults[0]->Param).PortServ, 4001);
}

class NoLog : public vexo::DataLog {
 public:
  void PutErr(const std::wstring& text, std::uint32_t, bool) override { ADD_FAILURE() << vexo::ToUtf8(text); }
  void Put(const std::wstring&) override {}
};

// The console's end of the link: it records the lift events and the alarm states it receives.
class Console : public vexo::test::ServerLink::Link {
 public:
  using Link::Link;
  void Handling(CPackDisp& frame) override {
    CDispMsg m;
    std::lock_guard lock(mutex);
    while (frame.NextMes(m)) {
      if (m.Type() == CDispMsg::kTypeEvent) {
        CDispMsg::Event e;
        if (m.ParseEvent(e)) events.push_back(e);
      } else if (m.Type() == 8) {
        m.SetCursor(3);
        const auto kind = m.GetU32(), lift = m.GetU32();
        const auto count = m.GetU8();
        const auto state = m.GetU8();
        if (kind && lift && count && state) states.push_back({*kind, *lift, *count, *state});
      }
    }
    arrived.notify_all();
  }
  // Waits (bounded, real time) until that many of each have come.
  bool Wait(std::size_t nEvents, std::size_t nStates) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 20s, [&] { return events.size() >= nEvents && states.size() >= nStates; });
  }
  struct State {
    std::uint32_t kind, lift;
    std::uint8_t count, alarm;
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CDispMsg::Event> events;
  std::vector<State> states;
};

TEST(ParkSim, TheEventStreamReachesTheConsoleAsEventsAndAlarmsOfTheParksLifts) {
  constexpr int kLifts = 40;
  const vexo::test::TempDir temp;
  const fs::path park = temp / "park.xml";
  ASSERT_EQ(RunSim({"park", "--out", park.string(), "--lifts", std::to_string(kLifts)}).size(), 1u);
  auto lines = RunSim({"events", "--lifts", std::to_string(kLifts), "--park", park.string(), "--ticks", "300",
                       "--period-ms", "0", "--seed", "7"});
  ASSERT_GE(lines.size(), 301u);
  // First the park for the data port, on one line.
  ASSERT_EQ(lines[0].rfind("datatext 1 <?xml", 0), 0u);
  EXPECT_NE(lines[0].find("</PULT>"), std::string::npos);
  const std::string parkLine = lines[0];
  lines.erase(lines.begin());

  vexo::test::ScriptedServer server;
  ASSERT_TRUE(server.Ready());
  vexo::test::ServerLink::Receiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.Start();
  Console console(server.Port(), receiver);
  receiver.m_sender = &console;
  console.Start();
  CDispMsg hello;
  hello.Begin(9);
  console.Put(hello);
  ASSERT_TRUE(server.WaitMessages(9, 1));

  ASSERT_TRUE(server.Do(parkLine));
  {
    // The console fetches its structure from the data port: the park, whole.
    NoLog log;
    vexo::DataTransferEnv env;
    env.log = &log;
    CReceiveData fetch(console, server.DataAddress(), env);
    vexo::testing::RecordingShell shell;
    CRoot root(RootEnv{&shell, nullptr}, nullptr);
    root.XMLCreateDoc();
    root.XMLLoadText(fetch.GetData(1));
    EXPECT_EQ(root.CountLiftStates(nullptr, nullptr), kLifts);
  }
  std::size_t events = 0, states = 0;
  for (const auto& l : lines) {
    ASSERT_TRUE(l.rfind("raw 07", 0) == 0 || l.rfind("packet 1 ", 0) == 0) << l;
    (l[0] == 'r' ? events : states) += 1;
    ASSERT_TRUE(server.WriteLine(l));
  }
  const auto ok = [](const std::string& l) { return l == "OK raw" || l == "OK packet"; };
  ASSERT_TRUE(server.WaitLines(ok, lines.size(), 20s)) << "every line is a command the server carries out";
  EXPECT_TRUE(console.Wait(events, states));
  console.Stop();
  receiver.m_sender = nullptr;
  receiver.Stop();

  ASSERT_EQ(console.events.size(), events);
  ASSERT_EQ(console.states.size(), states);
  std::set<std::uint64_t> keys;
  int faults = 0;
  for (const auto& e : console.events) {
    // What the console's link turns into journal events: id 0, a key, a lift of the park.
    EXPECT_EQ(e.id, 0u);
    EXPECT_GE(e.lift, 1u);
    EXPECT_LE(e.lift, std::uint32_t(kLifts));
    EXPECT_FALSE(e.text.empty());
    keys.insert(e.key);
    if (e.b3 & 0x80) {
      ++faults;
      EXPECT_TRUE(e.faults.Test(((e.b3 >> 4) & 7) * 6 + (e.b3 & 0xF))) << "the fault's own bit is set";
    }
  }
  EXPECT_EQ(keys.size(), events) << "every event has a key of its own";
  EXPECT_GT(faults, 0);
  int raised = 0, cleared = 0;
  for (const auto& s : console.states) {
    EXPECT_EQ(s.kind, 1u);
    EXPECT_GE(s.count, 2u);
    EXPECT_LE(s.lift, std::uint32_t(kLifts));
    EXPECT_LE(s.alarm, 8u);
    (s.alarm ? raised : cleared) += 1;
  }
  EXPECT_GT(raised, 0);
  EXPECT_GT(cleared, 0);
  EXPECT_GE(raised, cleared) << "only a raised alarm is cleared";
}

}  // namespace
