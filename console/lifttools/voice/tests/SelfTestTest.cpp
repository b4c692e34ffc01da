/*
 * Drives the sound-card self-test against a fake backend, so recording, coding and playback run
 * without hardware. Start begins recording, sound comes in through Capture or Feed, and IsRunning
 * is both the question and the step: once playback is on, a call that returns true plays one
 * recorded group, and false means none is left. The tests therefore count its calls exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "console/lifttools/voice/SoundTests.h"
#include "platform/audio/FakeAudioBackend.h"

namespace {

// At 400 Hz a period is 20 samples, so 960 samples hold 48 whole periods.
std::vector<std::int16_t> Tone(std::size_t samples, double hz = 400) {
  std::vector<std::int16_t> v(samples);
  for (std::size_t i = 0; i < samples; ++i)
    v[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * hz * double(i) / 8000.0));
  return v;
}

// Mean square per sample, so buffers of different lengths compare directly; an empty buffer gives
// 0 instead of a division by zero.
double Energy(const std::vector<std::int16_t>& pcm) {
  double e = 0;
  for (auto s : pcm) e += double(s) * s;
  return pcm.empty() ? 0 : e / double(pcm.size());
}

class SoftSoundFixture : public ::testing::Test {
 protected:
  SoftSoundFixture() { audio.SetDevices({L"mic"}, {L"speaker"}); }
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  std::vector<std::wstring> reports;
  vexo::SoftSoundTest test{audio, [] { return vexo::WaveDevices{}; },
                           [this](const std::wstring& t) { reports.push_back(t); }};
};

TEST_F(SoftSoundFixture, TheDialogsStepPlaysBackOneRecordedGroupAtATime) {
  EXPECT_FALSE(test.IsRunning());
  test.Start(0, 0, L"");
  EXPECT_TRUE(test.IsRunning());  // recording: nothing played
  EXPECT_TRUE(test.IsRunning());
  const auto tone = Tone(960);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(audio.Capture(tone));
  test.SwitchToPlayback();
  ASSERT_TRUE(audio.Capture(tone));  // after recording: not kept
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(test.IsRunning()) << i;
  EXPECT_FALSE(test.IsRunning());
  ASSERT_TRUE(audio.WaitVoice(3));
  test.Stop();
  const auto played = audio.VoicePlayed();
  ASSERT_EQ(played.size(), 3u);
  // Through the coder and back: the tone's energy within a factor.
  const double ratio = Energy(played[2]) / Energy(tone);
  EXPECT_GT(ratio, 0.25);
  EXPECT_LT(ratio, 4.0);
}

TEST_F(SoftSoundFixture, TheTestSoundIsCodedInWholeBlocksAndPlayed) {
  test.Start(0, 0, L"");
  // A second of sound in 80-byte pieces: eight whole blocks and a rest of 320 samples.
  const auto tone = Tone(8000);
  for (std::size_t at = 0; at < tone.size(); at += 40) {
    std::array<std::uint8_t, 80> piece{};
    for (std::size_t s = 0; s < 40; ++s) {
      const auto u = static_cast<std::uint16_t>(tone[at + s]);
      piece[2 * s] = static_cast<std::uint8_t>(u & 0xFF);
      piece[2 * s + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    test.Feed(piece);
  }
  // The 8000 samples make 8 groups of 960 (7680) and one of the last 320, hence 9 steps. The bound
  // of 20 ends the loop if the test never reports its end.
  int steps = 0;
  while (test.IsRunning() && steps < 20) ++steps;
  EXPECT_EQ(steps, 9);
  ASSERT_TRUE(audio.WaitVoice(9));
  test.Stop();
  const auto played = audio.VoicePlayed();
  ASSERT_EQ(played.size(), 9u);
  // Group 4 lies in the middle, clear of the short last group.
  EXPECT_GT(Energy(played[4]), Energy(Tone(960)) / 4);
}

TEST_F(SoftSoundFixture, AFailedStartIsReportedAndLeavesTheTestStopped) {
  audio.SetDevices({}, {L"speaker"});
  test.Start(0, 0, L"");
  EXPECT_FALSE(test.IsRunning());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], L"CopyWav::Start Не найдено ни одного входного звукового устройства");
}

}  // namespace
