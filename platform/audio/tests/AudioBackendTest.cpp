/*
 * Tests the choice of a device, the fake audio backend and the PortAudio backend. The fake runs on
 * a manual clock, so its plays and tones are checked as exact times without waiting. The PortAudio
 * tests use either ALSA's null device, set up through AlsaConfig, or whatever the machine has; the
 * latter skip themselves when the machine does not fit the case. Built-in sounds, loaded by
 * number, serve as the material to play.
 */
#include "platform/audio/AudioBackend.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "platform/environment/Environment.h"
#include "platform/resources/ResSound.h"
#include "platform/testsupport/TempDir.h"

namespace vexo {
namespace {

// The upper bound is exclusive: with 3 devices 2 is the last valid index and 3 already falls back
// to -1. With no devices even 0 does.
TEST(PickDevice, AnIndexOutsideTheListMeansTheDefault) {
  struct Case {
    const char* name;
    int index;
    std::size_t count;
    int want;
  };
  const Case cases[] = {{"default", -1, 3, -1},     {"first", 0, 3, 0},       {"last", 2, 3, 2},
                        {"past the end", 3, 3, -1}, {"far below", -7, 3, -1}, {"no devices", 0, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PickDevice(c.index, c.count), c.want);
  }
}

// Dereferences both results unchecked, so the number must be that of a built-in sound that parses.
WaveSound Builtin(int id) { return *ReadWave(*LoadResSound(id)); }

TEST(FakeAudioBackend, PlaysTakeTheirTimeOnTheClockAndNeedADevice) {
  ManualAudioClock clock;
  FakeAudioBackend fake(clock);
  EXPECT_FALSE(fake.Play(Builtin(134), -1));  // no device yet
  // The refused play must leave no record, or the count of 2 below would be off.
  EXPECT_TRUE(fake.Played().empty());
  fake.SetDevices({L"in"}, {L"out"});
  EXPECT_TRUE(fake.Play(Builtin(134), 0));
  fake.Tone(1000, std::chrono::milliseconds(1500));
  const auto played = fake.Played();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].sound, Builtin(134));
  // The tone starts where the sound ended: Play has moved the clock on by the sound's whole length
  // before it returns.
  EXPECT_EQ(played[1].at, Builtin(134).Duration());
  EXPECT_EQ(clock.Now(), Builtin(134).Duration() + std::chrono::milliseconds(1500));
}

// Points ALSA at a configuration for one test: the library reads it again when PortAudio starts.
class AlsaConfig {
 public:
  // The file is written by a temporary stream that closes at the end of its statement, so the text
  // is on disk before the variable points at it. The old value is kept for the destructor.
  explicit AlsaConfig(const std::string& text) {
    std::ofstream(m_dir / "asound.conf") << text;
    m_old = EnvironmentValue("ALSA_CONFIG_PATH");
    SetEnvironmentValue("ALSA_CONFIG_PATH", (m_dir / "asound.conf").string());
  }
  ~AlsaConfig() {
    // An empty m_old means the variable was not set before; it is then removed rather than set to
    // an empty text. This runs before m_dir is destroyed, so the variable does not outlive the
    // file it names.
    if (m_old)
      SetEnvironmentValue("ALSA_CONFIG_PATH", *m_old);
    else
      RemoveEnvironmentValue("ALSA_CONFIG_PATH");
  }

 private:
  test::TempDir m_dir;
  std::optional<std::string> m_old;
};

// ALSA's null device: a real device to PortAudio that throws the samples away, at once.
constexpr const char* kNullCard = "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";

TEST(PortAudioBackend, ListsTheDevicesAndPlaysThroughThem) {
  // Must stand before the backend, which lists its devices when it is made; as the earlier local
  // it is also destroyed after it.
  AlsaConfig config(kNullCard);
  PortAudioBackend backend;
  ASSERT_TRUE(backend.Initialised());
  EXPECT_EQ(backend.OutputNames(), std::vector<std::wstring>{L"default"});
  EXPECT_EQ(backend.InputNames(), std::vector<std::wstring>{L"default"});
  EXPECT_TRUE(backend.HasOutput());
  // The default, the one listed device, and an index past the list, which has to play on the
  // default instead of failing.
  for (const int output : {-1, 0, 5}) {
    SCOPED_TRACE(output);
    EXPECT_TRUE(backend.Play(Builtin(133), output));
  }
  // 4000 bytes in frames of 2 are 2000 frames, about 181 ms at 11025 Hz. 0x80 is the middle of the
  // unsigned 8 bit range, so the sound is silence.
  WaveSound eightBitStereo{2, 11025, 8, std::vector<std::uint8_t>(4000, 0x80)};
  EXPECT_TRUE(backend.Play(eightBitStereo, -1));
  EXPECT_FALSE(backend.Play(WaveSound{}, -1));  // nothing to play
  EXPECT_TRUE(backend.PlayLoop(Builtin(132), -1));
  EXPECT_TRUE(backend.PlayLoop(Builtin(132), -1));  // in place of the first
  backend.StopLoop();
  // With no loop left to stop, the second call has to be harmless.
  backend.StopLoop();
  backend.Tone(1000, std::chrono::milliseconds(50));
}

