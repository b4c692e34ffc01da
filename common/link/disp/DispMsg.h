#pragma once
// One message of the dispatcher protocol: a self-sizing block of at most 490 bytes (16-bit length
// counting itself, 2 = empty; 8-bit type; the type's fields in order, little-endian), with the
// writers that append fields, the readers that take them back at a cursor, and a maker and a
// parser for every type of the catalogue.
//
// Messages come from the network: every reader checks the length first and fails without moving
// the cursor (a text whose count points too far leaves the cursor behind its count byte), every
// parser clears its output and returns false on the first field that does not fit; CopyFrom
// refuses a block whose length lies. A message is one thread's value; the time shift below is
// process-wide and may be changed by any thread (readers see either the old or the new setting).
#include "common/link/lu/FaultBits.h"
#include "platform/time/OleDate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CDispMsg {
 public:
  static constexpr std::size_t kMaxSize = 490;
  static constexpr std::size_t kVoiceBytes = 97;
  static constexpr std::size_t kMaxFaultBytes = 64;
  static constexpr std::size_t kMaxRights = 23;
  static constexpr std::size_t kV7HeaderSize = 13;
  // Characters of one part of a long text: a part message then holds 488 bytes.
  static constexpr std::size_t kTextPartChars = 241;

  using Ident16 = std::array<std::uint8_t, 16>;

  // Message types of the catalogue.
  static constexpr std::uint8_t kTypeReply = 1, kTypeReplyPart = 2, kTypeParamReq = 5, kTypeParam = 6,
                                kTypeEvent = 7, kTypeGroupErrReq = 11, kTypeGroupErr = 12,
                                kTypeNextStateReq = 14, kTypeNextState = 15, kTypeCarStateReq = 16,
                                kTypeCarState = 17, kTypeOpenJour = 23, kTypeJourOpened = 24,
                                kTypeJourRecordReq = 25, kTypeClose = 27, kTypeRights = 28,
                                kTypeConfigReq = 29, kTypeConfigPart = 30, kTypeUnitTypeReq = 31,
                                kTypeUnitType = 32, kTypeOpenStatist = 33, kTypeStatistOpened = 34,
                                kTypeStatistReq = 35, kTypeStatist = 36, kTypeOpenErr = 38,
                                kTypeErrOpened = 39, kTypeErrReq = 40, kTypeErr = 41, kTypeStatParamReq = 47,
                                kTypeStatParam = 48, kTypeWorking = 49, kTypeChangeUser = 52,
                                kTypeChangeUserReply = 53, kTypeVoice = 56, kTypeStatLUNodeReq = 57,
                                kTypeStatLUNode = 58, kTypeVoiceListReq = 60, kTypeVoiceRecord = 61,
                                kTypeVoiceRecordCmd = 62, kTypeReconnectParamReq = 63,
                                kTypeReconnectParam = 64, kTypeLongTextAnnounce = 65,
                                kTypeLongTextPartReq = 66, kTypeLongTextPart = 67, kTypeLongTextAccepted = 68,
                                kTypeStructAnnounce = 69, kTypeStructPartReq = 70, kTypeStructPart = 71,
                                kTypeStructAccepted = 72, kTypeDataReq = 80, kTypeDataReply = 81,
                                kTypeSenderStamp = 82, kTypeV7Data = 84;
  // A tool's lift-unit packet to the console and the unit's answer back (the tool link).
  static constexpr std::uint8_t kTypeUnitDataToLU = 44, kTypeUnitDataFromLU = 46;

  // Records of the messages with several fields. Fields the catalogue leaves unnamed are named by
  // width and position (n = 32-bit, w = 16-bit, b = 8-bit); their meaning belongs to their users.
  struct Reply {  // 1
    std::uint32_t id = 0;
    std::uint8_t code = 0;
    std::optional<std::uint16_t> part;  // absent: not written
    bool operator==(const Reply&) const = default;
  };
  struct ReplyPart {  // 2
    std::uint32_t id = 0;
    std::uint8_t code = 0;
    std::uint16_t part = 0;
    std::uint8_t flags = 0;  // bit 0: last part
    std::wstring text;
    bool IsLast() const { return flags & 1; }
    bool operator==(const ReplyPart&) const = default;
  };
  struct ParamReq {  // 5
    std::wstring text;
    std::uint8_t value = 0;
    bool operator==(const ParamReq&) const = default;
  };
  struct Param {  // 6
    std::uint16_t lifts = 0;
    std::uint32_t structId = 0;
    std::uint32_t flags = 0;  // bit 1: the time shift
    std::int32_t serverBias = 0;
    std::vector<std::uint32_t> rights;  // at most 23
    bool operator==(const Param&) const = default;
  };
  struct Event {  // 7
    std::uint32_t id = 0;
    std::uint64_t key = 0;
    std::uint32_t lift = 0;
    vexo::OleDate time = vexo::OleDate::Null();
    std::uint32_t n1 = 0;
    std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    std::uint16_t w1 = 0;
    CFaultBits faults;                     // written exported; read back parsed
    std::vector<std::uint8_t> faultBytes;  // as received
    std::wstring text;
    bool operator==(const Event&) const = default;
  };
  struct IdStatus {  // 12
    std::uint32_t id = 0;
    std::uint32_t status = 0;
    bool operator==(const IdStatus&) const = default;
  };
  struct NextState {  // 15
    std::uint32_t id = 0;
    std::uint8_t flags = 0;  // bit 0: no further state
    std::uint8_t b1 = 0, b2 = 0;
    std::wstring text;
    bool operator==(const NextState&) const = default;
  };
  struct CarState {  // 17
    std::uint32_t id = 0;
    std::wstring text;
    vexo::OleDate time1 = vexo::OleDate::Null();  // null: absent
    vexo::OleDate time2 = vexo::OleDate::Null();
    bool operator==(const CarState&) const = default;
  };
  struct OpenJour {  // 23
    vexo::OleDate from = vexo::OleDate::Null();
    vexo::OleDate to = vexo::OleDate::Null();
    std::uint32_t n1 = 0, n2 = 0, n3 = 0;
    int b1 = 0;           // travels as a byte; 255 stands for -1
    std::uint8_t b2 = 0;  // written as 0
    std::uint16_t w1 = 0;
    std::wstring text1, text2;
    std::optional<std::wstring> text3;
    bool operator==(const OpenJour&) const = default;
  };
  struct Opened {          // 24, 34, 39
    std::uint32_t id = 0;  // 0; anything else is a refusal
    std::uint32_t count = 0;
    bool operator==(const Opened&) const = default;
  };
  struct Rights {  // 28
    std::uint32_t mask0 = 0, mask1 = 0;
    std::array<std::uint8_t, 4> mask2{};
    std::uint16_t w1 = 0;
    std::uint32_t n1 = 0;
    std::vector<std::uint32_t> masks;  // the table from entry 3 on; at most 20 are read
    bool operator==(const Rights&) const = default;
  };
  struct ConfigPart {  // 30
    std::uint16_t part = 0, last = 0;
    std::wstring text;
    bool operator==(const ConfigPart&) const = default;
  };
  struct IdText {  // 32
    std::uint32_t id = 0;
    std::wstring text;
    bool operator==(const IdText&) const = default;
  };
  struct OpenSel {  // 33, 38
    std::uint32_t lift = 0;
    vexo::OleDate from = vexo::OleDate::Null();
    vexo::OleDate to = vexo::OleDate::Null();
    bool operator==(const OpenSel&) const = default;
  };
  struct RecordReq {          // 35, 40
    std::uint32_t index = 0;  // 0: all records
    std::uint32_t lift = 0;
    bool operator==(const RecordReq&) const = default;
  };
  struct Statist {  // 36
    std::uint32_t id = 0;
    std::uint32_t lift = 0;
    std::uint32_t n1 = 0;
    vexo::OleDate time = vexo::OleDate::Null();
    std::uint32_t n2 = 0, n3 = 0, n4 = 0, n5 = 0;
    bool operator==(const Statist&) const = default;
  };
  struct ErrRecord {  // 41
    std::uint32_t id = 0;
    std::uint32_t lift = 0;
    std::uint32_t n1 = 0, n2 = 0;
    vexo::OleDate time = vexo::OleDate::Null();
    std::vector<std::uint8_t> bytes;
    bool operator==(const ErrRecord&) const = default;
  };
  struct StatParam {  // 48
    std::uint32_t id = 0;
    vexo::OleDate time = vexo::OleDate::Null();
    double value = 0.0;
    bool operator==(const StatParam&) const = default;
  };
  struct Voice {  // 56
    std::uint32_t lift = 0;
    std::uint8_t kind = 0;  // 0 voice data, 1 end of voice
    std::vector<std::uint8_t> data;
    std::uint8_t b1 = 0;
    Ident16 link{};
    bool shortForm = false;  // the message ended after the data
    bool operator==(const Voice&) const = default;
  };
  struct StatLUNodeReq {  // 57
    std::uint32_t id = 0;
    std::uint8_t b1 = 0;
    std::uint32_t n1 = 0;  // written as 0
    bool operator==(const StatLUNodeReq&) const = default;
  };
  struct StatLUNode {  // 58
    std::uint32_t id = 0;
    std::uint8_t b1 = 0;
    std::array<std::uint32_t, 7> n{};
    bool operator==(const StatLUNode&) const = default;
  };
  struct VoiceListReq {  // 60
    vexo::OleDate from = vexo::OleDate::Null();
    vexo::OleDate to = vexo::OleDate::Null();
    std::uint32_t lift = 0;
    std::uint32_t n1 = 0;  // written as 0
    bool operator==(const VoiceListReq&) const = default;
  };
  struct VoiceRecord {     // 61
    std::uint32_t id = 0;  // 0 ends the list
    vexo::OleDate time = vexo::OleDate::Null();
    std::uint32_t n1 = 0, n2 = 0, n3 = 0;
    bool operator==(const VoiceRecord&) const = default;
  };
  struct VoiceRecordCmd {  // 62
    std::uint32_t record = 0;
    std::uint8_t command = 0;
    bool operator==(const VoiceRecordCmd&) const = default;
  };
  struct ReconnectParam {  // 64
    std::uint16_t w1 = 0;
    std::uint32_t structId = 0;
    std::vector<std::uint32_t> rights;  // at most 23 are read
    bool operator==(const ReconnectParam&) const = default;
  };
  struct LongTextAnnounce {  // 65
    std::uint16_t parts = 0;
    std::uint8_t b1 = 0;
    bool operator==(const LongTextAnnounce&) const = default;
  };
  struct TextPart {  // 67, 71
    std::uint16_t part = 0;
    std::wstring text;
    bool operator==(const TextPart&) const = default;
  };
  struct DataReq {  // 80
    Ident16 transfer{};
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    bool operator==(const DataReq&) const = default;
  };
  struct DataReply {  // 81
    Ident16 transfer{};
    std::optional<std::uint8_t> result;
    std::optional<std::uint32_t> length;  // written only behind a result
    bool operator==(const DataReply&) const = default;
  };
  struct SenderStamp {          // 82
    std::uint64_t seconds = 0;  // since 1 January 1970 UTC; 40 bits travel
    Ident16 sender{};
    bool operator==(const SenderStamp&) const = default;
  };
  struct V7Data {  // 84
    std::uint32_t id = 0;
    std::uint8_t b1 = 0;       // written as 0
    std::uint8_t subkind = 0;  // the frame's header byte 12
    std::vector<std::uint8_t> data;
    bool operator==(const V7Data&) const = default;
  };

  CDispMsg() { Clear(); }

  // Zeroes the block: L = 2, cursor 2.
  void Clear();
  // Takes a whole block (length included); false, and the message cleared, when its length is
  // below 2, above 490 or beyond the bytes given.
  bool CopyFrom(std::span<const std::uint8_t> block);

  std::uint16_t Length() const { return std::uint16_t(m_block[0] | (m_block[1] << 8)); }
  // The type byte; 0 for an empty message.
  std::uint8_t Type() const { return Length() >= 3 ? m_block[2] : 0; }
  // The block's L bytes.
  std::span<const std::uint8_t> Bytes() const { return {m_block.data(), Length()}; }
  std::int32_t Cursor() const { return m_cursor; }
  void SetCursor(std::int32_t cursor) { m_cursor = cursor; }

  // Clears the block and writes the type byte (L = 3), the first step of every maker.
  void Begin(std::uint8_t type);
  // Cursor 2, then reads the type: false when the message is empty or of another type.
  bool BeginRead(std::uint8_t type);

  // Writers append at L; a field that does not fit is not written and gives false.
  bool PutBytes(const void* data, std::size_t n);  // null data: n zero bytes
  bool PutBytes(std::span<const std::uint8_t> data) { return PutBytes(data.data(), data.size()); }
  bool PutU8(std::uint8_t v);
  bool PutU16(std::uint16_t v);
  bool PutU32(std::uint32_t v);
  bool PutU64(std::uint64_t v);
  bool PutDouble(double v);
  // Count byte, then the UTF-16 code units. The count byte stays written when the units do not fit.
  bool PutString(std::wstring_view text);
  // With the time shift on, a date that is not valid or cannot be shifted is refused.
  bool PutTime(const vexo::OleDate& date);

  // Readers take a field at the cursor; on failure the cursor stays where it was.
  bool GetBytes(void* out, std::size_t n);
  std::optional<std::uint8_t> GetU8();
  std::optional<std::uint16_t> GetU16();
  std::optional<std::uint32_t> GetU32();
  std::optional<std::uint64_t> GetU64();
  std::optional<double> GetDouble();
  // A text in little-endian order, or big-endian behind an FE FF mark; it ends at its first zero.
  bool GetString(std::wstring& out);
  bool GetTime(vexo::OleDate& out);
  // Bytes left between the cursor and L.
  std::size_t Remaining() const;

  // Process-wide shift of every time field: written local + bias minutes, read back minus it.
  static void SetTimeShift(bool on, int biasMinutes);
  static bool TimeShiftOn();
  static int TimeShiftBias();

  // Makers: false when a field does not fit (the message is then not to be sent).
  bool MakeReply(std::uint32_t id, std::uint8_t code, std::optional<std::uint16_t> part = std::nullopt);
  bool MakeReplyPart(const ReplyPart& m);
  bool MakeParamReq();
  bool MakeParam(const Param& m);        // more than 23 rights: false
  bool MakeEvent(const Event& m);        // the console's form: id 0, key 0 and b1 0
  bool MakeEventRecord(const Event& m);  // every field, as the answer to a record request
  bool MakeGroupErrReq(std::uint32_t group);
  bool MakeGroupErr(std::uint32_t id, std::uint32_t status);
  bool MakeNextStateReq(std::uint32_t scan);
  bool MakeNextState(const NextState& m);
  bool MakeCarStateReq(std::uint32_t lift);
  bool MakeCarState(const CarState& m);  // null times are left out (the second only with the first)
  bool MakeOpenJour(const OpenJour& m);
  bool MakeJourOpened(std::uint32_t count);
  bool MakeJourRecordReq(std::uint32_t index);
  bool MakeClose();
  bool MakeRights(const Rights& m);
  bool MakeConfigReq(std::optional<std::uint16_t> part = std::nullopt);
  bool MakeConfigPart(const ConfigPart& m);
  bool MakeUnitTypeReq(std::uint32_t id);
  bool MakeUnitType(std::uint32_t id, std::wstring_view text);
  bool MakeOpenStatist(const OpenSel& m);
  bool MakeStatistOpened(std::uint32_t count);
  bool MakeStatistReq(const RecordReq& m);
  bool MakeStatist(const Statist& m);
  bool MakeOpenErr(const OpenSel& m);
  bool MakeErrOpened(std::uint32_t count);
  bool MakeErrReq(const RecordReq& m);
  bool MakeErr(const ErrRecord& m);  // more than 255 bytes: false
  bool MakeStatParamReq(std::uint32_t lift);
  bool MakeStatParam(const StatParam& m);
  bool MakeWorking();
  bool MakeChangeUser(std::span<const std::uint8_t> frame);  // more than 255 bytes: false
  bool MakeChangeUserReply(std::uint8_t result);
  // Always 97 voice bytes: shorter data is padded with zeros, longer refused.
  bool MakeVoice(std::uint32_t lift, std::uint8_t kind, std::span<const std::uint8_t> data, std::uint8_t b1,
                 const Ident16& link);
  bool MakeStatLUNodeReq(std::uint32_t id, std::uint8_t b1);
  bool MakeStatLUNode(const StatLUNode& m);
  bool MakeVoiceListReq(const vexo::OleDate& from, const vexo::OleDate& to, std::uint32_t lift);
  bool MakeVoiceRecord(const VoiceRecord& m);
  bool MakeVoiceRecordCmd(std::uint32_t record, std::uint8_t command);
  bool MakeReconnectParamReq();
  bool MakeReconnectParam(const ReconnectParam& m);  // more than 23 rights: false
  bool MakeLongTextAnnounce(std::uint16_t parts, std::uint8_t b1);
  bool MakeLongTextPartReq(std::optional<std::uint16_t> part = std::nullopt);
  bool MakeLongTextPart(std::uint16_t part, std::wstring_view text);
  bool MakeLongTextAccepted(std::optional<std::uint16_t> result = std::nullopt);
  bool MakeStructAnnounce(std::uint16_t parts);
  bool MakeStructPartReq(std::optional<std::uint16_t> part = std::nullopt);
  bool MakeStructPart(std::uint16_t part, std::wstring_view text);
  bool MakeStructAccepted(std::optional<std::uint16_t> result = std::nullopt);
  bool MakeDataReq(const DataReq& m);
  bool MakeDataReply(const DataReply& m);
  bool MakeSenderStamp(std::uint64_t secondsSince1970, const Ident16& sender);
  // A V7 frame of kind 4 as it stands (13-byte header, then data); any other kind is refused.
  bool MakeV7Data(std::uint32_t id, std::span<const std::uint8_t> frame);
  // Type 44: the lift, the byte 8, the count and the packet's bytes; more than 255 refused.
  bool MakeUnitData(std::uint32_t lift, std::uint8_t value, std::span<const std::uint8_t> bytes);

  // Parsers: the output is reset first; false when the type differs or a field does not fit.
  bool ParseReply(Reply& out);
  bool ParseReplyPart(ReplyPart& out);
  bool ParseParamReq(ParamReq& out);
  bool ParseParam(Param& out);
  bool ParseEvent(Event& out);
  bool ParseGroupErrReq(std::uint32_t& group);
  bool ParseGroupErr(IdStatus& out);
  bool ParseNextStateReq(std::uint32_t& scan);
  bool ParseNextState(NextState& out);
  bool ParseCarStateReq(std::uint32_t& lift);
  bool ParseCarState(CarState& out);
  bool ParseOpenJour(OpenJour& out);
  bool ParseJourOpened(Opened& out);
  bool ParseJourRecordReq(std::uint32_t& index);
  bool ParseClose();
  bool ParseRights(Rights& out);
  bool ParseConfigReq(std::optional<std::uint16_t>& part);
  bool ParseConfigPart(ConfigPart& out);
  bool ParseUnitTypeReq(std::uint32_t& id);
  bool ParseUnitType(IdText& out);
  bool ParseOpenStatist(OpenSel& out);
  bool ParseStatistOpened(Opened& out);
  bool ParseStatistReq(RecordReq& out);
  bool ParseStatist(Statist& out);
  bool ParseOpenErr(OpenSel& out);
  bool ParseErrOpened(Opened& out);
  bool ParseErrReq(RecordReq& out);
  // capacity: the caller's room for the bytes (at most 255); more announced fails.
  bool ParseErr(ErrRecord& out, std::size_t capacity = 255);
  bool ParseStatParamReq(std::uint32_t& lift);
  bool ParseStatParam(StatParam& out);
  bool ParseWorking();
  bool ParseChangeUser(std::vector<std::uint8_t>& frame);
  bool ParseChangeUserReply(std::uint8_t& result);
  bool ParseVoice(Voice& out);  // up to 97 bytes; the short form is taken too
  bool ParseStatLUNodeReq(StatLUNodeReq& out);
  bool ParseStatLUNode(StatLUNode& out);
  bool ParseVoiceListReq(VoiceListReq& out);
  bool ParseVoiceRecord(VoiceRecord& out);
  bool ParseVoiceRecordCmd(VoiceRecordCmd& out);
  // Type 46: the lift and at most `limit` bytes; false when short or announcing more.
  bool ParseUnitData(std::uint32_t& lift, std::vector<std::uint8_t>& bytes, std::size_t limit = 255);
  bool ParseReconnectParamReq();
  bool ParseReconnectParam(ReconnectParam& out);
  bool ParseLongTextAnnounce(LongTextAnnounce& out);
  bool ParseLongTextPartReq(std::uint16_t& part);  // 0 when absent: all parts
  bool ParseLongTextPart(TextPart& out);
  bool ParseLongTextAccepted(std::uint16_t& result);  // 0 when absent
  bool ParseStructAnnounce(std::uint16_t& parts);
  bool ParseStructPartReq(std::uint16_t& part);  // 0 when absent: all parts
  bool ParseStructPart(TextPart& out);
  bool ParseStructAccepted(std::uint16_t& result);  // 0 when absent
  bool ParseDataReq(DataReq& out);
  bool ParseDataReply(DataReply& out);
  bool ParseSenderStamp(SenderStamp& out);
  bool ParseV7Data(V7Data& out);

 private:
  void SetLength(std::size_t length);
  bool PutUInt(std::uint64_t v, std::size_t width);
  std::optional<std::uint64_t> GetUInt(std::size_t width);
  bool Read(std::uint8_t& v);
  bool Read(std::uint16_t& v);
  bool Read(std::uint32_t& v);
  bool Read(std::uint64_t& v);
  bool Read(double& v);
  bool Read(Ident16& v) { return GetBytes(v.data(), v.size()); }
  bool Read(std::wstring& v) { return GetString(v); }
  bool Read(vexo::OleDate& v) { return GetTime(v); }
  template <typename... T>
  bool ReadAll(T&... fields) {
    return (Read(fields) && ...);
  }
  bool ReadBytes(std::vector<std::uint8_t>& out, std::size_t n);
  bool AtEnd() const { return Remaining() == 0; }
  // Shared layouts of several types.
  bool MakeOpened(std::uint8_t type, std::uint32_t count);
  bool ParseOpened(std::uint8_t type, Opened& out);
  bool MakeOpenSel(std::uint8_t type, const OpenSel& m);
  bool ParseOpenSel(std::uint8_t type, OpenSel& out);
  bool MakeRecordReq(std::uint8_t type, const RecordReq& m);
  bool ParseRecordReq(std::uint8_t type, RecordReq& out);
  bool MakeId(std::uint8_t type, std::uint32_t id);
  bool ParseId(std::uint8_t type, std::uint32_t& id);
  bool MakeOptional16(std::uint8_t type, std::optional<std::uint16_t> v);
  bool ParseOptional16(std::uint8_t type, std::optional<std::uint16_t>& v);
  bool ParseOptional16OrZero(std::uint8_t type, std::uint16_t& v);
  bool MakeTextPart(std::uint8_t type, std::uint16_t part, std::wstring_view text);
  bool ParseTextPart(std::uint8_t type, TextPart& out);
  bool MakeEmpty(std::uint8_t type) {
    Begin(type);
    return true;
  }
  bool ParseEmpty(std::uint8_t type) { return BeginRead(type); }
  bool WriteEvent(const Event& m);

  std::array<std::uint8_t, kMaxSize> m_block{};
  std::int32_t m_cursor = 2;
};
