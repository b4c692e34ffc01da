/*
 * Runs the serial port class against a pseudo-terminal, with the test acting as the device on the
 * master side. DrivenClock replaces time, so pacing, the two-second limit between bytes and the
 * seven-second re-open wait take almost no real time. TestPort records frames, counts and errors
 * under a lock, because the port calls it from its own threads. Tests therefore act first, then
 * wait with Eventually for the recorded state, and move the clock only when the port is known to
 * have read it or to be waiting on it.
 */
#include "common/link/v7/PortV7.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <poll.h>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/TestKeys.h"
#include "platform/errors/SystemError.h"
#include "platform/serial/tests/TestPty.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Only a failing test takes this long, since Eventually returns as soon as its condition holds.
constexpr auto kPatience = 5s;

// Waits in real time for something another thread does; false when it never happens.
bool Eventually(const std::function<bool()>& done) {
  // Uses the real clock, as the driven one would stand still and a failing wait would never end.
  // The condition runs again about every millisecond while other threads work, so it must do its
  // own locking.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Time stands still until the test moves it. Pacing jumps the clock to its deadline and keeps
// the pause; a timed wait ends when the event comes or the test has moved the clock past it.
class DrivenClock : public vexo::LinkClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(m_mutex);
    // The count shows a test that the port's input thread has looked at the clock, which
    // DeviceWritesChunk takes as the sign that a chunk was read.
    ++m_nowCalls;
    return m_now;
  }
  void WaitUntil(TimePoint deadline) override {
    {
      std::lock_guard lock(m_mutex);
      // The pause is stored as measured from the present time, before the jump below makes the
      // difference zero.
      m_pauses.push_back(std::chrono::duration_cast<std::chrono::microseconds>(deadline - m_now));
      if (deadline > m_now) m_now = deadline;
    }
    // Called after the lock is released: the hook may block for up to a second, and other threads
    // need the clock meanwhile.
    if (m_onPace) m_onPace();
  }
  // Runs at every pause, once the clock has jumped: where a real pause lets the bytes reach the
  // device.
  void OnPace(std::function<void()> onPace) { m_onPace = std::move(onPace); }
  bool Wait(vexo::Event& event, std::chrono::milliseconds timeout) override {
    TimePoint deadline;
    {
      std::lock_guard lock(m_mutex);
      // Deadline and waiting count are set under one lock. Once a test sees Waiting() at 1 the
      // deadline is fixed, so an Advance made after that counts in full towards the timeout.
      deadline = m_now + timeout;
      m_waits.push_back(timeout);
      ++m_waiting;
    }
    bool set = false;
    for (;;) {
      // Waits in short real steps without holding the lock, so that Advance can get in. Advance
      // wakes nobody; the new time is noticed on the next round.
      if (event.Wait(1ms)) {
        set = true;
        break;
      }
      std::lock_guard lock(m_mutex);
      // Reaching the deadline exactly is enough: after a wait of 7,000 ms begins, an Advance of
      // 7,000 ms ends it.
      if (m_now >= deadline) break;
    }
    std::lock_guard lock(m_mutex);
    --m_waiting;
    return set;
  }

  void Advance(std::chrono::microseconds by) {
    std::lock_guard lock(m_mutex);
    m_now += by;
  }
  int NowCalls() {
    std::lock_guard lock(m_mutex);
    return m_nowCalls;
  }
  int Waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
  }
  std::vector<std::chrono::microseconds> Pauses() {
    std::lock_guard lock(m_mutex);
    return m_pauses;
  }
  std::vector<std::chrono::milliseconds> Waits() {
    std::lock_guard lock(m_mutex);
    return m_waits;
  }

 private:
  std::mutex m_mutex;
  TimePoint m_now{std::chrono::seconds(1000)};  // on a whole second
  int m_nowCalls = 0;
  int m_waiting = 0;
  std::vector<std::chrono::microseconds> m_pauses;
  std::vector<std::chrono::milliseconds> m_waits;
  std::function<void()> m_onPace;
};

struct Reported {
  std::wstring text;
  std::uint32_t code;
  std::uint32_t lastError;
};

// Keeps what the port reports so that the test thread can look at it later. The getters return
// copies made under the lock, since the port's threads may add entries at any moment.
class TestPort : public CPortV7 {
 public:
  using CPortV7::CPortV7;
  // The port has to be stopped here and not in the base class: by then the lists and the mutex
  // below would be gone, and calls to the overrides would no longer reach this class.
  ~TestPort() override { Stop(); }

