/*
 * Checks how CDispMsg builds, copies and parses its message blocks: two length bytes that count
 * themselves, a type byte, then the fields, 490 bytes at the longest. Messages come from the Make
 * and Put methods or are spelled out by hand with Block; the bytes usually pass through CopyFrom
 * into a second object before they are parsed, so nothing kept in the writer can help the reader.
 * Longer tests run over tables of named cases. The time shift is one process-wide setting used
 * both when a time is written and when it is read, so tests that need it set it just before the
 * step concerned.
 */
#include "common/link/disp/DispMsg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vexo::OleDate;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every test starts and ends with the process-wide time shift off.
class DispMsgTest : public ::testing::Test {
 protected:
  void SetUp() override { CDispMsg::SetTimeShift(false, 0); }
  // Runs even when an ASSERT has ended the test early, so a shift left on in the middle of a loop
  // cannot reach the next test.
  void TearDown() override { CDispMsg::SetTimeShift(false, 0); }
};

// A refused copy is reported here but does not stop the test: the caller still gets the message,
// which a failed CopyFrom leaves empty with length 2.
CDispMsg FromBytes(const Bytes& b) {
  CDispMsg m;
  EXPECT_TRUE(m.CopyFrom(b));
  return m;
}

// Returns a copy, so callers may cut or change the bytes without touching the message.
Bytes ToBytes(const CDispMsg& m) { return Bytes(m.Bytes().begin(), m.Bytes().end()); }

