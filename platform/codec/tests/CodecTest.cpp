/*
 * Checks the speech codec and the voice detectors on synthetic sound, with FFmpeg and WebRTC doing
 * the work except in the scripted case. Codec output is compared in two ways: against the input
 * only loosely, by energy and pitch, since the coding is lossy, and against another run of the
 * same codec sample for sample, since equal input from a fresh state must give equal output. The
 * second way is what exposes state leaking between streams or surviving a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/codec/G723Codec.h"
#include "platform/codec/VoiceDetector.h"

namespace vexo {
namespace {

constexpr std::size_t kN = G723Codec::kFrameSamples;

std::vector<std::int16_t> Tone(double hz, std::size_t samples, double amplitude = 8000) {
  std::vector<std::int16_t> v(samples);
  for (std::size_t i = 0; i < samples; ++i)
    v[i] = std::int16_t(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / 8000.0));
  return v;
}

// Mean square from the given index on: a sine of amplitude 8000 gives about 32 million. The index
// must lie below the size, as the sum is divided by the number of samples left.
double Energy(const std::vector<std::int16_t>& v, std::size_t from = 0) {
  double e = 0;
  for (std::size_t i = from; i < v.size(); ++i) e += double(v[i]) * v[i];
  return e / double(v.size() - from);
}

// Codes and decodes the samples piece by piece through one codec.
std::vector<std::int16_t> RoundTrip(G723Codec& codec, const std::vector<std::int16_t>& in,
                                    std::vector<std::array<std::uint8_t, 24>>* frames = nullptr) {
  // Samples after the last whole piece are not coded and stay zero in the result; the tests here
  // pass whole pieces.
  std::vector<std::int16_t> out(in.size());
  for (std::size_t at = 0; at + kN <= in.size(); at += kN) {
    std::array<std::uint8_t, 24> f{};
    EXPECT_TRUE(codec.Coder_G723_1(std::span<const std::int16_t, kN>(in.data() + at, kN), f));
    if (frames) frames->push_back(f);
    EXPECT_TRUE(codec.Decoder_G723_1(std::span<std::int16_t, kN>(out.data() + at, kN), f));
  }
  return out;
}

TEST(G723Codec, AToneSurvivesTheRoundTripWithinAnEnergyFactor) {
  G723Codec codec;
  ASSERT_TRUE(codec.Available());
  struct Case {
    const char* name;
    double hz;
    double amplitude;
  };
  const Case cases[] = {{"400 Hz loud", 400, 8000}, {"400 Hz soft", 400, 1500}, {"1 kHz", 1000, 6000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this each tone would start on the coder and decoder history left by the one before.
    codec.Init_G723_1();
    const auto in = Tone(c.hz, 40 * kN, c.amplitude);
    std::vector<std::array<std::uint8_t, 24>> frames;
    const auto out = RoundTrip(codec, in, &frames);
    // The coder settles within a few frames; compare after it.
    const double ratio = Energy(out, 8 * kN) / Energy(in, 8 * kN);
    // An energy ratio from 0.25 to 4 allows the amplitude to halve or double.
    EXPECT_GT(ratio, 0.25);
    EXPECT_LT(ratio, 4.0);
    for (const auto& f : frames) EXPECT_TRUE(IsSpeechFrame(f[0]));  // the 6.3 kbit/s rate
  }
}

TEST(G723Codec, SilenceStaysQuietAndTheToneIsNotNoise) {
  G723Codec codec;
  const auto silent = RoundTrip(codec, std::vector<std::int16_t>(20 * kN, 0));
  EXPECT_LT(Energy(silent), 100.0);
  // The decoded tone keeps its pitch: it correlates with a 400-Hz sine far more than with 1 kHz.
  codec.Init_G723_1();
  const auto out = RoundTrip(codec, Tone(400, 40 * kN));
  // Correlating with both cosine and sine makes the result independent of phase, so the codec's
  // delay does not matter. The 32 pieces after the skipped ones are 7680 samples, exactly 384
  // periods of 400 Hz and 960 of 1 kHz, so neither tone spills into the other's sum.
  auto power = [&](double hz) {
    double re = 0, im = 0;
    for (std::size_t i = 8 * kN; i < out.size(); ++i) {
      re += out[i] * std::cos(2 * std::numbers::pi * hz * double(i) / 8000.0);
      im += out[i] * std::sin(2 * std::numbers::pi * hz * double(i) / 8000.0);
    }
    return re * re + im * im;
  };
  EXPECT_GT(power(400), 20 * power(1000));
}

TEST(G723Codec, TwoStreamsAtOnceGiveWhatEachGivesAlone) {
  const auto a = Tone(400, 30 * kN);
  const auto b = Tone(700, 30 * kN, 3000);
  G723Codec aloneA, aloneB;
  const auto wantA = RoundTrip(aloneA, a);
  const auto wantB = RoundTrip(aloneB, b);

  // Interleaved on one thread: the states must not mix.
  G723Codec x, y;
  std::vector<std::int16_t> gotA(a.size()), gotB(b.size());
  for (std::size_t at = 0; at < a.size(); at += kN) {
    std::array<std::uint8_t, 24> fa{}, fb{};
    x.Coder_G723_1(std::span<const std::int16_t, kN>(a.data() + at, kN), fa);
    y.Coder_G723_1(std::span<const std::int16_t, kN>(b.data() + at, kN), fb);
    y.Decoder_G723_1(std::span<std::int16_t, kN>(gotB.data() + at, kN), fb);
    x.Decoder_G723_1(std::span<std::int16_t, kN>(gotA.data() + at, kN), fa);
  }
  EXPECT_EQ(gotA, wantA);
  EXPECT_EQ(gotB, wantB);

  // On two threads at once.
  std::vector<std::int16_t> thrA, thrB;
  std::thread ta([&] {
    G723Codec c;
    thrA = RoundTrip(c, a);
  });
  std::thread tb([&] {
    G723Codec c;
    thrB = RoundTrip(c, b);
  });
  ta.join();
  tb.join();
  EXPECT_EQ(thrA, wantA);
  EXPECT_EQ(thrB, wantB);
}

TEST(G723Codec, InitStartsTheStreamAfresh) {
  const auto in = Tone(400, 10 * kN);
  G723Codec fresh;
  const auto want = RoundTrip(fresh, in);
  G723Codec used;
  // Seven pieces of another pitch leave history in both halves, which the reset must clear for the
  // exact match below.
  RoundTrip(used, Tone(900, 7 * kN));
  used.Init_G723_1();
  EXPECT_EQ(RoundTrip(used, in), want);
}

TEST(WebRtcVoiceDetector, SilenceIsNotSpeechAndAVoicedSoundIs) {
  WebRtcVoiceDetector vad;
  ASSERT_TRUE(vad.Ready());
  EXPECT_TRUE(vad.SetMode(3));
  EXPECT_FALSE(vad.SetMode(4));
  const std::vector<std::int16_t> silent(kN, 0);
  int silentSpeech = 0;
  for (int i = 0; i < 30; ++i)
    silentSpeech += vad.IsSpeech(std::span<const std::int16_t, kN>(silent.data(), kN));
  EXPECT_EQ(silentSpeech, 0);
  // A voiced sound: a 150-Hz fundamental with falling harmonics, its loudness moving as a
  // syllable's does.
  std::vector<std::int16_t> voiced(100 * kN);
  // Twelve harmonics reach 1800 Hz, below the 4000 Hz limit of the rate. Their weights add up to
  // about 3.1, so the peak stays under 12500 and fits 16 bits; the loudness swings between 0.2 and
  // 1.0 four times a second.
  for (std::size_t i = 0; i < voiced.size(); ++i) {
    double t = double(i) / 8000.0, s = 0;
    for (int h = 1; h <= 12; ++h) s += std::sin(2 * std::numbers::pi * 150 * h * t) / h;
    voiced[i] = std::int16_t(4000 * s * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t)));
  }
  int speech = 0;
  for (std::size_t at = 0; at < voiced.size(); at += kN)
    speech += vad.IsSpeech(std::span<const std::int16_t, kN>(voiced.data() + at, kN));
  EXPECT_GT(speech, 50);
}

TEST(ScriptedVoiceDetector, AnswersInOrderThenTheFallback) {
  ScriptedVoiceDetectorFactory f;
  // Queued before a detector exists: the script is held by the factory, and the detector made
  // later shares it.
  f.Push({true, false});
  f.SetFallback(true);
  auto d = f.Create();
  d->SetMode(3);
  const std::vector<std::int16_t> s(kN);
  std::span<const std::int16_t, kN> frame(s.data(), kN);
  EXPECT_TRUE(d->IsSpeech(frame));
  EXPECT_FALSE(d->IsSpeech(frame));
  EXPECT_TRUE(d->IsSpeech(frame));
  EXPECT_EQ(f.Mode(), 3);
  EXPECT_EQ(f.Frames(), 3u);
  EXPECT_EQ(f.Created(), 1u);
}

}  // namespace
}  // namespace vexo