  std::vector<Bytes> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  std::vector<int> RecvCounts() {
    std::lock_guard lock(m_mutex);
    return m_recvCounts;
  }
  std::vector<int> SentCounts() {
    std::lock_guard lock(m_mutex);
    return m_sentCounts;
  }
  std::vector<Reported> Errors() {
    std::lock_guard lock(m_mutex);
    return m_errors;
  }
  bool WaitFrames(std::size_t n) {
    // Accepts more than n frames, so a test that cares about extra ones has to compare the list
    // itself.
    return Eventually([&] { return Frames().size() >= n; });
  }

 protected:
  void ReportError(const std::wstring& text, std::uint32_t code) override {
    // Read before the lock is taken, so that nothing done here can change the system's last error
    // first.
    const auto last = vexo::LastSystemError();
    std::lock_guard lock(m_mutex);
    m_errors.push_back({text, code, last});
  }
  void OnFrame(const CPackV7& frame) override {
    std::lock_guard lock(m_mutex);
    m_frames.emplace_back(frame.m_frame.begin(), frame.m_frame.begin() + frame.m_len);
  }
  void LogRecv(const CPackV7&, int count) override {
    std::lock_guard lock(m_mutex);
    m_recvCounts.push_back(count);
  }
  void LogSent(const CPackV7&, int count) override {
    std::lock_guard lock(m_mutex);
    m_sentCounts.push_back(count);
  }

 private:
  std::mutex m_mutex;
  std::vector<Bytes> m_frames;
  std::vector<int> m_recvCounts;
  std::vector<int> m_sentCounts;
  std::vector<Reported> m_errors;
};

CLinkKey SerialKey() {
  CLinkKey key;
  key.m_key = vexo::test::kSerialLinkKey;
  return key;
}

CPackV7 MakeFrame(int kind, int subkind, const Bytes& data, int seq = 0) {
  CEndpointV7 source, target;
  source.Set(4321);
  target.Set(10'000'001);
  CPackV7 frame(source, target);
  frame.m_kind = kind;
  frame.m_subkind = subkind;
  frame.m_seq = seq;
  // The order matters: AppendData needs a packed header, and UnpackHeader comes last because it
  // reads m_command from the first data byte. Without that last step a command frame would not be
  // known as one. Data may be at most 1,009 bytes, as the result of AppendData is not looked at.
  frame.PackHeader();
  frame.AppendData(data);
  frame.UnpackHeader();
  return frame;
}

Bytes Payload(std::size_t n, std::uint8_t seed) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return data;
}

Bytes FrameBytes(const CPackV7& frame) {
  return {frame.m_frame.begin(), frame.m_frame.begin() + frame.m_len};
}

// The frame as the device puts it on the line, scrambled with the given random byte.
Bytes LineBytes(CPackV7 frame, std::uint8_t random) {
  // Room for the start byte, two length bytes and the longest scrambled frame. The length counts
  // only what follows it: an empty frame scrambles to 16 bytes and starts FF 00 10 on the line.
  Bytes out(3 + kMaxScrambledV7);
  const std::size_t n = frame.Scramble(std::span(out).subspan(3), SerialKey(), random);
  out[0] = 0xFF;
  out[1] = static_cast<std::uint8_t>(n >> 8);
  out[2] = static_cast<std::uint8_t>(n);
  out.resize(n + 3);
  return out;
}

