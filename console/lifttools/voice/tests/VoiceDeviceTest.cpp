#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/lifttools/voice/ComMultiGGS.h"
#include "console/lifttools/voice/ConsoleVoice.h"
#include "console/lifttools/voice/TestHardGGS.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/serial/tests/TestPty.h"
#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

CLinkKey SerialKey() {
  CLinkKey key;
  key.m_key = vexo::test::kSerialLinkKey;
  return key;
}

// The voice device on the master side of a pseudo-terminal, speaking the port's framing. It
// reads all the time, as a device does: the port purges what is left unread when it closes.
class Device {
 public:
  ~Device() { Close(); }
  bool Open() {
    if (!m_pty.Open()) return false;
    m_reader = std::thread([this] { ReadLoop(); });
    return true;
  }
  void Close() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
  }
  const std::string& Name() const { return m_pty.Name(); }

  // The next whole frame from the console; nullopt when none came within 30 s (a bound for a
  // failing test only: a frame comes at once).
  std::optional<CPackV7> Read() {
    std::unique_lock lock(m_mutex);
    std::optional<CPackV7> frame;
    m_arrived.wait_for(lock, 30s, [&] { return (frame = TakeFrame()).has_value(); });
    return frame;
  }
  // Returns once the device has taken this many whole frames off the line: the port's close
  // purges what is left unread, which on a busy machine the reader may not have reached yet.
  // False after 30 s.
  bool WaitTaken(std::size_t frames) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, 30s, [&] { return m_framesTaken >= frames; });
  }
  // Nothing more came, nor comes within a short while.
  bool Quiet() {
    std::this_thread::sleep_for(30ms);
    std::lock_guard lock(m_mutex);
    return m_buffer.empty();
  }

  void Send(int kind, const Bytes& data) {
    CPackV7 frame;
    frame.m_kind = kind;
    frame.m_subkind = 1;
    frame.PackHeader();
    ASSERT_TRUE(frame.AppendData(data));
    Bytes line(3 + kMaxScrambledV7);
    const std::size_t n = frame.Scramble(std::span(line).subspan(3), SerialKey());
    line[0] = 0xFF;
    line[1] = static_cast<std::uint8_t>(n >> 8);
    line[2] = static_cast<std::uint8_t>(n);
    line.resize(n + 3);
    ASSERT_EQ(m_pty.Writes(line.data(), line.size()), static_cast<long>(line.size()));
  }

 private:
  void ReadLoop() {
    while (!m_stop) {
      if (!m_pty.HasInput()) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const auto got = m_pty.Reads(1);
      std::lock_guard lock(m_mutex);
      m_buffer.insert(m_buffer.end(), got.begin(), got.end());
      for (const std::uint8_t b : got) CountFrames(b);
      m_arrived.notify_all();
    }
  }
  // Whole frames by their framing (start byte, two length bytes, the scrambled bytes).
  void CountFrames(std::uint8_t b) {
    if (m_head.size() < 3) {
      m_head.push_back(b);
      if (m_head.size() == 3) m_left = std::size_t(m_head[1]) * 256 + m_head[2];
    } else {
      --m_left;
    }
    if (m_head.size() == 3 && m_left == 0) {
      ++m_framesTaken;
      m_head.clear();
    }
  }
  std::optional<CPackV7> TakeFrame() {
    if (m_buffer.size() < 3) return std::nullopt;
    EXPECT_EQ(m_buffer[0], 0xFF);
    const std::size_t n = std::size_t(m_buffer[1]) * 256 + m_buffer[2];
    if (m_buffer.size() < n + 3) return std::nullopt;
    CPackV7 frame;
    const bool good = frame.Descramble(std::span(m_buffer).subspan(3, n), SerialKey());
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(n + 3));
    EXPECT_TRUE(good);
    return frame;
  }

  vexo::test::TestPty m_pty;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  Bytes m_buffer;
  Bytes m_head;
  std::size_t m_left = 0;
  std::size_t m_framesTaken = 0;
  std::thread m_reader;
};

Bytes Data(const CPackV7& f) { return Bytes(f.m_frame.begin() + kHeaderSizeV7, f.m_frame.begin() + f.m_len); }

// The header of every frame to the device: source all zero, target zero but its sub-number 2.
void ExpectDeviceHeader(const CPackV7& f, int kind, int byte12) {
  EXPECT_EQ(f.m_kind, kind);
  EXPECT_EQ(f.m_frame[12], byte12);
  EXPECT_EQ(Bytes(f.m_frame.begin() + 3, f.m_frame.begin() + 11), (Bytes{0, 0, 0, 0, 2, 0, 0, 0}));
}

Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + 3 * i + 1);
  return b;
}

bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The line's pacing as the device sees it: a frame has left the wire once the device has taken
// it, however long a busy machine keeps the device's reader from running.
class DeviceLineClock : public vexo::LinkClock {
 public:
  explicit DeviceLineClock(Device& device) : m_device(device) {}
  // Called once a frame is written (the port's pacing after each write).
  void WaitUntil(TimePoint) override { EXPECT_TRUE(m_device.WaitTaken(++m_written)); }

 private:
  Device& m_device;
  std::atomic<std::size_t> m_written{0};
};

class ComLinkFixture : public ::testing::Test {
 protected:
  ComLinkFixture() {
    ComMultiGGS::Parts p;
    p.send = [this](const CDispMsg& m) {
      CDispMsg copy = m;
      CDispMsg::Voice v;
      EXPECT_TRUE(copy.ParseVoice(v));
      std::lock_guard lock(mutex);
      sent.push_back(v);
      arrived.notify_all();
    };
    p.voiceMode = [] { return std::uint8_t(5); };
    p.voiceIdent = [] {
      CDispMsg::Ident16 id{};
      id.fill(0x5A);
      return id;
    };
    p.report = [this](const std::wstring& text, std::uint32_t) {
      std::lock_guard lock(mutex);
      reports.push_back(text);
    };
    link = std::make_unique<ComMultiGGS>(std::move(p), clock);
  }
  void SetUp() override { ASSERT_TRUE(device.Open()); }

  // Waits for the n-th message to the server; false when it never came.
  bool WaitSent(std::size_t n) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 5s, [&] { return sent.size() >= n; });
  }
  // Waits for a message whose payload is all the byte after the first `after` messages.
  bool WaitSentAll(std::size_t after, std::uint8_t byte) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 5s, [&] {
      return sent.size() > after && sent.back().data == Bytes(CDispMsg::kVoiceBytes, byte);
    });
  }
  std::vector<CDispMsg::Voice> Sent() {
    std::lock_guard lock(mutex);
    return sent;
  }

  Device device;
  DeviceLineClock clock{device};
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CDispMsg::Voice> sent;
  std::vector<std::wstring> reports;
  std::unique_ptr<ComMultiGGS> link;
};

TEST_F(ComLinkFixture, StartSwitchesTheDeviceOnAndTwoStopsSwitchItOffOnce) {
  ASSERT_NO_THROW(link->Start(7, 7, device.Name(), 42));
  EXPECT_TRUE(link->Active());
  auto start = device.Read();
  ASSERT_TRUE(start);
  EXPECT_EQ(start->m_len, 17);
  ExpectDeviceHeader(*start, 4, 3);
  EXPECT_EQ(Data(*start), (Bytes{0xC1, 0x01, 7, 7}));

  // A second Start while running changes nothing.
  link->Start(1, 2, device.Name(), 43);
  EXPECT_EQ(link->Lift(), 42u);

  link->Stop();
  link->Stop();
  auto stop = device.Read();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->m_len, 14);
  ExpectDeviceHeader(*stop, 4, 3);
  EXPECT_EQ(Data(*stop), Bytes{0xC2});
  EXPECT_TRUE(device.Quiet());
  EXPECT_FALSE(link->Running());
  EXPECT_FALSE(link->Active());
  EXPECT_EQ(link->Lift(), 0u);
}