// A block of the given type and body with its length in front.
Bytes Block(std::uint8_t type, const Bytes& body) {
  // The length counts its own two bytes and the type as well as the body. A body of 4 bytes gives
  // 7, written as 7, 0, low byte first.
  const std::size_t l = 3 + body.size();
  Bytes b = {std::uint8_t(l), std::uint8_t(l >> 8), type};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Low byte first, each cast keeping 8 bits: 0x0A0B0C0D becomes 0D 0C 0B 0A.
Bytes Le32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Parts may be given as plain braces. A braced single value such as {30} is one byte holding 30,
// not thirty zero bytes, because a vector prefers its initializer-list constructor.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a parser made of a message: refused it, read something else, or read the record expected.
enum class Outcome { Refused, Differs, Matches };

// Builds a check that parses into a fresh T and compares it with the wanted record. T is deduced
// from the wanted value and must be exactly the type the parser fills, which is why the rows write
// 31u or std::uint16_t(2) instead of a bare number. Both arguments are captured by value, so the
// check does not depend on the temporaries it was made from.
template <typename T, typename Parse>
std::function<Outcome(CDispMsg&)> Expect(T want, Parse parse) {
  return [want, parse](CDispMsg& m) {
    T got{};
    if (!parse(m, got)) return Outcome::Refused;
    return got == want ? Outcome::Matches : Outcome::Differs;
  };
}

// For messages without fields there is no record to compare, so the result is Matches or Refused
// and never Differs.
template <typename Parse>
std::function<Outcome(CDispMsg&)> ExpectEmpty(Parse parse) {
  return [parse](CDispMsg& m) { return parse(m) ? Outcome::Matches : Outcome::Refused; };
}

// Both dates lie well after 1601 and have a time of day, so they can also be written with the
// shift on, and a lost hour, minute or second would show.
const OleDate kFrom = OleDate::FromParts(2024, 3, 15, 10, 20, 30);
const OleDate kTo = OleDate::FromParts(2024, 3, 16, 23, 59, 59);
// Sixteen different values, so that a moved, swapped or dropped byte changes the result.
const CDispMsg::Ident16 kIdent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

// Makes each message in the table, copies its bytes into a second message and parses that, once
// with times unshifted and once shifted. For rows that allow it, every shorter form of the block
// is parsed too and must be refused.
TEST_F(DispMsgTest, EveryTypeRoundTripsThroughItsBytes) {
  using M = CDispMsg;
  M::Event event;
  event.id = 77;
  event.key = 0x1122334455667788ull;
  event.lift = 4242;
  event.time = kFrom;
  event.n1 = 9;
  event.b1 = 1;
  event.b2 = 2;
  event.b3 = 3;
  event.b4 = 4;
  event.w1 = 0xBEEF;
  // The same six bytes are stored in both forms, the parsed fault bits and the raw bytes, because
  // ParseEvent fills both and the record is compared as a whole.
  event.faults.Parse(Bytes{0x3F, 0, 1, 0, 1, 0x30});
  event.faultBytes = {0x3F, 0, 1, 0, 1, 0x30};
  event.text = L"Вызов диспетчера";
  // MakeEvent is given the full event but writes zero for id, key and b1, so this is what the
  // reader must see. MakeEventRecord sends those three fields as they are and is compared with the
  // unchanged event.
  M::Event consoleEvent = event;
  consoleEvent.id = 0;
  consoleEvent.key = 0;
  consoleEvent.b1 = 0;

  M::Voice voice{7, 0, Bytes(97, 0x5A), 3, kIdent, false};
  // What the reader gets when MakeVoice is called with no voice bytes at all: the data is filled
  // up with zeros to 97 bytes.
  M::Voice voiceEnd{7, 1, Bytes(97, 0), 0, kIdent, false};
  // A 13-byte head followed by three bytes of data. The first byte must be 4 or MakeV7Data refuses
  // the frame. Only the three bytes behind the head are expected back as data.
  Bytes v7Frame(13, 0);
  v7Frame[0] = 4;
  v7Frame[12] = 3;
  v7Frame.insert(v7Frame.end(), {0x81, 0x02, 0x03});

  M::OpenJour jour{kFrom, kTo, 1, 2, 3, -1, 0, 600, L"улица", L"дом", L"подъезд"};
  // The last text is absent here, which differs from an empty one. This form is also what remains
  // when the block of the full record is cut just before its last text, so the row for the full
  // record cannot demand that every cut fails.
  M::OpenJour jourShort{kFrom, kTo, 1, 2, 3, 5, 0, 600, L"", L"x", std::nullopt};

  // One message form: how to make it, the type byte it must carry, and how to judge what was
  // parsed. Types with an optional tail appear once with it and once without.
  struct Row {
    const char* name;
    std::uint8_t type;
    std::function<bool(M&)> make;
    std::function<Outcome(M&)> check;
    bool everyCutFails;  // no optional field at the end: every shorter block must be refused
  };
  // Some rows expect more than was passed in, which pins down the values the Make methods supply
  // themselves: MakeParamReq reads back as an empty text and 2, MakeJourOpened(1000) as 0 and
  // 1000. Several lambdas refer to the local records above by reference, so the table must not
  // outlive this function.
  const Row rows[] = {
      {"1 reply request", 1, [](M& m) { return m.MakeReply(5, 2, 17); },
       Expect(M::Reply{5, 2, 17}, [](M& m, M::Reply& o) { return m.ParseReply(o); }), false},
      {"1 without part", 1, [](M& m) { return m.MakeReply(5, 2); },
       Expect(M::Reply{5, 2, std::nullopt}, [](M& m, M::Reply& o) { return m.ParseReply(o); }), true},
      {"2 reply part", 2,
       [](M& m) {
         return m.MakeReplyPart({9, 1, 3, 1, L"часть"});
       },
       Expect(M::ReplyPart{9, 1, 3, 1, L"часть"}, [](M& m, M::ReplyPart& o) { return m.ParseReplyPart(o); }),
       true},
      {"5 parameter request", 5, [](M& m) { return m.MakeParamReq(); },
       Expect(M::ParamReq{L"", 2}, [](M& m, M::ParamReq& o) { return m.ParseParamReq(o); }), true},
      {"6 parameters", 6,
       [](M& m) {
         return m.MakeParam({120, 0xA1B2C3D4, 2, -180, {1, 2, 3}});
       },
       Expect(M::Param{120, 0xA1B2C3D4, 2, -180, {1, 2, 3}},
              [](M& m, M::Param& o) { return m.ParseParam(o); }),
       true},
      {"7 console event", 7, [&](M& m) { return m.MakeEvent(event); },
       Expect(consoleEvent, [](M& m, M::Event& o) { return m.ParseEvent(o); }), true},
      {"7 event record", 7, [&](M& m) { return m.MakeEventRecord(event); },
       Expect(event, [](M& m, M::Event& o) { return m.ParseEvent(o); }), true},
      {"11 group fault request", 11, [](M& m) { return m.MakeGroupErrReq(31); },
       Expect(31u, [](M& m, std::uint32_t& o) { return m.ParseGroupErrReq(o); }), true},
      {"12 group fault", 12, [](M& m) { return m.MakeGroupErr(31, 0x80000001); },
       Expect(M::IdStatus{31, 0x80000001}, [](M& m, M::IdStatus& o) { return m.ParseGroupErr(o); }), true},
      {"14 next-state request", 14, [](M& m) { return m.MakeNextStateReq(8); },
       Expect(8u, [](M& m, std::uint32_t& o) { return m.ParseNextStateReq(o); }), true},
      {"15 next state", 15, [](M& m) { return m.MakeNextState({8, 1, 2, 3, L"Нет связи"}); },
       Expect(M::NextState{8, 1, 2, 3, L"Нет связи"},
              [](M& m, M::NextState& o) { return m.ParseNextState(o); }),
       true},
      {"16 cabin state request", 16, [](M& m) { return m.MakeCarStateReq(12); },
       Expect(12u, [](M& m, std::uint32_t& o) { return m.ParseCarStateReq(o); }), true},
      {"17 cabin state with times", 17, [](M& m) { return m.MakeCarState({12, L"стоит", kFrom, kTo}); },
       Expect(M::CarState{12, L"стоит", kFrom, kTo}, [](M& m, M::CarState& o) { return m.ParseCarState(o); }),
       false},
      {"17 cabin state without times", 17,
       [](M& m) { return m.MakeCarState({12, L"стоит", OleDate::Null(), OleDate::Null()}); },
       Expect(M::CarState{12, L"стоит", OleDate::Null(), OleDate::Null()},
              [](M& m, M::CarState& o) { return m.ParseCarState(o); }),
       true},
      {"23 open event log", 23, [&](M& m) { return m.MakeOpenJour(jour); },
       Expect(jour, [](M& m, M::OpenJour& o) { return m.ParseOpenJour(o); }), false},
      {"23 without last text", 23, [&](M& m) { return m.MakeOpenJour(jourShort); },
       Expect(jourShort, [](M& m, M::OpenJour& o) { return m.ParseOpenJour(o); }), true},
      {"24 event log opened", 24, [](M& m) { return m.MakeJourOpened(1000); },
       Expect(M::Opened{0, 1000}, [](M& m, M::Opened& o) { return m.ParseJourOpened(o); }), true},
      {"25 event log record request", 25, [](M& m) { return m.MakeJourRecordReq(999); },
       Expect(999u, [](M& m, std::uint32_t& o) { return m.ParseJourRecordReq(o); }), true},
      {"27 link closed", 27, [](M& m) { return m.MakeClose(); },
       ExpectEmpty([](M& m) { return m.ParseClose(); }), true},
      {"28 rights", 28, [](M& m) { return m.MakeRights({1, 2, {3, 4, 5, 6}, 7, 8, {9, 10}}); },
       Expect(M::Rights{1, 2, {3, 4, 5, 6}, 7, 8, {9, 10}},
              [](M& m, M::Rights& o) { return m.ParseRights(o); }),
       true},
      {"29 configuration request", 29, [](M& m) { return m.MakeConfigReq(4); },
       Expect(std::optional<std::uint16_t>(4),
              [](M& m, std::optional<std::uint16_t>& o) { return m.ParseConfigReq(o); }),
       false},
      {"29 all parts", 29, [](M& m) { return m.MakeConfigReq(); },
       Expect(std::optional<std::uint16_t>(),
              [](M& m, std::optional<std::uint16_t>& o) { return m.ParseConfigReq(o); }),
       true},
      {"30 configuration part", 30, [](M& m) { return m.MakeConfigPart({2, 5, L"<Disp/>"}); },
       Expect(M::ConfigPart{2, 5, L"<Disp/>"}, [](M& m, M::ConfigPart& o) { return m.ParseConfigPart(o); }),
       true},
      {"31 unit type request", 31, [](M& m) { return m.MakeUnitTypeReq(3); },
       Expect(3u, [](M& m, std::uint32_t& o) { return m.ParseUnitTypeReq(o); }), true},
      {"32 unit type", 32, [](M& m) { return m.MakeUnitType(3, L"ЛБ-7"); },
       Expect(M::IdText{3, L"ЛБ-7"}, [](M& m, M::IdText& o) { return m.ParseUnitType(o); }), true},
      {"33 open statistics", 33, [](M& m) { return m.MakeOpenStatist({44, kFrom, kTo}); },
       Expect(M::OpenSel{44, kFrom, kTo}, [](M& m, M::OpenSel& o) { return m.ParseOpenStatist(o); }), true},
      {"34 statistics opened", 34, [](M& m) { return m.MakeStatistOpened(12); },
       Expect(M::Opened{0, 12}, [](M& m, M::Opened& o) { return m.ParseStatistOpened(o); }), true},
      {"35 statistics record request", 35, [](M& m) { return m.MakeStatistReq({0, 44}); },
       Expect(M::RecordReq{0, 44}, [](M& m, M::RecordReq& o) { return m.ParseStatistReq(o); }), true},
      {"36 statistics record", 36, [](M& m) { return m.MakeStatist({1, 44, 2, kFrom, 3, 4, 5, 6}); },
       Expect(M::Statist{1, 44, 2, kFrom, 3, 4, 5, 6}, [](M& m, M::Statist& o) { return m.ParseStatist(o); }),
       true},
      {"38 open faults", 38, [](M& m) { return m.MakeOpenErr({44, kFrom, kTo}); },
       Expect(M::OpenSel{44, kFrom, kTo}, [](M& m, M::OpenSel& o) { return m.ParseOpenErr(o); }), true},
      {"39 faults opened", 39, [](M& m) { return m.MakeErrOpened(3); },
       Expect(M::Opened{0, 3}, [](M& m, M::Opened& o) { return m.ParseErrOpened(o); }), true},
      {"40 fault record request", 40, [](M& m) { return m.MakeErrReq({2, 44}); },
       Expect(M::RecordReq{2, 44}, [](M& m, M::RecordReq& o) { return m.ParseErrReq(o); }), true},
      {"41 fault record", 41, [](M& m) { return m.MakeErr({2, 44, 5, 6, kFrom, {1, 2, 3}}); },
       Expect(M::ErrRecord{2, 44, 5, 6, kFrom, {1, 2, 3}},
              [](M& m, M::ErrRecord& o) { return m.ParseErr(o); }),
       true},
      {"47 statistics parameters request", 47, [](M& m) { return m.MakeStatParamReq(44); },
       Expect(44u, [](M& m, std::uint32_t& o) { return m.ParseStatParamReq(o); }), true},
      {"48 statistics parameters", 48, [](M& m) { return m.MakeStatParam({44, kFrom, 2.5}); },
       Expect(M::StatParam{44, kFrom, 2.5}, [](M& m, M::StatParam& o) { return m.ParseStatParam(o); }), true},
      {"49 still working", 49, [](M& m) { return m.MakeWorking(); },
       ExpectEmpty([](M& m) { return m.ParseWorking(); }), true},
      {"52 change of user", 52, [](M& m) { return m.MakeChangeUser(Bytes{1, 2, 3, 4, 5, 6, 7, 8}); },
       Expect(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, [](M& m, Bytes& o) { return m.ParseChangeUser(o); }), true},
      {"53 change of user answered", 53, [](M& m) { return m.MakeChangeUserReply(1); },
       Expect(std::uint8_t(1), [](M& m, std::uint8_t& o) { return m.ParseChangeUserReply(o); }), true},
      {"56 voice", 56, [](M& m) { return m.MakeVoice(7, 0, Bytes(97, 0x5A), 3, kIdent); },
       Expect(voice, [](M& m, M::Voice& o) { return m.ParseVoice(o); }), false},
      {"56 end of voice pads to 97", 56, [](M& m) { return m.MakeVoice(7, 1, {}, 0, kIdent); },
       Expect(voiceEnd, [](M& m, M::Voice& o) { return m.ParseVoice(o); }), false},
      {"57 node state request", 57, [](M& m) { return m.MakeStatLUNodeReq(5, 6); },
       Expect(M::StatLUNodeReq{5, 6, 0}, [](M& m, M::StatLUNodeReq& o) { return m.ParseStatLUNodeReq(o); }),
       true},
      {"58 node state", 58, [](M& m) { return m.MakeStatLUNode({5, 6, {1, 2, 3, 4, 5, 6, 0xFFFFFFFF}}); },
       Expect(M::StatLUNode{5, 6, {1, 2, 3, 4, 5, 6, 0xFFFFFFFF}},
              [](M& m, M::StatLUNode& o) { return m.ParseStatLUNode(o); }),
       true},
      {"60 conversation list request", 60, [](M& m) { return m.MakeVoiceListReq(kFrom, kTo, 44); },
       Expect(M::VoiceListReq{kFrom, kTo, 44, 0},
              [](M& m, M::VoiceListReq& o) { return m.ParseVoiceListReq(o); }),
       true},
      {"61 recorded conversation", 61, [](M& m) { return m.MakeVoiceRecord({3, kFrom, 4, 5, 6}); },
       Expect(M::VoiceRecord{3, kFrom, 4, 5, 6},
              [](M& m, M::VoiceRecord& o) { return m.ParseVoiceRecord(o); }),
       true},
      {"62 conversation command", 62, [](M& m) { return m.MakeVoiceRecordCmd(3, 2); },
       Expect(M::VoiceRecordCmd{3, 2}, [](M& m, M::VoiceRecordCmd& o) { return m.ParseVoiceRecordCmd(o); }),
       true},
      {"63 reconnect parameters request", 63, [](M& m) { return m.MakeReconnectParamReq(); },
       ExpectEmpty([](M& m) { return m.ParseReconnectParamReq(); }), true},
      {"64 reconnect parameters", 64, [](M& m) { return m.MakeReconnectParam({7, 99, {1, 2}}); },
       Expect(M::ReconnectParam{7, 99, {1, 2}},
              [](M& m, M::ReconnectParam& o) { return m.ParseReconnectParam(o); }),
       true},
      {"65 announce long text", 65, [](M& m) { return m.MakeLongTextAnnounce(3, 1); },
       Expect(M::LongTextAnnounce{3, 1},
              [](M& m, M::LongTextAnnounce& o) { return m.ParseLongTextAnnounce(o); }),
       true},
      {"66 long text part request", 66, [](M& m) { return m.MakeLongTextPartReq(2); },
       Expect(std::uint16_t(2), [](M& m, std::uint16_t& o) { return m.ParseLongTextPartReq(o); }), false},
      {"67 long text part", 67, [](M& m) { return m.MakeLongTextPart(2, L"профиль"); },
       Expect(M::TextPart{2, L"профиль"}, [](M& m, M::TextPart& o) { return m.ParseLongTextPart(o); }), true},
      {"68 long text accepted", 68, [](M& m) { return m.MakeLongTextAccepted(1); },
       Expect(std::uint16_t(1), [](M& m, std::uint16_t& o) { return m.ParseLongTextAccepted(o); }), false},
      {"69 announce structure", 69, [](M& m) { return m.MakeStructAnnounce(9); },
       Expect(std::uint16_t(9), [](M& m, std::uint16_t& o) { return m.ParseStructAnnounce(o); }), true},
      {"70 structure part request", 70, [](M& m) { return m.MakeStructPartReq(); },
       Expect(std::uint16_t(0), [](M& m, std::uint16_t& o) { return m.ParseStructPartReq(o); }), true},
      {"71 structure part", 71, [](M& m) { return m.MakeStructPart(9, L"<Root/>"); },
       Expect(M::TextPart{9, L"<Root/>"}, [](M& m, M::TextPart& o) { return m.ParseStructPart(o); }), true},
      {"72 structure accepted", 72, [](M& m) { return m.MakeStructAccepted(3); },
       Expect(std::uint16_t(3), [](M& m, std::uint16_t& o) { return m.ParseStructAccepted(o); }), false},
      {"80 data transfer request", 80, [](M& m) { return m.MakeDataReq({kIdent, 2, 3, 40000}); },
       Expect(M::DataReq{kIdent, 2, 3, 40000}, [](M& m, M::DataReq& o) { return m.ParseDataReq(o); }), true},
      {"81 data transfer reply", 81, [](M& m) { return m.MakeDataReply({kIdent, 1, 40000}); },
       Expect(M::DataReply{kIdent, 1, 40000}, [](M& m, M::DataReply& o) { return m.ParseDataReply(o); }),
       false},
      {"81 bare reply", 81, [](M& m) { return m.MakeDataReply({kIdent, std::nullopt, std::nullopt}); },
       Expect(M::DataReply{kIdent, std::nullopt, std::nullopt},
              [](M& m, M::DataReply& o) { return m.ParseDataReply(o); }),
       true},
      {"82 sender stamp keeps 40 bits", 82, [](M& m) { return m.MakeSenderStamp(0x12'3456'789Aull, kIdent); },
       Expect(M::SenderStamp{0x12'3456'789Aull, kIdent},
              [](M& m, M::SenderStamp& o) { return m.ParseSenderStamp(o); }),
       true},
      {"84 V7 data", 84, [&](M& m) { return m.MakeV7Data(6, v7Frame); },
       Expect(M::V7Data{6, 0, 3, {0x81, 0x02, 0x03}}, [](M& m, M::V7Data& o) { return m.ParseV7Data(o); }),
       true},
  };

  // Both passes must give the same records, since the bias applied on writing is undone on
  // reading. The shifted pass also matters for type 17 without times: PutTime refuses a null date
  // while the shift is on, so MakeCarState can succeed only by not putting the two times.
  for (bool shift : {false, true}) {
    CDispMsg::SetTimeShift(shift, -180);
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (shift ? " (shifted)" : ""));
      CDispMsg made;
      // ASSERT here ends the whole test and not just this row: without a message of the right type
      // the checks below would mean nothing.
      ASSERT_TRUE(row.make(made));
      ASSERT_EQ(made.Type(), row.type);
      CDispMsg received = FromBytes(ToBytes(made));
      EXPECT_EQ(row.check(received), Outcome::Matches);
      if (!row.everyCutFails) continue;
      // A block cut short anywhere behind the type must not parse as a whole message.
      const Bytes whole = ToBytes(made);
      // Starts at 3, the shortest block that still has a type. A request with one 32-bit field is
      // 7 bytes long, so lengths 3 to 6 are tried; a message without fields is 3 bytes long and
      // the loop does not run.
      for (std::size_t l = 3; l < whole.size(); ++l) {
        Bytes cut(whole.begin(), whole.begin() + l);
        // The length in front has to shrink with the block. Otherwise CopyFrom would refuse it for
        // claiming more bytes than there are, and the parser under test would only see an empty
        // message.
        cut[0] = std::uint8_t(l);
        cut[1] = std::uint8_t(l >> 8);
        CDispMsg shorter = FromBytes(cut);
        EXPECT_EQ(row.check(shorter), Outcome::Refused) << "length " << l;
      }
    }
  }
}

