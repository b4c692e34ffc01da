/*
 * Checks the queue packets, the recorder and the player of recorded conversations. Synthetic
 * payloads are fed through PutFrame, and the results are read back from the finished WAVE file or
 * from the fake audio backend. Both classes work on their own threads, so the tests synchronise
 * with WaitEnded, WaitVoice or Stop before they look at counts and output.
 */
#include "console/lifttools/voice/RecordedVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/Wave.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"

namespace {

using vexo::RecordedPacket;
using Payload = std::array<std::uint8_t, CDispMsg::kVoiceBytes>;
// An upper limit for a hanging thread; a passing test goes on as soon as the wait is met.
constexpr auto kBound = std::chrono::seconds(10);

// A 400 Hz sine at 8000 samples a second repeats every 20 samples. The index shifts it by whole
// blocks, so successive payloads continue one wave; coding them in order with the same coder
// matters, as it keeps state. Byte 96 stays 0.
Payload Tone(vexo::G723Codec& coder, int index) {
  std::array<std::int16_t, CopyWav::kBlockSamples> pcm{};
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] =
        std::int16_t(8000 * std::sin(2 * std::numbers::pi * 400 * double(i + index * pcm.size()) / 8000));
  Payload p{};
  CodeBlock(coder, CopyWav::Block(pcm), std::span(p).first<vexo::kVoiceGroupBytes>());
  return p;
}

// Four frames marked untransmitted (low bits 01, 10, 11).
Payload Untransmitted() {
  // The marks go to bytes 0, 24, 48 and 72, the first byte of each frame; all else is 0.
  Payload p{};
  const std::uint8_t marks[] = {0x01, 0x02, 0x03, 0x01};
  for (std::size_t f = 0; f < 4; ++f) p[f * 24] = marks[f];
  return p;
}

// Low byte first. The casts to unsigned keep a byte such as 0xFF from being sign-extended into the
// high half.
std::uint16_t U16(const std::string& b, std::size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | std::uint32_t(U16(b, at + 2)) << 16;
}

TEST(RecordedVoice, QueuePacketsCarryThePayloadOrTheEnd) {
  Payload p{};
  p[0] = 7;
  p[96] = 9;
  const auto voice = RecordedPacket::Voice(p);
  // The length is 124 although the payload has 97 bytes; the byte after it must read 0.
  EXPECT_EQ(voice.m_len, 124);
  EXPECT_EQ(voice.m_data[0], 7);
  EXPECT_EQ(voice.m_data[96], 9);
  EXPECT_EQ(voice.m_data[97], 0);
  EXPECT_FALSE(RecordedPacket::IsEnd(voice));
  const auto end = RecordedPacket::End();
  EXPECT_EQ(end.m_len, 125);
  EXPECT_EQ(end.m_data[123], 254);
  EXPECT_TRUE(RecordedPacket::IsEnd(end));
  // Stop's wake must not look like the end of a stream.
  EXPECT_FALSE(RecordedPacket::IsEnd(RecordedPacket::Wake()));
}

// What a stream leaves in the file: the header field by field and the samples.
TEST(RecordedVoice, SavedFileHoldsTheStream) {
  struct Case {
    const char* name;
    int tones;
    int untransmitted;
    bool endMarker;                   // else Stop ends it
    std::vector<std::uint8_t> after;  // a frame after the end: never written
  };
  // The first case has no payload and no marker, so Stop alone must leave a valid file of just the
  // 44-byte header. The third puts full 97-byte frames after the end.
  const Case cases[] = {
      {"stopped at once", 0, 0, false, {}},
      {"untransmitted frames are near-silence", 0, 1, true, {}},
      {"tone then the end", 3, 0, true, std::vector<std::uint8_t>(97, 0)},
      {"an end of another length", 1, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::test::TempDir dir;
    const auto path = dir.Path() / "G0000012_261217101500.wav";
    std::vector<std::wstring> log;
    vexo::SaveWav save([&](const std::wstring& line) { log.push_back(line); });
    save.Start(path);
    EXPECT_TRUE(save.Running());
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears only when finished";
    vexo::G723Codec coder;
    for (int i = 0; i < c.tones; ++i) save.PutFrame(Tone(coder, i));
    for (int i = 0; i < c.untransmitted; ++i) save.PutFrame(Untransmitted());
    if (c.endMarker) {
      // Zero or three bytes: both differ from 97, so both must end the stream.
      save.PutFrame(std::vector<std::uint8_t>(std::string(c.name) == "an end of another length" ? 3 : 0));
      for (int i = 0; i < 3 && !c.after.empty(); ++i) save.PutFrame(c.after);
      // Waiting before Stop shows that the marker alone finished the file. The Stop below is then
      // a repeat, except in the case without a marker.
      ASSERT_TRUE(save.WaitEnded(kBound));
      EXPECT_FALSE(save.Running());
    }
    save.Stop();
    EXPECT_TRUE(log.empty());
    const int blocks = c.tones + c.untransmitted;
    EXPECT_EQ(save.Packets(), std::uint32_t(blocks));

    const auto bytes = vexo::ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    const std::string& b = *bytes;
    // A 44-byte header and 1920 bytes per payload: three tones give 44 + 5760 = 5804, and the RIFF
    // size field, which leaves out its first 8 bytes, 5796.
    ASSERT_EQ(b.size(), 44u + 1920u * blocks);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "WAVE");
    EXPECT_EQ(b.substr(12, 4), "fmt ");
    // A 16-byte format part: PCM, one channel, 8000 samples a second, 8000 x 2 = 16000 bytes a
    // second, 2 bytes a sample, 16 bits.
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1);
    EXPECT_EQ(U16(b, 22), 1);
    EXPECT_EQ(U32(b, 24), 8000u);
    EXPECT_EQ(U32(b, 28), 16000u);
    EXPECT_EQ(U16(b, 32), 2);
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(U32(b, 40), 1920u * blocks);
    const auto sound = vexo::ReadWaveFile(path);
    ASSERT_TRUE(sound);
    // The reader's samples are counted in bytes here, 1920 for the 960 samples of a block.
    EXPECT_EQ(sound->samples.size(), 1920u * blocks);

    // The tone's blocks are loud, the untransmitted ones the near-silent block four times.
    for (int k = 0; k < blocks; ++k) {
      int peak = 0;
      for (std::size_t i = 0; i < 960; ++i) {
        // Sample i of block k lies at 44 + 1920k + 2i; block 1, sample 2 is at byte 1968.
        const auto s = std::int16_t(U16(b, 44 + 1920 * k + 2 * i));
        peak = std::max(peak, std::abs(int(s)));
        if (k >= c.tones) {
          // The near-silent block is one frame of 240 samples, so it repeats four times in 960.
          ASSERT_EQ(s, vexo::NearSilentBlock()[i % 240]) << "block " << k << " sample " << i;
        }
      }
      // Block 0 is not held to the loudness limit, so only the three-tone case tests it, on blocks
      // 1 and 2.
      if (k < c.tones && k > 0) {
        EXPECT_GT(peak, 1000) << "block " << k;
      }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary left";
  }
}

