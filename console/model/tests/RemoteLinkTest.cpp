// The remote console link against the scripted dispatch server over real UDP and TCP on
// 127.0.0.1: every server message's effect on the console, the streamed requests with their
// driven 16-second periods, and the refresh that fetches the lifts' states.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/netdoc/Slot.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/AlarmList.h"
#include "console/model/Lift.h"
#include "console/model/MesDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::DrivenPump;
using vexo::test::ScriptedServer;
using Lines = std::vector<std::wstring>;

// One journal of everything the link does to the console, in order, from any thread.
class Journal {
 public:
  // Notifies all waiters, since each may wait for a different prefix; every one recounts the lines
  // under the lock before it goes on.
  void Add(std::wstring line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    m_cv.notify_all();
  }
  // Returns a copy, so that callers walk the lines while other threads keep adding.
  Lines All() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // The lines that begin with the prefix.
  Lines With(const std::wstring& prefix) {
    // All() takes the mutex itself, and the mutex is not recursive, so this method must not hold
    // it here.
    Lines out;
    for (const auto& l : All())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Waits (bounded, real time) until n lines begin with the prefix.
  bool Wait(const std::wstring& prefix, std::size_t n = 1) {
    std::unique_lock lock(m_mutex);
    // The lines are counted directly from m_lines, as the lock is already held and With() would
    // try to take it again. The count covers lines that came before the call, so an earlier
    // arrival is not missed. After ten seconds without enough lines the result is false.
    return m_cv.wait_for(lock, 10s, [&] {
      std::size_t k = 0;
      for (const auto& l : m_lines) k += l.rfind(prefix, 0) == 0;
      return k >= n;
    });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  Lines m_lines;
};

// Sends log lines, errors and boxes to the journal. The calls not overridden, such as InfoMsg,
// still land in the vectors of the base class.
class Shell : public vexo::testing::RecordingShell {
 public:
  explicit Shell(Journal& j) : m_j(j) {}
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override {
    m_j.Add(vexo::Format(L"err %s %u%s", text, code, show ? L" shown" : L""));
  }
  void Put(const std::wstring& text) override { m_j.Add(L"log " + text); }
  void StopBox(const std::wstring& text) override { m_j.Add(L"box " + text); }
  void ErrorBox(const std::wstring& text) override { m_j.Add(L"box " + text); }

 private:
  Journal& m_j;
};

// The name begins each line and tells the sinks apart: "post 0x8006 2 0" came through the GUI
// sink, "window 0x800A 1 4" through the window given to a request.
class Sink : public vexo::IMessageSink {
 public:
  Sink(Journal& j, const wchar_t* name) : m_j(j), m_name(name) {}
  void Post(std::uint32_t message, std::uintptr_t w, std::intptr_t l) override {
    m_j.Add(vexo::Format(L"%s 0x%X %u %d", m_name, message, unsigned(w), int(l)));
  }

 private:
  Journal& m_j;
  const wchar_t* m_name;
};

// One object plays all six roles towards the link, so their calls meet in a single journal and a
// test can compare the order across roles.
class Console : public vexo::RemoteConsole,
                public vexo::IConsoleState,
                public vexo::IInputEventQueue,
                public vexo::IToolDialogs,
                public vexo::IUnitForward,
                public vexo::RemoteVoice {
 public:
  explicit Console(Journal& j) : m_j(j) {}
  // Writes out the whole table, with zeros for entries that were not filled. Rights() below builds
  // its expected line in the same way.
  void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& r) override {
    std::wstring line = L"rights";
    for (auto v : r) line += L" " + std::to_wstring(v);
    m_j.Add(line);
  }
  void SetServerEnded() override { m_j.Add(L"server ended"); }
  bool ConnectCancelling() const override { return false; }
  void PostToConnectDialog(std::uint32_t message) override { m_j.Add(vexo::Format(L"dialog 0x%X", message)); }
  // Two units with open dialogs: after a rights answer the link must subscribe each of them again,
  // which shows as "subscribe 5 1" and "subscribe 9 1".
  std::vector<std::uint32_t> ToolDialogUnits() override { return {5, 9}; }
  bool SubscripMsg(std::uint32_t unit, std::uint32_t on) override {
    m_j.Add(vexo::Format(L"subscribe %u %u", unit, on));
    return true;
  }
  bool RestoreDefer() const override { return restoreDefer; }
  bool LiftPassesFilter(const CLift& lift) const override { return lift.IdDB != filteredOut; }

  std::uint32_t ModeWord() const override { return mode; }
  bool Closing() const override {
    // Journalled only when closing, so that the ordinary tests can compare their effects without
    // these checks among them.
    if (closing) m_j.Add(L"closing checked");
    return closing;
  }

  void Put(const vexo::InputEvent& e) override {
    std::wstring body;
    for (auto b : e.body) body += vexo::Format(L"%02X", unsigned(b));
    // Every field goes into one string, so comparing the line compares the whole event. The body
    // is printed as hex and an empty one leaves nothing after "body=".
    m_j.Add(
        vexo::Format(L"queue kind=%u id=%u param=%u body=%s key=%d fields=%u,%u,%u,%u,%u origin=%u text=%s",
                     e.kind, e.id, e.param, body, int(e.key), e.fields.AuxByte, e.fields.AuxNumber,
                     e.fields.Flags, e.fields.Status, e.fields.Class, e.origin, e.text));
  }
  // Journalled only while the test bounds the room.
  bool HasRoom(std::size_t n) override {
    if (room != SIZE_MAX) m_j.Add(vexo::Format(L"room asked %u", unsigned(n)));
    return n <= room;
  }
  void DispatchPacket(std::uint32_t lift, const CPackLU& p) override {
    m_j.Add(vexo::Format(L"tools %u %u", lift, unsigned(p.Raw().size())));
  }
  void ForwardToLU(std::uint32_t unit, const CPackLU& p) override {
    m_j.Add(vexo::Format(L"forward %u %u", unit, unsigned(p.Raw().size())));
  }

  bool PlayRunning() override { return playing; }
  void PlayFrame(std::span<const std::uint8_t> b) override {
    m_j.Add(vexo::Format(L"play %u", unsigned(b.size())));
  }
  bool SaveRunning() override { return saving; }
  void SaveFrame(std::span<const std::uint8_t> b) override {
    m_j.Add(vexo::Format(L"save %u", unsigned(b.size())));
  }
  bool SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> b) override {
    // False means that the serial device did not take the frame; the link then hands it to
    // CardFrame.
    if (!serial) return false;
    m_j.Add(vexo::Format(L"serial %u %u", lift, unsigned(b.size())));
    return true;
  }
  void CardFrame(std::uint32_t lift, std::span<const std::uint8_t> b) override {
    m_j.Add(vexo::Format(L"card %u %u", lift, unsigned(b.size())));
  }
  void VoiceEnded() override { m_j.Add(L"voice ended"); }

