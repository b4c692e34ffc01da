/*
 * Tests the WAVE reader on files built in memory, on files on disk and on the built-in sounds. The
 * helpers stack up: U16, U32 and Tag append fields, Fmt makes a format body, Chunk puts a head
 * before a body, and Riff wraps the chunks into a file. Chunk and Riff can state a false length,
 * which gives the damaged files for the refusal tests. Good is the smallest valid file here, and
 * several cases are made by changing it.
 */
#include "platform/audio/Wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/files/AtomicFile.h"
#include "platform/resources/ResSound.h"
#include "platform/testsupport/TempDir.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void U16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void U32(Bytes& b, std::uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
void Tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A nonzero lie is written as the length in place of the true one, while the body stays as it is.
// Zero means the truth, so a false length of 0 cannot be asked for.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t lie = 0) {
  Bytes b;
  Tag(b, id);
  U32(b, lie ? lie : std::uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // The pad byte is not counted in the chunk's length: a body of 3 bytes states 3 and takes up 4.
  if (body.size() % 2) b.push_back(0);
  return b;
}

Bytes Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, int blockAlign = -1) {
  Bytes b;
  // Any negative blockAlign asks for the matching value, such as 2 * 16 / 8 = 4 for 16 bit stereo;
  // 0 or more is written as given.
  const unsigned align = blockAlign >= 0 ? unsigned(blockAlign) : channels * bits / 8;
  U16(b, tag);
  U16(b, channels);
  U32(b, rate);
  U32(b, rate * align);
  U16(b, align);
  U16(b, bits);
  return b;
}

// The length covers "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the length itself.
Bytes Riff(const std::vector<Bytes>& chunks, std::uint32_t lie = 0) {
  Bytes body;
  Tag(body, "WAVE");
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  Tag(b, "RIFF");
  U32(b, lie ? lie : std::uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// 0x1234, 0xABCD: asymmetric, so that byte order shows.
const Bytes kFourSamples = {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFF, 0x7F};

// 52 bytes: 12 of RIFF header, 8 + 16 of format chunk and 8 + 8 of samples. The stated RIFF length
// is 44.
Bytes Good() { return Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", kFourSamples)}); }

TEST(ReadWave, TakesPcmOfEveryFormatTheCardPlays) {
  struct Case {
    const char* name;
    Bytes file;
    WaveSound want;
  };
  const Bytes odd = {1, 2, 3};
  // The same 8 sample bytes serve several formats, because the reader copies them without
  // converting: they are 4 frames in 16 bit mono and 2 in 16 bit stereo. In the case with half a
  // frame, 6 bytes at 4 to a frame leave 4.
  const Case cases[] = {
      {"16 bit mono", Good(), {1, 8000, 16, kFourSamples}},
      {"8 bit stereo",
       Riff({Chunk("fmt ", Fmt(1, 2, 11025, 8)), Chunk("data", kFourSamples)}),
       {2, 11025, 8, kFourSamples}},
      {"16 bit stereo at 44100",
       Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", kFourSamples)}),
       {2, 44100, 16, kFourSamples}},
      {"an odd chunk before the samples, padded",
       Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("LIST", odd), Chunk("data", kFourSamples)}),
       {1, 8000, 16, kFourSamples}},
      {"a longer format chunk",
       Riff({Chunk("fmt ",
                   [] {
                     // Two more bytes make a format body of 18; the reader takes the fields it
                     // knows and ignores the rest of the chunk.
                     auto f = Fmt(1, 1, 8000, 16);
                     U16(f, 0);
                     return f;
                   }()),
             Chunk("data", kFourSamples)}),
       {1, 8000, 16, kFourSamples}},
      {"half a frame at the end is dropped",
       Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16)), Chunk("data", {1, 2, 3, 4, 5, 6})}),
       {2, 8000, 16, {1, 2, 3, 4}}},
      {"bytes after the RIFF chunk are not the file's",
       [] {
         // Six bytes follow a RIFF chunk that still states 44. A length shorter than the file is
         // accepted; only a longer one is refused.
         auto b = Good();
         b.insert(b.end(), {'d', 'a', 't', 'a', 9, 9});
         return b;
       }(),
       {1, 8000, 16, kFourSamples}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as an error, so the check for kNone below proves that success resets it.
    WaveError error = WaveError::kNotRiff;
    const auto sound = ReadWave(c.file, &error);
    ASSERT_TRUE(sound);
    EXPECT_EQ(*sound, c.want);
    EXPECT_EQ(error, WaveError::kNone);
  }
}

