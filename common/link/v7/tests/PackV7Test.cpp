/*
 * Tests the frame format of the link byte by byte: the 13-byte header, the data behind it, the
 * CRC, and the two forms a frame takes on the wire. One form is scrambled under a 16-byte link key
 * and a random byte, the other is enciphered in IDEA blocks and carries a link key inside. Frame
 * builds a known frame and ExpectSameFrame compares a decoded one with it, while PlainText,
 * WithCrc and Seal lay out enciphered input by hand so that it can be wrong in a single place. The
 * tables of refusals decode into a frame that already holds data, which shows that a failure
 * empties it.
 */
#include "common/link/v7/PackV7.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/lu/MesLU.h"

#include "common/link/crypto/Crc16.h"
#include "common/link/testsupport/TestKeys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

CEndpointV7 Endpoint(std::int64_t ident, std::uint32_t sub) {
  CEndpointV7 e;
  e.m_ident = ident;
  e.m_sub = sub;
  return e;
}

// The bytes step by 17 and wrap at 256: Key(3) starts 3, 20, 37 and ends in 2, from 3 + 255 = 258.
// Two different seeds give keys that differ in all 16 bytes.
CLinkKey Key(std::uint8_t seed) {
  CLinkKey k;
  for (std::size_t i = 0; i < 16; ++i) k.m_key[i] = static_cast<std::uint8_t>(seed + 17 * i);
  return k;
}

// Expands the test key directly instead of asking the process for its cipher, so a test can tell
// which key the process itself uses.
IdeaSchedule Cipher() {
  IdeaSchedule s{};
  IdeaSetKey(s, vexo::test::kSystemCipherKey.data());
  return s;
}

// A frame between two asymmetric endpoints carrying n data bytes.
CPackV7 Frame(std::size_t n, int kind = 4, int subkind = 1) {
  // Swapped ends or a wrong byte order show up in the packed bytes: 0x123456 has to come out as 56
  // 34 12.
  CPackV7 f(Endpoint(0x123456, 7), Endpoint(0xFEFFFE, 255));
  f.m_kind = kind;
  f.m_subkind = subkind;
  f.m_seq = 5;
  f.m_ack = 9;
  // The fields must be set by now, since this call turns them into bytes. It also has to come
  // before AppendData, which refuses a frame that has no header yet.
  f.PackHeader();
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Holds for n up to 1,009. It is EXPECT and not ASSERT because the fatal form cannot be used in
  // a function that returns a value.
  EXPECT_TRUE(f.AppendData(data));
  return f;
}

// n may go past m_len, as the test of Clear does to look at unused bytes, but it must stay within
// m_frame.
Bytes Head(const CPackV7& f, std::size_t n) { return Bytes(f.m_frame.begin(), f.m_frame.begin() + n); }

// The fields a receiver relies on are equal.
void ExpectSameFrame(const CPackV7& got, const CPackV7& want) {
  // Fatal, because the next line takes m_len bytes from each frame and would only add noise if the
  // lengths differed. It leaves this helper, not the test that called it.
  ASSERT_EQ(got.m_len, want.m_len);
  EXPECT_EQ(Head(got, got.m_len), Head(want, want.m_len));
  EXPECT_EQ(got.m_kind, want.m_kind);
  EXPECT_EQ(got.m_subkind, want.m_subkind);
  EXPECT_EQ(got.m_seq, want.m_seq);
  EXPECT_EQ(got.m_ack, want.m_ack);
  EXPECT_EQ(got.m_source.m_ident, want.m_source.m_ident);
  EXPECT_EQ(got.m_source.m_sub, want.m_source.m_sub);
  EXPECT_EQ(got.m_target.m_ident, want.m_target.m_ident);
  EXPECT_EQ(got.m_target.m_sub, want.m_target.m_sub);
}

// Enciphers a plain text of our own making, padded with zeros to whole blocks, plus a tail.
Bytes Seal(Bytes plain, std::size_t tail = 0) {
  // Rounds up to whole blocks: 37 bytes become 40, which is five blocks. The tail is added after
  // enciphering, so its 0x5C bytes belong to no block.
  plain.resize((plain.size() + 7) / 8 * 8);
  IdeaEncrypt(Cipher(), plain.data(), plain.data(), plain.size() / 8);
  plain.resize(plain.size() + tail, 0x5C);
  return plain;
}

