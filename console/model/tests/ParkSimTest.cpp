// The park simulator that scripts/run.sh starts: the park it writes loads into the console's
// root as asked, and its event stream is made of the scripted server's commands, which reach a
// console link as lift events and alarm states of the park's lifts.
#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <tuple>

#include <gtest/gtest.h>

#include "common/link/crypto/Idea.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/data/DataTransfer.h"
#include "common/link/data/StatusXml.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/ControlMessages.h"
#include "console/model/GroupB.h"
#include "console/model/Guid.h"
#include "console/model/Lift.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/TabTermDevB.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/files/AtomicFile.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tests/peers/ParkSim.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kSim = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim";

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
    int lifts = 0, streets = 0, devices = 0;
    unsigned ident = 0;
    ASSERT_EQ(std::sscanf(out[0].c_str(), "LIFTS %d STREETS %d IDENT %u DEVICES %d", &lifts, &streets, &ident,
                          &devices),
              4);
    EXPECT_EQ(lifts, c.lifts);

    vexo::testing::RecordingShell shell;
    vexo::test::RecordingSink gui;
    CRoot root(RootEnv{&shell, &gui}, nullptr);
    root.XMLCreateDoc();
    ASSERT_TRUE(root.LoadStructFile(file));
    vexo::sim::ParkShape shape;
    shape.lifts = c.lifts;
    shape.streets = c.streets;
    const int slots = vexo::sim::ParkSlots(shape);
    EXPECT_EQ(root.CountLiftStates(nullptr, nullptr), c.lifts + slots);
    EXPECT_EQ(devices, c.lifts + slots) << "the server's count is the structure's";
    // One point per view kind while the streets last, the streets dealt out over them.
    const std::size_t points = std::min<std::size_t>(c.streets, 5);
    ASSERT_EQ(root.m_children.size(), points);
    int found = 0;
    for (std::size_t p = 0; p < points; ++p) {
      const auto* point = dynamic_cast<const CPunct*>(root.m_children[p]);
      ASSERT_NE(point, nullptr);
      EXPECT_EQ(point->GetViewKind(), (std::array{6, 3, 2, 7, 5})[p]);
      for (const CNodeB* n : point->m_children) found += n->GetType() == kTypeStreet;
      // Only the group point has groups.
      EXPECT_EQ(point->RootGroup.SubGroups.empty(), p != 4) << p;
    }
    EXPECT_EQ(found, c.streets);
    EXPECT_EQ(root.CRC, ident);
    // No two lifts share an address: the rebuild's duplicate check stays silent.
    EXPECT_TRUE(root.Rebuild());
    EXPECT_TRUE(shell.boxes.empty());
    // A house's first lift lists its intercoms, the others none.
    std::vector<std::int32_t> intercoms;
    for (const auto& [address, device] : static_cast<const CLift*>(root.LiftIndex.Find(1))->TabTermDev())
      intercoms.push_back(device->Address);
    EXPECT_EQ(intercoms, (std::vector<std::int32_t>{1, 2, 3}));
    if (c.lifts > 1) {
      EXPECT_TRUE(static_cast<const CLift*>(root.LiftIndex.Find(2))->TabTermDev().empty());
    }
    // A lift's reference texts, and a house's first lift's comment of two lines.
    const auto* firstLift = static_cast<const CLift*>(root.LiftIndex.Find(1));
    EXPECT_EQ(firstLift->ID, L"Л-00001");
    EXPECT_EQ(firstLift->Owner, L"ЖЭК №1");
    EXPECT_EQ(firstLift->NameFloor, L"1;2;3;4;5;6;7;8;9");
    EXPECT_EQ(firstLift->Comment, L"ключ у консьержа\r\nзвонить заранее");
    if (c.lifts > 1) {
      EXPECT_TRUE(static_cast<const CLift*>(root.LiftIndex.Find(2))->Comment.empty());
    }
    // The events name the lifts 1 to N.
    for (const int id : {1, c.lifts}) EXPECT_NE(root.LiftIndex.Find(id), nullptr) << id;
    EXPECT_EQ(root.LiftIndex.Find(c.lifts + 1), nullptr);
    // Each slot's intercom-only device sits at address 32 of its slot, in the point of the
    // slot's first lift, where the point's network description finds it.
    for (int slot = 0; slot < slots; ++slot) {
      SCOPED_TRACE(slot);
      auto* device = dynamic_cast<CLift*>(
          root.LiftIndex.Find(static_cast<std::int32_t>(vexo::sim::ParkIntercomIdDB(slot))));
      ASSERT_NE(device, nullptr);
      auto* first = dynamic_cast<CLift*>(root.LiftIndex.Find(slot * 30 + 1));
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(device->Addr, 32);
      EXPECT_EQ(device->SubNet, first->SubNet);
      EXPECT_EQ(device->Slot, first->Slot);
      EXPECT_EQ(device->GetPunct(), first->GetPunct());
    }
  }
}

