/*
 * Runs the console's receiving port against service tools over loopback UDP, with ciphered frames.
 * A start puts a key in the table, the first fitting frame under that key makes a sender, and from
 * then on data flows from tool to server and from ForwardToLU back to the tools. Host records the
 * server calls, log lines and posted messages as text lines, in order, and tests wait on those
 * lines because the work happens on the receiver's thread. Many tests end with a frame whose
 * effect is visible, which shows that the frames sent before it were already judged. The last test
 * checks the text form of the keys without any socket.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/environment/Environment.h"
#include "platform/net/Socket.h"
#include "platform/text/Format.h"

namespace {

using namespace std::chrono_literals;

// Records what the console would do: server calls, log lines, GUI messages.
class Host : public vexo::IToolServer, public vexo::IToolPortLog, public vexo::IMessageSink {
 public:
  bool SubscripMsg(std::uint32_t unit, bool on) override {
    // The recorded text is what the tests compare, so its format matters: unit 5 switched on gives
    // "SubscripMsg 5 1", switched off "SubscripMsg 5 0".
    Add(vexo::Format(L"SubscripMsg %u %d", unit, on ? 1 : 0));
    return true;
  }
  bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override {
    std::wstring s = vexo::Format(L"SendMsg %u %u", unit, value);
    // Bytes are written as two hex digits each, so value 3 with 0x10 and 0x20 for unit 5 becomes
    // "SendMsg 5 3 10 20".
    for (auto b : bytes) s += vexo::Format(L" %02X", b);
    bool fail;
    {
      // The lock must end before Add, which takes the same non-recursive mutex.
      std::lock_guard lock(m_mutex);
      // The test for > 0 keeps the counter from going negative. With 1 set, this send fails and
      // leaves 0, so the next one succeeds.
      fail = m_failSends > 0 && m_failSends--;
    }
    // Recorded before the throw, so a failing send leaves its line too.
    Add(s);
    if (fail) throw ErrorXML(L"m_pIVEXODsp->SendMsg", 0x80010108u);
    return true;
  }
  void Log(const std::wstring& text) override { Add(L"log " + text); }
  void PutErr(const std::wstring& text, std::uint32_t code) override {
    Add(vexo::Format(L"err %s %x", text, code));
  }
  void PutPacket(std::uint32_t, std::uint32_t, int, std::span<const std::uint8_t>) override {}
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    Add(vexo::Format(L"post %x", message));
  }

  vexo::ToolPortHost Ports() { return {this, this, this}; }
  void FailSends(int n) {
    std::lock_guard lock(m_mutex);
    m_failSends = n;
  }
  // Waits (bounded) until a line equal to `line` has been recorded.
  bool WaitFor(const std::wstring& line) {
    std::unique_lock lock(m_mutex);
    // The condition is checked before the first sleep, so a line recorded before the call counts
    // as well. After 10 seconds without it the result is false.
    return m_cv.wait_for(lock, 10s, [&] { return std::count(m_lines.begin(), m_lines.end(), line) > 0; });
  }
  std::vector<std::wstring> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // The recorded lines that begin with the prefix.
  std::vector<std::wstring> Lines(const std::wstring& prefix) {
    std::vector<std::wstring> out;
    // Works on a copy of the lines, so the receiver's thread can go on recording during the
    // search.
    for (auto& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

 private:
  void Add(std::wstring s) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(s));
    m_cv.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::wstring> m_lines;
  int m_failSends = 0;
};

IdeaSchedule Schedule(const vexo::ToolKey& key) {
  IdeaSchedule s{};
  IdeaSetKey(s, key.data());
  return s;
}

// The layout after the type is unit, value, a one-byte length and then the bytes, so at most 255
// bytes can be described correctly.
CDispMsg ToLU(std::uint32_t unit, std::uint8_t value, std::vector<std::uint8_t> bytes) {
  CDispMsg m;
  m.Begin(CSendUtil::kTypeToLU);
  m.PutU32(unit);
  m.PutU8(value);
  m.PutU8(static_cast<std::uint8_t>(bytes.size()));
  m.PutBytes(bytes);
  return m;
}

CDispMsg Goodbye() {
  CDispMsg m;
  m.MakeClose();
  return m;
}

// A service tool's end of the link: numbered frames out under its key, frames in deciphered.
class Tool {
 public:
  Tool(const vexo::ToolKey& key, std::uint16_t console) : m_key(Schedule(key)), m_console(console) {
    // The socket is bound on construction, because Port() reads the local address and the tests
    // need it to find the tool in the table and in the log.
    EXPECT_FALSE(m_socket.Open().Failed());
    EXPECT_FALSE(m_socket.Bind(vexo::SockAddrV4::Loopback()).Failed());
  }
  std::uint16_t Port() const { return m_socket.LocalAddress()->Port(); }
  void Send(const std::vector<CDispMsg>& messages) {
    CPackDisp f;
    for (const auto& m : messages) f.AddMes(m);
    // All messages of one call share a frame and one number. Numbers start at 1 and, being 8 bits
    // wide, go from 255 to 0.
    f.SetSeq(m_seq++);
    std::uint8_t wire[CPackDisp::kMaxDatagram];
    const std::size_t n = f.Encode(wire, &m_key);
    ASSERT_TRUE(m_socket.SendTo(std::span(wire, n), vexo::SockAddrV4::Loopback(m_console)).Ok());
  }
  // The next message of the type that the console sent, skipping everything else.
  std::optional<CDispMsg> Next(std::uint8_t type, std::chrono::milliseconds limit = 10s) {
    // The deadline is fixed once, so frames that are skipped do not lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t buffer[CReceivDisp::kReceiveBuffer];
    while (std::chrono::steady_clock::now() < end) {
      auto got = m_socket.ReceiveFrom(buffer, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  end - std::chrono::steady_clock::now()));
      if (!got) return std::nullopt;
      CPackDisp f;
      // A datagram that does not decode under this tool's key is passed over, not reported.
      if (!f.Decode(std::span(buffer, got->size), &m_key)) continue;
      CDispMsg m;
      // Returning at the first match discards whatever messages follow it in the same frame.
      while (f.NextMes(m))
        if (m.Type() == type) return m;
    }
    return std::nullopt;
  }

 private:
  vexo::UdpSocket m_socket;
  IdeaSchedule m_key;
  std::uint16_t m_console;
  std::uint8_t m_seq = 1;
};

class ToolPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The address has to be set before Start, which binds the socket. The port is then read back
    // for the tools to send to.
    m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    m_receiver.Start();
    ASSERT_NE(m_receiver.BoundPort(), 0);
  }
  void TearDown() override {
    // The receiver stops first, so its thread can't add a sender while the table is being emptied.
    m_receiver.Stop();
    m_table.Clear();
  }
  vexo::ToolKey Start(std::uint32_t unit) {
    auto key = m_table.AddStart(unit);
    EXPECT_TRUE(key);
    return key.value_or(vexo::ToolKey{});
  }
  std::unique_ptr<Tool> NewTool(const vexo::ToolKey& key) {
    return std::make_unique<Tool>(key, m_receiver.BoundPort());
  }
  std::wstring Connected(const Tool& t) { return vexo::Format(L"log Util connect Port=%d", t.Port()); }

  // The order of these members matters: the receiver refers to the table and the host, so it is
  // declared last and destroyed first.
  Host m_host;
  UtilLinkTab m_table;
  CReceivUtil m_receiver{m_table, m_host.Ports()};
};

TEST_F(ToolPort, OnlyAFirstFrameUnderAWaitingStartsKeyMakesASender) {
  const auto key5 = Start(5);
  const auto key6 = Start(6);
  const vexo::ToolKey stranger{1, 2, 3};

  auto goodbye = NewTool(key5);
  // The key is valid and its start is waiting, but a goodbye as the first frame must not make a
  // sender.
  goodbye->Send({Goodbye()});
  auto unknown = NewTool(stranger);
  unknown->Send({ToLU(5, 1, {0xAA})});
  // Datagrams are handled in order: once the last tool is in, the earlier ones were judged.
  auto good = NewTool(key6);
  good->Send({ToLU(6, 1, {0xBB})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 6 1 BB"));

  EXPECT_EQ(m_table.Count(), 1u);
  EXPECT_TRUE(m_table.Find(good->Port()));
  EXPECT_EQ(m_host.Lines(L"log Util connect"), std::vector<std::wstring>{Connected(*good)});
  EXPECT_TRUE(m_host.Lines(L"SendMsg 5").empty());

  // The goodbye used no start up: unit 5's tool may still come.
  auto late = NewTool(key5);
  late->Send({ToLU(5, 2, {0xCC})});
  EXPECT_TRUE(m_host.WaitFor(L"SendMsg 5 2 CC"));
}

TEST_F(ToolPort, OneSenderPerStart) {
  const auto key = Start(5);
  auto first = NewTool(key);
  first->Send({ToLU(5, 1, {1})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 5 1 01"));

  // It has the right key but its own port. The start was used up by the first tool, so no second
  // sender may appear.
  auto copy = NewTool(key);  // another program that learnt the key
  copy->Send({ToLU(5, 9, {9})});
  // Sent after the copy's frame, so once its line is there the copy has been dealt with.
  auto other = NewTool(Start(8));
  other->Send({ToLU(8, 1, {8})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 8 1 08"));

  EXPECT_EQ(m_table.Count(), 2u);
  EXPECT_FALSE(m_table.Find(copy->Port()));
  EXPECT_TRUE(m_host.Lines(L"SendMsg 5 9").empty());
}

TEST_F(ToolPort, ASenderServesOnlyTheUnitItsToolWasStartedFor) {
  auto tool = NewTool(Start(5));
  tool->Send({ToLU(5, 3, {0x10, 0x20})});
  // Both messages travel in one frame. The one for unit 7 is refused with a single log line, and
  // the one for unit 5 behind it must still be served.
  tool->Send({ToLU(7, 4, {0x30}), ToLU(5, 5, {0x40})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 5 5 40"));

  // The unit is subscribed once, before its first data is passed on, and not again for later
  // messages.
  const std::vector<std::wstring> calls = {L"SubscripMsg 5 1", L"SendMsg 5 3 10 20", L"SendMsg 5 5 40"};
  std::vector<std::wstring> got;
  for (auto& l : m_host.Lines())
    if (l.rfind(L"SubscripMsg", 0) == 0 || l.rfind(L"SendMsg", 0) == 0) got.push_back(l);
  EXPECT_EQ(got, calls);
  EXPECT_EQ(m_host.Lines(L"log Util refused").size(), 1u);

  // Stopping the thread first means that the lines checked next come from clearing the table
  // alone.
  m_receiver.Stop();
  m_table.Clear();  // the sender goes: its unit is unsubscribed
  EXPECT_EQ(m_host.Lines(L"SubscripMsg 5 0").size(), 1u);
  EXPECT_EQ(m_host.Lines(L"log Util disconnect"),
            std::vector<std::wstring>{vexo::Format(L"log Util disconnect Port=%d LU=5", tool->Port())});
}

TEST_F(ToolPort, ASenderWithoutDataLeavesWithUnitZeroAndNoUnsubscribe) {
  auto tool = NewTool(Start(5));
  CDispMsg other;
  // Type 50 carries no data for a unit. The frame still connects the tool, but its sender never
  // takes a unit, so it leaves with LU=0 and has nothing to unsubscribe.
  other.Begin(50);
  other.PutU32(1);
  tool->Send({other});
  // No server call will come from this frame, so the connect line is the one to wait for.
  ASSERT_TRUE(m_host.WaitFor(Connected(*tool)));
  m_receiver.Stop();
  m_table.Clear();
  EXPECT_TRUE(m_host.Lines(L"SubscripMsg").empty());
  EXPECT_EQ(m_host.Lines(L"log Util disconnect"),
            std::vector<std::wstring>{vexo::Format(L"log Util disconnect Port=%d LU=0", tool->Port())});
}

TEST_F(ToolPort, AServerFailureIsReportedAndTheNextMessageStillGoes) {
  // Set before the tool exists, so it is the first message that fails. The second one travels in
  // the same frame and must go through after the error was reported.
  m_host.FailSends(1);
  auto tool = NewTool(Start(5));
  tool->Send({ToLU(5, 1, {1}), ToLU(5, 2, {2})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 5 2 02"));
  EXPECT_EQ(m_host.Lines(L"err"), std::vector<std::wstring>{L"err m_pIVEXODsp->SendMsg 80010108"});
}

TEST_F(ToolPort, PacketsReachOnlyTheToolsOfTheirUnit) {
  auto a = NewTool(Start(7));
  auto b = NewTool(Start(7));
  auto c = NewTool(Start(5));
  // Each tool has to speak first: its sender exists only after a frame has arrived, and
  // ForwardToLU reaches only tools already in the table.
  a->Send({ToLU(7, 1, {1})});
  b->Send({ToLU(7, 1, {2})});
  c->Send({ToLU(5, 1, {3})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 7 1 01"));
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 7 1 02"));
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 5 1 03"));

  CPackLU for7, for5;
  for7.FromBytes(std::vector<std::uint8_t>{0x01, 0x07, 0x17});
  for5.FromBytes(std::vector<std::uint8_t>{0x01, 0x05});
  // Unit 7's packet goes out first. Had it also been sent to the unit 5 tool, that tool would read
  // it before its own and the last check would fail.
  m_table.ForwardToLU(7, for7);
  m_table.ForwardToLU(5, for5);

  auto body = [](std::optional<CDispMsg> m) {
    if (!m) return std::vector<std::uint8_t>{};
    // Skips the three bytes in front of the unit. When no message came, the body is empty and the
    // comparison fails without reading through an empty optional.
    const auto b = m->Bytes();
    return std::vector<std::uint8_t>(b.begin() + 3, b.end());
  };
  // The unit takes four bytes, lowest first, followed by the packet's length and its bytes: unit
  // 7, length 3, then 01 07 17.
  const std::vector<std::uint8_t> want7 = {7, 0, 0, 0, 3, 0x01, 0x07, 0x17};
  const std::vector<std::uint8_t> want5 = {5, 0, 0, 0, 2, 0x01, 0x05};
  EXPECT_EQ(body(a->Next(CSendUtil::kTypeFromLU)), want7);
  EXPECT_EQ(body(b->Next(CSendUtil::kTypeFromLU)), want7);
  EXPECT_EQ(body(c->Next(CSendUtil::kTypeFromLU)), want5);  // the first it got is its own unit's
}

TEST_F(ToolPort, TheTableHoldsABoundedNumberOfStartsAndTools) {
  const auto oldest = Start(1);
  std::vector<vexo::ToolKey> keys;
  // Together with the start for unit 1 this fills the table of starts exactly. keys[0] belongs to
  // unit 101, which is why the sending loop below uses 101 + i.
  for (std::size_t i = 1; i < UtilLinkTab::kMaxTools; ++i) keys.push_back(Start(100 + i));
  const auto newest = Start(200);  // one beyond: the oldest start is dropped
  EXPECT_EQ(m_table.WaitingStarts().size(), UtilLinkTab::kMaxTools);

  // Sent before the others, so its frame has been judged by the time unit 200's line appears.
  auto dropped = NewTool(oldest);
  dropped->Send({ToLU(1, 1, {1})});
  std::vector<std::unique_ptr<Tool>> tools;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    tools.push_back(NewTool(keys[i]));
    tools.back()->Send({ToLU(101 + i, 1, {1})});
  }
  // The loop made kMaxTools - 1 tools, so this one takes the last place.
  tools.push_back(NewTool(newest));
  tools.back()->Send({ToLU(200, 1, {1})});
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 200 1 01"));
  EXPECT_EQ(m_table.Count(), UtilLinkTab::kMaxTools);
  // The blank at the end matters: without it the prefix would also match units 101 and up.
  EXPECT_TRUE(m_host.Lines(L"SendMsg 1 ").empty());

  auto extra = NewTool(Start(300));  // a start is accepted, but no room is left for its tool
  extra->Send({ToLU(300, 1, {1})});
  ASSERT_TRUE(m_host.WaitFor(vexo::Format(L"log Util refused Port=%d: too many tools", extra->Port())));
  EXPECT_EQ(m_table.Count(), UtilLinkTab::kMaxTools);
}

TEST_F(ToolPort, AGoodbyeStopsTheSenderAndTheGuiThreadDeletesIt) {
  auto tool = NewTool(Start(5));
  tool->Send({ToLU(5, 1, {1})});
  tool->Send({Goodbye()});
  // The goodbye only marks the sender as stopped and posts a message. The test thread then plays
  // the GUI thread and removes it from the table with RemoveStopped.
  ASSERT_TRUE(m_host.WaitFor(L"post 8010"));
  m_table.RemoveStopped();
  EXPECT_EQ(m_table.Count(), 0u);
  // The last holder lets it go, here or on the receiving thread once its handling is over.
  EXPECT_TRUE(m_host.WaitFor(L"SubscripMsg 5 0"));
}

TEST_F(ToolPort, AStartedToolTakesItsKeyFromItsInput) {
  const auto key = Start(7);
  // The port and unit are passed as arguments, the key is not: it goes in through the standard
  // input as the first line.
  vexo::test::PeerProcess tool(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer",
                               {"--tool", std::to_string(m_receiver.BoundPort()), "--unit", "7"});
  ASSERT_TRUE(tool.WriteLine(vexo::ToolKeyText(key) + "\r"));
  const auto port = tool.NextLine(10s);
  ASSERT_TRUE(port && port->rfind("PORT ", 0) == 0);

  ASSERT_TRUE(tool.WriteLine("data 3 0A0B"));
  // Waiting for the data to arrive makes sure the sender is in the table before a packet is
  // forwarded to it.
  ASSERT_TRUE(m_host.WaitFor(L"SendMsg 7 3 0A 0B"));
  CPackLU packet;
  packet.FromBytes(std::vector<std::uint8_t>{0x01, 0x07});
  m_table.ForwardToLU(7, packet);
  EXPECT_TRUE(tool.WaitLines([](const std::string& l) { return l == "LU 7 0107"; }, 1, 10s));

  tool.CloseStdin();  // the tool says goodbye as it ends
  EXPECT_TRUE(m_host.WaitFor(L"post 8010"));
}

TEST(ToolKey, TextFormsAndTheInputLine) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // A key is exactly 32 hex digits in either case. 31 or 33 digits fail, and a lower-case key is
  // written back in upper case.
  const Case cases[] = {{"upper", "00112233445566778899AABBCCDDEEFF", true},
                        {"lower", "00112233445566778899aabbccddeeff", true},
                        {"short", "00112233445566778899AABBCCDDEEF", false},
                        {"long", "00112233445566778899AABBCCDDEEFF0", false},
                        {"not hex", "00112233445566778899AABBCCDDEEFG", false},
                        {"empty", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = vexo::ToolKeyFromText(c.text);
    ASSERT_EQ(key.has_value(), c.ok);
    if (key) {
      EXPECT_EQ(vexo::ToolKeyText(*key), "00112233445566778899AABBCCDDEEFF");
    }
  }
  const auto a = vexo::NewToolKey(), b = vexo::NewToolKey();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);

  struct Line {
    const char* name;
    std::string input;
    bool ok;
    std::string rest;  // what the tool reads after the key line
  };
  const Line lines[] = {
      {"CR LF", "00112233445566778899AABBCCDDEEFF\r\ndata 1\n", true, "data 1"},
      {"LF alone", "00112233445566778899aabbccddeeff\n", true, ""},
      {"without an end", "00112233445566778899AABBCCDDEEFF", true, ""},
      {"a blank before", " 00112233445566778899AABBCCDDEEFF\r\n", false, ""},
      {"short", "00112233445566778899AABBCCDDEE\r\n", false, ""},
      {"the key on the second line", "\r\n00112233445566778899AABBCCDDEEFF\r\n", false, ""},
      {"nothing", "", false, ""},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.name);
    std::istringstream in(l.input);
    // Only the first line may be consumed, since the tool goes on reading its commands from the
    // same stream. The key must start that line: a leading blank or an empty first line gives no
    // key.
    const auto key = vexo::ReadToolKeyLine(in);
    ASSERT_EQ(key.has_value(), l.ok);
    if (!key) continue;
    EXPECT_EQ(vexo::ToolKeyText(*key), "00112233445566778899AABBCCDDEEFF");
    std::string rest;
    // When nothing follows the key, getline fails and `rest` stays empty, which is what those
    // cases expect.
    std::getline(in, rest);
    EXPECT_EQ(rest, l.rest);
  }
}

}  // namespace