// Length m (low byte first), the m frame bytes and a key, as a sender lays them out.
Bytes PlainText(const Bytes& frame, std::size_t m, const CLinkKey& key) {
  // m is passed apart from the frame so that a test can state a false length. The frame is
  // expected to hold its CRC already, and the key goes directly behind it, before any padding that
  // Seal adds.
  Bytes p(2 + frame.size() + 16);
  p[0] = static_cast<std::uint8_t>(m);
  p[1] = static_cast<std::uint8_t>(m >> 8);
  std::copy(frame.begin(), frame.end(), p.begin() + 2);
  std::copy(key.m_key.begin(), key.m_key.end(), p.end() - 16);
  return p;
}

// Header and data of a valid frame followed by its CRC, low byte first.
Bytes WithCrc(const CPackV7& f) {
  Bytes b = Head(f, f.m_len);
  const std::uint16_t crc = Crc16Xmodem(b);
  b.push_back(static_cast<std::uint8_t>(crc));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

}  // namespace

TEST(PackV7, HeaderLayoutIsByteExact) {
  CPackV7 f = Frame(0);
  f.m_byte11 = 0x5A;
  // 0x83 must be packed as 0x03, the last header byte below.
  f.m_subkind = 0x83;  // bit 7 is not part of the subkind
  f.PackHeader();
  EXPECT_EQ(f.m_len, 13);
  EXPECT_EQ(Head(f, 13),
            (Bytes{0x04, 0x05, 0x09, 0x07, 0x56, 0x34, 0x12, 0xFF, 0xFE, 0xFF, 0xFE, 0x5A, 0x03}));

  CPackV7 read;
  std::copy_n(f.m_frame.begin(), 13, read.m_frame.begin());
  read.m_len = 13;
  read.UnpackHeader();
  EXPECT_EQ(read.m_kind, 4);
  EXPECT_EQ(read.m_seq, 5);
  EXPECT_EQ(read.m_ack, 9);
  EXPECT_EQ(read.m_source.m_ident, 0x123456);
  EXPECT_EQ(read.m_source.m_sub, 7u);
  EXPECT_EQ(read.m_target.m_ident, 0xFEFFFE);
  EXPECT_EQ(read.m_target.m_sub, 255u);
  EXPECT_EQ(read.m_byte11, 0x5A);
  EXPECT_EQ(read.m_subkind, 3);
}

TEST(PackV7, ALiftUnitMessageRidesAsKindFourSubkindOne) {
  CMesLU mes;
  const std::uint8_t data[] = {5, 0, 0, 0};
  ASSERT_TRUE(mes.Make(1, 2, 3, 4, 1, 58, 15, data));
  const CPackV7 f = CPackV7::FromMesLU(mes, Endpoint(4321, 1), Endpoint(10000001, 0));
  // The message takes nine bytes besides its own data, here 9 + 4 = 13 behind the 13-byte header.
  // Its first byte, 13, counts the whole message, itself included. The idents go low byte first:
  // 4321 is 0x10E1 and becomes E1 10 00.
  EXPECT_EQ(f.m_len, 12 + 14);
  EXPECT_EQ(Head(f, 26), (Bytes{4,  0, 0,    1, 0xE1, 0x10, 0x00, 0, 0x81, 0x96, 0x98, 0, 1,
                                13, 0, 0x34, 0, 0x12, 0,    58,   0, 0x1F, 5,    0,    0, 0}));
  CMesLU longest;
  ASSERT_TRUE(longest.Make(1, 2, 3, 4, 1, 58, 15, std::vector<std::uint8_t>(55, 1)));
  // With 55 data bytes the message has 64 bytes, so the frame has 13 + 64 = 77.
  EXPECT_EQ(CPackV7::FromMesLU(longest, Endpoint(1, 0), Endpoint(2, 0)).m_len, 63 + 14);
}