// A folder that does not exist makes the first step fail. The failed start must leave neither a
// running recorder nor a stray file, and Stop after it must be harmless, even with a null log.
TEST(RecordedVoice, SaveStartFailsWithItsStep) {
  vexo::test::TempDir dir;
  vexo::SaveWav save(nullptr);
  try {
    save.Start(dir.Path() / "missing" / "a.wav");
    FAIL() << "started";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"SaveWav::Start: rc=1");
  }
  EXPECT_FALSE(save.Running());
  save.Stop();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The player keeps a reference to the backend, so it is declared after it and destroyed before it.
// The output function picks device index 1.
class RecordedVoicePlay : public ::testing::Test {
 protected:
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  vexo::PlayWav play{audio, [] { return 1; }};
  vexo::G723Codec coder;
};

// A stream that ends by itself frees the device; what was played is what the count says.
TEST_F(RecordedVoicePlay, StreamEndingWithTheMarkerEndsThePlayer) {
  audio.SetDevices({}, {L"a", L"b"});
  play.Start();
  EXPECT_TRUE(play.Running());
  // Index 1 is the second of the two devices set above; the fake answers -2 when no playback
  // stream is open.
  EXPECT_EQ(audio.PlaybackOutput(), 1);
  play.PutFrame(Tone(coder, 0));
  play.PutFrame(Untransmitted());
  play.PutFrame(Tone(coder, 1));
  play.PutFrame({});
  for (int i = 0; i < 5; ++i) play.PutFrame(Tone(coder, 2 + i));  // after the end: not played
  ASSERT_TRUE(play.WaitEnded(kBound));
  EXPECT_FALSE(play.Running());
  EXPECT_EQ(audio.PlaybackOutput(), -2) << "device freed";
  EXPECT_EQ(play.Blocks(), 3u);
  const auto played = audio.VoicePlayed();
  ASSERT_EQ(played.size(), 3u);
  // Block 1 is the untransmitted payload, so playing must fill it just as saving does.
  for (std::size_t i = 0; i < 960; ++i) ASSERT_EQ(played[1][i], vexo::NearSilentBlock()[i % 240]);
  play.Stop();  // nothing more
  EXPECT_EQ(audio.VoicePlayed().size(), 3u);
  EXPECT_EQ(play.Blocks(), 3u);
}

TEST_F(RecordedVoicePlay, StopEndsARunningStreamAndAStartCountsAnew) {
  audio.SetDevices({}, {L"a"});
  play.Start();
  play.PutFrame(Tone(coder, 0));
  // Makes sure the first block has reached the device, so that Stop meets a stream in progress and
  // the total below is fixed.
  ASSERT_TRUE(audio.WaitVoice(1));
  play.Stop();
  EXPECT_FALSE(play.Running());
  EXPECT_EQ(audio.PlaybackOutput(), -2);
  play.PutFrame(Tone(coder, 1));
  play.Start();
  EXPECT_EQ(play.Blocks(), 0u);
  play.PutFrame(Tone(coder, 2));
  play.PutFrame({});
  ASSERT_TRUE(play.WaitEnded(kBound));
  EXPECT_EQ(play.Blocks(), 1u);
  // The backend's list runs on across both starts: one block before Stop and one after the
  // restart. Blocks counts the second start alone, hence 1 there and 2 here.
  EXPECT_EQ(audio.VoicePlayed().size(), 2u) << "the frame put while stopped was dropped";
}

TEST_F(RecordedVoicePlay, StartFailuresNameTheDevice) {
  struct Case {
    const char* name;
    vexo::StreamError error;
    std::wstring text;
  };
  // The first text is fixed; the second ends with the error's own text, and its code -9999 does
  // not appear.
  const Case cases[] = {
      {"no device",
       {vexo::StreamError::Kind::kNoDevice, 0, {}},
       L"PlayWav::Start Не найдено ни одного выходного звукового устройства"},
      {"failed", {vexo::StreamError::Kind::kFailed, -9999, L"busy"}, L"PlayWav::Start waveOutOpen busy"},
  };
  audio.SetDevices({}, {L"a"});
  // Both cases use the same player, so the second also shows that a failed start does not block
  // another attempt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio.FailPlayback(c.error);
    try {
      play.Start();
      FAIL() << "started";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), c.text);
    }
    EXPECT_FALSE(play.Running());
  }
}

}  // namespace
