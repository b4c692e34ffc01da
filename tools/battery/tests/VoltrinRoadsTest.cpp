// Voltrin's start-up and its three roads against the simulated lift unit: the console's tool port
// (a console double that hands message 44 to the unit model), the Comm server (peer_Comm on this
// test's own session bus) and its own V7 link (peer_UnitSim). The window is played by the test:
// it pumps what the links post into the procedure and fires the timers itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "common/link/disp/DispMsg.h"
#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/CommPeerProcess.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/ToolPortConsole.h"
#include "tests/peers/unit/UnitModel.h"
#include "tools/battery/VoltrinApp.h"

namespace vexo::battery {
namespace {

using namespace std::chrono_literals;

// The log test expects a mask of 32 asterisks, one for each character here, so a key of another
// length needs that check changed too.
constexpr char kUnitKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// All missing strings read "?", so they cannot be told apart here, unlike in the procedure's own
// tests.
std::wstring Text(std::uint32_t id) { return LoadResString(id).value_or(L"?"); }

// Stands in for both the window and its message queue. Links may post from threads of their own,
// so the mutex guards the queue; the other fields change when the test's thread calls the
// procedure or dispatches a message.
class Window : public IWindow, public IMessageSink {
 public:
  void SetTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  void SetTitle(const std::wstring& t) override { title = t; }
  void SetState(const std::wstring& t) override { state = t; }
  void ShowStart(const std::wstring& t) override { start = t; }
  void Invalidate() override {}
  bool AskYesNo(const std::wstring&) override { return true; }
  void End(const std::wstring& t) override { ends.push_back(t); }
  // Keeps the message number alone, as Dispatch takes nothing else. The two parameters are
  // dropped.
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(message);
    m_cv.notify_all();
  }
  // Hands posted messages to the application until `done`; false when nothing came for 20 s or
  // the tool ended.
  bool Pump(CVoltrinApp& app, BatteryProcedure& procedure, const std::function<bool()>& done) {
    // The condition is tested before waiting, so a state already reached returns at once and
    // leaves later messages queued for the next call.
    while (!done()) {
      std::uint32_t m = 0;
      {
        // The lock covers just the removal from the queue. Holding it during Dispatch would
        // deadlock if handling a message posted another one. The 20 s apply to each message, not
        // to the whole call.
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, 20s, [&] { return !m_posted.empty(); })) return false;
        m = m_posted.front();
        m_posted.pop_front();
      }
      if (!app.Dispatch(m, procedure)) {
        quit = true;
        // The message that ends the tool may also have met the condition, so that is asked once
        // more instead of reporting failure.
        return done();
      }
    }
    return true;
  }

  std::map<int, int> timers;
  std::wstring title, state, start;
  std::vector<std::wstring> ends;
  bool quit = false;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::uint32_t> m_posted;
};

// A start of its own in a folder of its own, its boxes collected.
struct OwnStart {
  vexo::test::TempDir dir;
  std::vector<std::wstring> shown;
  CVoltrinApp app;
  bool Init(const std::vector<std::wstring>& args, const std::string& input = "") {
    // The stream ends with this call, so InitInstance has to read the key from it before
    // returning.
    std::istringstream in(input);
    const auto box = [this](const std::wstring& t) { shown.push_back(t); };
    return app.InitInstance(args, in, {dir.Path(), dir.Path(), {3, 2, 0, 0}, box, box});
  }
  ~OwnStart() { app.ExitInstance(); }
};