  // Atomic because the test thread sets them while the link's threads read them. filteredOut is
  // plain, as the test that sets it applies the status on its own thread.
  std::atomic<std::uint32_t> mode{0};
  std::atomic<std::size_t> room{SIZE_MAX};  // the queue's room for HasRoom
  std::atomic<bool> closing{false}, playing{false}, saving{false}, serial{false}, restoreDefer{false};
  std::int32_t filteredOut = -1;

 private:
  Journal& m_j;
};

class Packets : public vexo::IToolPortLog {
 public:
  void Log(const std::wstring&) override {}
  void PutErr(const std::wstring&, std::uint32_t) override {}
  // Keeps just the direction of the latest packet. The test of a change of user waits for 2 here
  // to know that the frame has been encoded.
  void PutPacket(std::uint32_t, std::uint32_t, int direction, std::span<const std::uint8_t>) override {
    last = direction;
  }
  std::atomic<int> last{0};  // 1 received, 2 sent (logged once encoded)
};

constexpr char kOurGuid[] = "00112233445566778899AABBCCDDEEFF";

// The console's root with its remote link up to the scripted server.
struct Rig {
  explicit Rig(bool connect = true, const std::vector<std::string>& serverArgs = {}) : server(serverArgs) {
    for (std::size_t i = 0; i < root.m_voiceGuid.size(); ++i)
      root.m_voiceGuid[i] =
          static_cast<std::uint8_t>(std::stoul(std::string(kOurGuid + 2 * i, 2), nullptr, 16));
    vexo::RemoteLinkEnv env;
    env.shell = &shell;
    env.packets = &packets;
    env.gui = &gui;
    env.queue = &console;
    env.tools = &console;
    env.toolPort = &console;
    env.state = &console;
    env.console = &console;
    env.voice = &console;
    env.alarms = &alarms;
    env.pump = pump;
    // A fixed clock, so that times stored by the link can be compared exactly.
    env.now = [] { return vexo::OleDate{46000.25}; };
    root.m_sender.SetEnv(env);
    // Without a connection the environment is still set, so a test can call the sender's methods
    // directly. If the server did not come up, up stays false and the test stops at its first
    // assertion.
    if (!connect || !server.Ready()) return;
    root.m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    // The receiver starts first, because the sender's frames leave through the receiver's socket.
    root.m_receiver.Start();
    root.m_sender.SetPeer(vexo::SockAddrV4::Loopback().NetworkOrder(), server.Port());
    root.m_sender.SetSchedule(vexo::test::TestSchedule());
    root.m_dataPort = server.DataAddress().Port();
    root.m_sender.Start();
    // The server learns of the console from its first frame.
    root.m_sender.Put(Empty(9));
    // This is the first message of type 9 on the server's side, which is why tests that await the
    // end of a refresh wait for two of them.
    up = server.WaitMessages(9, 1);
  }
  ~Rig() {
    if (!stopLinks) return;
    // The sender stops before the receiver, as its last frame still needs the receiver's socket.
    root.m_sender.Stop();
    root.m_receiver.Stop();
  }
  bool stopLinks = true;  // false: the root goes with its link up
  static CDispMsg Empty(std::uint8_t type) {
    CDispMsg m;
    m.Begin(type);
    return m;
  }
  // The command goes, then a marker event, whose arrival says everything before it was handled.
  bool Send(const std::string& command) {
    // Markers already in the journal are counted before the command goes, so that one left by an
    // earlier Send cannot end this wait. The marker is an event with key 1 for lift 999, a number
    // the tests use for nothing else.
    const std::size_t n = journal.With(L"queue kind=0 id=999").size();
    return server.Do(command) && server.Do("event 0 1 999 marker") &&
           journal.Wait(L"queue kind=0 id=999", n + 1);
  }
  // The journal without the markers.
  Lines Effects() {
    Lines out;
    for (auto& l : journal.All())
      if (l.rfind(L"queue kind=0 id=999", 0) != 0) out.push_back(l);
    return out;
  }

  // The order of the members matters. The journal comes before everything that holds a reference
  // to it, and root comes after the shell, sinks, console, pump and alarms it calls. Members go in
  // reverse order, so root is destroyed while all of these still exist, even when its link is
  // still up.
  ScriptedServer server;
  Journal journal;
  Shell shell{journal};
  Sink gui{journal, L"post"};
  Sink window{journal, L"window"};
  Console console{journal};
  Packets packets;
  std::shared_ptr<DrivenPump> pump = std::make_shared<DrivenPump>();
  CAlarmList alarms{{&shell, &gui, nullptr}};
  CRoot root{RootEnv{&shell, &gui, nullptr}, nullptr};
  bool up = false;
};

