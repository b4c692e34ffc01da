/*
 * Checks the byte layout and the limits of a CPackDisp frame from both sides: frames are built by
 * adding messages and a trailer, and raw bytes are composed by hand and given to Decode(). Mes()
 * makes the messages, Raw() and Encipher() make received datagrams, and Marks() reads a frame back
 * as one byte per message, so that order and loss show in a short list. A frame is a four-byte
 * header, the entries, the trailer and a two-byte CRC, and L counts everything but the CRC.
 * Enciphered cases use one fixed key on both sides.
 */
#include "common/link/disp/PackDisp.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/Crc16.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the schedule afresh from the same 16 bytes on each call, so what Encipher() produces can
// be read by a test that calls Key() on its own.
IdeaSchedule Key() {
  IdeaSchedule s{};
  const std::uint8_t key[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F};
  IdeaSetKey(s, key);
  return s;
}

// A message of the type, `length` bytes long, whose body bytes start at `mark`.
CDispMsg Mes(std::uint8_t type, std::size_t length, std::uint8_t mark = 0) {
  CDispMsg m;
  m.Begin(type);
  // Counting starts at 3 because the two length bytes and the type come first. The first body byte
  // is therefore mark + 3: Mes(5, 10, 0x40) starts its body with 0x43, the value Marks() reports.
  for (std::size_t i = 3; i < length; ++i) m.PutU8(static_cast<std::uint8_t>(mark + i));
  return m;
}

// First body byte of each message in the frame, read from the start.
Bytes Marks(CPackDisp f) {
  Bytes out;
  // Entries start right behind the four header bytes. The frame was passed by value, so moving the
  // cursor here leaves the caller's frame where it was. Messages read this way need at least one
  // body byte.
  f.m_cursor = 4;
  CDispMsg m;
  while (f.NextMes(m)) out.push_back(m.Bytes()[3]);
  return out;
}

// Raw frame bytes: L, seq, byte 3, body, then the CRC (optionally swapped).
Bytes Raw(std::size_t l, std::uint8_t seq, std::uint8_t byte3, Bytes body, bool swapCrc = false) {
  // The two extra bytes hold the CRC, which L does not count. The caller keeps l and the body in
  // step, normally l = 4 + body size; for l = 3 the CRC lands on byte 3 and replaces it.
  Bytes b(l + 2, 0);
  b[0] = static_cast<std::uint8_t>(l);
  b[1] = static_cast<std::uint8_t>(l >> 8);
  b[2] = seq;
  b[3] = byte3;
  std::copy(body.begin(), body.end(), b.begin() + 4);
  // The CRC covers the header as well as the body, so L, seq and byte 3 must be in place before it
  // is computed.
  auto [low, high] = CPackDisp::Crc16(std::span(b.data(), l));
  if (swapCrc) std::swap(low, high);
  b[l] = low;
  b[l + 1] = high;
  return b;
}

Bytes Encipher(Bytes b) {
  // The cipher works on 8-byte blocks, so the frame is padded up to the next multiple: 11 bytes
  // become 16, while 24 stay 24. The filler is not zero, so it cannot pass for cleared buffer
  // bytes.
  b.resize((b.size() + 7) / 8 * 8, 0xEE);
  const IdeaSchedule key = Key();
  IdeaEncrypt(key, b.data(), b.data(), b.size() / 8);
  return b;
}

TEST(PackDispCrc, IsXmodem) {
  const std::string digits = "123456789";
  const auto [low, high] =
      CPackDisp::Crc16(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), 9));
  // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits. Joining the pair
  // this way also pins its order, low byte first.
  EXPECT_EQ(low | (high << 8), 0x31C3);
}