class Voltrin : public ::testing::Test {
 protected:
  // The procedure goes first because it holds the sender that ExitInstance may take down. A test
  // may already have called ExitInstance itself, so a second call has to be harmless.
  ~Voltrin() override {
    procedure.reset();
    app.ExitInstance();
  }
  bool Start(const std::vector<std::wstring>& args, const std::string& input = "") {
    std::istringstream in(input);
    const auto box = [this](const std::wstring& t) { boxes.push_back(t); };
    return app.InitInstance(args, in, {dir.Path(), dir.Path(), {3, 2, 0, 0}, box, box});
  }
  // The link opened and the first request sent, as the window's first update does.
  bool Open(CVoltrinPult::CommFactory comm = {}) {
    if (!app.OpenLink(window, std::move(comm))) return false;
    procedure = std::make_unique<BatteryProcedure>(BatteryProcedure::Parts{
        app.target, window, app.Send(), [] { return OleDate(46000.5); }, Text, app.BaseTitle()});
    procedure->FirstRequest();
    return true;
  }
  // Up to the test's availability and the battery block its status request brings.
  bool UpToFirstBlock() {
    return window.Pump(app, *procedure, [&] { return procedure->TestAvailable() || !window.ends.empty(); }) &&
           procedure->TestAvailable() &&
           window.Pump(app, *procedure, [&] { return !procedure->Curve().empty(); });
  }
  // The timer fires; true once the curve has grown by `points`.
  bool Tick(int timer, std::size_t points) {
    // Taken before the timer fires, so points already on the curve do not count towards `points`.
    const std::size_t before = procedure->Curve().size();
    procedure->OnTimer(timer);
    return window.Pump(app, *procedure, [&] { return procedure->Curve().size() >= before + points; });
  }
  std::string EventLog() {
    // Binary mode keeps the line ends as written. A file that is not there reads as an empty
    // string.
    std::ifstream in(dir / "BadBattery" / "B0000001.Bad", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  vexo::test::TempDir dir;
  std::vector<std::wstring> boxes;
  Window window;
  CVoltrinApp app;
  std::unique_ptr<BatteryProcedure> procedure;
};

// Letters work in either case. With -i the tool takes the console road with slot 7 and address 1,
// and may start tests only when -m is given. Without an address, a is 0 and the slot itself is
// meant. -r7 becomes subnet 65536 + 7 = 65543, also with slot 7 and address 1. A missing subnet or
// slot reads as -1, which the direct road accepts and the Comm road refuses.
TEST_F(Voltrin, TheCommandLineSettlesTheModeAndItsAddress) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool starts;
    Mode mode;
    std::int32_t n, u, s, a;
    bool startAllowed;
    std::wstring box;
  };
  const Case cases[] = {
      {"console start", {L"-i5", L"-p7000", L"-lЛифт 1"}, true, Mode::kConsole, 0, 0, 7, 1, false, L""},
      {"console start with -m", {L"-i5", L"-p7000", L"-m"}, true, Mode::kConsole, 0, 0, 7, 1, true, L""},
      {"console start without port", {L"-i5"}, false, Mode::kConsole, 0, 0, 7, 1, false, kMissingPort},
      {"slot addressing", {L"-n1", L"-u2", L"-s3"}, true, Mode::kComm, 1, 2, 3, 0, true, L""},
      {"line addressing", {L"-N1", L"-U2", L"-S3", L"-A5"}, true, Mode::kComm, 1, 2, 3, 5, true, L""},
      {"remote subnet", {L"-r7"}, true, Mode::kComm, 65543, 0, 7, 1, true, L""},
      {"direct needs no place", {L"-g77", L"-n-1"}, true, Mode::kDirect, -1, 0, -1, 0, true, L""},
      {"no subnet", {L"-u2", L"-s3"}, false, Mode::kComm, -1, 2, 3, 0, true, Text(kStrNoSubnet)},
      {"negative UM", {L"-n1", L"-u-2", L"-s3"}, false, Mode::kComm, 1, -2, 3, 0, true, Text(kStrNoUM)},
      {"no slot", {L"-n1", L"-u2"}, false, Mode::kComm, 1, 2, -1, 0, true, Text(kStrNoSlot)},
      {"negative address",
       {L"-n1", L"-s3", L"-a-1"},
       false,
       Mode::kComm,
       1,
       0,
       3,
       -1,
       true,
       Text(kStrNoAddress)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnStart start;
    const CVoltrinApp& a = start.app;
    const auto& shown = start.shown;
    EXPECT_EQ(start.Init(c.args), c.starts);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.target.n, c.n);
    EXPECT_EQ(a.target.u, c.u);
    EXPECT_EQ(a.target.s, c.s);
    EXPECT_EQ(a.target.a, c.a);
    // Compared for successful starts only, since a refused start may stop before this is settled.
    if (c.starts) EXPECT_EQ(a.startAllowed, c.startAllowed);
    // A refused start shows exactly one box, a successful one none.
    EXPECT_EQ(shown, c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box});
  }
}

