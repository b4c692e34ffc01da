// Feeds arbitrary datagram bytes to the dispatcher message: the block copy, every parser, the
// field readers, and a re-make of what was parsed. Nothing may read or write outside the block.
#include "common/link/disp/DispMsg.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Parses m as one kind and, if accepted, builds a second message from the result. The two are not
// compared: the run only exercises the code on values taken from arbitrary input.
template <typename T, typename Parse, typename Make>
void RoundTrip(CDispMsg& m, Parse parse, Make make) {
  T out{};
  if (!parse(m, out)) return;
  // A separate message takes the output, so the bytes in m stay as they are for the parsers that
  // follow.
  CDispMsg again;
  make(again, out);
}

// Takes its own copy and tries every parser on it whatever kind the message is, so the refusing
// paths run as well as the accepting ones.
void ParseAll(CDispMsg m) {
  using M = CDispMsg;
  // The scalars here are shared by many parsers and simply overwritten; their values are never
  // checked.
  std::uint32_t id = 0;
  std::uint16_t w = 0;
  std::uint8_t b = 0;
  std::optional<std::uint16_t> part;
  std::vector<std::uint8_t> bytes;
  RoundTrip<M::Reply>(
      m, [](M& x, M::Reply& o) { return x.ParseReply(o); },
      [](M& x, const M::Reply& o) { x.MakeReply(o.id, o.code, o.part); });
  RoundTrip<M::ReplyPart>(
      m, [](M& x, M::ReplyPart& o) { return x.ParseReplyPart(o); },
      [](M& x, const M::ReplyPart& o) { x.MakeReplyPart(o); });
  // Kinds handled without RoundTrip are only parsed, and their result is dropped.
  M::ParamReq pr;
  m.ParseParamReq(pr);
  RoundTrip<M::Param>(
      m, [](M& x, M::Param& o) { return x.ParseParam(o); }, [](M& x, const M::Param& o) { x.MakeParam(o); });
  RoundTrip<M::Event>(
      m, [](M& x, M::Event& o) { return x.ParseEvent(o); },
      [](M& x, const M::Event& o) {
        x.MakeEventRecord(o);
        // Turning the faults into text is run too, since it works on values that came straight
        // from the input.
        o.faults.Format();
      });
  m.ParseGroupErrReq(id);
  M::IdStatus is;
  m.ParseGroupErr(is);
  m.ParseNextStateReq(id);
  RoundTrip<M::NextState>(
      m, [](M& x, M::NextState& o) { return x.ParseNextState(o); },
      [](M& x, const M::NextState& o) { x.MakeNextState(o); });
  m.ParseCarStateReq(id);
  RoundTrip<M::CarState>(
      m, [](M& x, M::CarState& o) { return x.ParseCarState(o); },
      [](M& x, const M::CarState& o) { x.MakeCarState(o); });
  RoundTrip<M::OpenJour>(
      m, [](M& x, M::OpenJour& o) { return x.ParseOpenJour(o); },
      [](M& x, const M::OpenJour& o) { x.MakeOpenJour(o); });
  M::Opened op;
  m.ParseJourOpened(op);
  m.ParseJourRecordReq(id);
  m.ParseClose();
  RoundTrip<M::Rights>(
      m, [](M& x, M::Rights& o) { return x.ParseRights(o); },
      [](M& x, const M::Rights& o) { x.MakeRights(o); });
  m.ParseConfigReq(part);
  RoundTrip<M::ConfigPart>(
      m, [](M& x, M::ConfigPart& o) { return x.ParseConfigPart(o); },
      [](M& x, const M::ConfigPart& o) { x.MakeConfigPart(o); });
  m.ParseUnitTypeReq(id);
  M::IdText it;
  m.ParseUnitType(it);
  M::OpenSel os;
  m.ParseOpenStatist(os);
  m.ParseStatistOpened(op);
  M::RecordReq rr;
  m.ParseStatistReq(rr);
  RoundTrip<M::Statist>(
      m, [](M& x, M::Statist& o) { return x.ParseStatist(o); },
      [](M& x, const M::Statist& o) { x.MakeStatist(o); });
  m.ParseOpenErr(os);
  m.ParseErrOpened(op);
  m.ParseErrReq(rr);
  RoundTrip<M::ErrRecord>(
      m, [](M& x, M::ErrRecord& o) { return x.ParseErr(o); },
      [](M& x, const M::ErrRecord& o) { x.MakeErr(o); });
  M::ErrRecord small;
  // The same parser as in the round trip above, this time with its second argument given
  // explicitly.
  m.ParseErr(small, 8);
  m.ParseStatParamReq(id);
  M::StatParam sp;
  m.ParseStatParam(sp);
  m.ParseWorking();
  // The bytes go into a temporary message only if the parser accepted them.
  if (m.ParseChangeUser(bytes)) M().MakeChangeUser(bytes);
  m.ParseChangeUserReply(b);
  RoundTrip<M::Voice>(
      m, [](M& x, M::Voice& o) { return x.ParseVoice(o); },
      [](M& x, const M::Voice& o) { x.MakeVoice(o.lift, o.kind, o.data, o.b1, o.link); });
  M::StatLUNodeReq nr;
  m.ParseStatLUNodeReq(nr);
  RoundTrip<M::StatLUNode>(
      m, [](M& x, M::StatLUNode& o) { return x.ParseStatLUNode(o); },
      [](M& x, const M::StatLUNode& o) { x.MakeStatLUNode(o); });
  M::VoiceListReq vl;
  m.ParseVoiceListReq(vl);
  M::VoiceRecord vr;
  m.ParseVoiceRecord(vr);
  M::VoiceRecordCmd vc;
  m.ParseVoiceRecordCmd(vc);
  m.ParseReconnectParamReq();
  RoundTrip<M::ReconnectParam>(
      m, [](M& x, M::ReconnectParam& o) { return x.ParseReconnectParam(o); },
      [](M& x, const M::ReconnectParam& o) { x.MakeReconnectParam(o); });
  M::LongTextAnnounce la;
  m.ParseLongTextAnnounce(la);
  m.ParseLongTextPartReq(w);
  M::TextPart tp;
  m.ParseLongTextPart(tp);
  m.ParseLongTextAccepted(w);
  m.ParseStructAnnounce(w);
  m.ParseStructPartReq(w);
  m.ParseStructPart(tp);
  m.ParseStructAccepted(w);
  M::DataReq dq;
  m.ParseDataReq(dq);
  RoundTrip<M::DataReply>(
      m, [](M& x, M::DataReply& o) { return x.ParseDataReply(o); },
      [](M& x, const M::DataReply& o) { x.MakeDataReply(o); });
  M::SenderStamp ss;
  m.ParseSenderStamp(ss);
  RoundTrip<M::V7Data>(
      m, [](M& x, M::V7Data& o) { return x.ParseV7Data(o); },
      [](M& x, const M::V7Data& o) {
        // MakeV7Data takes a whole frame, whereas parsing yields only the subkind and the data, so
        // a header is rebuilt in front. It is zero except for bytes 0 and 12, which requires
        // kV7HeaderSize to be at least 13. Five data bytes give a frame of kV7HeaderSize + 5.
        std::vector<std::uint8_t> frame(CDispMsg::kV7HeaderSize, 0);
        frame[0] = 4;
        frame[12] = o.subkind;
        frame.insert(frame.end(), o.data.begin(), o.data.end());
        x.MakeV7Data(o.id, frame);
      });
}