TEST(PackDispBuild, EmptyFrameIsSixBytes) {
  CPackDisp f;
  EXPECT_EQ(f.Length(), 4);
  // The low four bits of byte 3 hold the trailer count, here 0, and a frame built by this class
  // also carries 0x10.
  EXPECT_EQ(f.m_frame[3], 0x10);
  EXPECT_FALSE(f.HasMessages());
  std::uint8_t out[CPackDisp::kMaxDatagram];
  EXPECT_EQ(f.Encode(out, nullptr), 6u);
  CPackDisp back;
  EXPECT_TRUE(back.Decode(std::span(out, 6), nullptr));
}

TEST(PackDispBuild, RefusesWhatPassesFiveHundredEleven) {
  struct Case {
    const char* name;
    std::size_t length;
    bool accepted;
  };
  const Case cases[] = {{"L 511", 507, true}, {"L 512", 508, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg big;
    big.Begin(7);
    // Only the size matters here: 3 bytes of length and type plus 487 make a message of 490, and
    // the header brings L to 494.
    ASSERT_TRUE(big.PutBytes(nullptr, 487));
    CPackDisp f(big);  // L = 494
    // The whole buffer is kept, not just the first L bytes, to show that a refused message leaves
    // no trace anywhere in it.
    const Bytes before(f.m_frame.begin(), f.m_frame.end());
    // The row's length counts L without the header, so 507 - 490 gives a 17-byte message and L =
    // 511, while 508 gives 18 bytes and L = 512, one too many.
    EXPECT_EQ(f.AddMes(Mes(9, c.length - 490)), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(f.Length(), 511);
      std::uint8_t out[CPackDisp::kMaxDatagram];
      EXPECT_GT(f.Encode(out, nullptr), 0u);
    } else {
      EXPECT_EQ(Bytes(f.m_frame.begin(), f.m_frame.end()), before);
    }
  }
}

TEST(PackDispBuild, TrailerStaysBehindTheMessages) {
  CPackDisp f;
  const std::uint8_t acks[] = {7, 9};
  ASSERT_TRUE(f.AddTrailer(acks));
  // The trailer is already there, so the message has to be put in front of it. L becomes 16 and
  // the two acknowledgement bytes must still be the last ones before the CRC.
  ASSERT_TRUE(f.AddMes(Mes(5, 10, 0x40)));
  EXPECT_EQ(f.Length(), 4 + 10 + 2);
  EXPECT_EQ(f.m_frame[3], 0x12);
  EXPECT_EQ(Bytes(f.Trailer().begin(), f.Trailer().end()), (Bytes{7, 9}));
  EXPECT_EQ(Marks(f), (Bytes{0x43}));

  // Trailer limits: 15 bytes at most, and L stays below 512.
  const std::uint8_t many[14] = {};
  // Two trailer bytes are present, so 14 more would make 16, which the four count bits cannot
  // hold.
  EXPECT_FALSE(f.AddTrailer(many));
  CPackDisp full(Mes(7, 490));
  ASSERT_TRUE(full.AddMes(Mes(8, 16)));  // L = 510
  const std::uint8_t one[] = {1}, two[] = {1, 2};
  // From L = 510 two bytes would reach 512. The refusal must leave the frame as it was, or the
  // single byte that follows would not fit to give 511.
  EXPECT_FALSE(full.AddTrailer(two));
  EXPECT_TRUE(full.AddTrailer(one));
}

TEST(PackDispBuild, OneEmptyEntryMakesWayForAMessage) {
  CPackDisp f(CDispMsg{});
  // A default message is just its two length bytes, so L is 4 + 2. Adding a 4-byte message then
  // gives 8 rather than 10, which shows that the empty entry was replaced and not kept in front.
  EXPECT_EQ(f.Length(), 6);
  EXPECT_FALSE(f.HasMessages());
  ASSERT_TRUE(f.AddMes(Mes(5, 4, 1)));
  EXPECT_EQ(f.Length(), 8);
  EXPECT_EQ(Marks(f), (Bytes{4}));
}

TEST(PackDispBuild, VoiceNeverSharesAFrame) {
  const CDispMsg voice = Mes(CDispMsg::kTypeVoice, 110);
  CPackDisp busy(Mes(7, 10));
  // The rule is tried in both directions: voice may not join a frame that has a message, and an
  // ordinary message may not join a voice frame.
  EXPECT_FALSE(busy.AddMes(voice));
  CPackDisp alone(voice);
  EXPECT_TRUE(alone.IsVoice());
  EXPECT_FALSE(alone.AddMes(Mes(7, 10)));
  CDispMsg stamp;
  ASSERT_TRUE(stamp.MakeSenderStamp(1, {}));
  EXPECT_TRUE(alone.AddMes(stamp));  // the sender stamp rides along and keeps the flag
  EXPECT_TRUE(alone.IsVoice());

  CPackDisp other(Mes(7, 10));
  // Merging must respect the same rule whichever frame is the target, and a refused merge must not
  // take the message out of its source.
  EXPECT_FALSE(CPackDisp::Merge(other, alone));
  EXPECT_FALSE(CPackDisp::Merge(alone, other));
  EXPECT_EQ(Marks(other).size(), 1u);
}

TEST(PackDispMerge, MovesWhatFitsInOrderAndLeavesTheRest) {
  // Each message is 100 bytes and its mark comes back plus 3, so a holds 13, 14, 15 and b holds
  // 23, 24, 25.
  CPackDisp a(Mes(7, 100, 10)), b(Mes(7, 100, 20));
  a.AddMes(Mes(7, 100, 11));
  a.AddMes(Mes(7, 100, 12));
  b.AddMes(Mes(7, 100, 21));
  b.AddMes(Mes(7, 100, 22));
  b.SetSeq(9);
  const std::uint8_t ack[] = {3};
  ASSERT_TRUE(b.AddTrailer(ack));

  // With three messages a has L = 304. Two more bring it to 504, and the third would need 604, so
  // it stays in b. What remains in b is a fresh frame: its number goes back to 0 and its trailer
  // is dropped.
  EXPECT_TRUE(CPackDisp::Merge(a, b));
  EXPECT_EQ(Marks(a), (Bytes{13, 14, 15, 23, 24}));
  EXPECT_EQ(Marks(b), (Bytes{25}));
  EXPECT_EQ(b.Seq(), 0);
  EXPECT_EQ(b.TrailerCount(), 0u);

  EXPECT_FALSE(CPackDisp::Merge(a, b));  // a is full: nothing moves, b keeps its message
  EXPECT_EQ(Marks(b), (Bytes{25}));
  CPackDisp none;
  EXPECT_FALSE(CPackDisp::Merge(a, none));
  EXPECT_EQ(none.Length(), 4);
}

TEST(PackDispRead, SkipsEmptyEntriesAndRefusesBadOnes) {
  struct Case {
    const char* name;
    Bytes body;  // entries behind the header; L = 4 + size
    Bytes want;  // first body bytes of the messages read
  };
  // An entry starts with a little-endian length that counts its own two bytes, so {2, 0} is an
  // empty entry and {4, 0, 7, 0x55} is a type 7 message with one body byte. In the row with the
  // entry past L, 9 bytes are claimed from offset 4 although L is only 8.
  const Case cases[] = {
      {"empty entries skipped", {2, 0, 2, 0, 4, 0, 7, 0x55, 2, 0}, {0x55}},
      {"type 0 refused", {4, 0, 0, 1}, {}},
      {"type 255 refused", {4, 0, 255, 1}, {}},
      {"length 1 refused", {1, 0, 7, 1}, {}},
      {"entry past L", {9, 0, 7, 1}, {}},
      {"two in order", {4, 0, 7, 1, 5, 0, 8, 2, 3}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackDisp f;
    // The bytes go straight into the buffer, past the checks in Decode(), so it is the reading of
    // entries itself that has to refuse the bad ones.
    std::memcpy(f.m_frame.data(), Raw(4 + c.body.size(), 0, 0x10, c.body).data(), 6 + c.body.size());
    EXPECT_EQ(Marks(f), c.want);
  }
}

TEST(PackDispCheck, AcceptsOnlyWhatHolds) {
  const IdeaSchedule key = Key();
  const Bytes mes = {5, 0, 7, 0xAB, 0xCD};
  struct Case {
    const char* name;
    Bytes raw;
    bool valid;
    std::size_t trailer;
  };
  Bytes long514(510, 0);
  long514[0] = 0xFE;  // one entry of 510 bytes
  long514[1] = 0x01;
  Bytes long515 = long514;
  // One more byte makes the entry 511 long and L 515. With the CRC that is 517 bytes, which pads
  // to 520 just as the 516 bytes of the accepted row do, so the two rows differ by L and not by
  // the number of blocks.
  long515.push_back(0);
  long515[0] = 0xFF;
  // A received frame may have L up to 514, more than the 511 that adding messages allows. In the
  // row where an entry runs into the trailer, L = 11 and three trailer bytes put the end of the
  // entries at 8, but the entry reaches 9. A count of 15 with L = 6 would start the trailer before
  // the header ends.
  const Case cases[] = {
      {"empty frame", Raw(4, 0, 0x10, {}), true, 0},
      {"L 3", Raw(3, 0, 0x10, {}), false, 0},
      {"L 514", Raw(514, 1, 0x10, long514), true, 0},
      {"L 515", Raw(515, 1, 0x10, long515), false, 0},
      {"swapped CRC", Raw(9, 1, 0x10, mes, true), false, 0},
      {"trailer of three", Raw(12, 1, 0x13, {5, 0, 7, 0xAB, 0xCD, 1, 2, 3}), true, 3},
      {"low bits only", Raw(12, 1, 0x03, {5, 0, 7, 0xAB, 0xCD, 1, 2, 3}), true, 3},
      {"entry into trailer", Raw(11, 1, 0x13, {5, 0, 7, 0xAB, 1, 2, 3}), false, 0},
      {"trailer into header", Raw(6, 1, 0x1F, {1, 2}), false, 0},
      {"entry of one byte", Raw(9, 1, 0x10, {1, 0, 7, 0xAB, 0xCD}), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackDisp f;
    EXPECT_EQ(f.Decode(Encipher(c.raw), &key), c.valid);
    EXPECT_EQ(f.IsValid(), c.valid);
    // A refused frame has no contents worth comparing.
    if (!c.valid) continue;
    EXPECT_EQ(f.TrailerCount(), c.trailer);
    EXPECT_EQ(f.Seq(), c.raw[2]);
    if (c.trailer) {
      EXPECT_EQ(Bytes(f.Trailer().begin(), f.Trailer().end()), (Bytes{1, 2, 3}));
      EXPECT_EQ(Marks(f), (Bytes{0xAB}));
    }
  }
}

// What each send writes afresh (acknowledgements, the sender stamp) leaves the check value of a
// resend as it was; another number or other messages change it. Frames are compared as received.
TEST(PackDispResendCheck, KeepsWhatAResendKeeps) {
  CDispMsg stamp;
  CDispMsg::Ident16 ident{};
  ident[0] = 3;
  ASSERT_TRUE(stamp.MakeSenderStamp(1'700'000'000, ident));
  CDispMsg laterStamp;
  ASSERT_TRUE(laterStamp.MakeSenderStamp(1'700'000'009, ident));
  // Sends the frame through encoding and decoding, so the check value is taken from what a
  // receiver holds. EXPECT is used because the lambda returns a value, which the ASSERT macros do
  // not allow.
  auto received = [](std::uint8_t seq, std::vector<CDispMsg> mes, Bytes trailer) {
    CPackDisp f;
    for (const auto& m : mes) EXPECT_TRUE(f.AddMes(m));
    f.SetSeq(seq);
    EXPECT_TRUE(f.AddTrailer(trailer));
    std::uint8_t wire[CPackDisp::kMaxDatagram];
    const IdeaSchedule key = Key();
    CPackDisp back;
    EXPECT_TRUE(back.Decode(std::span(wire, f.Encode(wire, &key)), &key));
    return back.ResendCheck();
  };
  const CDispMsg a = Mes(7, 10, 1), b = Mes(9, 12, 2);
  // The reference is the first send, with neither acknowledgements nor a stamp; each row is then a
  // later send compared with it.
  const std::uint16_t first = received(5, {a, b}, {});
  struct Case {
    const char* name;
    std::uint8_t seq;
    std::vector<CDispMsg> mes;
    Bytes trailer;
    bool same;
  };
  const Case cases[] = {
      {"with acknowledgements", 5, {a, b}, {3, 4}, true},
      {"with a stamp", 5, {a, b, stamp}, {}, true},
      {"with a later stamp and an acknowledgement", 5, {a, b, laterStamp}, {9}, true},
      {"another number", 6, {a, b}, {}, false},
      {"another message", 5, {a, Mes(9, 12, 3)}, {}, false},
      {"one message less", 5, {a}, {}, false},
      {"messages swapped", 5, {b, a}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(received(c.seq, c.mes, c.trailer) == first, c.same);
  }
}

TEST(PackDispCode, EnciphersWholeBlocksWithinSixtyFive) {
  const IdeaSchedule key = Key();
  CPackDisp f(Mes(7, 490, 1));
  ASSERT_TRUE(f.AddMes(Mes(8, 17, 2)));  // L = 511, 513 bytes: 65 blocks
  f.SetSeq(42);
  std::uint8_t out[CPackDisp::kMaxDatagram];
  const std::size_t n = f.Encode(out, &key);
  // 513 bytes round up to 65 blocks, or 520 bytes, and up to three more bytes may follow the
  // blocks.
  EXPECT_GE(n, 520u);
  EXPECT_LE(n, 523u);

  struct Case {
    const char* name;
    std::size_t size;
    bool ok;
  };
  // Only the 520 enciphered bytes are kept and the rest is filler, so the 523-byte row proves that
  // bytes behind the last whole block do not matter.
  Bytes wire(out, out + 520);
  wire.resize(530, 0x33);
  const Case cases[] = {{"7 bytes: no whole block", 7, false},
                        {"523 bytes: 65 blocks, 3 ignored", 523, true},
                        {"530 bytes: 66 blocks", 530, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackDisp back;
    EXPECT_EQ(back.Decode(std::span(wire.data(), c.size), &key), c.ok);
    if (c.ok) {
      EXPECT_EQ(back.Seq(), 42);
      EXPECT_EQ(Marks(back), Marks(f));
    }
  }
}

TEST(PackDispCode, PlainDatagramLimits) {
  const Bytes raw = Raw(9, 3, 0x10, {5, 0, 7, 0xAB, 0xCD});
  CPackDisp f;
  EXPECT_TRUE(f.Decode(raw, nullptr));
  EXPECT_FALSE(f.Decode(std::span(raw.data(), 3), nullptr));
  // The front holds a complete 11-byte frame, so it is the size of the datagram alone that gets it
  // refused.
  Bytes tooLong(515, 0);
  std::copy(raw.begin(), raw.end(), tooLong.begin());
  EXPECT_FALSE(f.Decode(tooLong, nullptr));
}

// A cut datagram used to be checked over the bytes an earlier frame had left in the buffer.
TEST(PackDispCode, CutDatagramIsNotCompletedByStaleBytes) {
  const IdeaSchedule key = Key();
  CPackDisp sent(Mes(7, 200, 5));
  sent.SetSeq(17);
  std::uint8_t out[CPackDisp::kMaxDatagram];
  const std::size_t n = sent.Encode(out, &key);
  // Taken after Encode(), since the checksum is written there; the copy then holds all 206 bytes,
  // CRC included.
  const Bytes plain(sent.Bytes().begin(), sent.Bytes().end());

  CPackDisp f;
  ASSERT_TRUE(f.Decode(std::span(out, n), &key));
  // 206 bytes encipher to 26 blocks, so any cut below 208 loses part of the last block.
  for (std::size_t cut = 0; cut < 208; ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(f.Decode(std::span(out, cut), &key));
    // Decoding the whole datagram again refills the buffer, so each cut meets exactly the stale
    // bytes that would complete it.
    ASSERT_TRUE(f.Decode(std::span(out, n), &key));
    // The plain frame is two bytes shorter than the blocks, so the cut is capped at 205 to keep at
    // least one byte missing.
    EXPECT_FALSE(f.Decode(std::span(plain.data(), std::min(cut, plain.size() - 1)), nullptr));
    ASSERT_TRUE(f.Decode(std::span(out, n), &key));
  }
}

// L = 24 with one 20-byte message whose last bytes zero the CRC: the four body bytes before the CRC
// and the CRC are all 0, so a datagram cut anywhere there would be completed by a cleared buffer.
// Each cut row must still be refused: plain by the bytes that came, enciphered by whole blocks
// only (the tail bytes behind the blocks are not part of the frame).
TEST(PackDispCode, RefusesALengthPastTheBytesReceived) {
  const IdeaSchedule key = Key();
  Bytes full = {24, 0, 9, 0x10, 20, 0, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Appending a CRC of this kind high byte first brings the running value to 0, and zero bytes
  // after it keep it there. The last four body bytes and the frame's own CRC are thus all 0,
  // although the frame is valid.
  const std::uint16_t crc = Crc16Xmodem(full);
  full.push_back(static_cast<std::uint8_t>(crc >> 8));
  full.push_back(static_cast<std::uint8_t>(crc));
  full.resize(26, 0);
  ASSERT_EQ(Crc16Xmodem(std::span(full.data(), 24)), 0);
  Bytes blocksAndTail = Encipher(Bytes(full.begin(), full.begin() + 24));  // three blocks
  blocksAndTail.push_back(0);
  blocksAndTail.push_back(0);
  struct Case {
    const char* name;
    Bytes wire;
    bool enciphered;
    bool valid;
  };
  const Case cases[] = {
      {"whole frame", full, false, true},
      {"whole frame enciphered", Encipher(full), true, true},
      {"CRC not received", Bytes(full.begin(), full.begin() + 24), false, false},
      {"last body bytes not received", Bytes(full.begin(), full.begin() + 20), false, false},
      {"CRC only in the tail behind the blocks", blocksAndTail, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackDisp f;
    EXPECT_EQ(f.Decode(c.wire, c.enciphered ? &key : nullptr), c.valid);
    if (c.valid) {
      EXPECT_EQ(Marks(f), Bytes{1});
    }
  }
}

TEST(PackDispRead, FindsTheLinkClosedMessage) {
  CPackDisp f(Mes(7, 10));
  EXPECT_FALSE(f.HasType27());
  CDispMsg close;
  ASSERT_TRUE(close.MakeClose());
  ASSERT_TRUE(f.AddMes(close));
  // An ordinary message stands first, so the search has to go past it to find the closing one.
  EXPECT_TRUE(f.HasType27());
  CPackDisp copy;
  copy.Copy(f);
  EXPECT_EQ(copy.m_cursor, 4u);
  EXPECT_TRUE(copy.HasType27());
}

}  // namespace

namespace {

// The checksum computed a bit at a time, as the frames on the wire were always checked.
std::uint16_t BitwiseCrc(const Bytes& bytes) {
  // Works without the class's own checksum code, so an error there cannot hide in the expected
  // bytes. For the single byte 0x01 the value starts as 0x0100, seven shifts bring it to 0x8000,
  // and the eighth drops the top bit and leaves 0x1021.
  std::uint16_t crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The plain datagram a frame of these entries makes: L, seq, 0x10 | trailer count, the entries,
// the trailer, then the bitwise CRC, low byte first.
Bytes Expected(std::uint8_t seq, const std::vector<CDispMsg>& messages, const Bytes& trailer) {
  Bytes b = {0, 0, seq, static_cast<std::uint8_t>(0x10 | trailer.size())};
  for (const CDispMsg& m : messages) b.insert(b.end(), m.Bytes().begin(), m.Bytes().end());
  b.insert(b.end(), trailer.begin(), trailer.end());
  // L is filled in before the CRC bytes are added, because it does not count them but is covered
  // by them.
  b[0] = static_cast<std::uint8_t>(b.size());
  b[1] = static_cast<std::uint8_t>(b.size() >> 8);
  const std::uint16_t crc = BitwiseCrc(b);
  b.push_back(static_cast<std::uint8_t>(crc));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

}  // namespace

// The checksum is written once, when the frame is encoded: whatever order the frame was built
// in, the datagram is the one the bitwise checksum gave, and the CRC shown beforehand is the same.
TEST(PackDispCode, DatagramBytesDoNotDependOnHowTheFrameWasBuilt) {
  // Together the three take 325 bytes, so with the header and three acknowledgements L is 332, or
  // 0x4C and 0x01, and both length bytes are put to use.
  const std::vector<CDispMsg> three = {Mes(7, 20, 1), Mes(9, 5, 2), Mes(12, 300, 3)};
  struct Row {
    const char* name;
    std::function<void(CPackDisp&)> build;
    Bytes expected;
  };
  const Row rows[] = {
      {"empty", [](CPackDisp&) {}, Expected(0, {}, {})},
      {"one message", [&](CPackDisp& f) { f.AddMes(three[0]); }, Expected(0, {three[0]}, {})},
      {"messages, then seq, then acks",
       [&](CPackDisp& f) {
         for (const auto& m : three) f.AddMes(m);
         f.SetSeq(42);
         const std::uint8_t acks[] = {3, 4, 5};
         f.AddTrailer(acks);
       },
       Expected(42, three, {3, 4, 5})},
      {"acks, then messages, then seq twice",
       [&](CPackDisp& f) {
         const std::uint8_t acks[] = {200};
         f.AddTrailer(acks);
         f.AddMes(three[1]);
         f.SetSeq(1);
         f.AddMes(three[2]);
         f.SetSeq(255);
       },
       Expected(255, {three[1], three[2]}, {200})},
      {"raw message bytes",
       [&](CPackDisp& f) {
         for (const auto& m : three) f.AddMes(m.Bytes());
       },
       Expected(0, three, {})},
      {"merged from another frame",
       [&](CPackDisp& f) {
         f.AddMes(three[0]);
         CPackDisp b(three[1]);
         b.AddMes(three[2]);
         // Both messages of b fit, so the result must equal a frame to which all three were added
         // directly.
         CPackDisp::Merge(f, b);
       },
       Expected(0, three, {})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPackDisp f;
    row.build(f);
    const Bytes& want = row.expected;
    // Asked before Encode(), so the value has to be worked out from the frame as it stands and not
    // read from bytes already written.
    EXPECT_EQ(f.WireCrc(), std::pair(want[want.size() - 2], want.back()));
    std::uint8_t out[CPackDisp::kMaxDatagram];
    const std::size_t n = f.Encode(out, nullptr);
    EXPECT_EQ(Bytes(out, out + n), want);
    EXPECT_EQ(Bytes(f.Bytes().begin(), f.Bytes().end()), want);
    // Enciphered, the same plain bytes come back out.
    const IdeaSchedule key = Key();
    // The same frame is encoded a second time, so the first encoding must have left it plain and
    // intact.
    const std::size_t m = f.Encode(out, &key);
    CPackDisp back;
    ASSERT_TRUE(back.Decode(std::span(out, m), &key));
    // The comparison covers the length too: the padding added for the cipher must not show up in
    // the decoded frame.
    EXPECT_EQ(Bytes(back.Bytes().begin(), back.Bytes().end()), want);
    EXPECT_EQ(back.WireCrc(), std::pair(want[want.size() - 2], want.back()));
  }
}