// A remote subnet shows as typed, 7 and not 65543. The address is the fourth number in line
// addressing and is left out for a slot. The server's computer follows the last blank, so a title
// without one ends in that blank.
TEST_F(Voltrin, TheTitleNamesThePlaceAndTheServersComputer) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    std::wstring title;
  };
  const Case cases[] = {
      {"console", {L"-i5", L"-p7000", L"-lЛифт"}, L"Лифт (UDPPort:7000 LU:5) "},
      {"remote subnet", {L"-r7", L"-lЛифт", L"-chost"}, L"Лифт (7) host"},
      {"line addressing", {L"-n1", L"-u2", L"-s3", L"-a4"}, L" (1:2:3:4) "},
      {"slot addressing with port", {L"-n0", L"-u2", L"-s3", L"-p9"}, L" (0:2:3) UDPPort:9 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnStart start;
    ASSERT_TRUE(start.Init(c.args));
    EXPECT_EQ(start.app.BaseTitle(), c.title);
  }
}

TEST_F(Voltrin, TheLinkKeyStaysOffTheLogAndComesFromTheInputWithoutAValue) {
  // The key given as a value must reach the link unchanged while the log gets its mask.
  ASSERT_TRUE(Start({L"-g77", L"-k" + FromUtf8(kUnitKey)}));
  EXPECT_EQ(app.line.k, FromUtf8(kUnitKey));
  OwnStart second;
  // With a bare -k the key is the first input line, and its "\r\n" must not become part of it.
  ASSERT_TRUE(second.Init({L"-g77", L"-k"}, std::string(kUnitKey) + "\r\n"));
  EXPECT_EQ(second.app.line.k, FromUtf8(kUnitKey));
  // Ends the tool before the log is read, so that the "Stop" entry is there. The fixture's
  // destructor calls this again.
  app.ExitInstance();
  const std::string log = EventLog();
  EXPECT_NE(log.find("-g77 -k" + std::string(32, '*')), std::string::npos) << log;
  EXPECT_EQ(log.find(kUnitKey), std::string::npos);
  EXPECT_NE(log.find("Stop"), std::string::npos);
}

// A Comm server in the process: what it was called with, and its answers.
class FakeComm : public ICommSend {
 public:
  // Kept outside the server object, so the record and the pending answers last even when a lost
  // connection brings a new object.
  struct Calls {
    std::vector<std::string> lines;
    std::vector<HRESULT> answers;  // in turn, S_OK when used up
    int connects = 0;
  };
  // Holds the test's Calls by reference. The test below destroys that record before its
  // application shuts down, so a method used at shutdown, such as Unadvise, must not touch it.
  explicit FakeComm(Calls& calls) : m_calls(calls) {}
  HRESULT Connect(const std::wstring& client) override {
    ++m_calls.connects;
    m_calls.lines.push_back("Connect " + ToUtf8(client));
    return S_OK;
  }
  HRESULT SendPack(std::uint32_t tag, std::uint8_t state, std::span<const std::uint8_t> b) override {
    return Answer("SendPack", tag, state, b);
  }
  HRESULT SendPackDirect(std::uint32_t tag, std::uint8_t state, std::span<const std::uint8_t> b) override {
    return Answer("SendPackDirect", tag, state, b);
  }
  HRESULT Advise(std::shared_ptr<ICommReceive>, std::uint32_t& cookie) override {
    cookie = 1;
    return S_OK;
  }
  HRESULT Unadvise(std::uint32_t) override { return S_OK; }

 private:
  HRESULT Answer(const char* name, std::uint32_t tag, std::uint8_t state, std::span<const std::uint8_t> b) {
    // The line is written before the answer is picked, so failed calls are recorded too. Tag 1,
    // state 8 and a first byte of 7 give "SendPack 1 8 07".
    m_calls.lines.push_back(ToUtf8(Format(L"%hs %u %u %02X", name, tag, state, b.empty() ? 0 : b[0])));
    if (m_calls.answers.empty()) return S_OK;
    const HRESULT hr = m_calls.answers.front();
    m_calls.answers.erase(m_calls.answers.begin());
    return hr;
  }
  Calls& m_calls;
};