TEST(ReadWave, RefusesWhatItCannotTrustWithTheReason) {
  struct Case {
    const char* name;
    Bytes file;
    WaveError want;
  };
  const Bytes data = Chunk("data", kFourSamples);
  // The expected reason depends on the order of the checks. The format tag is tested before the
  // bits, so 32 bit float is refused as not PCM and not as a bad format. A length is tested
  // against the file before the chunk's content is looked at, so the oversized format chunk is cut
  // short, while one of 6 true bytes has no complete format. Samples that come first are refused
  // even though a format follows them.
  const Case cases[] = {
      {"empty", {}, WaveError::kNotRiff},
      {"not RIFF",
       [] {
         auto b = Good();
         b[0] = 'X';
         return b;
       }(),
       WaveError::kNotRiff},
      {"not WAVE",
       [] {
         auto b = Good();
         // Byte 8 is the first letter of "WAVE", after "RIFF" and the 4-byte length.
         b[8] = 'X';
         return b;
       }(),
       WaveError::kNotRiff},
      {"RIFF longer than the file", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), data}, 1000),
       WaveError::kCutShort},
      {"RIFF length past 4 GB", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), data}, 0xFFFFFFFF),
       WaveError::kCutShort},
      {"data longer than the file",
       Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", kFourSamples, 9)}), WaveError::kCutShort},
      {"format chunk longer than the file", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16), 0x7FFFFFF0), data}),
       WaveError::kCutShort},
      {"format chunk too short", Riff({Chunk("fmt ", Bytes{1, 0, 1, 0, 0x40, 0x1F}), data}),
       WaveError::kNoFormat},
      {"samples before the format", Riff({data, Chunk("fmt ", Fmt(1, 1, 8000, 16))}), WaveError::kNoFormat},
      {"no format at all", Riff({Chunk("LIST", {1, 2})}), WaveError::kNoFormat},
      {"no samples", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16))}), WaveError::kNoData},
      {"IEEE float", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), data}), WaveError::kNotPcm},
      {"MPEG layer 3", Riff({Chunk("fmt ", Fmt(0x55, 1, 8000, 16)), data}), WaveError::kNotPcm},
      {"extensible", Riff({Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 16)), data}), WaveError::kNotPcm},
      {"24 bit", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 24)), data}), WaveError::kBadFormat},
      {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 8000, 16)), data}), WaveError::kBadFormat},
      {"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 16)), data}), WaveError::kBadFormat},
      {"rate zero", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data}), WaveError::kBadFormat},
      {"block size lies", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)), data}), WaveError::kBadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as no error, so a refusal that forgets to set the reason fails the comparison.
    WaveError error = WaveError::kNone;
    EXPECT_FALSE(ReadWave(c.file, &error));
    EXPECT_EQ(error, c.want) << std::string(WaveErrorText(error).begin(), WaveErrorText(error).end());
  }
}

TEST(ReadWave, RefusesAFileCutAtAnyLength) {
  const Bytes good = Good();
  // Each length from 0 to 51 is tried. Below 8 bytes the header itself is incomplete; from 8 on
  // the stated 44 exceeds what is left, up to 43 bytes at a length of 51.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    // Its own copy, so that a read past the prefix is one past a heap block.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Called without an error pointer, so this also runs the refusals with a null one.
    EXPECT_FALSE(ReadWave(cut));
  }
  EXPECT_TRUE(ReadWave(good));
}

TEST(ReadWaveFile, ReadsAFileAndRefusesAMissingOne) {
  test::TempDir dir;
  const Bytes good = Good();
  ASSERT_TRUE(WriteFileAtomically(dir / "a.wav",
                                  std::string_view(reinterpret_cast<const char*>(good.data()), good.size())));
  const auto sound = ReadWaveFile(dir / "a.wav");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, kFourSamples);
  WaveError error = WaveError::kNone;
  EXPECT_FALSE(ReadWaveFile(dir / "none.wav", &error));
  EXPECT_EQ(error, WaveError::kUnreadable);
  // A directory exists but is not a file to read, and gets the same reason as a missing path.
  EXPECT_FALSE(ReadWaveFile(dir.Path(), &error));
  EXPECT_EQ(error, WaveError::kUnreadable);
}

// Every sound is read twice, from the built-in resource and from the file in the build directory,
// and the two must agree in format and in each sample.
TEST(BuiltinSounds, EachIsAWaveOfAFewSecondsAndMatchesItsInstalledFile) {
  for (const int id : {131, 132, 133, 134, 135, 136}) {
    SCOPED_TRACE(id);
    const auto bytes = LoadResSound(id);
    ASSERT_TRUE(bytes);
    const auto sound = ReadWave(*bytes);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->bits, 16);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_GE(sound->Duration(), std::chrono::milliseconds(500));
    EXPECT_LE(sound->Duration(), std::chrono::milliseconds(3000));
    const auto file = ReadWaveFile(std::filesystem::path(VEXO_BINARY_DIR) / "resources/sounds" /
                                   (std::to_string(id) + ".wav"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, *sound);
  }
  // The numbers on either side of the range hold no sound, so the list above has both ends right.
  EXPECT_FALSE(LoadResSound(130));
  EXPECT_FALSE(LoadResSound(137));
}

}  // namespace
}  // namespace vexo