// A random byte under which no 0xFF follows the frame's start byte: the rest of the frame, cut
// off, can then not start a frame of its own.
std::optional<Bytes> LineBytesWithoutStart(const CPackV7& frame) {
  for (int r = 0; r < 256; ++r) {
    auto line = LineBytes(frame, static_cast<std::uint8_t>(r));
    // The search starts behind the start byte and covers the length bytes as well.
    if (std::find(line.begin() + 1, line.end(), 0xFF) == line.end()) return line;
  }
  // No random byte will do, which callers must check before using the result.
  return std::nullopt;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A pseudo-terminal pair: the link opens the slave by name, the test plays the device on the
// master.
class PortV7Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pty.Open());
    m_name = m_pty.Name();
    // A pseudo-terminal hands written bytes to the master's side later, and a close's purge
    // meanwhile takes them back. The driven clock's pause costs no time, so it waits for them as
    // the wire's time would on a real line.
    m_clock.OnPace([this] {
      // After the test has closed the master there is no descriptor to wait on.
      if (m_pty.Master() < 0) return;
      // Returns as soon as the master has something to read and gives up after 1,000 ms, so a
      // pause with no bytes under way cannot hang the test.
      pollfd p{m_pty.Master(), POLLIN, 0};
      ::poll(&p, 1, 1000);
    });
  }
  // Stops the port's threads while the clock and the terminal they use still exist.
  void TearDown() override { m_port.Stop(); }

  void DeviceWrites(const Bytes& bytes) {
    ASSERT_EQ(m_pty.Writes(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
  // Writes the bytes and returns once the link's input thread has taken them in.
  void DeviceWritesChunk(const Bytes& bytes) {
    // Taken before the write, because the input thread may read the bytes and the clock before
    // DeviceWrites returns. This works only while nothing else asks the clock for the time.
    const int before = m_clock.NowCalls();
    DeviceWrites(bytes);
    ASSERT_TRUE(Eventually([&] { return m_clock.NowCalls() > before; }));
  }
  Bytes DeviceReads(std::size_t n) { return m_pty.Reads(n); }
  bool DeviceHasInput() { return m_pty.HasInput(); }
  // A frame that the link takes, once it has arrived: the link is reading.
  void ExpectLinkReads() {
    const auto probe = MakeFrame(4, 0, {});
    // A frame without data, and so without a command, which has no effect on the port beyond
    // arriving.
    const std::size_t before = m_port.Frames().size();
    DeviceWrites(LineBytes(probe, 0x11));
    ASSERT_TRUE(m_port.WaitFrames(before + 1));
    EXPECT_EQ(m_port.Frames().back(), FrameBytes(probe));
  }

  vexo::test::TestPty m_pty;
  std::string m_name;
  // Declared before the port that refers to it, so it is destroyed after the port.
  DrivenClock m_clock;
  TestPort m_port{m_clock};
};

}  // namespace

TEST_F(PortV7Pty, WritesStartLengthHighByteFirstAndTheScrambledFrame) {
  struct Case {
    const char* name;
    std::size_t data;
    int seq;
  };
  const Case cases[] = {
      {"header only", 0, 0},
      {"numbered frame goes out unnumbered", 4, 5},
      {"length above 255", 290, 9},
  };
  ASSERT_NO_THROW(m_port.Open(m_name));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = MakeFrame(4, 1, Payload(c.data, 3), c.seq);
    const auto sent = m_port.SentCounts().size();
    ASSERT_TRUE(m_port.Write(frame));
    // Write resets the sequence number in the caller's frame too, not just in the bytes it sends.
    EXPECT_EQ(frame.m_seq, 0);

    // On the line, 3 bytes come before the scrambled frame and 3 are added by scrambling, so L + 6
    // in all. With 290 data bytes n is 306, or 0x0132, which goes out as 01 32.
    const std::size_t n = frame.m_len + 3;
    const auto line = DeviceReads(n + 3);
    ASSERT_EQ(line.size(), n + 3);
    EXPECT_EQ(line[0], 0xFF);
    EXPECT_EQ(line[1], n >> 8);
    EXPECT_EQ(line[2], n & 0xFF);

    auto expected = MakeFrame(4, 1, Payload(c.data, 3), 0);
    CPackV7 got;
    ASSERT_TRUE(got.Descramble(std::span(line).subspan(3), SerialKey()));
    EXPECT_EQ(FrameBytes(got), FrameBytes(expected));
    EXPECT_EQ(got.m_seq, 0);
    // The bytes are the scrambler's, under one of its random bytes.
    bool matches = false;
    // The port picks its own random byte, so the line is compared with all 256 possible results
    // and has to equal one of them completely.
    for (int r = 0; r < 256 && !matches; ++r)
      matches = LineBytes(expected, static_cast<std::uint8_t>(r)) == line;
    EXPECT_TRUE(matches);

    ASSERT_EQ(m_port.SentCounts().size(), sent + 1);
    // The logged count is L + 2, one less than the length given on the line.
    EXPECT_EQ(m_port.SentCounts().back(), frame.m_len + 2);
  }
  EXPECT_TRUE(m_port.Errors().empty());
}