// Compares against bytes written out by hand. A round trip cannot notice a wrong order or width if
// writer and reader share the mistake; this test can.
TEST_F(DispMsgTest, WritesFieldsLittleEndianInCatalogueOrder) {
  struct Case {
    const char* name;
    std::function<bool(CDispMsg&)> make;
    Bytes want;
  };
  // The count in front of a text is in 16-bit characters, not bytes: the two characters of the
  // unit type text give 2, then four bytes, with U+0436 stored as 36 04.
  const Case cases[] = {
      {"reply", [](CDispMsg& m) { return m.MakeReply(0x04030201, 5, 0x0706); },
       Block(1, {1, 2, 3, 4, 5, 6, 7})},
      {"parameter request", [](CDispMsg& m) { return m.MakeParamReq(); }, Block(5, {0, 2})},
      {"unit type text", [](CDispMsg& m) { return m.MakeUnitType(1, L"Aж"); },
       Block(32, {1, 0, 0, 0, 2, 'A', 0, 0x36, 0x04})},
      {"console event",
       [](CDispMsg& m) {
         // id, key and b1 are set to non-zero values on purpose: the zeros expected in their
         // places show that MakeEvent drops them. The time 1.5 is the double 3FF8000000000000 in
         // hex, so its last two bytes on the wire are F8 3F. The two zeros at the very end are the
         // counts of fault bytes and of text characters.
         CDispMsg::Event e;
         e.id = 5;
         e.key = 6;
         e.lift = 0x0A0B0C0D;
         e.time = OleDate(1.5);
         e.b1 = 9;
         e.b2 = 0x22;
         e.w1 = 0x3344;
         return m.MakeEvent(e);
       },
       Block(7, Cat({Le32(0),
                     Bytes(8, 0),
                     {0x0D, 0x0C, 0x0B, 0x0A},
                     {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
                     Le32(0),
                     {0, 0x22, 0, 0, 0x44, 0x33, 0, 0}}))},
      {"sender stamp", [](CDispMsg& m) { return m.MakeSenderStamp(0x0102030405ull, {}); },
       Block(82, Cat({{5, 4, 3, 2, 1}, Bytes(16, 0)}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg m;
    ASSERT_TRUE(c.make(m));
    EXPECT_EQ(ToBytes(m), c.want);
  }
}

// A text takes one count byte and two bytes a character. Behind the type, 3 + 1 + 2 * 243 = 490
// just fits, while 244 characters would need 492.
TEST_F(DispMsgTest, TextFitsOnlyWithinTheBlock) {
  struct Case {
    const char* name;
    bool withId;
    std::size_t chars;
    bool fits;
    // Length after the call, also when the text was refused. The count byte stays written then,
    // without any characters: 3 + 1 = 4, or 3 + 4 + 1 = 8 behind an id. So a caller cannot go on
    // with the message after a failed PutString as if nothing had been added.
    std::uint16_t length;
  };
  const Case cases[] = {
      {"243 behind the type", false, 243, true, 490},
      {"244 behind the type leaves the count byte", false, 244, false, 4},
      {"241 behind an id", true, 241, true, 490},
      {"242 behind an id", true, 242, false, 8},
      {"300 characters", false, 300, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg m;
    m.Begin(2);
    if (c.withId) {
      ASSERT_TRUE(m.PutU32(1));
    }
    EXPECT_EQ(m.PutString(std::wstring(c.chars, L'ы')), c.fits);
    EXPECT_EQ(m.Length(), c.length);
    // The count byte follows the header at offset 3, or the four id bytes at offset 7. It holds
    // the number asked for, held at 255: 244 stays 244, while 300 becomes 255.
    EXPECT_EQ(m.Bytes()[c.withId ? 7 : 3], std::uint8_t(std::min<std::size_t>(c.chars, 255)));
  }
  CDispMsg full;
  full.Begin(2);
  // Fills the block to the brim, 3 + 487 = 490. With no room left even for a count byte, an empty
  // text is refused as well, and the length does not change.
  ASSERT_TRUE(full.PutBytes(nullptr, 487));
  EXPECT_FALSE(full.PutString(L""));
  EXPECT_FALSE(full.PutU8(0));
  EXPECT_EQ(full.Length(), 490);
}

// BeginRead puts the cursor at 3, behind the type. A successful read moves it past the count and
// all counted characters; a failed one leaves it behind the count byte if there was one.
TEST_F(DispMsgTest, ReadsTextsInEitherByteOrder) {
  struct Case {
    const char* name;
    Bytes body;
    bool ok;
    std::wstring want;
    std::int32_t cursor;
  };
  // The mark FE FF uses up one of the counted characters, so a count of 3 yields two: 3 + 1 + 6 =
  // 10. A zero character ends the text but not the reading: the cursor still passes all three
  // characters and reaches 10, so the next field is found in the right place.
  const Case cases[] = {
      {"little-endian", {2, 'O', 0, 'K', 0}, true, L"OK", 8},
      {"big-endian behind FE FF", {3, 0xFE, 0xFF, 0, 'A', 0x04, 0x36}, true, L"Aж", 10},
      {"ends at the first zero", {3, 'a', 0, 0, 0, 'b', 0}, true, L"a", 10},
      {"count past the end", {3, 'a', 0, 'b', 0}, false, L"", 4},
      {"no count byte", {}, false, L"", 3},
      {"empty", {0}, true, L"", 4},
      {"odd byte left over", {1, 'a'}, false, L"", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg m = FromBytes(Block(32, c.body));
    ASSERT_TRUE(m.BeginRead(32));
    // Starts with other content to show that a failed read empties the text instead of leaving the
    // old one.
    std::wstring text = L"stale";
    EXPECT_EQ(m.GetString(text), c.ok);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(m.Cursor(), c.cursor);
  }
}

// Three body bytes are too few for each of the wider reads, which must fail with the cursor still
// at 3. The narrower reads then get every byte: 0x0201 from the first two, 3 from the last, ending
// at 6.
TEST_F(DispMsgTest, ReadersFailWithoutMoving) {
  CDispMsg m = FromBytes(Block(25, {1, 2, 3}));
  ASSERT_TRUE(m.BeginRead(25));
  EXPECT_FALSE(m.GetU32());
  EXPECT_FALSE(m.GetU64());
  EXPECT_FALSE(m.GetDouble());
  std::uint8_t four[4];
  EXPECT_FALSE(m.GetBytes(four, 4));
  OleDate d;
  EXPECT_FALSE(m.GetTime(d));
  EXPECT_EQ(m.Cursor(), 3);
  EXPECT_EQ(m.GetU16(), 0x0201);
  EXPECT_EQ(m.GetU8(), 3);
  EXPECT_FALSE(m.GetU8());
  EXPECT_EQ(m.Cursor(), 6);
  // The cursor is signed and can be set to any value, so a position before the block must count as
  // having nothing left, not wrap round to a huge remainder.
  m.SetCursor(-5);
  EXPECT_FALSE(m.GetU8());
  EXPECT_EQ(m.Remaining(), 0u);
}

TEST_F(DispMsgTest, CopyFromRefusesLyingLengths) {
  struct Case {
    const char* name;
    Bytes in;
    bool ok;
  };
  // Holds 495 bytes but claims 491, so enough bytes are there and the limit of 490 is the sole
  // reason to refuse it.
  Bytes tooLong(495, 0);
  tooLong[0] = 491 & 0xFF;
  tooLong[1] = 491 >> 8;
  Bytes longest(490, 0);
  longest[0] = 490 & 0xFF;
  longest[1] = 490 >> 8;
  // The smallest valid length is 2, the length field alone, which is a message without even a
  // type. A length of 1 could not cover its own field.
  const Case cases[] = {
      {"nothing", {}, false},         {"one byte", {2}, false},
      {"length 1", {1, 0, 7}, false}, {"length past the bytes", {5, 0, 7, 1}, false},
      {"above 490", tooLong, false},  {"empty message", {2, 0}, true},
      {"490", longest, true},         {"bytes behind the block are ignored", {3, 0, 27, 9, 9}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg m;
    // Fills the message first, so that length 2 after a refused copy proves the old content was
    // thrown away.
    m.MakeUnitType(1, L"stale");
    EXPECT_EQ(m.CopyFrom(c.in), c.ok);
    if (!c.ok) {
      EXPECT_EQ(m.Length(), 2);
    }
  }
}

// A parser must check the type itself. Types 25 and 11 both carry a single number, so the body
// alone would not give the foreign message away.
TEST_F(DispMsgTest, ParsersRefuseEmptyAndForeignMessages) {
  CDispMsg empty;
  CDispMsg::Reply reply;
  EXPECT_FALSE(empty.ParseReply(reply));
  EXPECT_FALSE(empty.ParseClose());
  CDispMsg other;
  other.MakeJourRecordReq(3);
  std::uint32_t id = 99;
  EXPECT_FALSE(other.ParseGroupErrReq(id));
  // The output is set to zero even though the message was refused, so a caller never sees its old
  // value.
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(FromBytes(Block(11, {1, 2, 3})).ParseGroupErrReq(id));
}

// The blocks are well formed and far below 490 bytes, so a refusal comes from the count limit and
// not from lack of room. An event with 65 fault bytes, for example, is 3 + 34 + 1 + 65 + 1 = 104
// bytes long.
TEST_F(DispMsgTest, RefusesCountsAboveTheirLimits) {
  struct Case {
    const char* name;
    Bytes block;
    std::function<bool(CDispMsg&)> parse;
    bool ok;
  };
  // The 34 bytes in front of the fault count: id, key, lift, time, n1, then six bytes for b1 to b4
  // and w1.
  const Bytes eventHead = Cat({Le32(1), Bytes(8, 0), Le32(2), Bytes(8, 0), Le32(3), {0, 0, 0, 0, 0, 0}});
  // The fault count and bytes are followed by one zero, the count of an empty text; without it the
  // event would be refused as cut short.
  auto eventWith = [&](std::size_t n) {
    return Block(7, Cat({eventHead, {std::uint8_t(n)}, Bytes(n, 1), {0}}));
  };
  auto paramWith = [](std::size_t n) {
    return Block(6, Cat({{1, 0}, Le32(2), Le32(3), Le32(4), {std::uint8_t(n)}, Bytes(4 * n, 7)}));
  };
  auto errWith = [](std::size_t n) {
    return Block(41, Cat({Le32(1), Le32(2), Le32(3), Le32(4), Bytes(8, 0), {std::uint8_t(n)}, Bytes(n, 1)}));
  };
  // Ends right behind the voice bytes, without the number and identifier that MakeVoice adds.
  // ParseVoice accepts this short form, which is why the voice rows of the round trip cannot
  // require every cut to fail.
  auto voiceWith = [](std::size_t n) { return Block(56, Cat({Le32(1), {0, std::uint8_t(n)}, Bytes(n, 1)})); };
  auto event = [](CDispMsg& m) {
    CDispMsg::Event e;
    return m.ParseEvent(e);
  };
  auto param = [](CDispMsg& m) {
    CDispMsg::Param p;
    return m.ParseParam(p);
  };
  auto err = [](CDispMsg& m) {
    CDispMsg::ErrRecord e;
    // The second argument is the most bytes the caller can take; here it decides between 16 and
    // 17.
    return m.ParseErr(e, 16);
  };
  auto voice = [](CDispMsg& m) {
    CDispMsg::Voice v;
    return m.ParseVoice(v);
  };
  // The pairs sit on either side of a limit: 64 and 65, 23 and 24, 16 and 17. For voice the limit
  // lies at 97, the length used in the round trip, so 98 must fail.
  const Case cases[] = {
      {"event with 64 fault bytes", eventWith(64), event, true},
      {"event with 65 fault bytes", eventWith(65), event, false},
      {"23 rights", paramWith(23), param, true},
      {"24 rights", paramWith(24), param, false},
      {"fault record filling the caller's room", errWith(16), err, true},
      {"fault record beyond the caller's room", errWith(17), err, false},
      {"voice of 96 bytes, short form", voiceWith(96), voice, true},
      {"voice of 98 bytes", voiceWith(98), voice, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg m = FromBytes(c.block);
    EXPECT_EQ(c.parse(m), c.ok);
  }
}

// Sets only the parsed fault bits and leaves faultBytes empty, so the ten bytes read back show
// that MakeEvent takes what it writes from the bits. The reader then fills both forms.
TEST_F(DispMsgTest, KeepsFaultBitsOfAnEvent) {
  CDispMsg::Event e;
  e.faults.Parse(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  CDispMsg m;
  ASSERT_TRUE(m.MakeEvent(e));
  CDispMsg::Event got;
  ASSERT_TRUE(FromBytes(ToBytes(m)).ParseEvent(got));
  EXPECT_EQ(got.faults, e.faults);
  EXPECT_EQ(got.faultBytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(DispMsgTest, ReadsTheLongestListsItKeeps) {
  // Unlike ParseParam, which refuses 24 rights, this parser accepts a longer list and keeps the
  // first 23 of the 30 sent.
  CDispMsg m = FromBytes(Block(64, Cat({{1, 0}, Le32(2), {30}, Bytes(4 * 30, 1)})));
  CDispMsg::ReconnectParam p;
  ASSERT_TRUE(m.ParseReconnectParam(p));
  EXPECT_EQ(p.rights.size(), 23u);
  // The count says 25 but only 20 masks follow, and that is accepted with 20 kept. A list short of
  // a small count is still refused, as the cuts of type 28 in the round trip show.
  CDispMsg r =
      FromBytes(Block(28, Cat({Le32(1), Le32(2), Le32(3), {4, 0}, Le32(5), {25}, Bytes(4 * 20, 1)})));
  CDispMsg::Rights rights;
  ASSERT_TRUE(r.ParseRights(rights));
  EXPECT_EQ(rights.masks.size(), 20u);
  // The limit of 23 rights holds when writing too, so MakeParam cannot produce a message that
  // ParseParam would refuse for its count.
  CDispMsg::Param tooMany;
  tooMany.rights.resize(24);
  EXPECT_FALSE(CDispMsg().MakeParam(tooMany));
}

// A missing result counts as 0 and succeeds, whereas a single byte, half of the 16-bit number, is
// refused. Starting at 7 shows that the zero is really written.
TEST_F(DispMsgTest, AcceptedWithoutResultReadsZero) {
  std::uint16_t result = 7;
  EXPECT_TRUE(FromBytes(Block(68, {})).ParseLongTextAccepted(result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(FromBytes(Block(68, {1})).ParseLongTextAccepted(result));
}

// A frame needs at least its 13-byte head and 4 as its first byte. A bare head is accepted and
// gives a message of 11 bytes, with no data.
TEST_F(DispMsgTest, V7DataTakesOnlyMessageFrames) {
  Bytes frame(13, 0);
  frame[0] = 3;
  CDispMsg m;
  EXPECT_FALSE(m.MakeV7Data(1, frame));
  frame[0] = 4;
  EXPECT_FALSE(m.MakeV7Data(1, Bytes(frame.begin(), frame.begin() + 12)));
  EXPECT_TRUE(m.MakeV7Data(1, frame));
  EXPECT_EQ(m.Length(), 3 + 4 + 1 + 1 + 2);
  // 480 bytes of data behind the 11 bytes of the message's own head make 491, one more than a
  // block can hold.
  frame.resize(13 + 480);
  EXPECT_FALSE(m.MakeV7Data(1, frame));
}

// The bias is in minutes and is added on writing, so with -180 noon goes out as 9:00. Reading
// subtracts it again, and 9:00 comes back as noon.
TEST_F(DispMsgTest, ShiftsTimesByTheBias) {
  CDispMsg::SetTimeShift(true, -180);
  const OleDate noon = OleDate::FromParts(2024, 6, 1, 12, 0, 0);
  CDispMsg m;
  m.Begin(48);
  ASSERT_TRUE(m.PutTime(noon));
  CDispMsg wire = FromBytes(ToBytes(m));
  ASSERT_TRUE(wire.BeginRead(48));
  // GetDouble does not apply the shift, so this shows the time exactly as it was sent.
  const auto raw = wire.GetDouble();
  ASSERT_TRUE(raw);
  EXPECT_EQ(OleDate(*raw).ToParts(), (vexo::DateTimeParts{2024, 6, 1, 9, 0, 0}));

  CDispMsg in;
  in.Begin(48);
  // The shift is off while the time is put, so 9:00 goes into the block unchanged, as if a peer
  // had sent it. It is turned on again before reading, which puts the reading side alone to the
  // test.
  CDispMsg::SetTimeShift(false, 0);
  ASSERT_TRUE(in.PutTime(OleDate::FromParts(2024, 6, 1, 9, 0, 0)));
  CDispMsg::SetTimeShift(true, -180);
  ASSERT_TRUE(in.BeginRead(48));
  OleDate read;
  ASSERT_TRUE(in.GetTime(read));
  EXPECT_TRUE(read.IsValid());
  EXPECT_EQ(read.ToParts(), (vexo::DateTimeParts{2024, 6, 1, 12, 0, 0}));
}

// Shifting needs a calendar date it can calculate with, so a null, invalid or pre-1601 date is
// refused. Unshifted, a null or pre-1601 date is written as its plain number.
TEST_F(DispMsgTest, ShiftRefusesDatesItCannotConvert) {
  struct Case {
    const char* name;
    OleDate date;
    bool shifted;
    bool ok;
  };
  const Case cases[] = {
      {"null, shifted", OleDate::Null(), true, false},
      {"invalid, shifted", OleDate::Invalid(), true, false},
      {"before 1601, shifted", OleDate::FromParts(1500, 1, 1), true, false},
      {"null, unshifted, goes as it stands", OleDate::Null(), false, true},
      {"before 1601, unshifted", OleDate::FromParts(1500, 1, 1), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bias is -180 in the unshifted cases as well, so the flag alone has to keep it from being
    // applied.
    CDispMsg::SetTimeShift(c.shifted, -180);
    CDispMsg m;
    m.Begin(48);
    EXPECT_EQ(m.PutTime(c.date), c.ok);
    // A written time adds 8 bytes, 3 + 8 = 11. A refused one must add none and leave the header's
    // 3.
    EXPECT_EQ(m.Length(), c.ok ? 11 : 3);
  }
  // A received value that has no calendar date fails only when it must be shifted.
  CDispMsg::SetTimeShift(false, 0);
  CDispMsg nan;
  nan.Begin(48);
  // PutDouble does no date check, which makes it possible to place a finite number far beyond any
  // calendar date in the block.
  nan.PutDouble(1e300);
  CDispMsg::SetTimeShift(true, -180);
  ASSERT_TRUE(nan.BeginRead(48));
  OleDate d;
  EXPECT_FALSE(nan.GetTime(d));
  EXPECT_EQ(nan.Cursor(), 3);
  // The failed read left the cursor at 3, so the same message can be read again without BeginRead.
  // With the shift off the number is handed over as it stands.
  CDispMsg::SetTimeShift(false, 0);
  EXPECT_TRUE(nan.GetTime(d));
  EXPECT_EQ(d.Value(), 1e300);
}

// Covers the packet sent to a unit as type 44 and its answer as type 46. No time is carried, so
// the fixture that resets the shift is not needed.
TEST(DispMsgUnitData, ThePacketToTheUnitAndItsAnswerBack) {
  using Bytes = std::vector<std::uint8_t>;
  CDispMsg out;
  ASSERT_TRUE(out.MakeUnitData(0x01020304, 8, Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().end()),
            (Bytes{12, 0, 44, 0x04, 0x03, 0x02, 0x01, 8, 3, 0x11, 0x22, 0x33}));
  // The packet's length is stored in one byte, so 255 is the most it can tell and 256 must be
  // refused, although the block itself would have room.
  EXPECT_TRUE(out.MakeUnitData(1, 8, Bytes(255, 7)));
  EXPECT_FALSE(out.MakeUnitData(1, 8, Bytes(256, 7)));

  struct Case {
    const char* name;
    std::uint8_t type;
    Bytes body;  // behind the type byte
    // The largest packet the caller will take. A longer one is refused whole and not cut to fit.
    std::size_t limit;
    bool ok;
    Bytes want;
  };
  // The answer has its count straight behind the lift, while the request has one more byte between
  // them. The last case has a complete request body, so only its type can cause the refusal.
  const Case cases[] = {
      {"whole", 46, {25, 0, 0, 0, 3, 9, 8, 7}, 255, true, {9, 8, 7}},
      {"empty packet", 46, {25, 0, 0, 0, 0}, 255, true, {}},
      {"more than the limit", 46, {25, 0, 0, 0, 3, 9, 8, 7}, 2, false, {}},
      {"count past the end", 46, {25, 0, 0, 0, 5, 9, 8, 7}, 255, false, {}},
      {"no count", 46, {25, 0, 0, 0}, 255, false, {}},
      {"cut lift", 46, {25, 0}, 255, false, {}},
      {"the request's type", 44, {25, 0, 0, 0, 8, 1, 9}, 255, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg in;
    in.Begin(c.type);
    ASSERT_TRUE(in.PutBytes(c.body));
    // Both outputs start with other values, so the checks below show that a refusal resets the
    // lift to 0 and empties the bytes.
    std::uint32_t lift = 99;
    Bytes bytes{1};
    EXPECT_EQ(in.ParseUnitData(lift, bytes, c.limit), c.ok);
    EXPECT_EQ(lift, c.ok ? 25u : 0u);
    EXPECT_EQ(bytes, c.want);
  }
}