TEST_F(ComLinkFixture, DeviceVoiceReachesTheServerAsWholePayloads) {
  ASSERT_NO_THROW(link->Start(7, 7, device.Name(), 42));
  ASSERT_TRUE(device.Read());  // the start command
  struct Case {
    const char* name;
    int kind;
    Bytes data;
    std::optional<Bytes> payload;
  };
  const Bytes sixty = Pattern(60, 1);
  Bytes padded = sixty;
  padded.resize(97, 0);
  const Bytes long120 = Pattern(120, 9);
  const Case cases[] = {
      {"60 bytes end in 37 zeros", 7, sixty, padded},
      {"a whole payload", 7, Pattern(97, 4), Pattern(97, 4)},
      {"more than 97 are cut", 7, long120, Bytes(long120.begin(), long120.begin() + 97)},
      {"kind 4 is not relayed", 4, Pattern(97, 2), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Sent().size();
    device.Send(c.kind, c.data);
    // A frame behind it that is always relayed: once it is there, the case has had its turn.
    device.Send(7, Bytes(97, 0xEE));
    ASSERT_TRUE(WaitSentAll(before, 0xEE));
    const auto got = Sent();
    ASSERT_EQ(got.size(), before + (c.payload ? 2 : 1));
    if (c.payload) {
      const auto& v = got[before];
      EXPECT_EQ(v.lift, 42u);
      EXPECT_EQ(v.kind, 0);
      EXPECT_EQ(v.b1, 5);
      EXPECT_EQ(v.link[15], 0x5A);
      EXPECT_EQ(v.data, *c.payload);
    }
  }
}

TEST_F(ComLinkFixture, ServerVoiceGoesToTheDeviceOnlyForThisLink) {
  EXPECT_FALSE(link->PutFrame(42, Pattern(97, 0)));  // stopped
  ASSERT_NO_THROW(link->Start(7, 7, device.Name(), 42));
  ASSERT_TRUE(device.Read());
  struct Case {
    const char* name;
    std::uint32_t lift;
    std::size_t length;
    bool taken;
  };
  const Case cases[] = {{"another lift", 41, 97, false},
                        {"short", 42, 96, false},
                        {"long", 42, 98, false},
                        {"this link", 42, 97, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link->PutFrame(c.lift, Pattern(c.length, 6)), c.taken);
  }
  auto voice = device.Read();
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->m_len, 110);
  ExpectDeviceHeader(*voice, 7, 1);
  EXPECT_EQ(Data(*voice), Pattern(97, 6));
  link->Stop();
  auto stop = device.Read();
  ASSERT_TRUE(stop);
  EXPECT_EQ(Data(*stop), Bytes{0xC2});  // nothing else came between
  EXPECT_FALSE(link->PutFrame(42, Pattern(97, 6)));
}

TEST_F(ComLinkFixture, AFailedStartLeavesTheLinkStopped) {
  try {
    link->Start(7, 7, "/dev/vexo-no-such-port", 42);
    ADD_FAILURE() << "started";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text().rfind(L"CPortV7::Open - ", 0), 0u);
  }
  EXPECT_FALSE(link->Running());
  EXPECT_FALSE(link->Active());
  EXPECT_EQ(link->Lift(), 0u);
  // And it starts again afterwards.
  ASSERT_NO_THROW(link->Start(7, 7, device.Name(), 42));
  EXPECT_TRUE(device.Read());
}

class HardTestFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device.Open()); }
  Device device;
  DeviceLineClock clock{device};
  TestHardGGS test{{}, clock};
};

TEST_F(HardTestFixture, RecordsTheDevicesVoiceThenSendsEachGroupBack) {
  EXPECT_FALSE(test.SendNext());  // empty: nothing sent
  ASSERT_NO_THROW(test.Start(3, 9, device.Name()));
  auto start = device.Read();
  ASSERT_TRUE(start);
  EXPECT_EQ(Data(*start), (Bytes{0xC1, 0x01, 3, 9}));

  device.Send(7, Pattern(97, 1));
  device.Send(4, Pattern(97, 2));  // kind 4 while recording: nothing
  device.Send(7, Pattern(40, 3));  // short: zeros behind
  ASSERT_TRUE(Eventually([&] { return test.Recorded() >= 2; }));
  test.StopRecording();
  device.Send(7, Pattern(97, 4));
  device.Send(7, Pattern(97, 5));
  std::this_thread::sleep_for(50ms);  // what must not arrive has had its chance
  EXPECT_EQ(test.Recorded(), 2u);

  Bytes first = Pattern(97, 1);
  first.resize(96);
  Bytes second = Pattern(40, 3);
  second.resize(96, 0);
  for (const Bytes& group : {first, second}) {
    ASSERT_TRUE(test.SendNext());
    auto voice = device.Read();
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->m_len, 110);
    ExpectDeviceHeader(*voice, 7, 1);
    Bytes want = group;
    want.push_back('P');
    EXPECT_EQ(Data(*voice), want);
  }
  EXPECT_FALSE(test.SendNext());
  EXPECT_TRUE(device.Quiet());
  test.Stop();
  test.Stop();
  auto stop = device.Read();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->m_len, 14);
  EXPECT_EQ(Data(*stop), Bytes{0xC2});
  EXPECT_TRUE(device.Quiet());
}

TEST_F(HardTestFixture, StartingAgainEmptiesTheRing) {
  ASSERT_NO_THROW(test.Start(7, 7, device.Name()));
  device.Send(7, Pattern(97, 1));
  device.Send(7, Pattern(97, 2));
  ASSERT_TRUE(Eventually([&] { return test.Recorded() == 2; }));
  test.Stop();
  ASSERT_NO_THROW(test.Start(7, 7, device.Name()));
  EXPECT_EQ(test.Recorded(), 0u);
  EXPECT_FALSE(test.SendNext());
}