// The group point's map as the console's automatic grouping lays it out: a group per street,
// inside it one per house holding the house's lifts, all on the map; the rest of the park, its
// users tables and its names, as the plain text has them.
TEST(ParkSim, TheGroupPointHoldsAGroupPerStreetAndHouseWithEveryLiftOnce) {
  const vexo::test::TempDir dir;
  const fs::path file = dir / "park.xml";
  ASSERT_EQ(
      RunSim({"park", "--out", file.string(), "--lifts", "130", "--streets", "10", "--with-users"}).size(),
      1u);
  vexo::testing::RecordingShell shell;
  vexo::test::RecordingSink gui;
  CRoot root(RootEnv{&shell, &gui}, nullptr);
  root.XMLCreateDoc();
  ASSERT_TRUE(root.LoadStructFile(file));
  ASSERT_TRUE(root.Rebuild());
  ASSERT_EQ(root.m_children.size(), 5u);
  const auto& point = *static_cast<const CPunct*>(root.m_children[4]);
  EXPECT_EQ(point.Name, L"Диспетчерская (группы)");
  // Streets 4 and 9 lie in the fifth point.
  const CGroupVector& streets = point.RootGroup.SubGroups;
  ASSERT_EQ(streets.size(), 2u);
  std::set<std::wstring> names;
  std::map<std::wstring, int> seen;  // member GUID -> times
  std::set<std::int32_t> numbers;
  for (const auto& street : streets) {
    names.insert(street->Name);
    numbers.insert(street->Number);
    EXPECT_GE(street->Rect.left, 0);
    EXPECT_GE(street->Rect.top, 0);
    EXPECT_LE(street->Rect.right, vexo::sim::kParkGroupMapWidth);
    EXPECT_LE(street->Rect.bottom, vexo::sim::kParkGroupMapHeight);
    EXPECT_TRUE(street->Members.empty());
    EXPECT_FALSE(street->SubGroups.empty());
    for (const auto& house : street->SubGroups) {
      SCOPED_TRACE(vexo::ToUtf8(street->Name + L" " + house->Name));
      numbers.insert(house->Number);
      EXPECT_EQ(house->Name.Wide().rfind(L"дом ", 0), 0u);
      EXPECT_FALSE(house->Members.empty());
      EXPECT_LE(house->Rect.right, street->Rect.right - street->Rect.left);
      EXPECT_LE(house->Rect.bottom, street->Rect.bottom - street->Rect.top);
      for (const auto& member : house->Members) {
        const CLiftB* lift = root.FindLiftByGuid(member->GUID);
        ASSERT_NE(lift, nullptr);
        EXPECT_EQ(lift->GetPunct(), &point);
        EXPECT_EQ(lift->m_parent->Name, house->Name) << "the member stands in its own house's group";
        ++seen[GuidToText(member->GUID)];
      }
    }
  }
  EXPECT_EQ(names, (std::set<std::wstring>{vexo::sim::ParkStreetName(4), vexo::sim::ParkStreetName(9)}));
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(point.RootGroup.SubGroups.MaxNumber()))
      << "numbers 1 to N, each once";
  std::size_t lifts = 0;
  for (const CNodeB* s : point.m_children)
    for (const CNodeB* h : static_cast<const CNodeTreeB*>(s)->m_children)
      lifts += static_cast<const CNodeTreeB*>(h)->m_children.size();
  EXPECT_EQ(seen.size(), lifts) << "every lift of the point, its slot's intercom device too";
  for (const auto& [guid, times] : seen) EXPECT_EQ(times, 1) << vexo::ToUtf8(guid);
  // The other points and the users tables came through the layout untouched.
  EXPECT_EQ(static_cast<const CPunct*>(root.m_children[0])->Name, L"Диспетчерская");
  const auto text = vexo::ReadWholeFile(file);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("<TabUserDisp>"), std::string::npos);
  EXPECT_NE(text->find("encoding=\"utf-8\""), std::string::npos);
}

