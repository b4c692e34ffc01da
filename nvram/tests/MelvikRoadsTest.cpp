#include <gtest/gtest.h>

#include <unistd.h>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/testsupport/CommPeerProcess.h"
#include "common/link/testsupport/ManualTicks.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/testsupport/V7TestPair.h"
#include "nvram/MelvikApp.h"
#include "nvram/MelvikRoads.h"
#include "nvram/NvramProcedure.h"
#include "nvram/NvramSendV7.h"
#include "nvram/tests/NvramDoubles.h"
#include "nvram/tests/ToolConsole.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/net/Resolve.h"
#include "platform/net/Socket.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::nvram {
namespace {

using namespace std::chrono_literals;
using vexo::test::Line;

using test::Console;
using test::FromLU;

constexpr char kUnitKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// The main dialog in-process: what the links and the procedure post is queued, and the test's
// thread pumps it into the procedure's handlers as the window would.
class Dialog : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, static_cast<int>(static_cast<std::intptr_t>(wParam))});
    m_cv.notify_all();
  }
  // Handles posted messages until `done` holds; false when nothing came for 20 s first.
  bool Pump(NvramProcedure* procedure, CLockedQueue<CPackLU>& queue, const std::function<bool()>& done) {
    for (;;) {
      if (done()) return true;
      std::pair<std::uint32_t, int> m;
      {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, 20s, [&] { return !m_posted.empty(); })) return false;
        m = m_posted.front();
        m_posted.pop_front();
      }
      seen.push_back(m.first);
      if (!procedure) continue;
      if (m.first == NvramProcedure::kMsgCommand) procedure->OnCommand(m.second);
      if (m.first == NvramProcedure::kMsgPacket) procedure->OnDeviceState(queue);
      if (m.first == NvramProcedure::kMsgProgress) procedure->OnProgress();
    }
  }
  bool Saw(std::uint32_t message) const { return std::count(seen.begin(), seen.end(), message) > 0; }
  // Waits for the message to be posted, without taking anything.
  bool WaitPosted(std::uint32_t message, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] {
      return std::any_of(m_posted.begin(), m_posted.end(), [&](const auto& m) { return m.first == message; });
    });
  }

  std::vector<std::uint32_t> seen;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::pair<std::uint32_t, int>> m_posted;
};

// Melvik started by its switches and input, its road set up, and the read procedure on the road.
class Melvik : public ::testing::Test {
 protected:
  ~Melvik() override {
    m_procedure.reset();
    link.reset();
  }
  bool Start(std::vector<std::wstring> args, const std::string& input) {
    std::istringstream in(input);
    CMelvikApp::Setup setup{m_dir.Path(), m_dir / "logs", {3, 2, 0, 0}, Box(), Box()};
    if (!app.InitInstance(args, in, setup)) return false;
    roads.box = roads.stopBox = Box();
    link = CMelvikRoads(roads).Open(app);
    return link != nullptr;
  }
  // The procedure on the road; true when it read every word and built the pages.
  bool ReadWhole() {
    m_procedure = std::make_unique<NvramProcedure>(
        NvramProcedure::Parts{m_model, m_view, m_log, link->Sender(), m_dialog, SystemLinkClock(),
                              link->Device(), link->Values()});
    if (app.m_start.mode == MelvikMode::Address)
      m_procedure->SetAddressFilter({app.m_line.subnet, static_cast<std::uint32_t>(app.m_line.um),
                                     static_cast<std::uint32_t>(app.m_line.slot),
                                     static_cast<std::uint32_t>(app.m_line.dev)});
    app.m_dialog.SetTarget(&m_dialog);
    m_procedure->StartRead();
    m_procedure->DialogReady();
    const bool ended = m_dialog.Pump(m_procedure.get(), app.m_queue,
                                     [&] { return m_procedure->ReadEnded() || m_view.built; });
    return ended && m_view.built == 1 && m_procedure->ReadComplete();
  }
  // What the simulated unit holds.
  static NvramImage UnitNvram() { return peers::UnitModel().nvram; }
  // The tool's log as written so far.
  std::string LogText() {
    std::ifstream in(m_dir / "logs" / "Melvik_0000001.Log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::function<void(const std::wstring&)> Box() {
    return [this](const std::wstring& t) {
      std::lock_guard lock(m_boxMutex);
      boxes.push_back(t);
    };
  }

  vexo::test::TempDir m_dir;
  Dialog m_dialog;
  std::mutex m_boxMutex;
  std::vector<std::wstring> boxes;
  CMelvikApp::Roads roads;
  CMelvikApp app;
  std::unique_ptr<IMelvikLink> link;
  test::RecordingView m_view;
  test::RecordingLog m_log;
  NvramModel m_model{m_view, m_log};
  std::unique_ptr<NvramProcedure> m_procedure;
};

TEST_F(Melvik, TheConsoleRoadReadsTheWholeNvramAndEndsOnTheGoodbye) {
  Console console;
  const auto key = console.table.AddStart(25);
  ASSERT_TRUE(key);
  ASSERT_TRUE(Start({L"-i25", Format(L"-k%d", console.Port()), L"-m1"}, ToolKeyText(*key) + "\r\n"));
  EXPECT_EQ(app.GetTitleText(), Format(L"Zarvo:%d LU:25", console.Port()));
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(m_model.m_imageRead, UnitNvram());
  for (const auto& sent : console.SentMessages()) EXPECT_EQ(sent.value, 8);

  // Another lift's data, then the goodbye: nothing queued, and the tool ends.
  app.m_queue.Clear();
  const auto toTool = console.table.Find(app.m_pult->ToolLink()->Receiver().BoundPort());
  ASSERT_TRUE(toTool);
  toTool->Put(FromLU(26, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8}));
  CDispMsg bye;
  bye.MakeClose();
  toTool->Put(bye);
  m_dialog.seen.clear();
  ASSERT_TRUE(m_dialog.Pump(nullptr, app.m_queue, [&] { return m_dialog.Saw(NvramProcedure::kMsgQuit); }));
  EXPECT_FALSE(m_dialog.Saw(NvramProcedure::kMsgPacket));
  EXPECT_EQ(app.m_queue.Size(), 0u);
}