// Only kLost leads to a new connection; E_FAIL is shown to the user and the packet is given up. In
// the "lost once" case the first request makes three lines, a failed send, a Connect and the
// repeat, and the second request adds the fourth. In the last case -r3 gives the tag 65536 + 3 =
// 65539.
TEST_F(Voltrin, TheCommServerGetsThePacketsAndIsConnectedAfreshOnceWhenLost) {
  constexpr HRESULT kLost = static_cast<HRESULT>(0x80010108);
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    std::vector<HRESULT> answers;
    std::vector<std::string> calls;
    bool throws;
    std::size_t shown;
  };
  const Case cases[] = {
      {"SendPack tagged with the subnet",
       {L"-n1", L"-u2", L"-s7", L"-a4"},
       {},
       {"SendPack 1 8 07", "SendPack 1 8 07"},
       false,
       0},
      {"-d9 puts slot 9 in the first byte",
       {L"-n1", L"-u2", L"-s7", L"-a4", L"-d9"},
       {},
       {"SendPackDirect 1 8 09", "SendPackDirect 1 8 09"},
       false,
       0},
      {"refused: not retried, shown once",
       {L"-n1", L"-u2", L"-s7", L"-a4"},
       {E_FAIL, E_FAIL},
       {"SendPack 1 8 07", "SendPack 1 8 07"},
       false,
       1},
      {"lost once: reconnected, sent again",
       {L"-n1", L"-u2", L"-s7", L"-a4"},
       {kLost},
       {"SendPack 1 8 07", "Connect Voltrin", "SendPack 1 8 07", "SendPack 1 8 07"},
       false,
       0},
      {"lost twice: thrown",
       {L"-r3", L"-d9"},
       {kLost, kLost},
       {"SendPackDirect 65539 8 09", "Connect Voltrin", "SendPackDirect 65539 8 09"},
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnStart start;
    CVoltrinApp& a = start.app;
    const auto& shown = start.shown;
    ASSERT_TRUE(start.Init(c.args));
    FakeComm::Calls calls;
    ASSERT_TRUE(a.OpenLink(window, [&](std::unique_ptr<ICommSend>& out) {
      out = std::make_unique<FakeComm>(calls);
      return S_OK;
    }));
    EXPECT_EQ(calls.lines, std::vector<std::string>{"Connect Voltrin"});
    // Drops the opening Connect, so the expected lists start with the first request, and sets the
    // answers only now, when opening can no longer use them up.
    calls.lines.clear();
    calls.answers = c.answers;
    bool thrown = false;
    try {
      a.Send().Send(Request::kPoll);
      // A case that throws is done after one request. The others send a second to show that the
      // link still works or that the box is not repeated.
      if (!c.throws) a.Send().Send(Request::kPoll);
    } catch (const ErrorXML& e) {
      thrown = true;
      // The error names the call that failed, and -d9 as the last argument is what selects
      // SendPackDirect.
      EXPECT_EQ(e.Text(),
                c.args.back() == L"-d9" ? L"m_pICommSend->SendPackDirect" : L"m_pICommSend->SendPack");
    }
    EXPECT_EQ(thrown, c.throws);
    EXPECT_EQ(calls.lines, c.calls);
    EXPECT_EQ(shown.size(), c.shown);
  }
}

// The high four bits stay and the low four are replaced: 0x37 with slot 9 is 0x30 + 9 = 0x39.
// Slots wider than four bits are cut, so 0x1A puts in A.
TEST(VoltrinPult, TheSlotNumberReplacesOnlyTheLowBitsOfTheFirstByte) {
  EXPECT_EQ(WithSlot(0x37, 9), 0x39);
  EXPECT_EQ(WithSlot(0xF0, 0x1A), 0xFA);
  EXPECT_EQ(WithSlot(0x05, 0), 0x00);
}

// The console with its tool port and a type-12 unit behind it that offers the battery test.
peers::UnitIdentity BatteryUnit() {
  peers::UnitIdentity id;
  id.type = 12;
  // Added with OR, so the capabilities the model has by default stay on.
  id.capabilities |= 0x04;
  return id;
}

