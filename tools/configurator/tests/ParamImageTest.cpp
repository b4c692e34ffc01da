/*
 * Follows the 2048-byte parameter image from the opening reads to the save. TakeIdentification
 * settles where the descriptor lies and returns the reads to ask for; TakeBlock and TakeOwnNetwork
 * then feed the answers in. Whichever of these two brings the last piece returns true, once, and
 * from then on late answers are ignored. SaveWrites compares the image with its saved state and
 * returns the blocks that differ, and MarkSaved makes the present bytes the new saved state. The
 * helpers build raw answers, and ReadAll stops one block short of completion so that a test can
 * choose the moment.
 */
#include "tools/configurator/ParamImage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests vary only three bytes of the answer: the type at 0, the layout at 10 and the features
// at 15. The rest stays 0.
Bytes Identification(std::uint8_t type, std::uint8_t layout, std::uint8_t features = 0) {
  Bytes d(17, 0);
  d[0] = type;
  d[10] = layout;
  d[15] = features;
  return d;
}

// A read answer: address, count, operation 0 and the bytes (value v).
Bytes Answer(std::uint16_t address, std::uint8_t count, std::uint8_t op = 0, std::uint8_t v = 0x11) {
  // The address goes lowest byte first: 1920 is 0x0780 and becomes 80 07.
  Bytes d{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), count, op};
  d.insert(d.end(), count, v);
  return d;
}

// Every answer a unit gives to the opening: the eight upper blocks and whatever the
// identification asked for.
void ReadAll(CParamImage& image, const Bytes& ident) {
  // The identification has to come first, since it decides which lower blocks are read.
  for (const auto& r : image.TakeIdentification(ident)) image.TakeBlock(Answer(r.address, r.count));
  // The loop feeds 1024 to 1792 and leaves out the last upper block at 1920. A test that needs a
  // complete image must bring that one itself.
  for (int i = 0; i < 7; ++i) image.TakeBlock(Answer(static_cast<std::uint16_t>(1024 + 128 * i), 128));
}

TEST(ParamImage, SetParamByteStopsAtTheEnd) {
  CParamImage image;
  const Bytes three{1, 2, 3};
  EXPECT_TRUE(image.SetParamByte(100, three));
  EXPECT_TRUE(image.Written(101));
  EXPECT_FALSE(image.Written(103));
  // Two of the three bytes fit. They are stored at 2046 and 2047, the third is dropped, and the
  // result is false although the image has changed.
  EXPECT_FALSE(image.SetParamByte(2046, three));
  EXPECT_EQ(image.Byte(2047), 2);
  // An address past the end reads like an erased byte.
  EXPECT_EQ(image.Byte(2048), 0xFF);
  // Upper bytes are counted from 1024, so index 1023 is address 2047.
  EXPECT_EQ(image.GetUpperByte(1023), 2);
  EXPECT_EQ(image.GetUpperByte(1024), 0xFF);
  image.ClearImage();
  EXPECT_EQ(image.Byte(100), 0xFF);
  EXPECT_FALSE(image.Written(100));
}