// Walks the block with the plain readers in an order taken from the input itself.
void ReadFields(CDispMsg m, std::span<const std::uint8_t> plan) {
  // Reading starts from a fixed position, so the same input always takes the same walk.
  m.SetCursor(2);
  for (std::uint8_t step : plan) {
    std::wstring text;
    vexo::OleDate date;
    std::uint8_t buf[64];
    // The low three bits choose the reader and the whole byte supplies its argument: step 14 is
    // case 6 and asks for 14 bytes, step 15 is case 7 and sets the cursor to -113.
    switch (step % 8) {
      case 0:
        m.GetU8();
        break;
      case 1:
        m.GetU16();
        break;
      case 2:
        m.GetU32();
        break;
      case 3:
        m.GetU64();
        break;
      case 4:
        m.GetString(text);
        break;
      case 5:
        // The date is converted only if the reader accepted it.
        if (m.GetTime(date)) date.ToParts();
        break;
      case 6:
        // In this case step % 64 is one of 6, 14, 22 and so on up to 62, so the request fits the
        // 64 bytes of buf.
        m.GetBytes(buf, step % 64);
        break;
      case 7:
        // Steps 7 to 255 map to cursors from -121 to 127, so negative positions and ones past a
        // short block are both tried.
        m.SetCursor(std::int32_t(step) - 128);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no first byte to read, and size - 1 below would wrap to a huge length. One
  // byte is enough and gives an empty block.
  if (size < 1) return 0;
  // The first byte picks the time shift, so the shifted conversions see the same bytes.
  CDispMsg::SetTimeShift(data[0] & 1, std::int8_t(data[0]) * 8);
  const std::span<const std::uint8_t> block(data + 1, size - 1);
  CDispMsg m;
  // A block that CopyFrom refuses ends the run before any parser sees it.
  if (!m.CopyFrom(block)) return 0;
  ParseAll(m);
  // What follows the message in the input becomes the plan, so it can vary independently of the
  // message. Length() must not exceed the block's size, as subspan requires; when they are equal
  // the plan is empty and nothing is read.
  ReadFields(m, block.subspan(m.Length()));
  return 0;
}
