// The V7 sender and receiver against the lift-unit simulator over UDP on 127.0.0.1.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/testsupport/V7TestPair.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"
#include "platform/text/Text.h"

namespace {

using vexo::SockAddrV4;
using vexo::test::Field;
using vexo::test::FieldText;
using vexo::test::kOwn;
using vexo::test::kRemote;
using vexo::test::Line;
using vexo::test::LogRecord;
using vexo::test::ManualTicks;
using vexo::test::Ordinary;
using vexo::test::TestReceiverV7;
using vexo::test::TestSenderV7;
using vexo::test::UnitSimProcess;
using vexo::test::WaitUntil;

// Used in two forms: parsed into the sender's key, and passed as text on the simulator's command
// line. Both must come from this one string or the keys differ.
const wchar_t kUnitKeyHex[] = L"00112233445566778899AABBCCDDEEFF";

// Stands outside Link because the default member initializers of a nested type could not yet be
// used by the constructor's default argument. An empty key means the default key is used.
struct LinkSettings {
  CLinkKey key;
  bool encipher = false;
};

// One console link to one simulated unit.
class Link {
 public:
  using Settings = LinkSettings;

  // The order is fixed by the ports: the receiver must be started before its port is known, the
  // simulator needs that port as its peer, and the sender needs the simulator's port as its route.
  // The sender starts last, once the receiver knows it.
  explicit Link(std::vector<std::string> simArgs, Settings settings = {}) {
    // Port 0 lets the system choose a free one, so BoundAddress is asked for the real port after
    // Start.
    m_receiver.SetLocal(SockAddrV4::Loopback(0));
    m_receiver.SetOwn(kOwn);
    m_receiver.SetDefaultKey(CLinkKey{vexo::GetSystemKeys().defaultLinkKey});
    m_receiver.SetCloud(settings.encipher);
    m_receiver.SetLiftKey(settings.key);
    m_receiver.Start();
    simArgs.insert(simArgs.end(),
                   {"--ident", std::to_string(kRemote.m_ident), "--to", std::to_string(kOwn.m_ident),
                    "--peer", std::to_string(m_receiver.BoundAddress().Port()), "--lifetime", "60"});
    m_sim = std::make_unique<UnitSimProcess>(simArgs);
    m_sender.SetRemote(kRemote);
    m_sender.SetLinkKey(settings.key);
    m_sender.SetEncipher(settings.encipher);
    const SockAddrV4 route = SockAddrV4::Loopback(m_sim->Port());
    m_sender.SetDirect(route);
    m_sender.SetRelay(route);
    m_sender.SetClock(m_ticks);
    m_receiver.AddSender(m_sender);
    m_sender.Start();
  }
  // The sender stops first, while receiver and simulator still run, because its Stop sends a
  // goodbye. The simulator is the last member declared, so it goes before the objects above it,
  // after both have stopped.
  ~Link() {
    m_sender.Stop();
    m_receiver.Stop();
  }

  UnitSimProcess& Sim() { return *m_sim; }
  void Ticks(int n) { ASSERT_TRUE(m_ticks.Advance(n)); }

  ManualTicks m_ticks;
  LogRecord m_log;
  TestReceiverV7 m_receiver{m_log};
  TestSenderV7 m_sender{m_receiver, m_log};