TEST(PackV7, ConstructionClearingAndEnds) {
  const CPackV7 ends = CPackV7::CPackV7Ends(Endpoint(4321, 1), Endpoint(10000001, 0));
  EXPECT_EQ(ends.m_len, 13);
  EXPECT_EQ(Head(ends, 13), (Bytes{4, 0, 0, 1, 0xE1, 0x10, 0x00, 0, 0x81, 0x96, 0x98, 0, 0}));

  CPackV7 f = Frame(4);
  f.m_keepPending = 1;
  f.m_command = 5;
  // Clearing gives m_command the value -1 and m_commandFlag the value 1, the same pair that
  // UnpackHeader leaves on a frame without a command.
  f.Clear();
  EXPECT_EQ(f.m_len, 0);
  EXPECT_EQ(f.m_command, -1);
  EXPECT_EQ(f.m_commandFlag, 1);
  EXPECT_EQ(f.m_keepPending, 0);
  EXPECT_EQ(f.m_source.m_ident, 0);
  EXPECT_EQ(f.m_target.m_sub, 0u);
  EXPECT_EQ(Head(f, 20), Bytes(20, 0));

  CPackV7 moved = Frame(2);
  // SetEnds has to rewrite the end bytes inside the packed header at once and leave the rest
  // alone: seq 5, ack 9 and the data bytes 1 and 8 are still in place.
  moved.SetEnds(Endpoint(0x010203, 4), Endpoint(0x050607, 8));
  EXPECT_EQ(Head(moved, 15), (Bytes{4, 5, 9, 4, 3, 2, 1, 8, 7, 6, 5, 0, 1, 1, 8}));
  CPackV7 copy;
  copy.Copy(moved);
  ExpectSameFrame(copy, moved);
}