// The port's thread appends while the GUI thread takes: both under the ring's lock.
TEST_F(HardTestFixture, AppendingAndSendingBackRunAtOnce) {
  ASSERT_NO_THROW(test.Start(7, 7, device.Name()));
  ASSERT_TRUE(device.Read());
  constexpr int kFrames = 40;
  int taken = 0;
  std::atomic<int> echoed{0};
  std::thread reader([&] {
    while (echoed < kFrames && device.Read()) ++echoed;
  });
  for (int i = 0; i < kFrames; ++i) {
    device.Send(7, Pattern(97, std::uint8_t(i)));
    while (test.SendNext()) ++taken;
  }
  ASSERT_TRUE(Eventually([&] {
    while (test.SendNext()) ++taken;
    return taken == kFrames;
  }));
  reader.join();
  test.Stop();
  EXPECT_EQ(taken, kFrames);
  EXPECT_EQ(echoed, kFrames);
}

}  // namespace

namespace {

std::vector<std::uint8_t> PcmBytes(std::size_t samples) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto s =
        static_cast<std::uint16_t>(std::int16_t(7000 * std::sin(2 * 3.14159265358979 * 400 * i / 8000.0)));
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>(s >> 8));
  }
  return out;
}

TEST_F(HardTestFixture, TheDialogsTestSoundIsCodedAndSentToTheDevice) {
  std::vector<std::wstring> reports;
  vexo::HardSoundTest sound(
      {}, [&](const std::wstring& t) { reports.push_back(t); }, clock);
  sound.Start(3, 4, vexo::FromUtf8(device.Name()));
  auto start = device.Read();
  ASSERT_TRUE(start);
  EXPECT_EQ(Data(*start), (Bytes{0xC1, 0x01, 3, 4}));
  EXPECT_TRUE(sound.IsRunning());  // recording: nothing sent
  EXPECT_TRUE(device.Quiet());
  // One block and a half in the dialog's 80-byte pieces: two groups, the second padded.
  const auto bytes = PcmBytes(1440);
  for (std::size_t at = 0; at < bytes.size(); at += 80)
    sound.Feed(std::span(bytes).subspan(at, std::min<std::size_t>(80, bytes.size() - at)));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(sound.IsRunning());
    auto voice = device.Read();
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->m_len, 110);
    const Bytes data = Data(*voice);
    for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(data[f * 24] & 3, 0) << f;  // coded speech
    EXPECT_EQ(data[96], 'P');
  }
  EXPECT_FALSE(sound.IsRunning());
  sound.Stop();
  auto stop = device.Read();
  ASSERT_TRUE(stop);
  EXPECT_EQ(Data(*stop), Bytes{0xC2});
  EXPECT_TRUE(reports.empty());
}

TEST_F(HardTestFixture, TheServersVoiceGoesToTheSerialDeviceWhileItRuns) {
  vexo::ManualAudioClock audioClock;
  vexo::FakeAudioBackend audio{audioClock};
  audio.SetDevices({L"mic"}, {L"speaker"});
  vexo::ScriptedVoiceDetectorFactory vad;
  std::atomic<std::uint8_t> direction{0};
  vexo::ConsoleVoice::Parts parts;
  parts.card.audio = &audio;
  parts.card.detectors = &vad;
  parts.card.direction = &direction;
  parts.line = &clock;
  vexo::ConsoleVoice voice(std::move(parts));
  const Bytes payload = Pattern(97, 8);

  EXPECT_FALSE(voice.SerialFrame(5, payload));  // no device: the sound card's
  voice.Card().Start(5);
  voice.CardFrame(5, payload);
  ASSERT_TRUE(audio.WaitVoice(1));
  voice.Card().Stop();

  ASSERT_NO_THROW(voice.Serial().Start(7, 7, device.Name(), 5));
  ASSERT_TRUE(device.Read());
  EXPECT_TRUE(voice.SerialFrame(5, payload));
  EXPECT_TRUE(voice.SerialFrame(6, payload));  // the device's, though not for its lift
  auto frame = device.Read();
  ASSERT_TRUE(frame);
  EXPECT_EQ(Data(*frame), payload);
  voice.Serial().Stop();
  frame = device.Read();
  ASSERT_TRUE(frame);
  EXPECT_EQ(Data(*frame), Bytes{0xC2});
  EXPECT_EQ(audio.VoicePlayed().size(), 1u);

  direction = vexo::kTalking;
  EXPECT_TRUE(voice.IsTalking());
  direction = vexo::kListening;
  EXPECT_FALSE(voice.IsTalking());
}

}  // namespace