TEST(RemoteLink, EachServerMessageReachesItsTarget) {
  struct Case {
    const char* name;
    std::string command;
    Lines want;
  };
  // The wanted lines are the complete journal, so an empty list demands that the message has no
  // effect at all. In the first case key 77 and lift 40 of the command come back as key=77 and
  // id=40. For a packet, param is the number of body bytes: 0A0B0C gives 3.
  const Case cases[] = {
      {"an event with key and id 0",
       "event 0 77 40 лифт стоит",
       {L"queue kind=0 id=40 param=0 body= key=77 fields=4,5,100,3,2 origin=1 text=лифт стоит"}},
      {"an event with key 0 queues nothing", "event 0 0 40 x", {}},
      {"an event with an id queues nothing", "event 3 77 40 x", {}},
      {"a packet",
       "packet 21 40 0A0B0C",
       {L"queue kind=21 id=40 param=3 body=0A0B0C key=0 fields=0,0,0,0,0 origin=0 text="}},
      {"a packet of kind 0 is ignored", "packet 0 40 0A", {}},
      {"a profile result", "packet 13 2 -", {L"post 0x800E 2 0"}},
      {"another administrator",
       "refuse 1 abc",
       {L"log Уже работает другой администратор - abc", L"dialog 0x800F",
        L"box Уже работает другой администратор - abc"}},
      {"another administrator without a name",
       "refuse 1",
       {L"log Уже работает другой администратор", L"dialog 0x800F",
        L"box Уже работает другой администратор"}},
      {"another refusal",
       "refuse 5 abc",
       {L"log Ошибка при подключении, код ошибки 5", L"dialog 0x800F",
        L"box Ошибка при подключении, код ошибки 5"}},
      {"the server ends the connection",
       "close",
       {L"server ended", L"post 0x8006 3 0", L"log VEXO_CLR_CONNECT 3"}},
      {"lift-unit data", "tooldata 7 0102030405", {L"tools 7 5", L"forward 7 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.up);
    // The marker must arrive after a refusal or a close too, so these cases also show that
    // messages are still handled afterwards.
    ASSERT_TRUE(rig.Send(c.command));
    EXPECT_EQ(rig.Effects(), c.want);
  }
}

TEST(RemoteLink, ShortCutAndLyingMessagesAreDropped) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  // The first byte is the type and numbers stand lowest byte first. The third entry reads as type
  // 8, kind 0x15 = 21, lift 0x28 = 40 and a count of 5 with one byte after it. In the last one the
  // count is 0x62 = 98, one more than the 97 bytes of a codec frame.
  const char* bad[] = {
      "raw 08",                      // a packet without fields
      "raw 080E000000010000",        // a refusal cut in its id
      "raw 0815000000280000000501",  // a count past the end
      "raw 2E07000000",              // lift-unit data shorter than 8 bytes
      "raw 2E0700000005010203",      // a count past the end
      "raw 07",                      // an event without fields
      "raw 3828000000000561",        // a voice frame cut in its data
      "raw 38280000000062"
      "00",  // a voice frame longer than one codec frame
  };
  for (const char* b : bad) ASSERT_TRUE(rig.Send(b)) << b;
  // Only the first malformed message is logged; the next line would come at the tenth.
  EXPECT_EQ(rig.Effects(), Lines{L"log CSendRemoteDisp: malformed message type 8 dropped (1 so far)"});
  // A cut event is logged the same way when it comes first.
  Rig other;
  // The count belongs to the sender and covers all types together, so a new rig is needed to see
  // the line for type 7.
  ASSERT_TRUE(other.up);
  ASSERT_TRUE(other.Send("raw 07"));
  EXPECT_EQ(other.Effects(), Lines{L"log CSendRemoteDisp: malformed message type 7 dropped (1 so far)"});
}

TEST(RemoteLink, AClosingConsoleHandlesNothing) {
  Rig rig(false);
  CDispMsg event, close;
  CDispMsg::Event e;
  e.key = 77;
  e.lift = 40;
  event.MakeEventRecord(e);
  close.MakeClose();
  const auto handle = [&] {
    CPackDisp f;
    f.AddMes(event);
    f.AddMes(close);
    f.m_cursor = 4;
    rig.root.m_sender.Handling(f);
  };
  rig.console.closing = true;
  handle();
  // One line for a frame of two messages: the check drops the event and the close together, before
  // either takes effect.
  EXPECT_EQ(rig.Effects(), Lines{L"closing checked"});
  rig.console.closing = false;
  handle();
  EXPECT_EQ(rig.Effects().size(), 5u);  // the check, the event and the three of the close
}

// The room asked for is that of the frame's events and packets together; a frame with neither
// needs none.
TEST(RemoteLink, AFrameNeedsRoomForItsEventsAndPackets) {
  Rig rig(false);
  CDispMsg event, packet, rights;
  CDispMsg::Event e;
  e.key = 77;
  e.lift = 40;
  ASSERT_TRUE(event.MakeEventRecord(e));
  // A packet put together by hand: kind 21, lift 40, a count of one byte and the byte itself.
  packet.Begin(8);
  packet.PutU32(21);
  packet.PutU32(40);
  packet.PutU8(1);
  packet.PutU8(0x0A);
  rights.Begin(CDispMsg::kTypeRights);
  CPackDisp both, none;
  ASSERT_TRUE(both.AddMes(event) && both.AddMes(rights) && both.AddMes(packet) && both.AddMes(event));
  ASSERT_TRUE(none.AddMes(rights));
  // Two events and one packet count; the rights message between them does not.
  EXPECT_EQ(rig.root.m_sender.Takes(both), 3u);
  EXPECT_EQ(rig.root.m_sender.Takes(none), 0u);
  // The sender passes the number on to the queue and returns its answer: 3 fits into a room of 3
  // but not into 2.
  rig.console.room = 3;
  EXPECT_TRUE(rig.root.m_sender.HasRoom(3));
  rig.console.room = 2;
  EXPECT_FALSE(rig.root.m_sender.HasRoom(3));
  EXPECT_EQ(rig.Effects(), (Lines{L"room asked 3", L"room asked 3"}));
}

// An event the queue has no room for is not acknowledged: the server's window sends it again,
// and once there is room it is queued, once.
TEST(RemoteLink, AnEventWithoutRoomWaitsForTheServersResend) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  // The room is closed before the event is sent, so that its first arrival is already refused.
  rig.console.room = 0;
  ASSERT_TRUE(rig.server.Do("event 0 77 40 held"));
  ASSERT_TRUE(rig.journal.Wait(L"room asked 1", 2));  // the first send and the resend
  EXPECT_TRUE(rig.journal.With(L"queue kind=0 id=77").empty());
  rig.console.room = SIZE_MAX;
  ASSERT_TRUE(rig.Send("event 0 78 40 after"));
  Lines keys;
  // Cuts "key=77" out of each line. The id in the prefix leaves out the marker, and a single
  // key=77 shows that the refused arrivals left no second copy.
  for (const auto& l : rig.journal.With(L"queue kind=0 id=40")) keys.push_back(l.substr(l.find(L"key="), 6));
  EXPECT_EQ(keys, (Lines{L"key=77", L"key=78"}));
}

TEST(RemoteLink, ALostLinkTellsTheGuiThread) {
  Rig rig(false);
  rig.root.m_sender.Lost(0, 0);
  // The first parameter carries the reason: 2 for a lost link, where a close by the server gives
  // 3.
  EXPECT_EQ(rig.Effects(), (Lines{L"post 0x8006 2 0", L"log VEXO_CLR_CONNECT 2"}));
}