TEST_F(PortV7Pty, PacesByTheBytesOnTheLinePlusTheGap) {
  // The pause is the byte time in microseconds multiplied by all L + 6 bytes on the line, plus
  // 4,000. At 9,600 baud an empty frame gives 1,100 x 19 + 4,000 = 24,900.
  struct Case {
    const char* name;
    std::uint32_t baud;
    std::size_t data;
    std::uint32_t byteTime;
    std::chrono::microseconds pause;
  };
  const Case cases[] = {
      {"empty frame at 115,200: 19 bytes", 115200, 0, 91, 5729us},  // 91 x 19 + 4,000
      {"voice frame at 115,200: 116 bytes", 115200, 97, 91, 14556us},
      {"empty frame at 9,600", 9600, 0, 1100, 24900us},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set while the port is closed, which is why every row ends with Close.
    m_port.SetBaud(c.baud);
    ASSERT_NO_THROW(m_port.Open(m_name));
    EXPECT_EQ(m_port.ByteTime(), c.byteTime);
    auto frame = MakeFrame(7, 1, Payload(c.data, 1));
    ASSERT_TRUE(m_port.Write(frame));
    ASSERT_FALSE(m_clock.Pauses().empty());
    EXPECT_EQ(m_clock.Pauses().back(), c.pause);
    // Takes the frame off the line so that the next row starts with an empty one.
    DeviceReads(frame.m_len + 6);
    m_port.Close();
  }
}

TEST_F(PortV7Pty, WritingOnAClosedPortSendsNothing) {
  // Write returns true on a closed port, so its result does not tell whether bytes went out. The
  // line, the sent counts and the pauses do.
  auto frame = MakeFrame(4, 1, {1, 2, 3});
  EXPECT_TRUE(m_port.Write(frame));  // never opened
  ASSERT_NO_THROW(m_port.Open(m_name));
  m_port.Close();
  EXPECT_FALSE(m_port.IsOpen());
  EXPECT_TRUE(m_port.Write(frame));
  EXPECT_FALSE(DeviceHasInput());
  EXPECT_TRUE(m_port.SentCounts().empty());
  EXPECT_TRUE(m_clock.Pauses().empty());
}

TEST_F(PortV7Pty, ReassemblesAFrameCutAtEveryPosition) {
  const auto frame = MakeFrame(4, 1, Payload(9, 40));
  // Noise before the start byte is skipped.
  const auto stream = Concat({{0x00, 0x12, 0xFE}, LineBytes(frame, 0x5A)});
  ASSERT_NO_THROW(m_port.Open(m_name));
  // Covers cuts inside the noise, between the start byte and the length, between the two length
  // bytes and within the frame.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    const auto before = m_port.Frames().size();
    // The first part has to be read by itself before the second is written, or both could arrive
    // in one read and the cut would test nothing.
    DeviceWritesChunk(Bytes(stream.begin(), stream.begin() + cut));
    DeviceWrites(Bytes(stream.begin() + cut, stream.end()));
    ASSERT_TRUE(m_port.WaitFrames(before + 1));
    EXPECT_EQ(m_port.Frames().back(), FrameBytes(frame));
  }
  {
    SCOPED_TRACE("a byte at a time");
    const auto before = m_port.Frames().size();
    for (std::uint8_t b : stream) DeviceWritesChunk({b});
    ASSERT_TRUE(m_port.WaitFrames(before + 1));
    EXPECT_EQ(m_port.Frames().back(), FrameBytes(frame));
  }
  const auto counts = m_port.RecvCounts();
  // The stream has 3 + 28 = 31 bytes, which makes 30 cuts, and the pass with single bytes brings
  // the total to 31 frames. The check relies on a count being logged no later than its frame is
  // handed over.
  ASSERT_EQ(counts.size(), stream.size());
  for (int n : counts) EXPECT_EQ(n, frame.m_len + 2);
  EXPECT_EQ(m_port.Frames().size(), stream.size());
}

