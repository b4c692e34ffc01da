/*
 * Drives the window's receiver and sender through a small owner, TestWindow, which supplies the
 * queue, message sink, keys and log that the pair works with. The tests hand built frames or
 * datagrams to the receiver, or frames to the sender, and then look at what reached the queue, the
 * sink or the log file. Wherever the sender is started, it runs on a clock moved by hand. The last
 * test puts a simulated unit in its own process at the other end, reached over loopback sockets.
 */
#include "common/link/v7/NetV7.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "common/link/testsupport/PinnedTexts.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/testsupport/V7TestPair.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using logtest::ShownErrors;
using vexo::SockAddrV4;
using vexo::test::Enciphered;
using vexo::test::Endpoint;
using vexo::test::kOwn;
using vexo::test::kRemote;
using vexo::test::Line;
using vexo::test::Ordinary;
using vexo::test::PostedMessage;
using vexo::test::Scrambled;
using vexo::test::UnitSimProcess;
using vexo::test::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

const wchar_t kLiftKeyHex[] = L"00112233445566778899AABBCCDDEEFF";
const CLinkKey kLiftKey = CLinkKey::FromHexDigits(kLiftKeyHex);
const CLinkKey kOtherKey = CLinkKey::FromHexDigits(L"FFEEDDCCBBAA99887766554433221100");
const CEndpointV7 kLift = Endpoint(kRemote.m_ident, kSubAllDevicesV7);
const SockAddrV4 kUnitAddr = SockAddrV4::FromOctets(192, 168, 1, 20, 7001);
// Must match what the log writes for FixedTime: LogLines checks it and cuts it off by its length.
const std::wstring kStamp = L"05.03.2024 07:08.09 ";

// A unit's answer to the terminal list request, from the given device of the lift.
CPackV7 Answer(CEndpointV7 source, CEndpointV7 target = kOwn) {
  CPackV7 f(source, target);
  f.m_kind = 4;
  f.m_subkind = 3;
  f.PackHeader();
  const std::uint8_t data[] = {0x00, 7, 1};
  EXPECT_TRUE(f.AppendData(data));
  f.UnpackHeader();
  return f;
}

// The window that owns the link, as the terminal list dialog will.
class TestWindow final : public vexo::INetV7Owner {
 public:
  explicit TestWindow(const std::filesystem::path& dir) : m_log(dir) {
    std::filesystem::create_directories(m_log.Folder());
    m_log.SetClock(logtest::FixedTime);
    m_receiver.SetOwn(kOwn);
    m_receiver.SetDefaultKey(kLiftKey);
    m_sender.SetRemote(kLift);
    m_sender.SetLinkKey(kLiftKey);
  }
  // The sender's goodbye and its threads still use the receiver, and both write to the log, so
  // they stop in this order.
  ~TestWindow() override {
    m_sender.Stop();
    m_receiver.Stop();
    m_log.Stop();
  }

  vexo::IMessageSink& Messages() override { return m_sink; }
  CSendV7& Sender() override { return m_sender; }
  CReceivV7& Receiver() override { return m_receiver; }
  CLockedQueue<CPackV7>& Frames() override { return m_frames; }
  CLinkKey LiftLinkKey() const override { return kLiftKey; }
  bool UseCloud() const override { return m_cloud; }

  // The main log's lines so far, without their time stamp.
  std::vector<std::wstring> LogLines() {
    // The log is started for this call only and stopped before the file is read. Each call returns
    // every line since the window was made, so a test calling it repeatedly must skip those it has
    // seen.
    EXPECT_TRUE(m_log.Start());
    EXPECT_TRUE(m_log.WaitDrained(std::chrono::seconds(20)));
    m_log.Stop();
    std::vector<std::wstring> out;
    for (const auto& line : logtest::Lines(logtest::ReadFile(m_log.Folder() / "B0000001.Bad"))) {
      std::wstring text = vexo::FromUtf8(line);
      EXPECT_TRUE(text.starts_with(kStamp)) << line;
      out.push_back(text.substr(kStamp.size()));
    }
    return out;
  }