 private:
  std::unique_ptr<UnitSimProcess> m_sim;
};

TEST(V7Link, FramesGoUnderTheLinkKeyOrTheDefaultKey) {
  const CLinkKey unitKey = CLinkKey::FromHexDigits(kUnitKeyHex);
  const std::string hex = vexo::ToUtf8(kUnitKeyHex);
  struct Case {
    const char* name;
    Link::Settings settings;
    std::vector<std::string> sim;
    bool understood;
  };
  const Case cases[] = {
      {"no key of its own: the default key", {}, {}, true},
      {"the unit's key", {unitKey}, {"--key", hex}, true},
      {"a key the unit does not hold", {unitKey}, {}, false},
      {"block-enciphered", {{}, true}, {"--encipher"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link link(c.sim, c.settings);
    ASSERT_NE(link.Sim().Port(), 0);
    ASSERT_TRUE(link.m_sender.Put(Ordinary(1)));
    // Either line ends the wait: RX for a frame the unit could read, BAD for one it could not.
    // Waiting for RX alone would run into the timeout in the case with the wrong key.
    ASSERT_TRUE(link.Sim().WaitLines(
        [](const std::string& l) { return l.rfind("RX", 0) == 0 || l.rfind("BAD", 0) == 0; }, 1));
    EXPECT_EQ(link.Sim().Matching(Line("RX", {{"seq", 1}, {"kind", 4}, {"sub", 1}})).size(),
              c.understood ? 1u : 0u);
    if (c.understood) {  // and its acknowledgement comes back through the same key
      // The clock is not advanced here, so the window can empty only through an acknowledgement,
      // not by giving up.
      EXPECT_TRUE(WaitUntil([&] { return link.m_sender.Window().InFlight() == 0; }));
      EXPECT_TRUE(link.m_log.Lines().empty());
    }
  }
}

TEST(V7Link, FiveFramesInFlightTheSixthWaitsForAnAcknowledgement) {
  Link link({"--no-ack"});
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(link.m_sender.Put(Ordinary(static_cast<std::uint8_t>(i))));
  ASSERT_TRUE(link.Sim().WaitLines(Line("RX", {{"kind", 4}, {"sub", 1}}), 5));
  // Five are out and the sixth is held, which leaves one of seven queued. Only then does the
  // missing RX line for 6 mean something.
  ASSERT_TRUE(WaitUntil([&] { return link.m_sender.QueueSize() == 1; }));
  EXPECT_EQ(link.m_sender.Window().InFlightNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(link.Sim().Matching(Line("RX", {{"seq", 6}})).empty());

  link.Sim().Command("ack 1");
  ASSERT_TRUE(link.Sim().WaitLines(Line("RX", {{"seq", 6}}), 1));
  EXPECT_EQ(link.m_sender.Window().InFlightNumbers(), (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST(V7Link, ResendsWhatTheUnitMissed) {
  // The unit drops number 1 twice, so the third send, at tick 40, is the first it takes.
  Link link({"--drop-seq", "1:2"});
  ASSERT_TRUE(link.m_sender.Put(Ordinary(9)));
  ASSERT_TRUE(link.Sim().WaitLines(Line("DROP", {{"seq", 1}}), 1));
  link.Ticks(20);
  ASSERT_TRUE(link.Sim().WaitLines(Line("DROP", {{"seq", 1}}), 2));
  // One tick short of the next resend: the frame must not have arrived yet.
  link.Ticks(19);
  EXPECT_TRUE(link.Sim().Matching(Line("RX", {{"seq", 1}})).empty());
  link.Ticks(1);
  ASSERT_TRUE(link.Sim().WaitLines(Line("RX", {{"seq", 1}}), 1));
  EXPECT_TRUE(WaitUntil([&] { return link.m_sender.Window().InFlight() == 0; }));
  EXPECT_EQ(link.m_sender.SentCount(), 3u);
}

TEST(V7Link, EveryFrameArrivesDespiteRandomLoss) {
  // The fixed seed keeps the simulator's random choices repeatable.
  Link link({"--drop", "0.2", "--seed", "11"});
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(link.m_sender.Put(Ordinary(static_cast<std::uint8_t>(i))));
  ASSERT_TRUE(WaitUntil([&] { return link.m_sender.SentCount() >= 5; }));
  // Each round of ticks resends what is still unanswered.
  for (int round = 0; round < 5 && link.m_sender.Window().InFlight() > 0; ++round) {
    // Gives acknowledgements real time to arrive before the clock moves. The result is ignored, as
    // whatever is still open is resent by the next 20 ticks.
    WaitUntil([&] { return link.m_sender.Window().InFlight() == 0; }, std::chrono::milliseconds(300));
    link.Ticks(20);
  }
  // Frames given up leave the window too, so an empty window alone does not prove arrival; the
  // unit's own lines below do.
  ASSERT_TRUE(WaitUntil([&] { return link.m_sender.Window().InFlight() == 0; }));
  // The unit's lines reach the test through a pipe, so a frame it took may show a moment later.
  std::set<long> got;
  WaitUntil([&] {
    got.clear();
    // A frame whose acknowledgement was lost is received more than once; the set counts its number
    // once.
    for (const auto& l : link.Sim().Matching(Line("RX", {{"sub", 1}}))) got.insert(Field(l, "seq"));
    return got.size() == 5;
  });
  EXPECT_EQ(got, (std::set<long>{1, 2, 3, 4, 5}));
}

TEST(V7Link, StopSendsTheGoodbyeWithTheOwnAddress) {
  Link link({});
  link.m_sender.Stop();
  ASSERT_TRUE(link.Sim().WaitLines(Line("BYE"), 1));
  const std::string bye = link.Sim().Matching(Line("BYE")).front();
  EXPECT_EQ(Field(bye, "kind"), 3);
  EXPECT_EQ(Field(bye, "sub"), 4);
  EXPECT_EQ(Field(bye, "seq"), 0);
  EXPECT_EQ(Field(bye, "len"), 17);
  EXPECT_EQ(FieldText(bye, "src"), "12345678.0");
  EXPECT_EQ(FieldText(bye, "dst"), "4321.0");
  // After a leading 00 comes the own identifier, low byte first: 12345678 is hex BC614E, sent as
  // 4E 61 BC.
  EXPECT_EQ(FieldText(bye, "data"), "004E61BC");
}

TEST(V7Link, UnitFramesAreDeliveredOnceThroughDuplicationReorderingAndDelay) {
  Link link({"--dup", "--reorder", "--delay", "5"});
  for (int seq = 1; seq <= 3; ++seq)
    link.Sim().Command("send 4 1 " + std::to_string(seq) + " 0 0321" + std::to_string(seq) + "0");
  // Every copy is acknowledged, the repeated ones too.
  ASSERT_TRUE(link.Sim().WaitLines(Line("RX", {{"kind", 4}, {"sub", 0}}), 6));
  // Read after six acknowledgements, two for each of the three frames, so the second copies have
  // arrived as well and would show here if they were delivered.
  const auto delivered = link.m_receiver.Delivered();
  ASSERT_EQ(delivered.size(), 3u);
  // Reordering leaves the order of arrival open, so the numbers are compared as a set.
  std::set<int> seqs;
  for (const auto& f : delivered) seqs.insert(f.m_seq);
  EXPECT_EQ(seqs, (std::set<int>{1, 2, 3}));
  EXPECT_TRUE(link.m_log.Lines().empty());
}

TEST(V7Link, UnitGoodbyeReachesTheOwner) {
  Link link({});
  link.Sim().Command("bye");
  ASSERT_TRUE(WaitUntil([&] { return link.m_receiver.DeliveredCount() == 1; }));
  const CPackV7 bye = link.m_receiver.Delivered().front();
  EXPECT_EQ(bye.m_kind, 3);
  EXPECT_EQ(bye.m_subkind, 4);
  EXPECT_EQ(bye.m_len, 17);
  // The identifier lies low byte first in bytes 14 to 16: 4321 is E1 10 00, that is 225 + 16 *
  // 256.
  EXPECT_EQ(bye.m_frame[14] | (bye.m_frame[15] << 8) | (bye.m_frame[16] << 16), kRemote.m_ident);
}

}  // namespace