TEST_F(Voltrin, TheConsoleRoadRunsATestOfALiftUnitAndEndsOnTheGoodbye) {
  peers::ToolPortConsole console(BatteryUnit());
  // The console registers a start for lift 25 and issues its key. The key reaches the tool through
  // the input and the lift number through -i25, so the two have to agree.
  const auto key = console.table.AddStart(25);
  ASSERT_TRUE(key);
  ASSERT_TRUE(Start({L"-i25", Format(L"-p%d", console.Port()), L"-lЛифт", L"-m"}, ToolKeyText(*key) + "\n"));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(UpToFirstBlock());
  EXPECT_TRUE(procedure->Identified());
  EXPECT_EQ(window.state, Text(kStrUnknown));
  EXPECT_EQ(window.start, Text(kStrStartTest));
  EXPECT_DOUBLE_EQ(procedure->VoltsPerCount(), 0.0632);
  // Message 44 as the console reads it: the lift, the byte 8 and the packet without its check byte.
  const auto sent = console.SentMessages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].unit, 25u);
  EXPECT_EQ(sent[0].value, 8);
  EXPECT_EQ(sent[0].bytes[0] & 0x0F, 7);  // slot 7's packet

  procedure->OnStart();
  // No timer is fired here: the running flag has to come from the answer to the start request
  // itself.
  ASSERT_TRUE(window.Pump(app, *procedure, [&] { return procedure->Running(); }));
  int starts = 0;
  console.WithUnit([&](peers::UnitModel& u) { starts = u.battery.starts; });
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(procedure->Curve().size(), 1u);  // the start emptied the curve
  EXPECT_EQ(window.start, Text(kStrStopTest));
  // The model finishes its test after a few status requests. The limit of five keeps a test that
  // does not finish from looping on, and the next check then fails.
  for (int i = 0; i < 5 && procedure->Running(); ++i) ASSERT_TRUE(Tick(kTimerStatus, 1));
  EXPECT_FALSE(procedure->Running());
  EXPECT_EQ(window.state, Text(kStrGood));
  // Of the two result bits, good (2) is set and bad (4) is clear.
  EXPECT_EQ(procedure->Flags() & 6, 2);

  // Another lift's data, then the goodbye: nothing taken, and the tool ends.
  const auto toTool = console.table.Find(app.pult->ToolLink()->Receiver().BoundPort());
  ASSERT_TRUE(toTool);
  CDispMsg bye;
  bye.MakeClose();
  toTool->Put(bye);
  // The condition is never true, so Pump returns false both on the goodbye and after 20 s of
  // silence. The next line tells which of them it was.
  EXPECT_TRUE(window.Pump(app, *procedure, [] { return false; }) || window.quit);
  EXPECT_TRUE(window.quit);
}

using CommPeer = vexo::test::CommPeerProcess;

TEST_F(Voltrin, TheCommRoadReadsTheBatteryOfATypeFourteenUnit) {
  // The bus comes up before the peer that joins it and, being declared first, also goes down after
  // it.
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  CommPeer comm;
  ASSERT_TRUE(comm.Ready());
  ASSERT_TRUE(comm.Command("unit type 14"));
  ASSERT_TRUE(comm.Command("unit self-check 1"));
  // Has the model's self-test end with a bad battery, which the state line must show at the end.
  ASSERT_TRUE(comm.Command("unit battery-bad 1"));
  // -d3 makes requests go out through SendPackDirect, which the last two checks rely on.
  ASSERT_TRUE(Start({L"-n1", L"-u2", L"-s3", L"-a4", L"-d3"}));
  ASSERT_TRUE(Open());
  // The peer's lines are read by a thread of their own: each is waited for before it is counted.
  EXPECT_TRUE(comm.WaitLines([](const std::string& l) { return l == "call Connect Voltrin"; }, 1, 10s));
  EXPECT_EQ(comm.Count("call Connect Voltrin"), 1u);
  ASSERT_TRUE(UpToFirstBlock());
  EXPECT_EQ(procedure->UnitType(), 14);
  EXPECT_DOUBLE_EQ(procedure->VoltsPerCount(), 0.017);
  procedure->OnStart();
  ASSERT_TRUE(window.Pump(app, *procedure, [&] { return procedure->Running(); }));
  for (int i = 0; i < 5 && procedure->Running(); ++i) ASSERT_TRUE(Tick(kTimerStatus, 1));
  EXPECT_EQ(window.state, Text(kStrBad));
  EXPECT_TRUE(
      comm.WaitLines([](const std::string& l) { return l.starts_with("call SendPackDirect 1 8 "); }, 1, 10s));
  // The blank after the name matters: without it SendPackDirect would match as well.
  EXPECT_EQ(comm.Count("call SendPack "), 0u);
}