// The console's short form of the lift control window is set only when asked, and kept else.
TEST(ParkSim, TheConnectionSetsTheShortFormOnlyWhenAsked) {
  const vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
  vexo::testing::RecordingShell shell;
  const auto connect = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"connect", "--data",      dir.string(), "--port", "4000",    "--data-port",
                                  "4100",    "--tool-port", "4200",       "--user", "operator"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(RunSim(args), std::vector<std::string>{"CONNECTION ParkSim"});
  };
  const auto shortDial = [&] {
    CListDisp list(dir, vexo::SettingsEnv{&shell, nullptr});
    list.Open();
    return list.ShortDial;
  };
  struct Row {
    const char* name;
    std::vector<std::string> extra;
    bool shortForm;
  };
  const Row rows[] = {
      {"a first run without it: the full form", {}, false},
      {"asked for", {"--short-dial", "1"}, true},
      {"not asked: kept", {}, true},
      {"asked off", {"--short-dial", "0"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    connect(row.extra);
    EXPECT_EQ(shortDial(), row.shortForm);
  }
}

TEST(ParkSim, TheConnectionIsWrittenOnlyWhenTheUserHasNoneOfTheirOwn) {
  const vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
  const fs::path passwordFile = dir / "password", keyFile = dir / "key";
  std::ofstream(passwordFile) << "пароль-симулятора\n";
  const auto connect = [&](int port) {
    return RunSim({"connect", "--data", dir.string(), "--port", std::to_string(port), "--data-port", "4100",
                   "--tool-port", "4200", "--user", "operator"});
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
  EXPECT_EQ(par.PortLUZovrin, 4200) << "where the console's tool links reach the park's units";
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

// What park-sim.sh appends to the control file goes to the server line by line, the stop order
// "close" among the events; a line not yet ended waits for its end.
TEST(ParkSim, TheControlFilesWholeLinesGoOutWithTheEvents) {
  const vexo::test::TempDir temp;
  const fs::path file = temp / "control";
  std::ofstream(file) << "close\nrights 2\nunfinished";
  const auto lines = RunSim({"events", "--lifts", "5", "--ticks", "20", "--period-ms", "0", "--seed", "2",
                             "--control", file.string()});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "close"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "rights 2"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "unfinished"), 0);
  EXPECT_GE(lines.size(), 22u);
}

// What the units recorded at their alarms goes to the server's file only: in turn in the long form
// (the fault as the code, five samples whose times grow) and in the short form (the fault's bit in
// the flag word's 6-bit groups), each of a lift whose unit speaks.
TEST(ParkSim, EveryAlarmLeavesACheckPointOfItsLiftInTurnInEachForm) {
  constexpr int kLifts = 40;
  const vexo::test::TempDir temp;
  const fs::path file = temp / "checkpoints";
  const auto lines = RunSim({"events", "--lifts", std::to_string(kLifts), "--ticks", "300", "--period-ms",
                             "0", "--seed", "7", "--checkpoints", file.string()});
  ASSERT_GE(lines.size(), 300u);
  for (const auto& l : lines) EXPECT_NE(l.rfind("raw 29", 0), 0u) << "sent to the consoles: " << l;
  const std::set<int> faults = {1, 3, 7, 10, 15, 23};
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.rfind("raw 29", 0), 0u);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 4; i + 1 < line.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    CDispMsg m;
    m.Begin(bytes[0]);
    m.PutBytes(std::span(bytes).subspan(1));
    CDispMsg::ErrRecord r;
    ASSERT_TRUE(m.ParseErr(r));
    ASSERT_GE(r.lift, 1u);
    ASSERT_LE(r.lift, static_cast<std::uint32_t>(kLifts));
    EXPECT_EQ(vexo::sim::ParkLiftRole(static_cast<int>(r.lift)), vexo::sim::LiftRole::Active);
    EXPECT_TRUE(r.time.IsValid());
    if (n % 2 == 0) {
      ASSERT_EQ(r.bytes.size(), 16u);
      EXPECT_TRUE(faults.contains(r.bytes[0]));
      for (int k = 1; k < 5; ++k) EXPECT_GT(r.bytes[3 + 3 * k], r.bytes[3 * k]);
    } else {
      ASSERT_EQ(r.bytes.size(), 12u);
      const std::uint32_t word = r.bytes[8] + 64u * r.bytes[9] + 4096u * r.bytes[10] + 262144u * r.bytes[11];
      ASSERT_EQ(std::popcount(word), 1);
      EXPECT_TRUE(faults.contains(std::countr_zero(word)));
    }
  }
  EXPECT_GE(n, 4);
}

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
    // The lifts and each slot's intercom-only device.
    EXPECT_EQ(root.CountLiftStates(nullptr, nullptr), kLifts + (kLifts + 29) / 30);
  }
  std::size_t events = 0, states = 0;
  for (const auto& l : lines) {
    ASSERT_TRUE(l.rfind("raw 07", 0) == 0 || l.rfind("packet 1 ", 0) == 0 || l.rfind("packet 6 ", 0) == 0 ||
                l.rfind("packet 7 ", 0) == 0 || l.rfind("lift ", 0) == 0)
        << l;
    if (l[0] != 'l') (l[0] == 'r' ? events : states) += 1;
    ASSERT_TRUE(server.WriteLine(l));
  }
  const auto ok = [](const std::string& l) { return l == "OK raw" || l == "OK packet" || l == "OK lift"; };
  ASSERT_TRUE(server.WaitLines(ok, lines.size(), 20s)) << "every line is a command the server carries out";
  EXPECT_TRUE(console.Wait(events, states));
  console.Stop();
  receiver.m_sender = nullptr;
  receiver.Stop();

  ASSERT_EQ(console.events.size(), events);
  ASSERT_EQ(console.states.size(), states);
  std::set<std::uint64_t> keys;
  int faults = 0;
  int slotEvents = 0;
  for (const auto& e : console.events) {
    // What the console's link turns into journal events: id 0, a key, a lift of the park, or no
    // lift for a line controller's event, which names its slot in the text.
    EXPECT_EQ(e.id, 0u);
    keys.insert(e.key);
    if (e.lift == 0) {
      ++slotEvents;
      EXPECT_TRUE(e.b3 == 33 || e.b3 == 35 || e.b3 == 42) << int(e.b3);
      EXPECT_NE(e.text.find(L"в слоте "), std::wstring::npos);
      continue;
    }
    EXPECT_GE(e.lift, 1u);
    EXPECT_LE(e.lift, std::uint32_t(kLifts));
    EXPECT_FALSE(e.text.empty());
    if (e.b3 & 0x80) {
      ++faults;
      EXPECT_EQ(e.faults.Test(((e.b3 >> 4) & 7) * 6 + (e.b3 & 0xF)), e.b1 != 0)
          << "a raised alarm sets the fault's own bit, its clearing leaves none";
    }
  }
  EXPECT_EQ(keys.size(), events) << "every event has a key of its own";
  EXPECT_GT(faults, 0);
  EXPECT_GT(slotEvents, 0);
  for (const auto& s : console.states) {
    // The lifts' states, and their cars' sensor data: the car block and the floor data.
    EXPECT_TRUE(s.kind == 1u || s.kind == 6u || s.kind == 7u) << s.kind;
    EXPECT_GE(s.count, 2u);
    EXPECT_LE(s.lift, std::uint32_t(kLifts));
  }
}

