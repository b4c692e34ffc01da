/*
 * Drives a running V7 receiver with hand-built frames and checks what it delivers, logs,
 * acknowledges and remembers. Most tests build a frame, scramble or encipher it under a key, and
 * pass it with a source address straight to the receiver's datagram handler; the over-long
 * datagram test goes through a real socket instead. The fixture joins one receiver, one sender for
 * the remote station, a log record and a clock that moves when the test advances it, so the time
 * limits can be checked to the millisecond. Expected log lines are built from the same pinned
 * texts and compared whole.
 */
#include "common/link/v7/ReceivV7.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/log/BaseLog.h"
#include "common/link/testsupport/PinnedTexts.h"
#include "common/link/testsupport/V7TestPair.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using vexo::Format;
using vexo::SockAddrV4;
using vexo::test::DrivenClock;
using vexo::test::Enciphered;
using vexo::test::Endpoint;
using vexo::test::kOwn;
using vexo::test::kRemote;
using vexo::test::LogRecord;
using vexo::test::Scrambled;
using vexo::test::TestReceiverV7;
using vexo::test::TestSenderV7;
using vexo::test::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

CLinkKey DefaultKey() { return CLinkKey{vexo::GetSystemKeys().defaultLinkKey}; }
// A second key, different from the installation's default. It serves as a station's own key in
// some tests and as the key carried by a client's frames in others.
CLinkKey UnitKey() { return CLinkKey::FromHexDigits(L"00112233445566778899AABBCCDDEEFF"); }

// The fields are set before PackHeader writes the header, and the data is appended after it. The
// last data byte repeats the number, so frames with different numbers also differ in content,
// while two calls with the same arguments give the same frame, which is what a resend looks like.
// Number 0 suits tests that are not about repeats: the table of checks below delivers it several
// times.
CPackV7 Frame(int seq, CEndpointV7 source = kRemote, CEndpointV7 target = kOwn) {
  CPackV7 f(source, target);
  f.m_kind = 4;
  f.m_subkind = 1;
  f.m_seq = seq;
  f.PackHeader();
  const std::uint8_t data[] = {3, 0x21, static_cast<std::uint8_t>(seq)};
  EXPECT_TRUE(f.AppendData(data));
  return f;
}

// The frame buffer may be longer than the frame, so only its first m_len bytes are taken. These
// are the plain bytes, before scrambling, which the log lines for misaddressed, unknown and
// disabled stations show in hex.
Bytes FrameBytes(const CPackV7& f) { return Bytes(f.m_frame.begin(), f.m_frame.begin() + f.m_len); }

std::wstring Res(std::uint32_t id) { return vexo::test::Pinned(id); }

class ReceivV7Test : public ::testing::Test {
 protected:
  // The receiver is running before the sender is added, and the sender has its remote identifier,
  // route and clock before it starts. Both binds use port 0, so the system picks free ports. The
  // ASSERT checks matter because the station's address is dereferenced right after them and is the
  // route which later tests compare against.
  void SetUp() override {
    ASSERT_FALSE(m_station.Open().Failed());
    ASSERT_FALSE(m_station.Bind(SockAddrV4::Loopback(0)).Failed());
    m_stationAddr = *m_station.LocalAddress();
    m_receiver.SetOwn(kOwn);
    m_receiver.SetDefaultKey(DefaultKey());
    m_receiver.SetLocal(SockAddrV4::Loopback(0));
    m_receiver.SetClock(m_clock);
    m_receiver.Start();
    m_receiver.AddSender(m_sender);
    m_sender.SetRemote(kRemote);
    m_sender.SetDirect(m_stationAddr);
    m_sender.SetClock(m_clock);  // its ticks pass only when the test says
    m_sender.Start();
  }

  // Calls the receiver's handler on the test's own thread, so a test can look at the log and the
  // delivered count as soon as this returns. The handler is expected to return true even for
  // datagrams it drops, including an empty one.
  void Feed(const Bytes& datagram) { Feed(datagram, m_stationAddr); }
  void Feed(const Bytes& datagram, const SockAddrV4& from) {
    EXPECT_TRUE(m_receiver.OnDatagram(datagram, from));
  }
  void FeedNumbered(int seq) { Feed(Scrambled(Frame(seq), DefaultKey())); }