TEST(PackV7, UnpackHeaderFindsCommandsOnlyWhereTheyAre) {
  // The first data byte holds the command in its low seven bits and the flag in bit 7: 0xC1 gives
  // command 65 with flag 1, 0x42 gives 66 with flag 0. Kind and subkind decide whether that byte
  // is a command at all; if it is not, the result is -1 and 1.
  struct Row {
    const char* name;
    int kind, subkind;
    std::optional<std::uint8_t> byte13;
    int command, flag;
  } rows[] = {
      {"device_list_request", 4, 3, 0x80, 0, 1},
      {"device_list_reply", 4, 3, 0x00, 0, 0},
      {"voice_link_start", 4, 3, 0xC1, 65, 1},
      {"subkind_4", 4, 4, 0x42, 66, 0},
      {"subkind_7", 4, 7, 0x82, 2, 1},
      {"subkind_10", 4, 10, 0x7F, 127, 0},
      {"lift_message_is_no_command", 4, 1, 0x83, -1, 1},
      {"kind_3_is_no_command", 3, 3, 0x83, -1, 1},
      {"command_frame_without_data", 4, 3, std::nullopt, -1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackV7 f = Frame(0, row.kind, row.subkind);
    if (row.byte13) {
      ASSERT_TRUE(f.AppendData(Bytes{*row.byte13}));
    }
    // Taken for data, this byte would give command 69, so the row without data would fail instead
    // of passing by chance on a zero.
    f.m_frame[f.m_len] = 0xC5;  // what lies behind L must not be read as data
    CPackV7 read;
    read.m_frame = f.m_frame;
    read.m_len = f.m_len;
    read.UnpackHeader();
    EXPECT_EQ(read.m_command, row.command);
    EXPECT_EQ(read.m_commandFlag, row.flag);
  }
  CPackV7 shortFrame;
  shortFrame.m_frame[0] = 4;
  // One byte short of a header.
  shortFrame.m_len = 12;
  shortFrame.m_kind = 77;
  shortFrame.UnpackHeader();
  EXPECT_EQ(shortFrame.m_kind, 77);  // too short: fields stay
}

TEST(PackV7, DataLimits) {
  CPackV7 f = Frame(0);
  // 13 header bytes, 1,009 of data and 2 for the CRC make 1,024.
  EXPECT_TRUE(f.SetKind7Data(Bytes(1009, 0xAB)));
  EXPECT_EQ(f.m_len, 1022);
  EXPECT_EQ(f.m_kind, 7);
  EXPECT_EQ(f.m_subkind, 1);
  EXPECT_EQ(f.m_frame[1021], 0xAB);
  EXPECT_FALSE(f.SetKind7Data(Bytes(1010, 0xCD)));
  EXPECT_EQ(f.m_len, 1022);  // unchanged
  EXPECT_EQ(f.m_frame[13], 0xAB);
  // Empty data is valid and takes the frame back to its bare header.
  EXPECT_TRUE(f.SetKind7Data({}));
  EXPECT_EQ(f.m_len, 13);

  CPackV7 g = Frame(0);
  EXPECT_TRUE(g.AppendData(Bytes(1009, 1)));
  EXPECT_FALSE(g.AppendData(Bytes(1, 1)));  // the CRC must still fit
  EXPECT_EQ(g.m_len, 1022);
  CPackV7 empty;
  EXPECT_FALSE(empty.AppendData(Bytes(1, 1)));  // no header yet
}

TEST(PackV7, CrcAndCheck) {
  EXPECT_EQ(Crc16Xmodem(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}),
            0x31C3);  // XMODEM check value
  EXPECT_EQ(Crc16Xmodem({}), 0);

  // Check needs three things at once: a kind it accepts, a length from 13 to 1,022 and a matching
  // CRC behind the data. Most rows that fail break just one of them, so each condition is seen to
  // count by itself.
  struct Row {
    const char* name;
    int kind;
    bool crcGood;
    int len;
    bool ok;
  } rows[] = {
      {"kind_3", 3, true, 13, true},
      {"kind_4", 4, true, 20, true},
      {"kind_7", 7, true, 110, true},
      {"kind_8", 8, true, 13, true},
      {"kind_5_with_good_crc", 5, true, 13, false},
      {"kind_0", 0, true, 13, false},
      {"bad_crc", 4, false, 13, false},
      {"shorter_than_a_header", 4, true, 12, false},
      {"no_room_for_the_crc", 4, true, 1023, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackV7 f;
    f.m_kind = row.kind;
    f.PackHeader();
    // The length is set by hand to reach values that AppendData would not produce. For 20 the
    // bytes behind the header count as data.
    f.m_len = row.len;
    // At a length of 1,023 the CRC would end at byte 1,025, so none is written and the length
    // alone has to fail the check.
    if (row.len + 2 <= 1024 && row.len >= 0) {
      const Bytes b(f.m_frame.begin(), f.m_frame.begin() + row.len);
      const std::uint16_t crc = Crc16Xmodem(b) ^ (row.crcGood ? 0 : 0x0100);
      f.m_frame[row.len] = static_cast<std::uint8_t>(crc);
      f.m_frame[row.len + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    EXPECT_EQ(f.Check(), row.ok);
  }
}

TEST(PackV7, ScrambleRoundTrips) {
  struct Row {
    const char* name;
    std::size_t data;
  } rows[] = {{"header_only", 0}, {"one_lift_message", 6}, {"voice", 97}, {"largest", 1009}};
  const CLinkKey key = Key(3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackV7 f = Frame(row.data);
    Bytes wire(1025);
    std::set<Bytes> seen;
    // Steps of 15 from 0 to 255 give 18 random bytes, both extremes among them; the size of the
    // set is checked against that number below.
    for (int r = 0; r < 256; r += 15) {
      const std::size_t n = f.Scramble(wire, key, static_cast<std::uint8_t>(r));
      ASSERT_EQ(n, 13 + row.data + 3);
      const Bytes sent(wire.begin(), wire.begin() + n);
      seen.insert(sent);
      EXPECT_NE(Bytes(sent.begin(), sent.begin() + 13), Head(f, 13));  // the header does not travel plain
      CPackV7 got;
      ASSERT_TRUE(got.Descramble(sent, key)) << "r=" << r;
      ExpectSameFrame(got, f);
    }
    EXPECT_EQ(seen.size(), 18u);  // each random byte gives other wire bytes
    // Without a random byte given, Scramble picks one itself. The receiver is never told which, so
    // Descramble must recover the frame from the wire bytes and the key alone.
    const std::size_t n = f.Scramble(wire, key);
    CPackV7 got;
    ASSERT_TRUE(got.Descramble(Bytes(wire.begin(), wire.begin() + n), key));
    ExpectSameFrame(got, f);
  }
}

TEST(PackV7, DescrambleRefusesWhatDoesNotFit) {
  const CLinkKey key = Key(3);
  CPackV7 f = Frame(20);
  Bytes wire(1025);
  const std::size_t n = f.Scramble(wire, key, 0x42);
  wire.resize(n);
  // The shortest scrambled frame has 13 + 3 = 16 bytes and the longest 1,022 + 3 = 1,025, so 15
  // and 1,026 lie just outside. The rows between those bounds have a possible length and must be
  // refused for their content.
  struct Row {
    const char* name;
    Bytes in;
    CLinkKey key;
  } rows[] = {
      {"empty", {}, key},
      {"one_byte", {0x10}, key},
      {"two_bytes", {0x10, 0x20}, key},
      {"fifteen_bytes", Bytes(wire.begin(), wire.begin() + 15), key},
      {"cut_by_one", Bytes(wire.begin(), wire.end() - 1), key},
      {"longer_than_any_frame", Bytes(1026, 0x33), key},
      {"other_key", wire, Key(4)},
      {"flipped_first_byte",
       [&] {
         Bytes b = wire;
         b[0] ^= 1;
         return b;
       }(),
       key},
      {"flipped_check_byte",
       [&] {
         Bytes b = wire;
         b[n - 1] ^= 0x80;
         return b;
       }(),
       key},
      {"extra_byte",
       [&] {
         Bytes b = wire;
         b.push_back(0);
         return b;
       }(),
       key},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts with a valid frame, so that the checks below fail if a refusal leaves the old
    // contents behind.
    CPackV7 got = Frame(3);
    EXPECT_FALSE(got.Descramble(row.in, row.key));
    EXPECT_EQ(got.m_len, 0);  // nothing half-decoded is left
    EXPECT_EQ(got.m_kind, 0);
  }
  // A frame that is not one is not scrambled at all.
  CPackV7 bad;
  EXPECT_EQ(bad.Scramble(wire, key), 0u);
  CPackV7 g = Frame(20);
  Bytes small(35);
  EXPECT_EQ(g.Scramble(small, key), 0u);  // needs L + 3 = 36
}

TEST(PackV7, ScrambledKindFiveIsRefused) {
  const CLinkKey key = Key(9);
  // Scramble accepts this kind and gives 15 + 3 = 18 bytes; the refusal comes from the receiving
  // side.
  CPackV7 f = Frame(2, 5, 0);
  Bytes wire(40);
  wire.resize(f.Scramble(wire, key, 1));
  ASSERT_EQ(wire.size(), 18u);
  CPackV7 got;
  EXPECT_FALSE(got.Descramble(wire, key));
}

TEST(PackV7, EncipherRoundTripsAndSizes) {
  const IdeaSchedule cipher = Cipher();
  const CLinkKey key = Key(11);
  // The plain text is a 2-byte length, the frame with its CRC and a 16-byte key, rounded up to
  // blocks of 8. With no data that is 2 + 15 + 16 = 33 bytes, with 6 it is 39, and both need five
  // blocks. With 991 it is exactly 1,024, or 128 blocks.
  struct Row {
    const char* name;
    std::size_t data;
    std::size_t blocks;
  } rows[] = {{"empty_frame", 0, 5}, {"one_more_block", 6, 5}, {"voice", 97, 17}, {"largest_sent", 991, 128}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackV7 f = Frame(row.data);
    std::set<std::size_t> sizes;
    for (int i = 0; i < 64; ++i) {
      Bytes wire(1024);
      const std::size_t n = f.Encipher(wire, key, cipher);
      ASSERT_GE(n, 8 * row.blocks);
      // Up to three random bytes may follow the blocks, but the total never passes 1,024.
      ASSERT_LE(n, std::min<std::size_t>(8 * row.blocks + 3, 1024));
      sizes.insert(n);
      wire.resize(n);
      CPackV7 got;
      const auto carried = got.Decipher(wire, cipher);
      ASSERT_TRUE(carried);
      EXPECT_EQ(*carried, key);
      ExpectSameFrame(got, f);
    }
    // The random tail varies, except where the frame fills all 1,024 bytes.
    EXPECT_EQ(sizes.size() > 1, row.blocks < 128);
  }
  Bytes wire(1024);
  CPackV7 tooLong = Frame(992);  // m + 18 = 1,025: 129 blocks
  EXPECT_EQ(tooLong.Encipher(wire, key, cipher), 0u);
  CPackV7 f = Frame(0);
  // One byte less than the five blocks of an empty frame.
  Bytes small(39);
  EXPECT_EQ(f.Encipher(small, key, cipher), 0u);
  CPackV7 none;
  EXPECT_EQ(none.Encipher(wire, key, cipher), 0u);
}

TEST(PackV7, EncipherUsesTheProcessCipher) {
  CPackV7 f = Frame(10);
  Bytes wire(1024);
  wire.resize(f.Encipher(wire, Key(1)));
  CPackV7 got;
  // Deciphers with a schedule built apart from the process. If both directions used only the
  // default cipher, a wrong key would cancel itself out and go unnoticed.
  ASSERT_TRUE(got.Decipher(wire, Cipher()));  // the test hive's system cipher key
  ExpectSameFrame(got, f);
  CPackV7 again;
  EXPECT_TRUE(again.Decipher(wire));
}

TEST(PackV7, DecipherRefusesLengthsThatDoNotFit) {
  const CLinkKey key = Key(5);
  const CPackV7 f = Frame(4);  // L = 17, m = 19, 5 blocks
  const Bytes frame = WithCrc(f);
  // The true plain text is 2 + 19 + 16 = 37 bytes, padded to 40. An inner length of 14 is one
  // below the shortest frame with its CRC. An inner length of 21 still fits, as 2 + 21 + 16 = 39,
  // so a bound on the length cannot refuse it and the CRC has to.
  struct Row {
    const char* name;
    Bytes in;
    bool ok;
  } rows[] = {
      {"as_sent", Seal(PlainText(frame, 19, key)), true},
      {"tail_of_seven_ignored", Seal(PlainText(frame, 19, key), 7), true},
      {"empty", {}, false},
      {"two_blocks", Bytes(16, 0), false},
      {"twenty_three_bytes", Bytes(23, 0), false},
      {"129_blocks", Bytes(8 * 129, 0), false},
      {"inner_length_below_a_frame", Seal(PlainText(frame, 14, key)), false},
      {"inner_length_zero", Seal(PlainText(frame, 0, key)), false},
      {"inner_length_past_the_blocks", Seal(PlainText(frame, 1000, key)), false},
      {"key_cut_off",
       [&] {
         Bytes p = PlainText(frame, 19, key);
         // Leaves 31 bytes, padded to 32, where a length of 19 needs 37.
         p.resize(2 + 19 + 10);
         return Seal(p);
       }(),
       false},
      {"inner_length_one_past", Seal(PlainText(frame, 19 + 2, key)), false},
      {"bad_crc",
       [&] {
         Bytes fr = frame;
         // Byte 14 is the second data byte. The CRC was computed before the change, so it no
         // longer matches.
         fr[14] ^= 1;
         return Seal(PlainText(fr, 19, key));
       }(),
       false},
      // Found by fuzzing a decoder that trusted the inner length up to 1,024: three blocks that
      // decipher to an inner length of 1,024.
      {"fuzz_three_blocks_with_a_long_inner_length",
       {0x23, 0x7f, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f,
        0x26, 0x00, 0x00, 0x7f, 0x03, 0x7f, 0x00, 0x00, 0x7f, 0xfc, 0xb8, 0x49},
       false},
      {"kind_5",
       [&] {
         // Length and CRC are right here, which leaves the kind as the only reason to refuse.
         CPackV7 k5 = Frame(4, 5, 0);
         return Seal(PlainText(WithCrc(k5), 19, key));
       }(),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackV7 got = Frame(1);
    const auto carried = got.Decipher(row.in, Cipher());
    EXPECT_EQ(carried.has_value(), row.ok);
    if (row.ok) {
      ExpectSameFrame(got, f);
    } else {
      EXPECT_EQ(got.m_len, 0);
    }
  }
}