CDispMsg::Event RawEvent(const std::string& line) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 4; i + 1 < line.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
  CDispMsg m;
  m.Begin(bytes.at(0));
  m.PutBytes(std::span(bytes).subspan(1));
  CDispMsg::Event e;
  EXPECT_TRUE(m.ParseEvent(e)) << line;
  return e;
}

// The stream read in its order, as a console's drain takes it: the server's table names every lift
// it follows; a fault event carries the alarm kind that the state packet before it raised, so the
// alarm stays, and the unit clears it 20 to 60 ticks later with origin 0 and no fault bit left.
TEST(ParkSim, AnAlarmStaysUntilItsUnitClearsItAndEveryLiftHasAState) {
  constexpr int kLifts = 300;
  auto lines = RunSim(
      {"events", "--lifts", std::to_string(kLifts), "--ticks", "2000", "--period-ms", "0", "--seed", "3"});
  ASSERT_FALSE(lines.empty());
  struct Lift {
    bool tabled = false, late = false;
    unsigned kind = 0, sub = 0;  // the last packet's
    unsigned tableKind = 99, tableSub = 99;
    int raisedAt = -1;
  };
  std::map<std::uint32_t, Lift> lifts;
  std::map<std::uint32_t, int> cars;  // car blocks per lift
  int tick = 0, raised = 0, cleared = 0, late = 0, noLink = 0, slotFaults = 0;
  std::wstring slotText;
  std::size_t table = 0;
  std::set<int> types;
  for (const auto& l : lines) {
    SCOPED_TRACE(l);
    if (l.rfind("lift ", 0) == 0) {
      unsigned id = 0, kind = 0, sub = 0;
      ASSERT_EQ(std::sscanf(l.c_str(), "lift %u %u %u", &id, &kind, &sub), 3);
      Lift& t = lifts[id];
      if (!t.tabled) {
        ++table;
        EXPECT_EQ(tick, 0) << "the table comes first";
        t.late = l.ends_with(" late");
        late += t.late;
        noLink += kind == vexo::sim::kAlarmNoLink;
      }
      t.tabled = true;
      t.tableKind = kind;
      t.tableSub = sub;
      EXPECT_NE(l.find(" sost="), std::string::npos);
      // Units of type 14, whose pit has a voice link, among types 0, 6, 10, 11, 12 and 16.
      const int type = vexo::sim::ParkEvents::UnitType(static_cast<int>(id));
      types.insert(type);
      EXPECT_EQ(type == 14, vexo::sim::ParkEvents::HasPitUnit(static_cast<int>(id)));
      char typ[16];
      std::snprintf(typ, sizeof typ, " typ=%02X", static_cast<unsigned>(type));
      EXPECT_NE(l.find(typ), std::string::npos);
      // The others that can switch off smoothly say so in their outputs record.
      const int n = static_cast<int>(id);
      const bool srv = vexo::sim::ParkEvents::CanSmoothOff(n) && !vexo::sim::ParkEvents::HasPitUnit(n);
      EXPECT_EQ(l.find(" srv=0002") != std::string::npos, srv);
    } else if (l.rfind("packet 1 ", 0) == 0) {
      unsigned id = 0, state = 0;
      ASSERT_EQ(std::sscanf(l.c_str(), "packet 1 %u %4X", &id, &state), 2);
      Lift& t = lifts[id];
      t.kind = state >> 8;
      t.sub = state & 0xFF;
      EXPECT_EQ(t.kind, t.tableKind) << "the server's table follows what it sends";
      EXPECT_EQ(t.sub, t.tableSub);
      EXPECT_LE(t.sub, 5u);
    } else if (l.rfind("packet 7 ", 0) == 0 || l.rfind("packet 6 ", 0) == 0) {
      // A car's sensor data follows the move event of its lift: the console reads the floor of
      // the long car block within the lift's nine floors, and the same floor from the floor data.
      unsigned kind = 0, id = 0;
      char hex[64] = {};
      ASSERT_EQ(std::sscanf(l.c_str(), "packet %u %u %63s", &kind, &id, hex), 3);
      ASSERT_TRUE(lifts.contains(id));
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
      if (kind == 7) {
        const vexo::CarState car = vexo::ReadCarState(bytes);
        ASSERT_TRUE(car.floor.has_value());
        EXPECT_GE(*car.floor, 1);
        EXPECT_LE(*car.floor, 9);
        ASSERT_TRUE(car.a && car.b && car.c);
        EXPECT_TRUE(*car.a == 3 || *car.a == 4);
        EXPECT_TRUE(*car.b == 2 || *car.b == 3 || *car.b == 4);
        EXPECT_LE(*car.c, 3);
        EXPECT_EQ(car.e, 0) << "a powered car";
        ++cars[id];
      } else {
        ASSERT_EQ(bytes.size(), 2u);
        EXPECT_EQ(bytes[1] >> 1, 9);
        EXPECT_EQ(cars[id] > 0, true) << "the floor data comes after the car block";
      }
    } else {
      const CDispMsg::Event e = RawEvent(l);
      if (e.lift == 0) {
        // A line controller's slot fault: raised, then cleared under the same text, in a slot
        // that serves a lift of the park.
        const bool set = (e.n1 & 0x02) != 0;
        EXPECT_EQ(set, slotText.empty()) << "a slot fault is cleared before the next one is raised";
        if (set) {
          slotText = e.text;
          ++slotFaults;
        } else {
          EXPECT_EQ(e.text, slotText);
          slotText.clear();
        }
        bool served = false;
        for (int id = 1; id <= kLifts && !served; ++id) {
          const auto a = vexo::sim::ParkLiftAddress(id);
          served = e.text.ends_with(vexo::Format(L" %d:%d:%d", a.subNet, a.um, a.slot));
        }
        EXPECT_TRUE(served);
        continue;
      }
      ASSERT_TRUE(lifts.contains(e.lift));
      Lift& t = lifts[e.lift];
      EXPECT_EQ(vexo::sim::ParkLiftRole(static_cast<int>(e.lift)), vexo::sim::LiftRole::Active)
          << "only a lift whose unit speaks has events";
      if (!(e.b3 & 0x80)) {
        ++tick;
        EXPECT_EQ(e.b1, 0u);
        continue;
      }
      const int fault = ((e.b3 >> 4) & 7) * 6 + (e.b3 & 0xF);
      if (e.b1 != 0) {
        ++tick;
        ++raised;
        EXPECT_EQ(t.raisedAt, -1) << "one alarm at a time";
        EXPECT_EQ(e.b1, t.kind) << "the origin is the alarm kind the packet raised";
        EXPECT_GE(e.b1, 1u);
        EXPECT_LE(e.b1, 8u);
        EXPECT_TRUE(e.faults.Test(fault));
        t.raisedAt = tick;
      } else {
        ++cleared;
        ASSERT_NE(t.raisedAt, -1) << "only a raised alarm is cleared";
        const int after = tick + 1 - t.raisedAt;
        EXPECT_GE(after, 20);
        EXPECT_LE(after, 60);
        EXPECT_EQ(t.kind, 0u) << "the packet before it cleared the state";
        EXPECT_FALSE(e.faults.Test(fault));
        t.raisedAt = -1;
      }
    }
  }
  EXPECT_GT(raised, 10);
  EXPECT_GT(cleared, 10);
  EXPECT_GE(slotFaults, 2);  // one raised and cleared at least; they come minutes apart
  EXPECT_GT(cars.size(), 50u) << "the cars of many lifts move";
  // Every lift but the unmonitored ones is in the table; some have no link, some are late.
  std::size_t followed = 0;
  for (int id = 1; id <= kLifts; ++id)
    followed += vexo::sim::ParkLiftRole(id) != vexo::sim::LiftRole::Unmonitored;
  EXPECT_EQ(table, followed);
  EXPECT_LT(followed, std::size_t(kLifts));
  EXPECT_GT(late, 0);
  EXPECT_GT(noLink, 0);
  EXPECT_EQ(types, (std::set<int>{0, 6, 10, 11, 12, 14, 16}));
}