  // The receiver's empty frames that acknowledged these numbers, in order.
  std::vector<int> AcksSent() const {
    // An empty frame of kind 4, subkind 0 counts as an acknowledgement; other frames the sender
    // sent are passed over.
    std::vector<int> out;
    for (const auto& f : m_sender.Sent())
      if (f.m_kind == 4 && f.m_subkind == 0) out.push_back(f.m_ack);
    return out;
  }

  // Members are destroyed in reverse order, so the sender goes before the receiver it was built
  // with, and both go before the log and the clock. Keep this order when adding members.
  DrivenClock m_clock;
  vexo::UdpSocket m_station;
  SockAddrV4 m_stationAddr;
  LogRecord m_log;
  TestReceiverV7 m_receiver{m_log};
  TestSenderV7 m_sender{m_receiver, m_log};
};

TEST_F(ReceivV7Test, DropsWhatFailsTheChecksWithItsLogLine) {
  // Same port but another IP, while the next address has the same IP but another port. The fixed
  // address cases need the two apart, because a change of IP is refused and a change of port is
  // not.
  const SockAddrV4 other = SockAddrV4::FromOctets(127, 0, 0, 2, m_stationAddr.Port());
  const SockAddrV4 otherPort = SockAddrV4::Loopback(static_cast<std::uint16_t>(m_stationAddr.Port() + 1));
  const std::wstring src = kRemote.ToText();
  const auto o = m_stationAddr.Octets();
  const unsigned port = m_stationAddr.Port();
  // One bit is flipped after scrambling, so the datagram keeps its length but fails the CRC. The
  // expected line shows these damaged bytes, since no decoded frame exists to show.
  Bytes badCrc = Scrambled(Frame(0), DefaultKey());
  badCrc[5] ^= 0x40;
  CPackV7 elsewhere = Frame(0, kRemote, Endpoint(7777));
  CPackV7 unknown = Frame(0, Endpoint(5555));

  // One row: how to set up the station, what arrives from where, and the outcome. The configure
  // step runs just before the datagram is fed, and the loop undoes it afterwards.
  struct Case {
    const char* name;
    std::function<void(CSendV7&, TestReceiverV7&)> configure;
    Bytes datagram;
    SockAddrV4 from;
    std::wstring line;  // empty: nothing logged
    bool delivered;
  };
  const auto none = [](CSendV7&, TestReceiverV7&) {};
  // Both sides are set: with the lift key alone, as in the "unkeyed station, another key" row, a
  // frame under that key is refused with text 43471.
  const auto keyed = [](CSendV7& s, TestReceiverV7& r) {
    s.SetLinkKey(UnitKey());
    r.SetLiftKey(UnitKey());
  };
  // The sender and the receiver must agree on enciphering. When only the receiver is switched to
  // cloud, an enciphered frame from this station is refused with text 43301.
  const auto cloud = [](CSendV7& s, TestReceiverV7& r) {
    s.SetEncipher(true);
    r.SetCloud(true);
  };
  // The two key texts tell apart a station that has its own key and got a frame under a different
  // one (43472) and a station without a key that got a frame under something other than the
  // default (43471). The 14-byte datagram is dropped without a line, unlike the one with a bad
  // CRC.
  const std::vector<Case> cases = {
      {"accepted", none, Scrambled(Frame(0), DefaultKey()), m_stationAddr, L"", true},
      {"14 bytes", none, Bytes(14, 0x55), m_stationAddr, L"", false},
      {"CRC fails", none, badCrc, m_stationAddr,
       CBaseLog::PutHex(Format(Res(43308), o[0], o[1], o[2], o[3], port), badCrc), false},
      {"keyed station, default key", keyed, Scrambled(Frame(0), DefaultKey()), m_stationAddr,
       Format(Res(43472), src), false},
      {"keyed station, its key", keyed, Scrambled(Frame(0), UnitKey()), m_stationAddr, L"", true},
      {"unkeyed station, another key", [](CSendV7&, TestReceiverV7& r) { r.SetLiftKey(UnitKey()); },
       Scrambled(Frame(0), UnitKey()), m_stationAddr, Format(Res(43471), src), false},
      {"enciphered, wrong carried key",
       [&](CSendV7& s, TestReceiverV7& r) {
         keyed(s, r);
         cloud(s, r);
       },
       Enciphered(Frame(0), DefaultKey()), m_stationAddr, Format(Res(43472), src), false},
      {"enciphered, its key",
       [&](CSendV7& s, TestReceiverV7& r) {
         keyed(s, r);
         cloud(s, r);
       },
       Enciphered(Frame(0), UnitKey()), m_stationAddr, L"", true},
      {"enciphered to an unkeyed station, another key", cloud, Enciphered(Frame(0), UnitKey()), m_stationAddr,
       Format(Res(43471), src), false},
      {"cloud station, scrambled frame", cloud, Scrambled(Frame(0), DefaultKey()), m_stationAddr,
       Format(Res(43300), src, o[0], o[1], o[2], o[3], port), false},
      {"direct station, enciphered frame", [](CSendV7&, TestReceiverV7& r) { r.SetCloud(true); },
       Enciphered(Frame(0), DefaultKey()), m_stationAddr,
       Format(Res(43301), src, o[0], o[1], o[2], o[3], port), false},
      {"fixed address, another IP", [](CSendV7& s, TestReceiverV7&) { s.SetFixedAddress(true); },
       Scrambled(Frame(0), DefaultKey()), other, Format(Res(43302), src, 127, 0, 0, 2) + m_stationAddr.Text(),
       false},
      {"fixed address, another port", [](CSendV7& s, TestReceiverV7&) { s.SetFixedAddress(true); },
       Scrambled(Frame(0), DefaultKey()), otherPort, L"", true},
      {"addressed elsewhere", none, Scrambled(elsewhere, DefaultKey()), m_stationAddr,
       CBaseLog::PutHex(Format(Res(43306), src, L"7777.0", o[0], o[1], o[2], o[3]), FrameBytes(elsewhere)),
       false},
      {"unknown station", none, Scrambled(unknown, DefaultKey()), m_stationAddr,
       CBaseLog::PutHex(Format(Res(41095), L"5555.0", o[0], o[1], o[2], o[3]), FrameBytes(unknown)), false},
      {"disabled link", [](CSendV7& s, TestReceiverV7&) { s.SetDisabled(true); },
       Scrambled(Frame(0), DefaultKey()), m_stationAddr,
       CBaseLog::PutHex(
           Format(L"Pack from disable link Ident %s - %d.%d.%d.%d:%u", src, o[0], o[1], o[2], o[3], port),
           FrameBytes(Frame(0))),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.configure(m_sender, m_receiver);
    m_log.Clear();
    // Without this step a line that repeats the previous one from the same address would be held
    // back and counted instead of written.
    m_clock.Advance(std::chrono::milliseconds(vexo::RepeatLines::kPeriodMs));  // each line its own
    // The count runs on through all rows, so each row is judged by the difference.
    const std::size_t before = m_receiver.DeliveredCount();
    Feed(c.datagram, c.from);
    if (c.line.empty())
      EXPECT_TRUE(m_log.Lines().empty()) << vexo::ToUtf8(m_log.Lines().front());
    else
      EXPECT_EQ(m_log.Lines(), std::vector<std::wstring>{c.line});
    EXPECT_EQ(m_receiver.DeliveredCount() - before, c.delivered ? 1u : 0u);
    // Back to the plain station.
    m_sender.SetLinkKey(CLinkKey{});
    m_sender.SetEncipher(false);
    m_sender.SetFixedAddress(false);
    m_sender.SetDisabled(false);
    m_receiver.SetCloud(false);
    m_receiver.SetLiftKey(CLinkKey{});
  }
  for (const auto& line : m_log.Lines()) EXPECT_EQ(line.find(UnitKey().ToHex()), std::wstring::npos);
}

// A flood of bad datagrams from one sender gives one line a second with the count; another
// sender's line and the lines of other kinds still come at once.
TEST_F(ReceivV7Test, RepeatedErrorLinesOfOneSenderAreCountedOnceASecond) {
  // The port is the same, so the IP alone makes this a different sender for the repeat counting.
  const SockAddrV4 second = SockAddrV4::FromOctets(127, 0, 0, 2, m_stationAddr.Port());
  Bytes bad = Scrambled(Frame(0), DefaultKey());
  bad[5] ^= 0x40;
  const auto undecodable = [&](const SockAddrV4& from) {
    const auto o = from.Octets();
    return CBaseLog::PutHex(Format(Res(43308), o[0], o[1], o[2], o[3], from.Port()), bad);
  };
  // The text without the hex dump: the summary lines quote this part and not the bytes.
  const std::wstring firstText = Format(Res(43308), 127, 0, 0, 1, m_stationAddr.Port());
  // The first of the 50 is written at once and the other 49 are counted, which is the number in
  // the later summary. The second address and the disabled link each add a line of their own,
  // giving three.
  for (int i = 0; i < 50; ++i) Feed(bad);
  Feed(bad, second);
  m_sender.SetDisabled(true);
  Feed(Scrambled(Frame(0), DefaultKey()));
  m_sender.SetDisabled(false);
  ASSERT_EQ(m_log.Lines().size(), 3u);
  EXPECT_EQ(m_log.Lines()[0], undecodable(m_stationAddr));
  EXPECT_EQ(m_log.Lines()[1], undecodable(second));

  // At 999 ms the summary is still held back; the further millisecond completes the second and the
  // fourth line appears. The three datagrams that follow get no line of their own and come out as
  // a summary of 3 when the receiver stops.
  m_clock.Advance(std::chrono::milliseconds(999));
  Feed(Scrambled(Frame(0), DefaultKey()));
  EXPECT_EQ(m_log.Lines().size(), 3u);
  m_clock.Advance(std::chrono::milliseconds(1));
  for (int i = 0; i < 3; ++i) Feed(bad);  // the next second counts afresh
  ASSERT_EQ(m_log.Lines().size(), 4u);
  EXPECT_EQ(m_log.Lines()[3], vexo::RepeatLines::Summary(firstText, 49));
  m_receiver.Stop();  // what is still counted is written as the receiver stops
  ASSERT_EQ(m_log.Lines().size(), 5u);
  EXPECT_EQ(m_log.Lines()[4], vexo::RepeatLines::Summary(firstText, 3));
}

TEST_F(ReceivV7Test, FramesOfTheOwnIdentifierAreDropped) {
  // A sender is registered under the own identifier so that the frame cannot be dropped merely as
  // coming from an unknown station. The expected text 43307 shows that the own identifier is the
  // reason.
  TestSenderV7 self(m_receiver, m_log);
  self.SetRemote(kOwn);
  m_receiver.AddSender(self);
  const CPackV7 f = Frame(0, kOwn, kOwn);
  const auto o = m_stationAddr.Octets();
  Feed(Scrambled(f, DefaultKey()));
  EXPECT_EQ(m_log.Lines(), std::vector<std::wstring>{
                               CBaseLog::PutHex(Format(Res(43307), kOwn.ToText() + L"->" + kOwn.ToText(),
                                                       o[0], o[1], o[2], o[3], m_stationAddr.Port()),
                                                FrameBytes(f))});
  EXPECT_EQ(m_receiver.DeliveredCount(), 0u);
}

TEST_F(ReceivV7Test, ClientKeepsTheKeyItFirstCameUnder) {
  TestSenderV7 client(m_receiver, m_log);
  // The identifier lies in the client range, and that changes the key rule: a client with no key
  // yet takes the key its first frame carries, whereas the ordinary station in the table above is
  // refused for the same thing.
  const CEndpointV7 clientEnd = Endpoint(kFirstClientIdentV7 + 5);
  client.SetRemote(clientEnd);
  client.SetDirect(m_stationAddr);
  client.SetEncipher(true);
  m_receiver.AddSender(client);
  m_receiver.SetCloud(true);

  Feed(Enciphered(Frame(0, clientEnd), UnitKey()));
  EXPECT_EQ(client.LinkKey(), UnitKey());
  EXPECT_EQ(m_receiver.DeliveredCount(), 1u);

  // Someone else holding the installation's cipher key cannot take the client's place.
  Feed(Enciphered(Frame(0, clientEnd), DefaultKey()));
  EXPECT_EQ(client.LinkKey(), UnitKey());
  EXPECT_EQ(m_receiver.DeliveredCount(), 1u);
  EXPECT_EQ(m_log.Lines(), std::vector<std::wstring>{Format(Res(43472), clientEnd.ToText())});
}

TEST_F(ReceivV7Test, DeliversEachNumberedFrameOnceAndAcknowledgesEveryCopy) {
  // Each row gives the numbers in order of arrival, and the last one is the repeat. All of them
  // must be acknowledged, repeats included, so the expected acknowledgements equal the whole list
  // even where fewer frames are delivered.
  struct Case {
    const char* name;
    std::vector<int> numbers;         // received in this order
    std::chrono::milliseconds pause;  // before the last one
    std::size_t delivered;
  };
  auto run = [](int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  };
  auto then = [](std::vector<int> v, int last) {
    v.push_back(last);
    return v;
  };
  // The delivered figure is the count of distinct numbers, except in the last row. For example, 1
  // to 64 followed by 1 is 65 frames and 64 deliveries, so a number must still be remembered when
  // 63 newer ones have come. 100 to 127 is 28 numbers, and the second 101 adds nothing. After
  // 60,001 ms the same number counts as new, hence 2.
  const Case cases[] = {
      {"twice in a row", {1, 1}, {}, 1},
      {"resent after ten newer", then(run(1, 11), 1), {}, 11},
      {"resent after 63 newer", then(run(1, 64), 1), {}, 64},
      {"resent across the wrap", then(run(100, 127), 101), {}, 28},
      {"again after 60 s", {1, 1}, std::chrono::milliseconds(60001), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_sender.Stop();  // forgets what was received
    m_sender.Start();
    // AcksSent reads everything the sender has sent, so the acknowledgements of the previous row
    // must go first.
    m_sender.ClearSent();
    const std::size_t before = m_receiver.DeliveredCount();
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      // The pause falls just before the repeat; an empty pause is zero and leaves the clock where
      // it is.
      if (i + 1 == c.numbers.size()) m_clock.Advance(c.pause);
      FeedNumbered(c.numbers[i]);
    }
    EXPECT_EQ(m_receiver.DeliveredCount() - before, c.delivered);
    EXPECT_EQ(AcksSent(), c.numbers);
  }
}

// A station's farewell, of kind 3, subkind 4. It is given no number, and the source can be
// replaced so that a client can say goodbye too.
CPackV7 Goodbye(CEndpointV7 source = kRemote) {
  CPackV7 f(source, kOwn);
  f.m_kind = 3;
  f.m_subkind = 4;
  f.PackHeader();
  const std::uint8_t data[] = {0, 0x21, 0x10, 0};
  EXPECT_TRUE(f.AppendData(data));
  return f;
}

// Counts delivered frames that carry a number. The restart tests use it in place of the delivered
// count so that a goodbye between two runs does not upset their figures.
std::size_t Numbered(const std::vector<CPackV7>& frames) {
  return static_cast<std::size_t>(
      std::count_if(frames.begin(), frames.end(), [](const CPackV7& f) { return f.m_seq > 0; }));
}

// A station that runs again numbers from 1 again: its second run is delivered whole after its
// goodbye, or after a silent crash once the resend span has passed; within the span the same
// numbers are resends, delivered once.
TEST_F(ReceivV7Test, ARestartedStationIsHeardWholeAndALateResendOnce) {
  // The age is the time between the two arrivals of the same number. A repeat exactly as old as
  // the span is still a resend; one millisecond more makes it a new frame.
  struct Case {
    const char* name;
    bool goodbye;
    std::chrono::milliseconds age;  // of each number when it comes again
    std::size_t secondRun;
  };
  const auto span = std::chrono::milliseconds(vexo::kResendSpanMsV7);
  const Case cases[] = {
      {"after its goodbye", true, std::chrono::milliseconds(1000), 50},
      {"after a silent crash, once the span has passed", false, span + std::chrono::milliseconds(1), 50},
      {"resent within the span", false, span, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_sender.Stop();  // forgets what was received
    m_sender.Start();
    const std::size_t before = Numbered(m_receiver.Delivered());
    for (int seq = 1; seq <= 50; ++seq) {
      FeedNumbered(seq);
      m_clock.Advance(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(Numbered(m_receiver.Delivered()) - before, 50u);
    if (c.goodbye) Feed(Scrambled(Goodbye(), DefaultKey()));
    // The first run has already moved the clock by 50 × 20 = 1,000 ms, so this adds the remainder.
    // Number k arrives 20 × (k − 1) ms into either run, which makes every number exactly the given
    // age when it returns. In the goodbye row the age is 1,000 ms and nothing is added.
    m_clock.Advance(c.age - std::chrono::milliseconds(50 * 20));  // a run lasts 1,000 ms
    for (int seq = 1; seq <= 50; ++seq) {
      FeedNumbered(seq);
      m_clock.Advance(std::chrono::milliseconds(20));
    }
    // Taking off the first run's 50 leaves what the second run delivered.
    EXPECT_EQ(Numbered(m_receiver.Delivered()) - before - 50, c.secondRun);
  }
}

// A station stopped without its goodbye and started again 3 s later numbers from 1 within the
// resend span: its frames carry other data than the ones remembered under those numbers and are
// delivered. A resend keeps its data but may carry an acknowledgement of its own: delivered once.
TEST_F(ReceivV7Test, AStationStartedAgainAtOnceIsHeardAndAResendOnce) {
  // The first run is sent with mark 0 and acknowledgement 0. A changed mark makes the second run
  // new data, while a changed acknowledgement alone leaves it a resend, so the comparison must not
  // take in the acknowledgement number.
  struct Case {
    const char* name;
    std::uint8_t mark;  // the second run's data
    int ack;            // the second run's frames acknowledge this
    std::size_t secondRun;
  };
  const Case cases[] = {
      {"other data", 0x55, 0, 50},
      {"other data, acknowledging", 0x55, 9, 50},
      {"a resend acknowledging", 0, 9, 0},
  };
  auto frame = [](int seq, std::uint8_t mark, int ack) {
    CPackV7 f(kRemote, kOwn);
    f.m_kind = 4;
    f.m_subkind = 1;
    f.m_seq = seq;
    f.m_ack = ack;
    f.PackHeader();
    const std::uint8_t data[] = {3, 0x21, static_cast<std::uint8_t>(seq), mark};
    EXPECT_TRUE(f.AppendData(data));
    return f;
  };
  // Each number returns 1,000 + 3,000 = 4,000 ms after its first arrival. If the span were not
  // longer than that, age alone would let the second run through and the rows would no longer test
  // the data.
  ASSERT_GT(vexo::kResendSpanMsV7, 3000u + 50 * 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_sender.Stop();  // forgets what was received
    m_sender.Start();
    const std::size_t before = Numbered(m_receiver.Delivered());
    for (int seq = 1; seq <= 50; ++seq) {
      Feed(Scrambled(frame(seq, 0, 0), DefaultKey()));
      m_clock.Advance(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(Numbered(m_receiver.Delivered()) - before, 50u);
    m_clock.Advance(std::chrono::milliseconds(3000));
    for (int seq = 1; seq <= 50; ++seq) {
      Feed(Scrambled(frame(seq, c.mark, c.ack), DefaultKey()));
      m_clock.Advance(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Numbered(m_receiver.Delivered()) - before - 50, c.secondRun);
  }
}

// A client that started again comes with a new random key; once it said goodbye or was silent
// past the resend span its sender takes the new key. Until then the key it came under holds.
TEST_F(ReceivV7Test, AClientMayComeBackUnderANewKeyAfterGoodbyeOrSilence) {
  // "taken" decides both results: the sender holds the new key and the frame is delivered, or it
  // keeps the old key and the frame is dropped. As with numbered frames, silence exactly as long
  // as the span is not enough.
  struct Case {
    const char* name;
    bool goodbye;
    std::chrono::milliseconds silence;
    bool taken;
  };
  const auto span = std::chrono::milliseconds(vexo::kResendSpanMsV7);
  const Case cases[] = {
      {"after its goodbye", true, {}, true},
      {"silent past the span", false, span + std::chrono::milliseconds(1), true},
      {"silent for the span only", false, span, false},
  };
  const CLinkKey second = CLinkKey::FromHexDigits(L"0F0E0D0C0B0A09080706050403020100");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each row, so that neither a key nor remembered numbers carry over. It is
    // removed from the receiver at the end of the row, before it goes out of scope.
    TestSenderV7 client(m_receiver, m_log);
    const CEndpointV7 clientEnd = Endpoint(kFirstClientIdentV7 + 9);
    client.SetRemote(clientEnd);
    client.SetDirect(m_stationAddr);
    client.SetEncipher(true);
    m_receiver.AddSender(client);
    m_receiver.SetCloud(true);
    Feed(Enciphered(Frame(1, clientEnd), UnitKey()));
    ASSERT_EQ(client.LinkKey(), UnitKey());
    if (c.goodbye) Feed(Enciphered(Goodbye(clientEnd), UnitKey()));
    m_clock.Advance(c.silence);
    const std::size_t before = m_receiver.DeliveredCount();
    // This frame has the same number and data as the first one. When the new key is taken it must
    // still be delivered, so the numbers remembered from the client's earlier run must not hold it
    // back.
    Feed(Enciphered(Frame(1, clientEnd), second));
    EXPECT_EQ(client.LinkKey(), c.taken ? second : UnitKey());
    EXPECT_EQ(m_receiver.DeliveredCount() - before, c.taken ? 1u : 0u);
    m_receiver.SetCloud(false);
    m_receiver.RemoveSender(client);
  }
}

TEST_F(ReceivV7Test, AcknowledgementListHoldsTenForSixtySeconds) {
  // Eleven frames go into a list of ten, so number 1 falls out and 2 to 11 remain, oldest first.
  for (int seq = 1; seq <= 11; ++seq) FeedNumbered(seq);
  auto list = m_sender.AckList();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().m_seq, 2);
  EXPECT_EQ(list.back().m_seq, 11);

  // Just past sixty seconds the earlier entries are too old, and when 12 arrives it is left as the
  // only one.
  m_clock.Advance(std::chrono::milliseconds(60001));
  FeedNumbered(12);
  list = m_sender.AckList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().m_seq, 12);
}

TEST_F(ReceivV7Test, FollowsAMovingStationAtMostEveryThreeSeconds) {
  // Gives loopback addresses that differ from the station's in the port alone, which is already
  // enough to count as a move.
  auto at = [&](int offset) {
    return SockAddrV4::Loopback(static_cast<std::uint16_t>(m_stationAddr.Port() + offset));
  };
  const std::wstring src = kRemote.ToText();
  const CPackV7 toUs = Frame(0);
  const CPackV7 toNobody = Frame(0, kRemote, Endpoint(7777));
  // laterSeconds counts from the previous step, not from the start. The route is where the sender
  // should point after the step, whether or not the move was accepted.
  struct Step {
    const char* name;
    std::int64_t laterSeconds;
    CPackV7 frame;
    SockAddrV4 from;
    std::wstring line;
    SockAddrV4 route;
  };
  // The first move is made at 0 s, the attempt at 2 s is refused, and the same address is accepted
  // at 3 s, so a refused attempt does not restart the wait. The last step comes 10 s later, when
  // the wait is long over, and is refused because the frame is for a recipient that is not known
  // here.
  const std::vector<Step> steps = {
      {"first move", 0, toUs, at(1),
       Format(Res(43304), src, 127, 0, 0, 1, at(1).Port(), m_stationAddr.Text(), m_stationAddr.Port()),
       at(1)},
      {"again within 2 s", 2, toUs, at(2),
       Format(Res(43303), src, 127, 0, 0, 1, at(2).Port(), at(1).Text(), at(1).Port()), at(1)},
      {"again after 3 s", 1, toUs, at(2),
       Format(Res(43304), src, 127, 0, 0, 1, at(2).Port(), at(1).Text(), at(1).Port()), at(2)},
      {"for an unknown recipient", 10, toNobody, at(3),
       Format(Res(43305), src, 127, 0, 0, 1, at(3).Port(), at(2).Text(), at(2).Port(), L"7777.0"), at(2)},
  };
  int moves = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    m_clock.AdvanceSeconds(s.laterSeconds);
    m_log.Clear();
    Feed(Scrambled(s.frame, DefaultKey()), s.from);
    ASSERT_FALSE(m_log.Lines().empty());
    // Only the first line is compared, because a frame for another recipient may bring a further
    // line about that.
    EXPECT_EQ(m_log.Lines().front(), s.line);
    EXPECT_EQ(m_sender.Direct(), s.route);
    // A move was accepted when the expected route equals the source address, so the receiver's own
    // count should run 1, 1, 2, 2 over the four steps.
    if (s.route == s.from) ++moves;
    EXPECT_EQ(m_receiver.Moved(), moves);
  }
}

// An over-long datagram is logged and skipped: the port stays, so the stations keep their link,
// and nothing is reported as an error (which the console shows in a box).
TEST_F(ReceivV7Test, AnOverLongDatagramIsSkippedAndThePortKept) {
  // The receiver was told to bind to port 0, so the actual port has to be asked for. Keeping it
  // also lets the test see that the socket was not opened again on another port.
  const SockAddrV4 bound = m_receiver.BoundAddress();
  const SockAddrV4 to = SockAddrV4::Loopback(bound.Port());
  const Bytes huge(kFrameSizeV7 + 500, 0x5A);
  // Both datagrams go through the real socket, since the failure arises in recvfrom and calling
  // the handler directly would miss it. The ordinary frame after the long one shows that receiving
  // goes on.
  ASSERT_TRUE(m_station.SendTo(huge, to));
  ASSERT_TRUE(m_station.SendTo(Scrambled(Frame(0), DefaultKey()), to));
  // The frame arrives in the receiver's own time, so the test waits for it instead of checking at
  // once.
  ASSERT_TRUE(WaitUntil([&] { return m_receiver.DeliveredCount() == 1; }));
  EXPECT_EQ(m_receiver.BoundAddress().Port(), bound.Port());
  // 10040 is the Winsock code WSAEMSGSIZE, given when a datagram is larger than the buffer offered
  // for it.
  const std::wstring line = FormatWinError(L"CReceivV7::WinSockProc recvfrom()", 10040);
  EXPECT_EQ(m_log.Lines(), std::vector<std::wstring>{line});
}

TEST_F(ReceivV7Test, BeaconFramesOnlyRefreshTheirTime) {
  // No sender is registered for the beacon identifier, yet no unknown station line may appear: the
  // frame sets the beacon time and goes no further.
  Feed(Scrambled(Frame(0, Endpoint(kBeaconIdentV7)), DefaultKey()));
  EXPECT_EQ(m_receiver.LastBeaconTime(), m_clock.UnixSeconds());
  EXPECT_TRUE(m_log.Lines().empty());
  EXPECT_EQ(m_receiver.DeliveredCount(), 0u);
}

TEST_F(ReceivV7Test, SendToNoAddressSendsNothing) {
  const Bytes bytes(20, 1);
  // A default address stands for no destination. The call returns the full length, 20, so to the
  // caller it looks like a completed send and no error line is written.
  EXPECT_EQ(m_receiver.Send(bytes, SockAddrV4()), 20);
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(ReceivV7Test, AnEmptyDatagramReportsTheReset) {
  const auto o = m_stationAddr.Octets();
  Feed(Bytes{});
  EXPECT_EQ(m_log.Lines(), std::vector<std::wstring>{
                               Format(L"%d.%d.%d.%d:%u - ", o[0], o[1], o[2], o[3], m_stationAddr.Port()) +
                               Res(41094) + L" #0"});
}

TEST(ReceivV7Bind, ProtocolServerFailureStopsTheStart) {
  // Uses no fixture, because the fixture's setup would already have started a receiver. The
  // protocol server must be requested before Start, which is where the bind takes place.
  LogRecord log;
  TestReceiverV7 receiver(log);
  receiver.SetLocal(SockAddrV4::Loopback(0));
  receiver.SetUseProt(true, SockAddrV4::FromOctets(10, 0, 0, 1).NetworkOrder());
  try {
    receiver.Start();
    // Reached only if Start returns normally; it fails the test and leaves it, so a missing
    // exception cannot pass unnoticed.
    FAIL() << "started without the protocol server";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(),
              L"CReceivV7::Bind(): IP 127.0.0.1, GTW 10.0.0.1, error connect to VEXOProt - CoCreateInstance "
              L"VEXOProt");
    EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(vexo::REGDB_E_CLASSNOTREG));
  }
  // A failed bind must leave the receiver stopped, not half started.
  EXPECT_FALSE(receiver.IsRunning());
}

}  // namespace