TEST(PortAudioBackend, WithoutASoundCardNothingPlaysAndATonesSilenceTakesItsTime) {
  // Only the system's configuration: on a machine without a card that is "no device".
  PortAudioBackend backend;
  if (backend.HasOutput()) GTEST_SKIP() << "this machine has a sound output device";
  EXPECT_TRUE(backend.OutputNames().empty());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(backend.Play(Builtin(135), -1));
  EXPECT_FALSE(backend.Play(Builtin(135), 0));
  EXPECT_FALSE(backend.PlayLoop(Builtin(132), -1));
  backend.StopLoop();
  // Nothing waited for a sound that cannot be heard (a busy machine still ends well before this).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // A tone is silent but as long as it would sound: the alarm rings keep their rhythm.
  for (const int frequency : {1000, 0}) {
    SCOPED_TRACE(frequency);
    const auto toneStart = std::chrono::steady_clock::now();
    // A frequency of 0 has no wave to play, yet the call must last the full 300 ms as well.
    backend.Tone(frequency, std::chrono::milliseconds(300));
    EXPECT_GE(std::chrono::steady_clock::now() - toneStart, std::chrono::milliseconds(300));
  }
}

TEST(PortAudioBackend, PlaysAGeneratedSoundOnTheMachinesDevice) {
  PortAudioBackend backend;
  if (!backend.HasOutput()) GTEST_SKIP() << "no sound output device on this machine";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(backend.Play(Builtin(134), -1));
  // A card plays in real time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, Builtin(134).Duration() / 2);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

TEST(FakeAudioBackend, CaptureHandsBlocksToTheOpenStreamOnly) {
  ManualAudioClock clock;
  FakeAudioBackend fake(clock);
  StreamError error;
  EXPECT_EQ(fake.OpenCapture(
                -1, [](auto) {}, &error),
            nullptr);
  EXPECT_EQ(error.kind, StreamError::Kind::kNoDevice);
  fake.SetDevices({L"mic a", L"mic b"}, {L"out"});
  // Declared before the stream because the callback writes to it by reference; it must live longer
  // than the stream.
  std::vector<std::int16_t> got;
  auto stream = fake.OpenCapture(
      5, [&](std::span<const std::int16_t> b) { got.assign(b.begin(), b.end()); }, &error);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fake.CaptureInput(), -1);  // 5 of 2 devices: the default
  const std::vector<std::int16_t> block(kVoiceBlockSamples, 7);
  EXPECT_TRUE(fake.Capture(block));
  EXPECT_EQ(got, block);
  // Destroying the stream is what closes it. The next block finds no taker, so Capture returns
  // false and the callback is not run.
  stream.reset();
  got.clear();
  EXPECT_FALSE(fake.Capture(block));
  EXPECT_TRUE(got.empty());
  // Makes the next open fail with this error even though devices are present; the code must reach
  // the caller unchanged.
  fake.FailCapture({StreamError::Kind::kFailed, -9986, L"busy"});
  EXPECT_EQ(fake.OpenCapture(
                0, [](auto) {}, &error),
            nullptr);
  EXPECT_EQ(error.code, -9986);
}

TEST(FakeAudioBackend, PlaybackRecordsEachWriteAndTakesItsTime) {
  ManualAudioClock clock;
  FakeAudioBackend fake(clock);
  fake.SetDevices({}, {L"a", L"b"});
  StreamError error;
  auto out = fake.OpenPlayback(1, &error);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(fake.PlaybackOutput(), 1);
  const std::vector<std::int16_t> block(kVoiceBlockSamples, -3);
  EXPECT_TRUE(out->Write(block));
  EXPECT_TRUE(out->Write(block));
  // Two blocks at 120 ms each: a write takes its playing time on the manual clock.
  EXPECT_EQ(clock.Now(), std::chrono::milliseconds(240));
  ASSERT_TRUE(fake.WaitVoice(2));
  EXPECT_EQ(fake.VoicePlayed().at(1), block);
}

// Skips unless both lists are empty, since either kind of device would let one of the opens
// succeed. Both directions must give the same kind of error and a null stream.
TEST(PortAudioBackend, WithoutACardTheVoiceStreamsSayNoDevice) {
  PortAudioBackend backend;
  if (!backend.InputNames().empty() || backend.HasOutput()) GTEST_SKIP() << "this machine has a sound card";
  StreamError error;
  EXPECT_EQ(backend.OpenCapture(
                -1, [](auto) {}, &error),
            nullptr);
  EXPECT_EQ(error.kind, StreamError::Kind::kNoDevice);
  EXPECT_EQ(backend.OpenPlayback(-1, &error), nullptr);
  EXPECT_EQ(error.kind, StreamError::Kind::kNoDevice);
}

}  // namespace
}  // namespace vexo