TEST_F(Melvik, TheDirectRoadReadsTheWholeNvramAndTakesOnlyTheUnitsPacketFrames) {
  vexo::test::UnitSimProcess unit({"--ident", "77", "--key", kUnitKey});
  ASSERT_NE(unit.Port(), 0);
  ASSERT_TRUE(
      Start({L"-d77", L"-r127.0.0.1", Format(L"-o%d", unit.Port()), L"-h"}, std::string(kUnitKey) + "\n"));
  EXPECT_EQ(app.GetTitleText(), Format(L"77 127.0.0.1:%d", unit.Port()));
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(m_model.m_imageRead, UnitNvram());

  app.m_queue.Clear();
  m_dialog.seen.clear();
  unit.Command("send 4 2 0 0 03AABB");  // another subkind
  unit.Command("send 3 1 0 0 03AABB");  // another kind
  unit.Command("send 4 1 0 0 05AABB");  // a count byte the frame does not hold
  unit.Command("send 4 1 0 0 03CCDD");  // the unit's packet
  ASSERT_TRUE(m_dialog.Pump(nullptr, app.m_queue, [&] { return m_dialog.Saw(NvramProcedure::kMsgPacket); }));
  EXPECT_EQ(LogText().find(kUnitKey), std::string::npos);
  ASSERT_EQ(app.m_queue.Size(), 1u);
  const auto pack = app.m_queue.Get();
  EXPECT_EQ(std::vector<std::uint8_t>(pack->Raw().begin(), pack->Raw().end()),
            (std::vector<std::uint8_t>{0, 3, 0xCC, 0xDD}));

  // The window's stop ends the link's threads, once.
  ASSERT_TRUE(app.m_v7->Sender().IsRunning());
  link->Stop();
  EXPECT_FALSE(app.m_v7->Sender().IsRunning());
  EXPECT_FALSE(app.m_v7->Receiver().IsRunning());
  link->Stop();
}

TEST_F(Melvik, TheDirectRoadReadsAParkUnit) {
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  ASSERT_TRUE(tools && tools->rfind("TOOLS ", 0) == 0);
  // The park's lifts carry no key of their own.
  ASSERT_TRUE(Start({L"-d5", L"-r127.0.0.1", L"-o" + FromUtf8(tools->substr(6)), L"-h"},
                    std::string(32, '0') + "\n"));
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(m_model.m_imageRead, UnitNvram());
}