TEST(ParamImage, CompletesOnceAfterBlocksAndOwnNetwork) {
  struct Case {
    const char* name;
    Bytes ident;
    bool networkFirst;
    bool completes;
    std::size_t descriptor;
  };
  // The descriptor lies at 256 or 384, depending on type, layout and features together: layout 2
  // moves it for type 12 but not for type 6. With layout 0 the image never completes, even when
  // all the answers have come.
  const Case cases[] = {{"type 6, network answer last", Identification(6, 1), false, true, 256},
                        {"type 6, network answer first", Identification(6, 1), true, true, 256},
                        {"type 12 layout 2", Identification(12, 2), false, true, 384},
                        // Its descriptor is read at 256: completion looks there too.
                        {"type 6 layout 2", Identification(6, 2), false, true, 256},
                        {"type 14 with the extended area", Identification(14, 1, 1), false, true, 384},
                        {"layout 0 never", Identification(6, 0), false, false, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    bool shown = false;
    if (c.networkFirst) shown = image.TakeOwnNetwork();
    EXPECT_FALSE(shown);
    ReadAll(image, c.ident);
    EXPECT_EQ(image.DescriptorAddress(), c.descriptor);
    EXPECT_FALSE(image.Complete());  // the last upper block is still missing
    shown = image.TakeBlock(Answer(1920, 128));
    if (!c.networkFirst) {
      EXPECT_FALSE(shown);
      shown = image.TakeOwnNetwork();
    }
    EXPECT_EQ(shown, c.completes);
    // Late answers change nothing and show nothing again.
    EXPECT_FALSE(image.TakeBlock(Answer(1024, 128, 0, 0x22)));
    EXPECT_FALSE(image.TakeOwnNetwork());
    if (c.completes) {
      // The late answer carried 0x22, so the first upper byte must still be the 0x11 of the
      // opening.
      EXPECT_EQ(image.GetUpperByte(0), 0x11);
    }
  }
}

TEST(ParamImage, WriteAnswersAndCutAnswersLeaveTheImage) {
  CParamImage image;
  // Operation 1 marks the answer to a write. Its bytes are not taken as image content.
  image.TakeBlock(Answer(1024, 4, 1));
  EXPECT_FALSE(image.Written(1024));
  image.TakeBlock(Answer(2040, 16));  // runs past the end: filled up to 2047
  EXPECT_TRUE(image.Written(2047));
  // The address is 1024 and the count says 10, but only two bytes follow, so 1024 and 1025 are
  // filled. The length really received decides, not the count.
  image.TakeBlock(Bytes{0x00, 0x04, 10, 0, 1, 2});  // says 10, brings 2
  EXPECT_TRUE(image.Written(1025));
  EXPECT_FALSE(image.Written(1026));
}

TEST(ParamImage, SaveWritesOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::size_t address;
    std::vector<std::uint16_t> writes;
    std::vector<std::uint8_t> counts;
  };
  // The upper half is saved in blocks of 64: 1100 lies in the one at 1024 + 64 = 1088. The
  // descriptor at 256 is saved as 32 bytes and then 64 from 288 on. The address 0xFFFF stands for
  // no change at all.
  const Case cases[] = {{"nothing", 0xFFFF, {}, {}},
                        {"one upper byte", 1100, {1088}, {64}},
                        {"descriptor's first part", 256 + 5, {256}, {32}},
                        {"descriptor's second part", 256 + 40, {288}, {64}},
                        {"the last byte", 2047, {1984}, {64}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    ReadAll(image, Identification(6, 1));
    image.TakeBlock(Answer(1920, 128));
    ASSERT_TRUE(image.TakeOwnNetwork());
    if (c.address != 0xFFFF) {
      const std::uint8_t v = 0x5A;
      image.SetParamByte(c.address, std::span(&v, 1));
    }
    const auto writes = image.SaveWrites();
    ASSERT_EQ(writes.size(), c.writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].address, c.writes[i]);
      EXPECT_EQ(writes[i].count, c.counts[i]);
      // Four leading bytes and 64 of data, also for the descriptor's 32-byte part: count tells how
      // many are meant, not the size of the data.
      ASSERT_EQ(writes[i].data.size(), 68u);  // 82-byte frames
      EXPECT_EQ(writes[i].data[3], 1);
      // The block starts behind the four leading bytes, so the byte at 1100 is found at 4 + 12 =
      // 16.
      EXPECT_EQ(writes[i].data[4 + (c.address - c.writes[i])], 0x5A);
    }
    // Without this call the same blocks would be returned again by the next save.
    image.MarkSaved();
    EXPECT_TRUE(image.SaveWrites().empty());
  }
}

TEST(ParamImage, ExtendedUnitsSaveTheirDomainNames) {
  CParamImage image;
  ReadAll(image, Identification(14, 1, 1));
  image.TakeBlock(Answer(1920, 128));
  ASSERT_TRUE(image.TakeOwnNetwork());
  const std::uint8_t v = 0x41;
  image.SetParamByte(600, std::span(&v, 1));
  const auto writes = image.SaveWrites();
  ASSERT_EQ(writes.size(), 1u);
  // Address 600 is 24 bytes into the block at 576, and no other block is written.
  EXPECT_EQ(writes[0].address, 576);
}

}  // namespace