TEST_F(PortV7Pty, TakesOnlyLengthsAFrameCanHave) {
  const auto good = MakeFrame(4, 1, Payload(5, 9));
  const auto empty = MakeFrame(4, 0, {});
  // 1,008 + 13 = 1,021 frame bytes, and 3 more for scrambling. One more data byte would give
  // 1,025, a length the port drops although a scrambled frame can have it.
  const auto largest = MakeFrame(7, 1, Payload(1008, 2));  // 1,024 bytes behind the length
  auto corrupt = LineBytes(MakeFrame(4, 1, Payload(5, 77)), 0x33);
  // Changes a scrambled byte and leaves the length as it was, so the port takes in the whole
  // damaged frame and the good one starts right behind it.
  corrupt[10] ^= 0x01;
  // A bad length must cost only its own bytes. If 15 were accepted, the port would take the first
  // 15 bytes of the good frame for contents, and that frame would not arrive whole.
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
  };
  const Case cases[] = {
      {"length 1,025 is dropped", Concat({{0xFF, 0x04, 0x01}, LineBytes(good, 1)}), {FrameBytes(good)}},
      {"length 0 is dropped", Concat({{0xFF, 0x00, 0x00}, LineBytes(good, 2)}), {FrameBytes(good)}},
      {"length 1 is dropped", Concat({{0xFF, 0x00, 0x01, 0x20}, LineBytes(good, 3)}), {FrameBytes(good)}},
      {"length 15, one short of a frame, is dropped",
       Concat({{0xFF, 0x00, 0x0F}, LineBytes(good, 4)}),
       {FrameBytes(good)}},
      {"the shortest frame, 16 bytes, is taken", LineBytes(empty, 5), {FrameBytes(empty)}},
      {"the longest frame, 1,024 bytes, is taken", LineBytes(largest, 6), {FrameBytes(largest)}},
      {"a frame that does not descramble is dropped",
       Concat({corrupt, LineBytes(good, 7)}),
       {FrameBytes(good)}},
      {"two frames in one read",
       Concat({LineBytes(good, 8), LineBytes(empty, 9)}),
       {FrameBytes(good), FrameBytes(empty)}},
  };
  ASSERT_EQ(largest.m_len, 1021);
  ASSERT_NO_THROW(m_port.Open(m_name));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = m_port.Frames().size();
    const auto logged = m_port.RecvCounts().size();
    DeviceWrites(c.stream);
    ASSERT_TRUE(m_port.WaitFrames(before + c.frames.size()));
    const auto frames = m_port.Frames();
    EXPECT_EQ(std::vector<Bytes>(frames.begin() + before, frames.end()), c.frames);
    // Dropped input is not logged; only frames that are handed over are counted.
    EXPECT_EQ(m_port.RecvCounts().size(), logged + c.frames.size());
    // Nothing left half-assembled: the next frame comes through alone.
    ExpectLinkReads();
  }
}

TEST_F(PortV7Pty, APauseOfTwoSecondsRestartsTheFrame) {
  const auto cutOff = MakeFrame(4, 1, Payload(12, 100));
  const auto next = MakeFrame(4, 1, Payload(3, 200));
  const auto line = LineBytesWithoutStart(cutOff);
  ASSERT_TRUE(line.has_value());
  // Start byte, length and the first six scrambled bytes: the port knows the frame's length and is
  // in the middle of collecting it.
  const Bytes head(line->begin(), line->begin() + 9);
  const Bytes rest(line->begin() + 9, line->end());
  struct Case {
    const char* name;
    std::chrono::microseconds pause;
    bool restarts;
  };
  const Case cases[] = {
      {"one second", 1s, false},
      {"just under two seconds", 1999ms, false},
      {"two seconds", 2s, true},
      {"a minute", 60s, true},
  };
  ASSERT_NO_THROW(m_port.Open(m_name));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = m_port.Frames().size();
    // The port must have read the clock for this part before the clock moves. Otherwise both parts
    // would seem to arrive at the same time and no pause would be seen.
    DeviceWritesChunk(head);
    m_clock.Advance(c.pause);
    DeviceWrites(Concat({rest, LineBytes(next, 0x44)}));
    std::vector<Bytes> want;
    // Below two seconds the rest completes the first frame. From two seconds on the rest is
    // skipped as noise, which works because it holds no 0xFF, and only the next frame arrives.
    if (!c.restarts) want.push_back(FrameBytes(cutOff));
    want.push_back(FrameBytes(next));
    ASSERT_TRUE(m_port.WaitFrames(before + want.size()));
    const auto frames = m_port.Frames();
    EXPECT_EQ(std::vector<Bytes>(frames.begin() + before, frames.end()), want);
    // Back onto a whole second for the next row.
    m_clock.Advance(std::chrono::seconds(5) - c.pause % std::chrono::seconds(1));
  }
}