  // The order of the members counts. The sender is destroyed first and the receiver next, while
  // the sink, log, queue and clock they were given are still there.
  vexo::test::RecordingSink m_sink;
  LogFile m_log;
  CLockedQueue<CPackV7> m_frames;
  std::atomic<bool> m_cloud{false};
  vexo::test::ManualTicks m_ticks;
  CReceivNet m_receiver{*this, m_log};
  CSendNet m_sender{*this, m_log};
};

class NetV7Test : public logtest::LogFolder {
 protected:
  void SetUp() override {
    logtest::LogFolder::SetUp();
    m_window = std::make_unique<TestWindow>(m_dir);
  }
  void TearDown() override {
    m_window.reset();
    logtest::LogFolder::TearDown();
  }
  TestWindow& W() { return *m_window; }

  std::unique_ptr<TestWindow> m_window;
};

// A frame is taken when its target has this side's identifier and its source the lift's, whatever
// the sub-numbers. Each one taken posts exactly one message; a refused one posts nothing.
TEST_F(NetV7Test, OnlyFramesForThisSideFromTheLiftAreQueued) {
  struct Case {
    const char* name;
    CPackV7 frame;
    bool queued;
  };
  const Case cases[] = {
      {"the unit itself", Answer(Endpoint(kRemote.m_ident, 0)), true},
      {"a terminal device of the unit", Answer(Endpoint(kRemote.m_ident, 5)), true},
      {"to this side's other sub-number", Answer(kRemote, Endpoint(kOwn.m_ident, 3)), true},
      {"to another identifier", Answer(kRemote, Endpoint(kOwn.m_ident + 1)), false},
      {"from another station", Answer(Endpoint(kRemote.m_ident + 1)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W().m_frames.Clear();
    W().m_sink.Clear();
    W().m_receiver.OnFrame(c.frame, W().m_sender);
    const auto got = W().m_frames.Get();
    ASSERT_EQ(got.has_value(), c.queued);
    if (c.queued) {
      EXPECT_EQ(got->m_source.m_sub, c.frame.m_source.m_sub);
      EXPECT_EQ(std::vector(got->m_frame.begin(), got->m_frame.begin() + got->m_len),
                std::vector(c.frame.m_frame.begin(), c.frame.m_frame.begin() + c.frame.m_len));
      EXPECT_EQ(W().m_sink.Posted(), (std::vector<PostedMessage>{{vexo::kMsgFramesV7, 0, 0}}));
    } else {
      EXPECT_TRUE(W().m_sink.Posted().empty());
    }
  }
}

TEST_F(NetV7Test, DatagramsPassTheReceiverChecksIntoTheQueue) {
  struct Case {
    const char* name;
    bool cloud;
    Bytes datagram;
    bool queued;
  };
  const CPackV7 device = Answer(Endpoint(kRemote.m_ident, 5));
  const Case cases[] = {
      {"scrambled under the lift's key", false, Scrambled(device, kLiftKey), true},
      {"scrambled under another key", false, Scrambled(device, kOtherKey), false},
      {"through the cloud carrying the lift's key", true, Enciphered(device, kLiftKey), true},
      // The carried key is compared with the lift's, never taken over.
      {"through the cloud carrying another key", true, Enciphered(device, kOtherKey), false},
      {"enciphered while working directly", false, Enciphered(device, kLiftKey), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W().m_frames.Clear();
    W().m_sink.Clear();
    // The owner's mode and the sender's are two separate switches and have to be turned together.
    W().m_cloud = c.cloud;
    W().m_sender.SetEncipher(c.cloud);
    W().m_sender.SetDirect(kUnitAddr);
    // True even for refused datagrams, so only the queue and the sink show whether the checks let
    // one through.
    ASSERT_TRUE(W().m_receiver.OnDatagram(c.datagram, kUnitAddr));
    EXPECT_EQ(W().m_frames.Size(), c.queued ? 1u : 0u);
    EXPECT_EQ(W().m_sink.Count(vexo::kMsgFramesV7), c.queued ? 1u : 0u);
  }
}

// Decipher alone does not compare the carried key with the lift's: the cloud case under another
// key passes here and returns that key, while the test above shows such a datagram kept out of the
// queue.
TEST_F(NetV7Test, DecipherTakesTheCloudsCarriedKeyOrTheLiftsKey) {
  struct Case {
    const char* name;
    bool cloud;
    Bytes datagram;
    bool passes;
    CLinkKey key;
    bool enciphered;
  };
  const CPackV7 frame = Answer(kRemote);
  Bytes tooShort = Enciphered(frame, kLiftKey);
  tooShort.resize(16);
  const Case cases[] = {
      {"cloud: the key it carries", true, Enciphered(frame, kOtherKey), true, kOtherKey, true},
      {"cloud: a scrambled frame", true, Scrambled(frame, kLiftKey), false, {}, false},
      {"cloud: fewer than three blocks", true, tooShort, false, {}, false},
      {"direct: scrambled under the lift's key", false, Scrambled(frame, kLiftKey), true, kLiftKey, false},
      {"direct: scrambled under another key", false, Scrambled(frame, kOtherKey), false, {}, false},
      {"direct: an enciphered frame", false, Enciphered(frame, kLiftKey), false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W().m_cloud = c.cloud;
    CPackV7 got;
    CLinkKey key;
    // Preset to the opposite of what is expected, so the check fails if Decipher leaves it unset.
    bool enciphered = !c.enciphered;
    ASSERT_EQ(W().m_receiver.Decipher(c.datagram, got, key, enciphered), c.passes);
    if (!c.passes) continue;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(enciphered, c.enciphered);
    EXPECT_EQ(got.m_kind, 4);
    EXPECT_EQ(got.m_subkind, 3);
    EXPECT_EQ(got.m_source.m_ident, kRemote.m_ident);
  }
}

// The lift is found by its identifier whatever the sub-number, but identifier 0 only together with
// sub-number 0.
TEST_F(NetV7Test, FindSenderKnowsOnlyTheLiftAndTheNullEndpoint) {
  struct Case {
    const char* name;
    CEndpointV7 endpoint;
    bool found;
  };
  const Case cases[] = {
      {"the lift", Endpoint(kRemote.m_ident, 0), true},
      {"a device of the lift", Endpoint(kRemote.m_ident, 7), true},
      {"identifier 0, sub-number 0", Endpoint(0, 0), true},
      {"identifier 0, another sub-number", Endpoint(0, 1), false},
      {"another station", Endpoint(kRemote.m_ident + 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(W().m_receiver.FindSender(c.endpoint), c.found ? &W().m_sender : nullptr);
  }
}

// Failures are counted in the window, yet the post comes from SendFrame, which looks at the count
// after a send. Two lost frames therefore stay silent until a third goes out.
TEST_F(NetV7Test, TwoFailedSendsPostTheFailureOnceAtTheNextSend) {
  W().m_sender.SetClock(W().m_ticks);
  W().m_sender.Start();  // no route: nothing leaves the process
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(W().m_sender.Put(Ordinary(0)));
  // The sending thread fills the window in its own time; ticks passed before that would not count
  // for these frames.
  ASSERT_TRUE(WaitUntil([&] { return W().m_sender.Window().InFlight() == 2; }));
  // Five sends 2,000 ms apart span 8,000 ms, which is 80 ticks of 100 ms; the 81st lies just past
  // the last send.
  ASSERT_TRUE(W().m_ticks.Advance(81));  // both given up
  ASSERT_EQ(W().m_sender.Window().FailedSends(), 2u);
  EXPECT_EQ(W().m_sink.Count(vexo::kMsgSendFailsV7), 0u);

  // SendFrame now finds a count of 2, above its limit of 1, sets it back to 0 and calls Notify.
  ASSERT_TRUE(W().m_sender.Put(Ordinary(1)));
  ASSERT_TRUE(WaitUntil([&] { return W().m_sink.Count(vexo::kMsgSendFailsV7) == 1; }));
  EXPECT_EQ(W().m_sender.Window().FailedSends(), 0u);
  EXPECT_EQ(W().m_sink.Posted(), (std::vector<PostedMessage>{{vexo::kMsgSendFailsV7, 0, 0}}));
  // 20 ticks are one interval of 2,000 ms, so the frame passes through SendFrame again, this time
  // with a count of 0.
  ASSERT_TRUE(W().m_ticks.Advance(20));  // a resend alone posts nothing more
  EXPECT_EQ(W().m_sink.Count(vexo::kMsgSendFailsV7), 1u);
}

TEST_F(NetV7Test, LogLinesOfTheLink) {
  CPackV7 frame(kOwn, kLift);  // kind 4, subkind 0, L = 13
  Bytes wire(kMaxScrambledV7);
  ASSERT_EQ(frame.Scramble(wire, kLiftKey, 0x5A), 16u);  // writes the CRC behind the header
  // Taken from the frame itself, where the CRC follows the header at L = 13. The counts of 15
  // below are those 13 bytes and the two of the CRC.
  const std::wstring crc = vexo::Format(L" %02X %02X", frame.m_frame[13], frame.m_frame[14]);
  const std::uint8_t bytes[] = {0x01, 0xAB};

  W().m_sender.LogSent(kLift, kUnitAddr, frame, 15);
  W().m_receiver.LogRecv(W().m_sender, SockAddrV4::FromOctets(10, 0, 0, 5, 65535), frame, 15);
  W().m_sender.LogSent(kLift, kUnitAddr, frame, kFrameSizeV7 + 10);  // never beyond the frame
  W().m_sender.Log(L"sender text");
  W().m_receiver.Log(L"receiver text", 1);
  W().m_sender.LogHex(L"Hex", bytes, 0);
  W().m_receiver.LogHex(L"Hex", bytes, 1);

  // Kind 04, number 0, acknowledgement 0, then each end as sub-number and three bytes, lowest
  // first: 00 with 4E 61 BC is 0xBC614E = 12345678, FF with E1 10 00 is 0x10E1 = 4321. The last
  // byte is the subkind.
  const std::wstring header = L" 04 00 00 00 4E 61 BC FF E1 10 00 00 00";  // 12345678.0 to 4321.255
  const auto lines = W().LogLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], L"> 4321.255 192.168.1.20:7001 " + header + crc);
  EXPECT_EQ(lines[1], L"< 4321.255 10.0.0.5:65535 " + header + crc);
  // Every byte takes three characters, a space and two digits, and the count is capped at
  // kFrameSizeV7 although ten more were asked for.
  EXPECT_EQ(lines[2].size(), std::wstring(L"> 4321.255 192.168.1.20:7001 ").size() + 3 * kFrameSizeV7);
  EXPECT_EQ(lines[3], L"sender text");
  EXPECT_EQ(lines[4], L"receiver text");
  EXPECT_EQ(lines[5], L"Hex 01 AB");
  EXPECT_EQ(lines[6], L"Hex 01 AB");
}

// A tool's identification request carries the unit's link key as its data: the window link's
// log lines write those bytes as "**" whichever way the frame goes; header, CRC and every other
// frame stay readable.
TEST_F(NetV7Test, LogLinesNeverShowALinkKey) {
  // Builds a frame of 13 header bytes, one command byte and the data. With a 16-byte key L is 30,
  // which is where the comparison of the reply's body ends.
  const auto command = [](std::uint8_t commandByte, std::span<const std::uint8_t> data) {
    CPackV7 f(kOwn, kLift);
    f.m_subkind = 3;
    f.PackHeader();
    Bytes body = {commandByte};
    body.insert(body.end(), data.begin(), data.end());
    EXPECT_TRUE(f.AppendData(body));
    Bytes wire(kMaxScrambledV7);
    EXPECT_GT(f.Scramble(wire, kLiftKey, 0x5A), 0u);  // writes the CRC
    return f;
  };
  const std::span<const std::uint8_t> key(kLiftKey.m_key);
  const std::wstring header = L" 04 00 00 00 4E 61 BC FF E1 10 00 00 03";
  const auto hex = [](const CPackV7& f, std::size_t from, std::size_t to) {
    std::wstring out;
    for (std::size_t i = from; i < to; ++i) out += vexo::Format(L" %02X", f.m_frame[i]);
    return out;
  };
  std::wstring stars;
  for (int i = 0; i < 16; ++i) stars += L" **";
  struct Case {
    const char* name;
    CPackV7 frame;
    std::wstring body;  // behind the header, up to L
  };
  // Both frames hold the same 16 bytes and differ in the command byte, so the masking must go by
  // the command and not by the value.
  const CPackV7 request = command(0x80, key);
  const CPackV7 reply = command(0x00, key);  // a list reply: no key in it
  const Case cases[] = {
      {"identification request with the key", request, L" 80" + stars},
      {"reply of the same command", reply, hex(reply, 13, 30)},
  };
  std::size_t at = 0;  // the case's first line: the log keeps every line so far
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = static_cast<std::size_t>(c.frame.m_len);
    W().m_sender.LogSent(kLift, kUnitAddr, c.frame, n + 2);
    W().m_receiver.LogRecv(W().m_sender, kUnitAddr, c.frame, n + 2);
    // LogHex gets L bytes without the CRC, so its lines end with the body, unlike the two above.
    W().m_receiver.LogHex(L"Hex", std::span(c.frame.m_frame.data(), n), 1);
    W().m_sender.LogHex(L"Hex", std::span(c.frame.m_frame.data(), n), 1);
    const auto lines = W().LogLines();
    ASSERT_EQ(lines.size(), at + 4);
    const std::wstring crc = hex(c.frame, n, n + 2);
    EXPECT_EQ(lines[at], L"> 4321.255 192.168.1.20:7001 " + header + c.body + crc);
    EXPECT_EQ(lines[at + 1], L"< 4321.255 192.168.1.20:7001 " + header + c.body + crc);
    EXPECT_EQ(lines[at + 2], L"Hex" + header + c.body);
    EXPECT_EQ(lines[at + 3], L"Hex" + header + c.body);
    at += 4;
  }
}

TEST_F(NetV7Test, ErrorReportsGoToTheLogAndAnErrorBox) {
  ShownErrors shown;
  W().m_sender.ReportError(L"CReceivV7::Send sendto()", 2);
  EXPECT_TRUE(W().m_receiver.OnPeerReset(L"10.0.0.5:7001 - ", 10054));
  // An empty datagram counts as a reset too.
  EXPECT_TRUE(W().m_receiver.OnDatagram({}, kUnitAddr));

  // A reset with a code shows text 41094 together with 10054; the empty datagram brings no code
  // and shows the text alone.
  const std::wstring reset = vexo::test::Pinned(41094);
  const std::vector<std::wstring> want = {L"CReceivV7::Send sendto(): 2 (0x2) - No such file or directory",
                                          FormatWinError(reset, 10054), reset};
  EXPECT_EQ(W().LogLines(), want);
  EXPECT_EQ(shown.Texts(), want);
}

TEST_F(NetV7Test, ProgramNameIsTheConsoles) { EXPECT_EQ(W().m_receiver.ProgName(), L"Zarvo"); }

// Through a real socket: the list request reaches the unit, and the answers of the unit and of
// one of its devices reach the window's queue.
TEST_F(NetV7Test, UnitAnswersReachTheWindow) {
  struct Case {
    const char* name;
    bool cloud;
  };
  const Case cases[] = {{"directly, scrambled", false}, {"through the cloud, enciphered", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window with its own folder per case keeps the log lines of the two runs apart.
    m_window = std::make_unique<TestWindow>(m_dir / c.name);
    W().m_cloud = c.cloud;
    // Port 0 lets the system choose. The receiver has to be started before the arguments are
    // built, because the unit is told the port it got.
    W().m_receiver.SetLocal(SockAddrV4::Loopback(0));
    W().m_receiver.Start();
    std::vector<std::string> args = {"--ident",       std::to_string(kRemote.m_ident),
                                     "--key",         vexo::ToUtf8(kLiftKeyHex),
                                     "--list-answer", "0,5",
                                     "--peer",        std::to_string(W().m_receiver.BoundAddress().Port()),
                                     "--to",          std::to_string(kOwn.m_ident)};
    if (c.cloud) args.push_back("--encipher");
    UnitSimProcess sim(args);
    ASSERT_NE(sim.Port(), 0);
    // Both routes lead to the same unit; the encipher setting decides which one SendFrame uses.
    W().m_sender.SetDirect(SockAddrV4::Loopback(sim.Port()));
    W().m_sender.SetRelay(SockAddrV4::Loopback(sim.Port()));
    W().m_sender.SetEncipher(c.cloud);
    // This clock is never advanced here, so no resend can add a line or a frame to the counts
    // below.
    W().m_sender.SetClock(W().m_ticks);
    W().m_sender.Start();

    CPackV7 request(kOwn, kLift);
    request.m_kind = 4;
    request.m_subkind = 3;
    request.PackHeader();
    const std::uint8_t data[] = {0x80};
    ASSERT_TRUE(request.AppendData(data));
    ASSERT_TRUE(W().m_sender.Put(request));

    // The first number is 1, as m_lastSeq of a new sender is 0.
    ASSERT_TRUE(sim.WaitLines(Line("RX", {{"kind", 4}, {"sub", 3}, {"seq", 1}}), 1));
    // The unit's acknowledgement is a frame for the window too; the window ignores it.
    // The message is posted just after the frame is queued, so wait for both.
    ASSERT_TRUE(
        WaitUntil([&] { return W().m_frames.Size() == 3 && W().m_sink.Count(vexo::kMsgFramesV7) == 3; }));
    EXPECT_EQ(W().m_sender.Window().InFlight(), 0u);
    // Three frames are expected: the acknowledgement first, then one answer each from sub-numbers
    // 0 and 5, in the order given to --list-answer.
    const auto ack = W().m_frames.Get();
    EXPECT_EQ(ack->m_subkind, 0);
    EXPECT_EQ(ack->m_ack, 1);
    std::vector<std::uint32_t> subs;
    while (auto f = W().m_frames.Get()) {
      EXPECT_EQ(f->m_kind, 4);
      EXPECT_EQ(f->m_subkind, 3);
      EXPECT_EQ(f->m_command, 0);
      EXPECT_EQ(f->m_commandFlag, 0);
      EXPECT_EQ(f->m_frame[14], 7);
      subs.push_back(f->m_source.m_sub);
    }
    EXPECT_EQ(subs, (std::vector<std::uint32_t>{0, 5}));
    EXPECT_EQ(W().m_sink.Count(vexo::kMsgSendFailsV7), 0u);
    W().m_sender.Stop();
    W().m_receiver.Stop();
    // The answers come from 4321.0 and 4321.5, yet their lines show 4321.255: the log names the
    // link's remote and not the frame's source.
    for (const auto& line : W().LogLines())  // only frame lines: no check refused anything
      EXPECT_TRUE(line.starts_with(L"> 4321.255 127.0.0.1:") || line.starts_with(L"< 4321.255 127.0.0.1:"))
          << vexo::ToUtf8(line);
  }
}

}  // namespace