// The park's lift 9 has a unit of type 16, lift 19 one of type 10, and their NVRAM says so.
class MelvikParkType : public Melvik, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MelvikParkType, TheParksUnitSaysItsTypeToTheTool) {
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  ASSERT_TRUE(tools && tools->rfind("TOOLS ", 0) == 0);
  const auto [lift, type] = GetParam();
  ASSERT_TRUE(Start({Format(L"-d%d", lift), L"-r127.0.0.1", L"-o" + FromUtf8(tools->substr(6)), L"-h"},
                    std::string(32, '0') + "\n"));
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(static_cast<int>(m_procedure->UnitType()), type);
}

INSTANTIATE_TEST_SUITE_P(LongAndShort, MelvikParkType, ::testing::Values(std::pair{9, 16}, std::pair{19, 10}));

// The unit behind the cloud's relay, on a loopback address of this test's own.
std::string CloudAddress(int n) {
  const int pid = static_cast<int>(::getpid());
  return ToUtf8(Format(L"127.%d.%d.%d", 1 + (pid >> 8) % 250, pid & 0xFF, 100 + n));
}

TEST_F(Melvik, TheCloudRoadReadsTheWholeNvramThroughTheFirstAddressOfTheCloud) {
  // The cloud peer's own guest account needs its start value.
  ProfileStore machine(ProfileStore::HivePath(Hive::Machine));
  ASSERT_TRUE(machine.SetBinary(kKeysProfileKey, L"GuestKeyStart", ProfileBytes(16, 0x5A)));
  const std::string cloud = CloudAddress(1);
  vexo::test::UnitSimProcess relay({"--cloud", cloud, "--ident", "77", "--key", kUnitKey});
  ASSERT_TRUE(relay.Port());
  std::vector<std::wstring> asked;
  roads.cloudHost = L"cloud.test";
  roads.resolve = [&](const std::wstring& host) {
    asked.push_back(host);
    return std::vector<SockAddrV4>{*Resolve(cloud, "4997"), *Resolve(CloudAddress(2), "4997")};
  };
  ASSERT_TRUE(Start({L"-d77", L"-c", L"-h"}, std::string(kUnitKey) + "\n"));
  EXPECT_EQ(app.GetTitleText(), L"Cloud 77");
  EXPECT_EQ(asked, std::vector<std::wstring>{L"cloud.test"});
  EXPECT_EQ(app.m_cloudAddresses.size(), 2u);
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(m_model.m_imageRead, UnitNvram());
  EXPECT_FALSE(relay.Matching(Line("RX", {{"kind", 4}, {"sub", 1}})).empty());
}

TEST_F(Melvik, AFailedCloudLookupSetsUpNoLink) {
  roads.resolve = [](const std::wstring& host) -> std::vector<SockAddrV4> {
    throw ErrorXML(host + L" - Имя не найдено", 0);
  };
  roads.cloudHost = L"cloud.test";
  EXPECT_FALSE(Start({L"-d77", L"-c", L"-h"}, std::string(kUnitKey) + "\n"));
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"cloud.test - Имя не найдено"});
  EXPECT_TRUE(app.m_cloudAddresses.empty());
  EXPECT_FALSE(app.m_v7);
  EXPECT_FALSE(app.m_send);
}

using CommPeer = vexo::test::CommPeerProcess;

