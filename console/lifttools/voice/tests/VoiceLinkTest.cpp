/*
 * Drives MultiGGS and TestSoftGGS against a fake audio backend, a manual clock and scripted speech
 * flags, so no sound card is needed. LinkFixture feeds microphone blocks in with Capture and
 * gathers what the link sends in `sent` and what it posts in `posts`; the opposite path goes in
 * through PutFrame and is read back with VoicePlayed. The tests steer the link through the shared
 * `direction`, `options` and `devices`. SoftTestFixture checks the record-then-play ring of
 * TestSoftGGS on the same fake backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "console/lifttools/voice/TestSoftGGS.h"
#include "platform/audio/FakeAudioBackend.h"

namespace {

using vexo::kListening;
using vexo::kTalking;

// The index carries the phase on from block to block at 8000 samples a second. With 960 samples,
// block 1 starts at t = 0.12 s, which at 400 Hz is 48 whole periods, so at the default pitch the
// blocks join without a jump.
std::vector<std::int16_t> ToneBlock(double hz = 400, int index = 0) {
  std::vector<std::int16_t> v(CopyWav::kBlockSamples);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i + index * v.size()) / 8000.0;
    v[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * hz * t));
  }
  return v;
}

struct Sent {
  CDispMsg::Voice voice;
};

class LinkFixture : public ::testing::Test {
 protected:
  // Devices and options are handed over as callbacks reading the fixture's members, so a test can
  // change them after the link is built and before it calls Start.
  LinkFixture() {
    audio.SetDevices({L"mic 1", L"mic 2"}, {L"speaker"});
    MultiGGS::Parts p;
    p.audio = &audio;
    p.detectors = &vad;
    p.devices = [this] { return devices; };
    p.options = [this] { return options; };
    p.send = [this](const CDispMsg& m) {
      // The message arrives const, so the parsing is done on a copy. The lock is taken after the
      // parse, as blocks may be captured on a thread other than the test's.
      CDispMsg copy = m;
      CDispMsg::Voice v;
      ASSERT_TRUE(copy.ParseVoice(v));
      std::lock_guard lock(mutex);
      sent.push_back(v);
    };
    p.voiceMode = [] { return std::uint8_t(3); };
    p.voiceIdent = [] {
      CDispMsg::Ident16 id{};
      // Sixteen bytes, 0xA0 to 0xAF, all different, so a shifted or cut identifier would show in
      // the first and last bytes the tests compare.
      for (std::size_t i = 0; i < id.size(); ++i) id[i] = std::uint8_t(0xA0 + i);
      return id;
    };
    p.post = [this](std::uint32_t m, std::uintptr_t param) { posts.push_back({m, param}); };
    p.direction = &direction;
    link = std::make_unique<MultiGGS>(std::move(p));
  }
  // A failed ASSERT here leaves this helper, not the calling test. The tone index starts at 0
  // again with every call.
  void Capture(int blocks) {
    for (int i = 0; i < blocks; ++i) ASSERT_TRUE(audio.Capture(ToneBlock(400, i)));
  }

  // Declaration order matters: the backend takes the clock, and the link uses everything above it.
  // Being last, the link is destroyed first, while its callbacks still have their targets.
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  vexo::ScriptedVoiceDetectorFactory vad;
  vexo::WaveDevices devices;
  vexo::VoiceOptions options;
  std::atomic<std::uint8_t> direction{0};
  std::mutex mutex;
  std::vector<CDispMsg::Voice> sent;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> posts;
  std::unique_ptr<MultiGGS> link;
};

// Twelve blocks give 6 + 3 = 9 messages, since after the sixth block every other one is sent.
TEST_F(LinkFixture, ListeningSendsTheListenPayloadForSixBlocksThenEverySecond) {
  link->Start(1234);
  EXPECT_EQ(direction.load(), kListening);
  EXPECT_EQ(vad.Mode(), 3);
  Capture(12);
  // Blocks 1 to 6, then 8, 10, 12.
  ASSERT_EQ(sent.size(), 9u);
  const std::uint8_t head[] = {0xC2, 0x3A, 0xB6, 0x52};
  for (const auto& v : sent) {
    EXPECT_EQ(v.lift, 1234u);
    EXPECT_EQ(v.kind, 0);
    EXPECT_EQ(v.b1, 3);
    EXPECT_EQ(v.link[0], 0xA0);
    EXPECT_EQ(v.link[15], 0xAF);
    ASSERT_EQ(v.data.size(), 97u);
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), v.data.begin()));
    // The 96 bytes are four frames of 24. The first holds the four head bytes and then zeros; the
    // other three hold a 3 and then zeros. Byte 96 follows the frames and is 'P' here, against '_'
    // for talk.
    for (std::size_t i = 4; i < 24; ++i) EXPECT_EQ(v.data[i], 0);
    for (std::size_t f = 1; f < 4; ++f) {
      EXPECT_EQ(v.data[f * 24], 3);
      for (std::size_t i = 1; i < 24; ++i) EXPECT_EQ(v.data[f * 24 + i], 0);
    }
    EXPECT_EQ(v.data[96], 'P');
  }
}

// Talking sends one message for every block, ten for ten, without the thinning of the listening
// state.
TEST_F(LinkFixture, TalkingSendsCodedVoiceThatDecodesToTheTone) {
  link->Start(7);
  direction = kTalking;
  Capture(10);
  ASSERT_EQ(sent.size(), 10u);
  vexo::G723Codec codec;
  double in = 0, out = 0;
  // The first three blocks stay out of the sums. One codec decodes the remaining seven in order,
  // as a coder with state between frames requires.
  for (std::size_t b = 3; b < sent.size(); ++b) {
    EXPECT_EQ(sent[b].data[96], '_');
    CAudioQueue::Block block;
    DecodeGroup(codec, std::span(sent[b].data).first(96), block);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(block.m_sound.data());
    const auto tone = ToneBlock(400, int(b));
    for (std::size_t i = 0; i < 960; ++i) {
      out += double(pcm[i]) * pcm[i];
      in += double(tone[i]) * tone[i];
    }
  }
  // These are energy ratios, so 0.25 to 4 allows an amplitude between half and twice the original.
  // Samples aren't compared one by one because the coding is lossy.
  EXPECT_GT(out / in, 0.25);
  EXPECT_LT(out / in, 4.0);
  // Back to listening, the count starts again: six listen payloads in a row.
  direction = kListening;
  sent.clear();
  Capture(6);
  EXPECT_EQ(sent.size(), 6u);
}

// A payload is taken when the link runs, the lift matches and the length is exactly 97. Four tries
// on the running link therefore leave one block in VoicePlayed.
TEST_F(LinkFixture, PutFrameRefusesWhatIsNotThisLinksVoice) {
  std::vector<std::uint8_t> payload(97, 0x03);  // low bits set: all near-silent
  EXPECT_FALSE(link->PutFrame(5, payload));     // stopped
  link->Start(5);
  struct Case {
    const char* name;
    std::uint32_t lift;
    std::size_t length;
    bool taken;
  };
  const Case cases[] = {{"another lift", 6, 97, false},
                        {"too short", 5, 96, false},
                        {"too long", 5, 98, false},
                        {"this link", 5, 97, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data(c.length, 0x03);
    EXPECT_EQ(link->PutFrame(c.lift, data), c.taken);
  }
  // Wait before Stop, so that the accepted block has been played when the link is shut down and
  // the count below is taken.
  ASSERT_TRUE(audio.WaitVoice(1));
  link->Stop();
  EXPECT_FALSE(link->PutFrame(5, payload));
  const auto played = audio.VoicePlayed();
  ASSERT_EQ(played.size(), 1u);
  ASSERT_EQ(played[0].size(), 960u);
  for (auto s : played[0]) EXPECT_LE(std::abs(s), 6);
}

TEST_F(LinkFixture, NonSpeechFramesNeverReachTheDecoder) {
  link->Start(5);
  // A frame of loud coded voice whose first byte claims another kind: it must play as hiss.
  vexo::G723Codec coder;
  // The coded group fills bytes 0 to 95. Frames 0 and 3 keep the kind the coder gave them, so the
  // same block holds both speech and refused frames.
  std::vector<std::uint8_t> data(97);
  std::array<std::uint8_t, 96> group{};
  const auto tone = ToneBlock();
  CodeBlock(coder, CopyWav::Block(tone.data(), 960), group);
  std::copy(group.begin(), group.end(), data.begin());
  data[24] |= 0x01;  // frame 1: kind 1
  data[48] |= 0x02;  // frame 2: kind 2
  ASSERT_TRUE(link->PutFrame(5, data));
  ASSERT_TRUE(audio.WaitVoice(1));
  const auto pcm = audio.VoicePlayed().at(0);
  // A frame decodes to 240 samples, so frames 1 and 2 are samples 240 to 719. The bound of 6 is
  // tiny beside the tone's 8000.
  for (std::size_t i = 240; i < 720; ++i) ASSERT_LE(std::abs(pcm[i]), 6) << i;
  // Playing one block moves the manual clock by its length: 960 / 8000 s = 120 ms.
  EXPECT_EQ(clock.Now(), std::chrono::milliseconds(120));
}

TEST_F(LinkFixture, TheDetectorTurnsTheDirectionWithUseVad) {
  options = {true, true};
  link->Start(9);
  // Four flags make one block, one flag per frame. A single speech frame is enough to turn the
  // link to talking, and the block that caused the turn already goes out as voice.
  vad.Push({false, false, true, false});   // speech in one frame
  vad.Push({false, false, false, false});  // a silent block
  vad.Push({false, false, false, false});  // still silent: no change
  Capture(1);
  EXPECT_EQ(direction.load(), kTalking);
  EXPECT_EQ(sent.back().data[96], '_');
  Capture(1);
  EXPECT_EQ(direction.load(), kListening);
  Capture(1);
  // Three blocks, two posts: the turn to talking and the turn back. The third block changes
  // nothing.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].first, 32794u);
  EXPECT_EQ(posts[1].first, 32794u);
}

TEST_F(LinkFixture, WithoutUseVadAChangedSpeechCountPostsItWhileTalking) {
  struct Case {
    const char* name;
    bool shortDial;
    std::uint8_t direction;
    std::vector<std::uintptr_t> want;
  };
  const Case cases[] = {{"talking", true, kTalking, {2, 0}},
                        {"listening", true, kListening, {}},
                        {"no short form", false, kTalking, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options = {c.shortDial, false};
    posts.clear();
    link->Start(9);
    direction = c.direction;
    // Per block the speech counts are 2, 2 and 0. The first 2 is posted, the second is unchanged
    // and so silent, and the drop to 0 is posted: {2, 0}.
    vad.Push({true, true, false, false, true, false, true, false, false, false, false, false});
    Capture(3);
    std::vector<std::uintptr_t> got;
    for (auto& p : posts) {
      EXPECT_EQ(p.first, 32795u);
      got.push_back(p.second);
    }
    EXPECT_EQ(got, c.want);
    link->Stop();
  }
}

TEST_F(LinkFixture, StartPicksTheDeviceAndNamesWhatFailed) {
  devices = {5, 0};
  link->Start(1);
  EXPECT_EQ(audio.CaptureInput(), -1);  // 5 of 2: the default
  link->Stop();
  EXPECT_FALSE(audio.CaptureOpen());

  struct Case {
    const char* name;
    std::vector<std::wstring> inputs;
    vexo::StreamError fail;
    std::wstring want;
  };
  const Case cases[] = {
      {"no input", {}, {}, L"CopyWav::Start Не найдено ни одного входного звукового устройства"},
      {"refused",
       {L"mic"},
       {vexo::StreamError::Kind::kRefused, -9985, {}},
       L"Не удалось использовать микрофон, возможно это запрещено Windows или Антивирусом"},
      {"coded",
       {L"mic"},
       {vexo::StreamError::Kind::kFailed, 12, L"Host error"},
       L"CopyWav::Start Host error rc=12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio.SetDevices(c.inputs, {L"speaker"});
    audio.FailCapture(c.fail);
    // ADD_FAILURE rather than FAIL lets the remaining cases run when Start doesn't throw.
    try {
      link->Start(1);
      ADD_FAILURE() << "started";
    } catch (const ErrorXML& e) {
      // The backend's number appears in the text, as in "rc=12", while Code() stays 0. A refusal
      // shows the microphone hint without its number.
      EXPECT_EQ(e.Text(), c.want);
      EXPECT_EQ(e.Code(), 0u);
    }
    // A failed Start must leave the link as if stopped, with no lift, or the next case would begin
    // from a half-open one.
    EXPECT_FALSE(link->Running());
    EXPECT_EQ(link->Lift(), 0u);
  }
}

// Talking is set before the threads begin, so 40 captured blocks mean exactly 40 messages. `sent`
// is read without the lock because both threads have been joined.
TEST_F(LinkFixture, CaptureAndReceiveRunAtOnce) {
  link->Start(3);
  direction = kTalking;
  std::thread capture([&] { Capture(40); });
  std::thread receive([&] {
    std::vector<std::uint8_t> data(97, 0x03);
    for (int i = 0; i < 40; ++i) link->PutFrame(3, data);
  });
  capture.join();
  receive.join();
  EXPECT_TRUE(audio.WaitVoice(40));
  link->Stop();
  EXPECT_EQ(sent.size(), 40u);
}

class SoftTestFixture : public ::testing::Test {
 protected:
  // `test` holds a reference to `audio` and is declared after it. It is built before this body
  // names the devices, which is early enough because Start comes later.
  SoftTestFixture() { audio.SetDevices({L"mic"}, {L"speaker"}); }
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  TestSoftGGS test{audio, [] { return vexo::WaveDevices{}; }};
};

TEST_F(SoftTestFixture, RecordsThenPlaysBackEachGroupOnce) {
  EXPECT_FALSE(test.PlayNext());  // empty: nothing queued
  test.Start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(audio.Capture(ToneBlock(400, i)));
  EXPECT_EQ(test.Recorded(), 3u);
  test.StopRecording();
  // The backend still accepts a block after StopRecording, but the ring no longer grows.
  ASSERT_TRUE(audio.Capture(ToneBlock()));
  EXPECT_EQ(test.Recorded(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(test.PlayNext());
  EXPECT_FALSE(test.PlayNext());
  ASSERT_TRUE(audio.WaitVoice(3));
  test.Stop();
  const auto played = audio.VoicePlayed();
  ASSERT_EQ(played.size(), 3u);
  double e = 0;
  for (auto s : played[2]) e += double(s) * s;
  // A sine of amplitude 8000 has a mean square of 8000² / 2 = 32,000,000. A quarter of that,
  // 8,000,000, is the floor, which leaves room for coding loss.
  EXPECT_GT(e / 960, 8000.0 * 8000 / 2 / 4);  // the tone, not silence
}

// Start is called again without a Stop between. The two recorded blocks must be gone, so that old
// sound can't mix into a new recording.
TEST_F(SoftTestFixture, ASecondStartEmptiesTheRing) {
  test.Start();
  ASSERT_TRUE(audio.Capture(ToneBlock()));
  ASSERT_TRUE(audio.Capture(ToneBlock()));
  test.Start();
  EXPECT_EQ(test.Recorded(), 0u);
  EXPECT_FALSE(test.PlayNext());
  test.Stop();
  EXPECT_TRUE(audio.VoicePlayed().empty());
}

}  // namespace