// The sender's last frame leaves through the receiver's socket, the later member: the root stops
// its link before either goes.
TEST(RemoteLink, ARootDroppedWithItsLinkUpStopsTheLinkAndEnds) {
  auto rig = std::make_unique<Rig>();
  ASSERT_TRUE(rig->up);
  rig->root.m_remote = true;
  // Keeps the rig's destructor from stopping the link, so that the root has to do it alone.
  rig->stopLinks = false;
  // Destroyed on another thread, so that this one can limit the wait and report a hang as a
  // failure.
  auto done = std::async(std::launch::async, [&rig] { rig.reset(); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the root's destruction hangs";
    // A plain return would hang as well: the future of std::async waits in its destructor for the
    // task to end.
    std::_Exit(1);  // the hung destruction holds the test's objects: nothing else can run
  }
}

// An empty message is never numbered, so only the server's silence after it tells of its loss.
TEST(RemoteLink, KeepAlivesCountAsDroppedUntilTheServersNextFrame) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  // The server's acknowledgement of the first frame may come late; everything before the
  // marker is in, and the server sends nothing more unasked.
  ASSERT_TRUE(rig.Send("event 0 1 5 Лифт свободен"));
  CSendRemoteDisp& sender = rig.root.m_sender;
  // The marker has reset the count. Each keep-alive then raises it at once, from 0 to 1 and on to
  // 3, and the server's next frame takes it back to 0.
  EXPECT_EQ(sender.DroppedCount(), 0);
  sender.SendKeepAlive();
  EXPECT_EQ(sender.DroppedCount(), 1);
  sender.SendKeepAlive();
  sender.SendKeepAlive();
  EXPECT_EQ(sender.DroppedCount(), 3);
  ASSERT_TRUE(rig.Send("event 0 1 5 Двери открыты"));  // the server speaks again
  EXPECT_EQ(sender.DroppedCount(), 0);
  sender.SendKeepAlive();
  EXPECT_EQ(sender.DroppedCount(), 1);
}

// The server takes the new user's key only from the console's first frame under it; the console
// sends one at once, so the server's next event is not spoken under a key the console dropped.
TEST(RemoteLink, AChangeOfUserGoesOnUnderTheNewKeyWithoutARequest) {
  // Declared before the rig, so that the directory with the key file outlives the server that was
  // given its path.
  vexo::test::TempDir dir;
  std::array<std::uint8_t, 16> key{};
  DeriveKey2(key, L"oper2", Md5Hex(L"pw2"));
  CLinkKey userKey;
  std::copy(key.begin(), key.end(), userKey.m_key.begin());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts and reads it.
  std::ofstream(dir / "key2") << vexo::ToUtf8(userKey.ToHex()) << "\n";
  Rig rig(true, {"--user", ",oper2,,pw2", "--user-key-file", (dir / "key2").string()});
  ASSERT_TRUE(rig.up);
  rig.root.m_remote = true;
  // Starts at 9, so that the 0 checked below must have been written by ChangeUser.
  std::uint32_t result = 9;
  ASSERT_TRUE(rig.root.ChangeUser(L"oper2", L"", L"pw2", result));
  ASSERT_EQ(result, 0u);
  // Everything the console owes under the old key goes under it.
  ASSERT_TRUE(rig.Send("event 0 1 5 Лифт свободен"));
  // Its acknowledgements went out (encoded) after the last frame came in.
  const auto acked = [&] {
    const auto acks = rig.root.m_sender.Acks();
    // Both conditions are needed. The list alone would also pass when it is empty, and a sent mark
    // does not yet say that the frame has been encoded; direction 2 as the latest packet does.
    // Switching the key earlier could put an acknowledgement under the new key that the server
    // still expects under the old one.
    return rig.packets.last == 2 &&
           std::all_of(acks.begin(), acks.end(), [](const CSendDisp::Ack& a) { return a.sent; });
  };
  for (const auto end = std::chrono::steady_clock::now() + 10s; !acked();) {
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::yield();
  }
  // From here the console uses the new key. The event below must get through although the test
  // asks the server for nothing in between.
  rig.root.TakeUser(L"oper2", L"pw2");
  EXPECT_EQ(rig.root.m_userName, L"oper2");
  EXPECT_TRUE(rig.Send("event 0 1 5 Двери открыты"));
}

// Puts the values at the front of the table and leaves zeros behind them. The list must not be
// longer than kMaxRights, as the index is not checked.
std::wstring Rights(std::initializer_list<std::uint32_t> values) {
  std::array<std::uint32_t, CDispMsg::kMaxRights> r{};
  std::size_t i = 0;
  for (auto v : values) r[i++] = v;
  std::wstring line = L"rights";
  for (auto v : r) line += L" " + std::to_wstring(v);
  return line;
}