TEST_F(PortV7Pty, OnlyTheReOpenCommandClosesThePort) {
  // The port re-opens on command 2 with its flag under subkind 3, byte 0x82. Each row departs from
  // that in one respect, so a test for just part of the condition would be caught.
  struct Case {
    const char* name;
    int subkind;
    std::uint8_t first;
  };
  const Case cases[] = {
      {"command 2 without the flag", 3, 0x02},
      {"command 65 with the flag", 3, 0x80 | 65},
      {"command 2 under subkind 4", 4, 0x82},
      {"message frame starting with 0x82", 1, 0x82},
  };
  ASSERT_NO_THROW(m_port.Open(m_name));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = MakeFrame(4, c.subkind, {c.first, 0x10});
    ASSERT_TRUE(m_port.Write(frame));
    EXPECT_FALSE(m_port.IsReOpening());
    EXPECT_TRUE(m_port.IsOpen());
    DeviceReads(frame.m_len + 6);
  }
  // Shows that the input side still works too, not only that the port calls itself open.
  ExpectLinkReads();
}

TEST_F(PortV7Pty, ReOpenCommandClosesWaitsAndOpensAgain) {
  ASSERT_NO_THROW(m_port.Open(m_name));
  auto command = MakeFrame(4, 3, {0x80 | 2});
  ASSERT_EQ(command.m_command, 2);
  ASSERT_TRUE(m_port.Write(command));
  // Already true when Write returns, although closing and waiting happen on another thread.
  EXPECT_TRUE(m_port.IsReOpening());
  EXPECT_EQ(DeviceReads(command.m_len + 6).size(), std::size_t(command.m_len + 6));  // sent first

  // The port has to be closed before the wait begins, so from here on its state is settled until
  // the clock moves.
  ASSERT_TRUE(Eventually([&] { return m_clock.Waiting() == 1; }));
  EXPECT_FALSE(m_port.IsOpen());
  EXPECT_EQ(m_clock.Waits(), std::vector<std::chrono::milliseconds>{7000ms});
  auto frame = MakeFrame(4, 1, {5});
  EXPECT_TRUE(m_port.Write(frame));  // closed meanwhile: nothing goes out
  EXPECT_FALSE(DeviceHasInput());

  // Exactly the timeout, which is enough to end the wait.
  m_clock.Advance(7000ms);
  ASSERT_TRUE(Eventually([&] { return !m_port.IsReOpening(); }));
  EXPECT_TRUE(m_port.IsOpen());
  EXPECT_EQ(m_port.Name(), m_name);
  EXPECT_TRUE(m_port.Errors().empty());
  // Checks both directions after the re-open: first a frame from the device, then one to it.
  ExpectLinkReads();
  ASSERT_TRUE(m_port.Write(frame));
  EXPECT_EQ(DeviceReads(frame.m_len + 6).size(), std::size_t(frame.m_len + 6));
}