// The server under --many: what its table says reaches the console as the status text, a late
// lift comes with its state when the console asks for it, and a console that logged off leaves
// the server to the next one, whose key the server took from a file.
TEST(ParkSim, TheServerGivesItsTableAndLetsEveryConsoleIn) {
  const vexo::test::TempDir temp;
  const fs::path keyFile = temp / "key";
  const char kKey[] = "00112233445566778899AABBCCDDEEFF";
  std::ofstream(keyFile) << kKey << "\n";
  IdeaSchedule schedule{};
  IdeaSetKey(schedule, CLinkKey::FromHexDigits(vexo::FromUtf8(kKey)).m_key.data());
  vexo::test::ScriptedServer server({"--many", "--key-file", keyFile.string()});
  ASSERT_TRUE(server.Ready());
  ASSERT_TRUE(server.Do("lift 3 0 5 sost=000000000000 typ=0001010201"));
  ASSERT_TRUE(server.Do("lift 4 2 1 late"));
  ASSERT_TRUE(server.Do("lift 5 10 0"));

  const auto logOn = [&](int n) {
    SCOPED_TRACE(n);
    vexo::test::ServerLink::Receiver receiver;
    receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    receiver.Start();
    Console console(server.Port(), receiver);
    console.SetSchedule(schedule);
    receiver.m_sender = &console;
    console.Start();
    CDispMsg hello;
    hello.Begin(9);
    console.Put(hello);
    EXPECT_TRUE(server.WaitMessages(9, static_cast<std::size_t>(n)));

    NoLog log;
    vexo::DataTransferEnv env;
    env.log = &log;
    const auto status = [&] {
      CReceiveData fetch(console, server.DataAddress(), env);
      std::map<std::int32_t, std::string> pics;
      for (const auto& lift : vexo::ParseStatusText(fetch.GetData(2)).lifts) {
        char pic[8] = {};
        if (lift.pic) std::snprintf(pic, sizeof pic, "%02X%02X", lift.pic->bytes[0], lift.pic->bytes[1]);
        pics[lift.id] = pic;
      }
      return pics;
    };
    const std::map<std::int32_t, std::string> before = status();
    if (n == 1) {
      EXPECT_EQ(before, (std::map<std::int32_t, std::string>{{3, "0005"}, {5, "0A00"}}));
      // The refresh of the late lift: its state comes as a packet, and from then on in the text.
      CDispMsg refresh;
      refresh.Begin(59);
      refresh.PutU32(4);
      console.Put(refresh);
      EXPECT_TRUE(console.Wait(0, 1));
      std::lock_guard lock(console.mutex);
      ASSERT_EQ(console.states.size(), 1u);
      EXPECT_EQ(console.states[0].lift, 4u);
      EXPECT_EQ(console.states[0].alarm, 2u);
    } else {
      EXPECT_EQ(before, (std::map<std::int32_t, std::string>{{3, "0005"}, {4, "0201"}, {5, "0A00"}}));
      // What the script sends reaches the console that is there now.
      EXPECT_TRUE(server.Do("packet 1 3 0300"));
      EXPECT_TRUE(console.Wait(0, 1));
    }
    CDispMsg close;
    close.MakeClose();
    console.Put(close);
    EXPECT_TRUE(server.WaitMessages(27, static_cast<std::size_t>(n)));
    console.Stop();
    receiver.m_sender = nullptr;
    receiver.Stop();
  };
  logOn(1);
  logOn(2);
}