TEST_F(Voltrin, TheCommRoadReadsTheSlotsOwnBatteryInSlotAddressing) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  CommPeer comm;
  ASSERT_TRUE(comm.Ready());
  ASSERT_TRUE(comm.Command("unit type 12"));
  // No -a, so the address is 0 and the battery asked about is the slot's own. Its scale is 0.0642
  // although the unit is of type 12, which gives 0.0632 on the line.
  ASSERT_TRUE(Start({L"-n1", L"-u2", L"-s3"}));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(UpToFirstBlock());
  EXPECT_TRUE(procedure->Identified());
  EXPECT_DOUBLE_EQ(procedure->VoltsPerCount(), 0.0642);
  EXPECT_DOUBLE_EQ(procedure->Uzar(), 190 * 0.0642);
  // The slot's next test: 72 units of 20 minutes, a day after the block.
  EXPECT_NEAR(procedure->NextTest().Value() - procedure->Curve().back().time.Value(), 1.0, 1e-9);
  EXPECT_TRUE(comm.WaitLines([](const std::string& l) { return l.starts_with("call SendPack 1 8 03"); }, 1, 10s));
}

TEST_F(Voltrin, TheDirectRoadIdentifiesTheUnitAndSaysGoodbyeTwice) {
  vexo::test::UnitSimProcess unit({"--ident", "77", "--key", kUnitKey, "--identify", "--type", "12"});
  ASSERT_NE(unit.Port(), 0);
  // The bare -k has the key read from the input line, and it must equal the one the simulated unit
  // was started with.
  ASSERT_TRUE(Start({L"-g77", L"-e127.0.0.1", Format(L"-h%d", unit.Port()), L"-k", L"-lЛифт"},
                    std::string(kUnitKey) + "\n"));
  ASSERT_TRUE(Open());
  EXPECT_NE(app.BaseTitle().find(L" (77.0) "), std::wstring::npos) << ToUtf8(app.BaseTitle());
  ASSERT_TRUE(UpToFirstBlock());
  EXPECT_EQ(procedure->UnitType(), 12);
  EXPECT_NE(window.title.find(L"1.2.3"), std::wstring::npos) << ToUtf8(window.title);
  // The unit's charged battery: 200 counts now, Uzar 190, no test yet.
  EXPECT_EQ(procedure->Curve().back().present, 200);
  EXPECT_DOUBLE_EQ(procedure->Uzar(), 190 * 0.0632);
  // Ustart belongs to a test, and none has run yet, so it is zero while Uzar is already 190
  // counts, about 12 V.
  EXPECT_DOUBLE_EQ(procedure->Ustart(), 0.0);
  EXPECT_EQ(window.state, Text(kStrUnknown));
  procedure->OnStart();
  ASSERT_TRUE(window.Pump(app, *procedure, [&] { return procedure->Running(); }));
  // Closed here and not left to the fixture, whose destructor runs after `unit` is gone: the two
  // goodbyes can be counted only while the unit is alive.
  app.CloseLink();
  ASSERT_TRUE(unit.WaitLines([](const std::string& l) { return l.rfind("BYE", 0) == 0; }, 2));
  const std::string log = [&] {
    // The packet log is stopped before its file is opened, so what it recorded is on disk when it
    // is read.
    app.packetLog->Stop();
    std::ifstream in(dir / "LogBattery" / "R0000001.Log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_FALSE(log.empty());
}

}  // namespace
}  // namespace vexo::battery