TEST(RemoteLink, TheRightsAnswerFillsTheTableThenResubscribesAndRefreshes) {
  std::string all = "rights 25";
  for (int v = 1; v <= 25; ++v) all += " " + std::to_string(100 + v);
  // The three masks come first: 17, 34 and 67305985 are 0x11, 0x22 and 0x04030201. Twenty values
  // fill the rest of the table, so of the 25 sent, 101 to 120 are kept and 121 to 125 are dropped.
  std::wstring twenty = L"rights 17 34 67305985";
  for (int v = 1; v <= 20; ++v) twenty += L" " + std::to_wstring(100 + v);
  struct Case {
    const char* name;
    std::string command;
    bool loaded;
    std::uint32_t mode;
    std::wstring rights;
    bool follows;  // message 5, subscriptions and a refresh
  };
  // Storing and following up are separate outcomes. A count larger than the values sent still
  // leaves the values that came in the table, but the subscriptions and the refresh do not follow.
  // A structure not loaded yet, or administrator mode, also stores the rights and goes no further.
  const Case cases[] = {
      {"25 values fill entries 3 to 22", all, true, 0, twenty, true},
      {"two values", "rights 2 7 8", true, 0, Rights({0x11, 0x22, 0x04030201, 7, 8}), true},
      {"a count that lies stores what came and stops", "rights 3 7 8", true, 0,
       Rights({0x11, 0x22, 0x04030201, 7, 8}), false},
      {"ending before the count goes on", "raw 1C11000000220000000102030400000000000000", true, 0,
       Rights({0x11, 0x22, 0x04030201}), true},
      {"cut in the third mask", "raw 1C110000002200000001", true, 0, Rights({0x11, 0x22}), false},
      {"not loaded yet", "rights 1 7", false, 0, Rights({0x11, 0x22, 0x04030201, 7}), false},
      {"administrator mode", "rights 1 7", true, vexo::kModeAdministrator,
       Rights({0x11, 0x22, 0x04030201, 7}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.up);
    rig.root.m_structLoaded = c.loaded;
    rig.console.mode = c.mode;
    ASSERT_TRUE(rig.Send(c.command));
    EXPECT_EQ(rig.journal.With(L"rights"), Lines{c.rights});
    if (c.follows) {
      // The refresh asks for the states (kind 2) and tells the server when it is done (9).
      ASSERT_TRUE(rig.server.WaitMessages(5, 1));
      EXPECT_EQ(rig.server.Messages(5), std::vector<std::string>{"0002"});
      EXPECT_EQ(rig.journal.With(L"subscribe"), (Lines{L"subscribe 5 1", L"subscribe 9 1"}));
      // The second message of type 9, since the rig's constructor has already sent one.
      ASSERT_TRUE(rig.server.WaitMessages(9, 2));
      ASSERT_FALSE(rig.server.Messages(80).empty());
      // Skips 16 bytes, which are 32 hex digits, to reach the byte with the kind asked for.
      EXPECT_EQ(rig.server.Messages(80)[0].substr(32, 2), "02");
    } else {
      EXPECT_TRUE(rig.server.Messages(5).empty());
      EXPECT_TRUE(rig.journal.With(L"subscribe").empty());
    }
  }
}

TEST(RemoteLink, VoiceFramesFindTheirPath) {
  // 194 hex digits are 97 bytes, one whole codec frame.
  const std::string data97(194, 'A');
  const std::string ours = std::string(" 0 ") + kOurGuid, foreign = " 0 FFEEDDCCBBAA99887766554433221100";
  struct Case {
    const char* name;
    bool playing, saving, serial;
    std::string command;
    Lines want;
  };
  // The GUID decides who may hear a frame. The sound card and the serial device get frames with
  // our own, while a running player or recorder takes foreign ones too. The short form has no
  // GUID: it goes to the sound card if it is a whole frame, is dropped if shorter, and does not
  // reach the player even while one runs.
  const Case cases[] = {
      {"ours to the sound card", false, false, false, "voice 40 0 " + data97 + ours, {L"card 40 97"}},
      {"ours to the serial device", false, false, true, "voice 40 0 " + data97 + ours, {L"serial 40 97"}},
      {"a foreign GUID is dropped", false, false, false, "voice 40 0 " + data97 + foreign, {}},
      {"a foreign GUID while playing", true, false, false, "voice 40 0 0102" + foreign, {L"play 2"}},
      {"a foreign GUID while recording", false, true, false, "voice 40 0 0102" + foreign, {L"save 2"}},
      {"the end while playing", true, false, false, "voice 40 1 -" + foreign, {L"play 0"}},
      {"our end to the lift control window", false, false, false, "voice 40 1 -" + ours, {L"voice ended"}},
      {"a foreign end is dropped", false, false, false, "voice 40 1 -" + foreign, {}},
      {"the short form of a whole frame", false, false, false, "voice 40 0 " + data97, {L"card 40 97"}},
      {"the short form of less", false, false, false, "voice 40 0 0102", {}},
      {"the short form never plays", true, false, false, "voice 40 0 " + data97, {L"card 40 97"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.up);
    rig.console.playing = c.playing;
    rig.console.saving = c.saving;
    rig.console.serial = c.serial;
    ASSERT_TRUE(rig.Send(c.command));
    EXPECT_EQ(rig.Effects(), c.want);
  }
}

// ---- streamed requests

struct StreamCase {
  const char* name;
  int type;  // of the records
  std::function<void(CSendRemoteDisp&, vexo::IMessageSink*)> request;
};

// Writes a number as the server prints its bytes, lowest first: 7 becomes "07000000".
std::string Hex32(std::uint32_t v) {
  return vexo::ToUtf8(
      vexo::Format(L"%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24));
}

TEST(RemoteLink, AGapInTheRecordsIsAskedForOnceAndAnotherLiftsRecordIgnored) {
  // Both requests ask for lift 7 and expect four records.
  const StreamCase cases[] = {
      {"drive statistics", 36, [](CSendRemoteDisp& s, vexo::IMessageSink* w) { s.RequestStatist(7, 4, w); }},
      {"check points", 41, [](CSendRemoteDisp& s, vexo::IMessageSink* w) { s.RequestErr(7, 4, w); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.up);
    // The request type is one below that of its records: 35 for 36 and 40 for 41.
    const int requestType = c.type - 1;
    // The request blocks until its records are complete, so it runs on its own thread while this
    // one plays the server. An error's text becomes the result, which lets the test compare either
    // outcome.
    auto done = std::async(std::launch::async, [&] {
      try {
        c.request(rig.root.m_sender, &rig.window);
        return std::wstring(L"complete");
      } catch (const ErrorXML& e) {
        return e.Text();
      }
    });
    ASSERT_TRUE(rig.server.WaitMessages(requestType, 1));
    const std::string type = std::to_string(c.type);
    ASSERT_TRUE(rig.server.Do("records " + type + " 7 1 2"));
    // Number 3 is the very record that will be missing, but it belongs to lift 8 and must not fill
    // the gap.
    ASSERT_TRUE(rig.server.Do("records " + type + " 8 3"));
    // Record 4 after 1 and 2 reveals the gap, and the request goes out again, this time starting
    // from 3.
    ASSERT_TRUE(rig.server.Do("records " + type + " 7 4"));
    ASSERT_TRUE(rig.server.WaitMessages(requestType, 2));
    ASSERT_TRUE(rig.journal.Wait(L"window", 3));
    // The records are taken under the stream's lock: once they are there, a request that took
    // them for the whole would have its reply event and not block again.
    ASSERT_EQ(rig.root.m_sender.Records().size(), 3u);
    ASSERT_TRUE(rig.pump->WaitBlocked());
    ASSERT_TRUE(rig.server.Do("records " + type + " 7 3"));
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(done.get(), L"complete");
    // Two requests in all: from 0 at the start and from 3 for the gap.
    EXPECT_EQ(rig.server.Messages(requestType),
              (std::vector<std::string>{Hex32(0) + Hex32(7), Hex32(3) + Hex32(7)}));
    // Each accepted record posts its number and the total of 4, in order of arrival; the record of
    // lift 8 posts nothing.
    EXPECT_EQ(rig.journal.With(L"window"), (Lines{L"window 0x800A 1 4", L"window 0x800A 2 4",
                                                  L"window 0x800A 4 4", L"window 0x800A 3 4"}));
    const auto records = rig.root.m_sender.Records();
    // The records are kept by number, so the late third one takes its place and 4 is still the
    // last key.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records.rbegin()->first, 4u);
  }
}

TEST(RemoteLink, TheConversationListEndsWithRecordZero) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  auto done = std::async(std::launch::async, [&] {
    rig.root.m_sender.RequestVoiceList(vexo::OleDate{45000.0}, vexo::OleDate{45001.0}, 7, 0, &rig.window);
    return rig.root.m_sender.Records().size();
  });
  ASSERT_TRUE(rig.server.WaitMessages(60, 1));
  // Each record wakes the request once: it waits again only while the list goes on.
  for (int record = 1; record <= 3; ++record) {
    SCOPED_TRACE(record);
    ASSERT_TRUE(rig.server.Do("records 61 7 " + std::to_string(record)));
    // The request waits once at its start and once more after each record, so after record 1 there
    // have been two waits and after record 3 four.
    ASSERT_TRUE(rig.pump->WaitWaits(record + 1));
  }
  ASSERT_TRUE(rig.pump->WaitBlocked());
  ASSERT_TRUE(rig.server.Do("records 61 7 0"));
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  // Record zero ends the list and is not stored, so three remain.
  EXPECT_EQ(done.get(), 3u);
  // The headers land in the root's table of answers by record id, as the server sent them.
  std::vector<std::uint32_t> ids;
  for (auto& [id, header] : rig.root.m_mapAnswers) {
    CDispMsg::VoiceRecord r;
    ASSERT_TRUE(CDispMsg(header).ParseVoiceRecord(r));
    EXPECT_EQ(r.id, id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

// The simulated server's own conversations: a list inside the period, and a stream the player
// takes to its end.
TEST(RemoteLink, TheServerListsAndStreamsItsConversations) {
  Rig rig(true, {"--conversations", "2"});
  ASSERT_TRUE(rig.up);
  const vexo::OleDate from{45000.0}, to{45001.0};
  // Called on this thread: it returns once the server has sent the end of the list, and the
  // answers can then be read without a lock.
  rig.root.m_sender.RequestVoiceList(from, to, 7, 0, &rig.window);
  std::vector<std::uint32_t> ids;
  for (auto& [id, header] : rig.root.m_mapAnswers) {
    CDispMsg::VoiceRecord r;
    ASSERT_TRUE(CDispMsg(header).ParseVoiceRecord(r));
    EXPECT_EQ(r.n1, 7u);
    EXPECT_GE(r.time.Value(), from.Value());
    EXPECT_LE(r.time.Value(), to.Value());
    EXPECT_GT(r.n3, 0u);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{701, 702}));
  // The peer prints what it received on its own pipe, which may come after its answer.
  ASSERT_TRUE(rig.server.WaitMessages(60, 1));
  EXPECT_EQ(rig.server.Messages(60).size(), 1u) << "its MSG line";

  // The player must be running before the stream is asked for, or its frames would not go to
  // PlayFrame.
  rig.console.playing = true;
  CDispMsg cmd;
  cmd.MakeVoiceRecordCmd(701, 2);
  rig.root.m_sender.Put(cmd);
  CDispMsg::VoiceRecord first;
  ASSERT_TRUE(CDispMsg(rig.root.m_mapAnswers[701]).ParseVoiceRecord(first));
  // An empty frame marks the end of the stream, so after it the whole frames can be counted. Their
  // number must equal n3 from the conversation's header.
  ASSERT_TRUE(rig.journal.Wait(L"play 0"));
  EXPECT_EQ(rig.journal.With(L"play 97").size(), first.n3);
}

TEST(RemoteLink, AStreamedRequestFailsAfterSixteenSilentSecondsEachRecordRenewingThem) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  auto done = std::async(std::launch::async, [&] {
    try {
      rig.root.m_sender.RequestStatist(7, 4, &rig.window);
      return std::wstring(L"complete");
    } catch (const ErrorXML& e) {
      return e.Text();
    }
  });
  // The clock moves only after the request has begun to wait, so that the ten seconds count
  // against its period.
  ASSERT_TRUE(rig.pump->WaitWaits(1));
  rig.pump->Advance(10s);
  ASSERT_TRUE(rig.server.Do("records 36 7 1"));
  // The second wait shows that the record was taken and the period started anew. The 15 seconds
  // that follow stay below 16, and one more second ends the request.
  ASSERT_TRUE(rig.pump->WaitWaits(2));
  rig.pump->Advance(15s);  // 25 s since the request, 15 s since the record
  ASSERT_TRUE(rig.pump->WaitBlocked());
  rig.pump->Advance(1s);
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), L"Статистика не получена");
  // A late record of the ended request touches nothing.
  ASSERT_TRUE(rig.Send("records 36 7 2"));
  // The single line is that of record 1; the late record 2 posted no progress.
  EXPECT_EQ(rig.journal.With(L"window").size(), 1u);
}

// ---- the lifts' states

class StatusFixture : public ::testing::Test {
 protected:
  // The index is sorted before the first lookup, and lift 40 gets a slot so that the flag carried
  // by Typ has somewhere to go.
  void SetUp() override {
    vexo::testing::LoadPark(rig.root);
    rig.root.LiftIndex.Sort();
    Lift(40).CDev::Slot = &slot;
  }
  // The result is used unchecked, so the identifier must be one of the park, such as 40 or 41.
  CLift& Lift(std::int32_t id) { return *static_cast<CLift*>(rig.root.LiftIndex.Find(id)); }
  // Runs on the test's thread with no link started, so its effects are complete when it returns.
  void Apply(const std::wstring& text) { CMesDisp::ttdGetStatus(rig.root, text, Env()); }
  vexo::RemoteLinkEnv Env() {
    vexo::RemoteLinkEnv env;
    env.shell = &rig.shell;
    env.gui = &rig.gui;
    env.console = &rig.console;
    env.alarms = &rig.alarms;
    env.now = [] { return vexo::OleDate{46000.25}; };
    return env;
  }
  static std::wstring Status(const std::wstring& lifts) {
    return L"<?xml version=\"1.0\"?><Status>" + lifts + L"</Status>";
  }

  Rig rig{false};
  CSlot slot;
};

TEST_F(StatusFixture, TypSetsTypeModelModeAndBitsAndALineControllerIsForcedOn) {
  struct Case {
    const char* name;
    std::wstring typ;
    std::int32_t type, model, mode;
    std::uint8_t bits, slotFlag, service1;
    std::uint16_t version;
  };
  // The bytes of Typ are type, model and a byte of flags, with an optional version after them,
  // lowest byte first: C8 01 gives 0x01C8. In 1E the two low bits give mode 2 and the bits above
  // them the three flags; in 21 they give mode 1, and bit 5 sets the slot flag. Types 12 and 14
  // get mode 3, all flags and 0x12 although their third byte is 00. Fewer than three bytes are
  // ignored.
  const Case cases[] = {
      {"a line controller", L"0C0500", 12, 5, 3, 1, 1, 0x12, 0},
      {"channel 14 with a version", L"0E0100C801", 14, 1, 3, 1, 1, 0x12, 0x01C8},
      {"mode and bits from byte 2", L"02071E", 2, 7, 2, 1, 0, 0, 0},
      {"the slot flag from bit 5", L"020721", 2, 7, 1, 0, 1, 0, 0},
      {"two bytes change nothing", L"0207", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLift& lift = Lift(40);
    // The cases share one lift, so it is cleared each time; otherwise the last case would find the
    // values of the one before.
    lift.Type = lift.CDev::Model = lift.Mode = 0;
    lift.Bit1_5 = lift.Bit2_5 = lift.Bit2_2 = 0;
    lift.m_version = 0;
    lift.m_stateBytes = {};
    slot.m_stateFlag = 0;
    Apply(Status(L"<Lift ID=\"40\" Typ=\"" + c.typ + L"\"/>"));
    EXPECT_EQ(lift.Type, c.type);
    EXPECT_EQ(lift.CDev::Model, c.model);
    EXPECT_EQ(lift.Mode, c.mode);
    EXPECT_EQ(lift.Bit1_5, c.bits);
    EXPECT_EQ(lift.Bit2_5, c.bits);
    EXPECT_EQ(lift.Bit2_2, c.bits);
    EXPECT_EQ(slot.m_stateFlag, c.slotFlag);
    EXPECT_EQ(lift.m_stateBytes[CLift::kServiceBytes + 1], c.service1);
    EXPECT_EQ(lift.m_version, c.version);
  }
}

TEST_F(StatusFixture, TheSecondServiceByteTellsWhatTheUnitCanDo) {
  struct Case {
    const char* name;
    std::wstring attributes;
    std::uint32_t capabilities;
  };
  // 0x02 stands for the smooth switch-off and 0x10 for the voice test, so 0x12 is both. Type 14
  // gets both although its Srv has no second byte.
  const Case cases[] = {
      {"smooth switch-off only", L"Typ=\"020700\" Srv=\"0002\"", 0x02},
      {"voice test only", L"Typ=\"020700\" Srv=\"0010\"", 0x10},
      {"a full unit can do both", L"Typ=\"0E0100\" Srv=\"00\"", 0x12},
      {"five bytes clear them", L"Typ=\"020700\" Srv=\"0012000000\"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLift& lift = Lift(40);
    // Set to a value no case expects, so that a capability left untouched would fail the check.
    lift.m_capabilities = 0xFF;
    Apply(Status(L"<Lift ID=\"40\" " + c.attributes + L"/>"));
    EXPECT_EQ(lift.m_capabilities, c.capabilities);
  }
}

TEST_F(StatusFixture, SostPicAndSrv) {
  CLift& lift = Lift(41);
  // Four service bytes are in place, with their count in entry 8. Five do not fit into the four
  // entries, so they clear bytes and count instead of being cut short.
  lift.m_stateBytes = {9, 9, 9, 9, 0, 0, 0, 0, 4};
  Apply(Status(L"<Lift ID=\"41\" Sost=\"0100000000\" Pic=\"03\" Srv=\"0102030405\"/>"));
  EXPECT_EQ(lift.Reported().m_times[1], (vexo::OleDate{46000.25}));
  EXPECT_EQ(lift.m_stateBytes[CLift::kStateReceived], 1);
  EXPECT_EQ(lift.m_alarmKind, 0) << "one byte of Pic changes nothing";
  EXPECT_EQ((std::array<std::uint8_t, 5>{lift.m_stateBytes[0], lift.m_stateBytes[1], lift.m_stateBytes[2],
                                         lift.m_stateBytes[3], lift.m_stateBytes[8]}),
            (std::array<std::uint8_t, 5>{}))
      << "five service bytes clear them and their count";
  // Two bytes are enough for Pic, the alarm kind and then the sub-state. A short Srv fills the
  // first two entries and sets the count to 2.
  Apply(Status(L"<Lift ID=\"41\" Pic=\"0301\" Srv=\"0A0B\"/>"));
  EXPECT_EQ(lift.m_alarmKind, 3);
  EXPECT_EQ(lift.m_subState, 1);
  EXPECT_EQ(lift.m_alarmColumn, 1);
  EXPECT_EQ(lift.m_stateBytes[0], 0x0A);
  EXPECT_EQ(lift.m_stateBytes[1], 0x0B);
  EXPECT_EQ(lift.m_stateBytes[2], 0);
  EXPECT_EQ(lift.m_stateBytes[8], 2);
}

TEST_F(StatusFixture, AlarmedLiftsJoinTheAlarmListUnlessFiltered) {
  rig.root.AvtoOpenNewErr = 1;
  rig.console.filteredOut = 41;
  // Both lifts report an alarm, but 41 is filtered out and does not join the list.
  Apply(Status(L"<Lift ID=\"40\" Pic=\"0301\"/><Lift ID=\"41\" Pic=\"0201\"/>"));
  ASSERT_EQ(rig.alarms.Lifts().size(), 1u);
  EXPECT_EQ(rig.alarms.Lifts()[0]->IdDB, 40);
  EXPECT_FALSE(rig.journal.With(L"post 0x804E").empty());
}

TEST_F(StatusFixture, UnknownLiftsAndBadTextsAreLogged) {
  CLift& lift = Lift(40);
  Apply(Status(L"<Lift ID=\"77\" Pic=\"0301\"/>"));
  EXPECT_EQ(rig.Effects(), Lines{L"log Not find lift IdDB=77"});
  EXPECT_EQ(lift.m_alarmKind, 0);

  const std::wstring notXml = L"<Status><Lift ID=\"40\" Pic=\"0301\">";
  Apply(notXml);
  EXPECT_EQ(lift.m_alarmKind, 0);
  const Lines all = rig.Effects();
  // The journal still holds the line about lift 77, so the broken text adds two: the error, and a
  // line that gives its length and checksum instead of its content.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].rfind(L"err Ошибка loadXML", 0), 0u) << vexo::ToUtf8(all[1]);
  EXPECT_EQ(all[2], vexo::Format(L"log CMesDisp::ttdGetStatus: text of %d chars, CRC32 %08X",
                                 static_cast<int>(notXml.size()), ::Crc32OfText(notXml)));

  // A lift after the document's end is refused with the rest of the text.
  Apply(Status(L"<Lift ID=\"40\" Pic=\"0301\"/>") + L"<Lift ID=\"40\" Pic=\"0401\"/>");
  // The first lift of this text is well formed, yet it is not applied either: the text is parsed
  // whole before any lift is changed.
  EXPECT_EQ(lift.m_alarmKind, 0);

  lift.InsContr = 0;
  Apply(Status(L"<Lift ID=\"40\" Pic=\"0301\"/>"));
  EXPECT_EQ(lift.m_alarmKind, 0) << "an unmonitored lift is left alone";
}

// A text of many lifts this console does not hold: the first five by name, then the count.
TEST_F(StatusFixture, UnknownLiftsAreLoggedByCountNotOneLineEach) {
  std::wstring lifts = L"<Lift ID=\"40\" Pic=\"0301\"/>";
  // Identifiers 1000 to 2999 make 2000 unknown lifts but just six log lines. Lift 40 in the same
  // text is still updated.
  for (int id = 1000; id < 3000; ++id) lifts += vexo::Format(L"<Lift ID=\"%d\"/>", id);
  Apply(Status(lifts));
  EXPECT_EQ(Lift(40).m_alarmKind, 3);
  EXPECT_EQ(rig.Effects(), (Lines{L"log Not find lift IdDB=1000", L"log Not find lift IdDB=1001",
                                  L"log Not find lift IdDB=1002", L"log Not find lift IdDB=1003",
                                  L"log Not find lift IdDB=1004",
                                  L"log Not find lift: 2000 lifts of the status text in all"}));
}

TEST(RemoteLink, TheRefreshFetchesOnThePoolAndTheGuiThreadApplies) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  vexo::testing::LoadPark(rig.root);
  rig.root.LiftIndex.Sort();
  rig.console.restoreDefer = true;
  ASSERT_TRUE(rig.server.Do("datatext 2 <Status><Lift ID=\"40\" Pic=\"0501\"/></Status>"));
  rig.root.m_sender.StartRefresh();
  ASSERT_TRUE(rig.journal.Wait(L"post 0x8060"));
  // The second message 9 says that the refresh is over, so the unchanged lift below is not merely
  // early.
  ASSERT_TRUE(rig.server.WaitMessages(9, 2));
  auto& lift = *static_cast<CLift*>(rig.root.LiftIndex.Find(40));
  EXPECT_EQ(lift.m_alarmKind, 0) << "nothing applied off the GUI thread";
  rig.root.m_sender.ApplyStatus();  // as the GUI thread does on the message
  EXPECT_EQ(lift.m_alarmKind, 5);
  // The first post asks the GUI thread to apply the text; the other two come from ApplyStatus.
  EXPECT_EQ(rig.journal.With(L"post"), (Lines{L"post 0x8060 0 0", L"post 0x801E 0 0", L"post 0x801C 0 0"}));
}

TEST(RemoteLink, WithoutADataPortTheRefreshOnlyTellsTheServerItIsDone) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  rig.root.m_dataPort = 0;
  rig.root.m_sender.StartRefresh();
  // The server is told even though nothing was fetched. Waiting for this message also makes the
  // checks below meaningful, as the refresh has then ended.
  ASSERT_TRUE(rig.server.WaitMessages(9, 2));
  EXPECT_TRUE(rig.server.Messages(80).empty());
  EXPECT_TRUE(rig.journal.With(L"post").empty());
}

TEST(RemoteLink, TheReceiversDisconnectIsOnlyLogged) {
  Rig rig(false);
  rig.root.m_sender.SetPeer(vexo::SockAddrV4::FromOctets(10, 1, 20, 3).NetworkOrder(), 4001);
  rig.root.m_receiver.Disconnect();
  // Octets are padded to three digits and the port to five, so 4001 prints as 04001. No message is
  // posted, unlike after a lost link.
  EXPECT_EQ(rig.Effects(), Lines{L"log CReceivRemoteDisp::Disconnect(010.001.020.003, 04001)"});
}

}  // namespace

TEST(RemoteLink, AProfileGoesToTheServersDataPortWhenItHasOne) {
  Rig rig;
  ASSERT_TRUE(rig.up);
  rig.root.m_remote = true;
  const std::wstring profile = L"<Profil Name=\"ночь\"/>";
  auto saved = std::async(std::launch::async, [&] { return rig.root.SaveProfile(L"3", profile); });
  ASSERT_EQ(saved.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(saved.get());
  ASSERT_TRUE(rig.server.WaitPrefix("RECV", 1));
  std::string got;
  for (const auto& l : rig.server.Lines())
    if (l.rfind("RECV", 0) == 0) got = l;
  // Kind 3 under the profile's number, with the text's UTF-16 bytes.
  EXPECT_EQ(got.substr(0, got.find(" bytes=")), "RECV kind=3 id=3 len=" + std::to_string(profile.size() * 2));
  ASSERT_FALSE(rig.shell.infos.empty());
  // InfoMsg is not overridden by this file's Shell, so the text is found in the recorder's list
  // and not in the journal.
  EXPECT_EQ(rig.shell.infos.back().text, L"Завершена передача информации");
}