// The console's end of a lift control window's questions: every reply and unit packet as it came.
class WindowConsole : public vexo::test::ServerLink::Link {
 public:
  using Link::Link;
  void Handling(CPackDisp& frame) override {
    CDispMsg m;
    std::lock_guard lock(mutex);
    while (frame.NextMes(m)) {
      CDispMsg copy = m;
      if (m.Type() == CDispMsg::kTypeNextState) {
        CDispMsg::NextState s;
        if (copy.ParseNextState(s)) states.push_back(s);
      } else if (m.Type() == CDispMsg::kTypeCarState) {
        CDispMsg::CarState c;
        if (copy.ParseCarState(c)) cars.push_back(c);
      } else if (m.Type() == CDispMsg::kTypeGroupErr) {
        CDispMsg::IdStatus g;
        if (copy.ParseGroupErr(g)) groups.push_back(g);
      } else if (m.Type() == 8) {
        m.SetCursor(3);
        const auto kind = m.GetU32(), lift = m.GetU32();
        const auto count = m.GetU8();
        if (kind && lift && count) {
          std::vector<std::uint8_t> bytes;
          for (std::uint8_t i = 0; i < *count; ++i) bytes.push_back(m.GetU8().value_or(0));
          packets.push_back({*kind, *lift, bytes});
        }
      }
    }
    arrived.notify_all();
  }
  template <typename Done>
  bool Wait(Done done) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 20s, done);
  }
  struct Packet {
    std::uint32_t kind, lift;
    std::vector<std::uint8_t> bytes;
  };
  bool HasPacket(std::uint32_t kind, std::uint32_t lift) const {
    return std::any_of(packets.begin(), packets.end(),
                       [&](const Packet& p) { return p.kind == kind && p.lift == lift; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CDispMsg::NextState> states;
  std::vector<CDispMsg::CarState> cars;
  std::vector<CDispMsg::IdStatus> groups;
  std::vector<Packet> packets;
};

CDispMsg LiftRequest(std::uint8_t type, std::uint32_t lift, std::vector<std::uint8_t> tail = {}) {
  CDispMsg m;
  m.Begin(type);
  m.PutU32(lift);
  for (const std::uint8_t b : tail) m.PutU8(b);
  return m;
}

// A lift control window on a lift of the park gets the lift's alarm in its scan with an end mark,
// the car's drive switch-ons of today, its alarm's indicator bit, the unit's data while it holds
// the lift, and the lift's new state when it switches the lift off.
TEST(ParkSim, TheServerAnswersALiftWindowAboutItsLift) {
  vexo::test::ScriptedServer server;
  ASSERT_TRUE(server.Ready());
  ASSERT_TRUE(server.Do("lift 3 1 0 typ=0601010201"));
  ASSERT_TRUE(server.Do("lift 5 0 0"));
  vexo::test::ServerLink::Receiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.Start();
  WindowConsole console(server.Port(), receiver);
  receiver.m_sender = &console;
  console.Start();
  CDispMsg hello;
  hello.Begin(9);
  console.Put(hello);
  ASSERT_TRUE(server.WaitMessages(9, 1));

  console.Put(LiftRequest(13, 3));  // the scan opens
  for (int i = 0; i < 5; ++i) {
    CDispMsg next;
    next.MakeNextStateReq(3);
    console.Put(next);
    ASSERT_TRUE(console.Wait([&] { return console.states.size() >= static_cast<std::size_t>(i + 1); }));
  }
  {
    std::lock_guard lock(console.mutex);
    const auto& s = console.states;
    EXPECT_EQ(s[0].b1, 10);
    EXPECT_EQ(s[0].text, L"Вызов диспетчера");
    EXPECT_EQ(s[0].flags & 1, 0);
    EXPECT_EQ(s[2].b1, 27);
    EXPECT_EQ(s[3].flags & 1, 1) << "the end mark";
    EXPECT_EQ(s[4].flags & 1, 1) << "past the end, the end again";
  }

  CDispMsg car, group;
  car.MakeCarStateReq(3);
  group.MakeGroupErrReq(3);
  console.Put(car);
  console.Put(group);
  ASSERT_TRUE(console.Wait([&] { return !console.cars.empty() && !console.groups.empty(); }));
  {
    std::lock_guard lock(console.mutex);
    const auto today = vexo::OleDate::Now().ToParts();
    ASSERT_TRUE(today);
    for (const vexo::OleDate& time : {console.cars[0].time1, console.cars[0].time2}) {
      const auto parts = time.ToParts();
      ASSERT_TRUE(parts);
      EXPECT_EQ(std::tuple(parts->year, parts->month, parts->day),
                std::tuple(today->year, today->month, today->day));
    }
    EXPECT_FALSE(console.cars[0].text.empty());
    EXPECT_EQ(console.groups[0].status, 1u << 1) << "the dispatcher call's indicator";
  }

  console.Put(LiftRequest(10, 3, {0}));  // held
  ASSERT_TRUE(console.Wait(
      [&] { return console.HasPacket(7, 3) && console.HasPacket(10, 3) && console.HasPacket(8, 3); }));
  {
    std::lock_guard lock(console.mutex);
    for (const auto& p : console.packets) {
      if (p.kind == 7) EXPECT_EQ(p.bytes.size(), 8u) << "a unit of type 6 sends the long form";
      if (p.kind == 10) {
        ASSERT_EQ(p.bytes.size(), 3u);
        EXPECT_GE(p.bytes[0], 1);
        EXPECT_LE(p.bytes[0], 100);
      }
    }
  }

  console.Put(LiftRequest(19, 5, {0, 0}));  // switched off
  ASSERT_TRUE(console.Wait([&] { return console.HasPacket(1, 5); }));
  {
    std::lock_guard lock(console.mutex);
    for (const auto& p : console.packets)
      if (p.kind == 1 && p.lift == 5) EXPECT_EQ(p.bytes.at(0), 7) << "the lift is off";
  }
  console.Stop();
  receiver.m_sender = nullptr;
  receiver.Stop();
}

}  // namespace

namespace {

// A line controller's slot faults come at a real line's pace: one soon after the start, then
// minutes apart, each cleared within a minute or two.
TEST(ParkSim, SlotFaultsComeMinutesApart) {
  vexo::sim::ParkEvents events(60, 11);  // a tick is a second
  constexpr int kSeconds = 3 * 3600;
  std::vector<int> set;  // the seconds a fault came up
  int cleared = 0;
  for (int second = 1; second <= kSeconds; ++second) {
    for (const std::string& line : events.Tick(vexo::OleDate{46000.0 + second / 86400.0})) {
      if (line.rfind("raw ", 0) != 0) continue;
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 4; i + 1 < line.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      CDispMsg m;
      m.Begin(bytes.at(0));
      ASSERT_TRUE(m.PutBytes(std::span(bytes).subspan(1)));
      CDispMsg::Event e;
      if (!m.ParseEvent(e) || e.lift != 0 || e.text.find(L" в слоте ") == std::wstring::npos) continue;
      if (e.n1 & 0x02)
        set.push_back(second);
      else
        ++cleared;
    }
  }
  ASSERT_FALSE(set.empty());
  EXPECT_LE(set.front(), 20);
  for (std::size_t i = 1; i < set.size(); ++i) EXPECT_GE(set[i] - set[i - 1], 5 * 60) << i;
  EXPECT_GE(set.size(), 3u);
  EXPECT_GE(cleared + 1, static_cast<int>(set.size()));
}

}  // namespace