TEST_F(PortV7Pty, StopDuringAReOpenLeavesThePortClosed) {
  // In the first row nothing is awaited, so Stop may come before or after the other thread begins.
  // The result has to be the same in both cases.
  struct Case {
    const char* name;
    bool waitBegun;
  };
  const Case cases[] = {
      {"stop before the re-open has started", false},
      {"stop during the wait", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_THROW(m_port.Open(m_name));
    auto command = MakeFrame(4, 3, {0x80 | 2});
    ASSERT_TRUE(m_port.Write(command));
    if (c.waitBegun) {
      ASSERT_TRUE(Eventually([&] { return m_clock.Waiting() == 1; }));
    }

    m_port.Stop();
    EXPECT_FALSE(m_port.IsReOpening());
    EXPECT_FALSE(m_port.IsOpen());
    // The clock has not moved since the wait began, so only the event can have ended it, and Stop
    // must not return before it has ended.
    EXPECT_EQ(m_clock.Waiting(), 0);
    // Goes well past the seven seconds, to show that no late opening is still to come.
    m_clock.Advance(10s);
    EXPECT_FALSE(m_port.IsOpen());
    // The command itself was sent before the stop. It is taken off the line here so that the check
    // below sees only what the next Write does.
    DeviceReads(command.m_len + 6);
    auto frame = MakeFrame(4, 1, {5});
    EXPECT_TRUE(m_port.Write(frame));
    EXPECT_FALSE(DeviceHasInput());
  }
  EXPECT_TRUE(m_port.Errors().empty());
}

TEST_F(PortV7Pty, AReOpenThatFailsReportsAndStaysClosed) {
  ASSERT_NO_THROW(m_port.Open(m_name));
  auto command = MakeFrame(4, 3, {0x80 | 2});
  ASSERT_TRUE(m_port.Write(command));
  ASSERT_TRUE(Eventually([&] { return m_clock.Waiting() == 1; }));
  m_pty.CloseBoth();  // the device is gone meanwhile

  m_clock.Advance(7000ms);
  // The error list is read right after this, so the port has to report the failure before it
  // clears the re-opening state.
  ASSERT_TRUE(Eventually([&] { return !m_port.IsReOpening(); }));
  EXPECT_FALSE(m_port.IsOpen());
  const auto errors = m_port.Errors();
  // There is no caller to throw to on this path, so the text that Open would throw arrives through
  // ReportError, and only once.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, L"CPortV7::Open - " + std::wstring(m_name.begin(), m_name.end()) +
                                L" - ошибка при подключении к COM порту");
  EXPECT_NE(errors[0].code, 0u);
}

TEST_F(PortV7Pty, OpenFailuresRaiseTheStepsTextAndLeaveThePortClosed) {
  // The rows follow the steps of Open: first the device, then the line settings. The last two use
  // a device that exists, so the failure must come from the rate or the parity and carry the other
  // text.
  struct Case {
    const char* name;
    std::string device;
    std::uint32_t baud;
    std::uint8_t parity;
    std::wstring text;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"no such device", "/nonexistent/ttyV7", 115200, 0,
       L"CPortV7::Open - /nonexistent/ttyV7 - ошибка при подключении к COM порту",
       vexo::kSystemErrorNotFound},
      {"a rate the system does not know", m_name, 12345, 0,
       L"CPortV7::Open - Ошибка при назначении параметров COM порта", vexo::kSystemErrorInvalid},
      {"parity code 5", m_name, 115200, 5, L"CPortV7::Open - Ошибка при назначении параметров COM порта",
       vexo::kSystemErrorInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_port.SetBaud(c.baud);
    m_port.SetParity(c.parity);
    try {
      m_port.Open(c.device);
      // Reached only if Open does not throw; the test goes on with the remaining rows.
      ADD_FAILURE() << "opened";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.Code(), c.code);
    }
    EXPECT_FALSE(m_port.IsOpen());
  }
  // The refused values stay set in the port, so they must be replaced before it can open. That it
  // then opens on the same device shows that the failed attempts left nothing in the way.
  m_port.SetBaud(115200);
  m_port.SetParity(0);
  ASSERT_NO_THROW(m_port.Open(m_name));
  ExpectLinkReads();
}

TEST_F(PortV7Pty, AFailingDeviceIsReportedAndClosesThePort) {
  ASSERT_NO_THROW(m_port.Open(m_name));
  ExpectLinkReads();
  m_pty.CloseMaster();  // the adapter is pulled
  // Closing and reporting are awaited one after the other, so the test does not depend on which
  // the input thread does first.
  ASSERT_TRUE(Eventually([&] { return !m_port.IsOpen(); }));
  ASSERT_TRUE(Eventually([&] { return !m_port.Errors().empty(); }));
  const auto errors = m_port.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, L"Ошибка при чтении из COM порта");
  EXPECT_EQ(errors[0].code, 0xFFFFFFFFu);
  // On Linux, reading from a pseudo-terminal whose master is closed fails with EIO.
  EXPECT_EQ(errors[0].lastError, static_cast<std::uint32_t>(EIO));
  auto frame = MakeFrame(4, 1, {5});
  EXPECT_TRUE(m_port.Write(frame));
  EXPECT_TRUE(m_port.SentCounts().empty());

  // The owner opens it again on a fresh device.
  ASSERT_TRUE(m_pty.Open());
  // The new pair may have another name, so it is asked for again instead of using m_name.
  ASSERT_NO_THROW(m_port.Open(m_pty.Name()));
  ExpectLinkReads();
}