TEST_F(Melvik, TheComponentsRoadReadsTheWholeNvramAndRetriesOnceAfterALostComponent) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  CommPeer comm;
  ASSERT_TRUE(comm.Ready());
  ASSERT_TRUE(Start({L"-n1", L"-u2", L"-s3", L"-a4"}, ""));
  EXPECT_EQ(app.GetTitleText(), L"1:2:3:4");
  // The peer's lines are read by a thread of their own: the connect's may come after its answer.
  EXPECT_TRUE(comm.WaitLines([](const std::string& l) { return l == "call Connect Melvik"; }, 1, 10s));
  EXPECT_EQ(comm.Count("call Connect Melvik"), 1u);
  ASSERT_TRUE(ReadWhole());
  EXPECT_EQ(m_model.m_imageRead, UnitNvram());
  // The read's burst of requests may still be going out: end the procedure, and let the peer
  // print its calls, before the cases count theirs.
  m_procedure.reset();
  ASSERT_TRUE(comm.Command("fail SendPack 0 0"));

  struct Case {
    const char* name;
    std::string fail;
    std::size_t sends, reconnects;
    bool shown;
  };
  const Case cases[] = {
      {"refused: counts as sent", "fail SendPack 0x80004005", 1, 0, false},
      {"lost once: one reconnect, one retry", "fail SendPack 0x80010108", 2, 1, false},
      {"lost twice: shown, the tool goes on", "fail SendPack 0x80010108 2", 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::size_t sends = comm.Count("call SendPack"), reconnects = comm.Count("call Connect Servik");
    ASSERT_TRUE(comm.Command(c.fail));
    link->Sender().Send(NvramRequest::kStateSubkind, {});
    ASSERT_TRUE(comm.Command("fail SendPack 0 0"));  // waits for the calls before it
    EXPECT_EQ(comm.Count("call SendPack") - sends, c.sends);
    EXPECT_EQ(comm.Count("call Connect Servik") - reconnects, c.reconnects);
    EXPECT_EQ(boxes.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_NE(boxes[0].find(L"m_pICommSend->SendPack"), std::wstring::npos);
    }
  }
  EXPECT_NE(LogText().find("m_pICommSend->SendPack"), std::string::npos);
  link->Sender().Send(NvramRequest::kStateSubkind, {});
  ASSERT_TRUE(comm.Command("fail SendPack 0 0"));
  EXPECT_EQ(comm.Count("call SendPack 1 255 "), comm.Count("call SendPack"));

  // A packet longer than a record: its first 63 bytes are queued.
  app.m_queue.Clear();
  m_dialog.seen.clear();
  std::string hex;
  for (int i = 0; i < 70; ++i) hex += "05";  // no value characters, which decoding would take out
  ASSERT_TRUE(comm.Command("packet 1 " + hex));
  ASSERT_TRUE(m_dialog.Pump(nullptr, app.m_queue, [&] { return m_dialog.Saw(NvramProcedure::kMsgPacket); }));
  const auto pack = app.m_queue.Get();
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->Length(), 63u);
  EXPECT_EQ(pack->m_subnet, 1);

  // After the stop the component is let go and a send reaches nothing.
  const std::size_t unadvised = comm.Count("call Unadvise");
  link->Stop();
  const std::size_t sends = comm.Count("call SendPack");
  link->Sender().Send(NvramRequest::kStateSubkind, {});
  ASSERT_TRUE(comm.Command("fail SendPack 0 0"));
  EXPECT_EQ(comm.Count("call SendPack"), sends);
  EXPECT_EQ(comm.Count("call Unadvise") - unadvised, 1u);
}

TEST_F(Melvik, WithoutTheComponentTheAddressRoadEndsAtOnce) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  EXPECT_FALSE(Start({L"-n1", L"-u2", L"-s3", L"-a4"}, ""));
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"Подключение не удалось"});
}

TEST(MelvikV7, ASilentUnitIsReportedAsALostLink) {
  UdpSocket silent;
  ASSERT_FALSE(silent.Open().Failed());
  ASSERT_FALSE(silent.Bind(SockAddrV4::Loopback()).Failed());
  CLockedQueue<CPackLU> queue;
  Dialog dialog;
  vexo::test::ManualTicks ticks;
  MelvikV7Link link(queue, dialog);
  ASSERT_TRUE(
      link.SetupDirect(77, *silent.LocalAddress(), CLinkKey::FromHex(L"A1B2C3D4E5F60718293A4B5C6D7E8F90")));
  link.Sender().SetClock(ticks);
  link.Start();
  NvramSendV7 send([&](const CPackV7& f) { return link.Sender().Put(f); }, link.Receiver().Own(),
                   link.Sender().Remote());
  // Each request is sent five times, 2000 ms apart, and given up; the first send after two such
  // reports the lost link.
  const auto inFlight = [&](std::size_t n) {
    return vexo::test::WaitUntil([&] { return link.Sender().Window().InFlight() == n; }, 30s);
  };
  for (int i = 0; i < 2; ++i) {
    send.Send(NvramRequest::kStateSubkind, {});
    ASSERT_TRUE(inFlight(1));
    ASSERT_TRUE(ticks.Advance(120));
    ASSERT_TRUE(inFlight(0));
    EXPECT_FALSE(dialog.WaitPosted(NvramProcedure::kMsgLinkLost, 0ms));
  }
  send.Send(NvramRequest::kStateSubkind, {});
  EXPECT_TRUE(dialog.WaitPosted(NvramProcedure::kMsgLinkLost, 10s));
  link.Stop();
}

}  // namespace
}  // namespace vexo::nvram
