/*
 * Builds and reads binary messages in one fixed block: two bytes of total length, low byte first,
 * a type byte, then the fields without tags. Building starts with Begin, which empties the block,
 * and appends through PutBytes, which moves the length on. Reading starts with BeginRead, which
 * checks the type, and goes on through GetBytes, which moves a cursor; a received block enters by
 * CopyFrom. As nothing in a message names its fields, a Make function and the Parse function for
 * its type must keep the same order and widths. Times also depend on a shift setting shared by the
 * whole process.
 */
#include "common/link/disp/DispMsg.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// Flag and bias packed in one word so that a reader never sees a half-changed setting.
std::atomic<std::uint64_t> g_timeShift{0};

// Bit 32 is the flag and the low 32 bits are the bias. The bias goes through uint32 so that a
// negative one does not spread into the flag: -180 becomes FFFFFF4C, and with the flag set the
// word is 1FFFFFF4C.
std::uint64_t PackShift(bool on, int bias) { return (on ? 1ull << 32 : 0) | std::uint32_t(bias); }

// Takes the date apart, moves it by the bias towards the wire or back to local time, and puts it
// together again. A date that fails at one of these steps gives nullopt, so no half-converted
// value gets out.
std::optional<vexo::OleDate> ShiftDate(const vexo::OleDate& date, bool toWire, int bias) {
  const auto parts = date.ToParts();
  if (!parts) return std::nullopt;
  const auto shifted = toWire ? vexo::LocalToSystem(*parts, bias) : vexo::SystemToLocal(*parts, bias);
  if (!shifted) return std::nullopt;
  const auto result = vexo::OleDate::FromParts(*shifted);
  if (!result.IsValid()) return std::nullopt;
  return result;
}

}  // namespace

// One atomic store replaces flag and bias together. PutTime and GetTime load the setting afresh on
// each call, so a change takes effect from the next time value on, even in the middle of a
// message.
void CDispMsg::SetTimeShift(bool on, int biasMinutes) { g_timeShift.store(PackShift(on, biasMinutes)); }
bool CDispMsg::TimeShiftOn() { return (g_timeShift.load() >> 32) != 0; }
// The cast keeps the low 32 bits and restores the sign, so FFFFFF4C is -180 again. The bias can be
// read even while the flag is off.
int CDispMsg::TimeShiftBias() { return int(std::uint32_t(g_timeShift.load())); }

// An empty message has length 2, since the length counts its own two bytes; there is no type byte
// yet, and BeginRead refuses it.
void CDispMsg::Clear() {
  m_block.fill(0);
  SetLength(2);
  m_cursor = 2;
}

// Low byte first, so 300 is stored as 2C 01. Neither the field bytes nor the cursor are touched.
void CDispMsg::SetLength(std::size_t length) {
  m_block[0] = std::uint8_t(length);
  m_block[1] = std::uint8_t(length >> 8);
}

// Takes over a received block. Clearing first means that a refused block leaves an empty message
// and not the previous one.
bool CDispMsg::CopyFrom(std::span<const std::uint8_t> block) {
  Clear();
  if (block.size() < 2) return false;
  const std::size_t length = block[0] | (block[1] << 8);
  // The length in the block must cover its own two bytes, fit this buffer and not exceed what was
  // received. Bytes after it are ignored: of 10 bytes with a length of 7, the first 7 are copied.
  if (length < 2 || length > kMaxSize || length > block.size()) return false;
  std::memcpy(m_block.data(), block.data(), length);
  return true;
}

// Drops whatever the block held, so a Make function that fails later leaves a message of the new
// type holding only the fields put so far. Such a message is incomplete, and the false result is
// the sign of it.
void CDispMsg::Begin(std::uint8_t type) {
  Clear();
  m_block[2] = type;
  SetLength(3);
}

// Goes back to the first field, so the same message can be read more than once. With another type
// the result is false, but the cursor is past the type byte all the same.
bool CDispMsg::BeginRead(std::uint8_t type) {
  m_cursor = 2;
  if (Length() < 3) return false;
  m_cursor = 3;
  return m_block[2] == type;
}

std::size_t CDispMsg::Remaining() const {
  // Worked out with a sign, so a cursor beyond the length gives 0 and not a huge unsigned number.
  const std::int32_t left = std::int32_t(Length()) - m_cursor;
  return m_cursor < 0 || left < 0 ? 0 : std::size_t(left);
}

// Appends all n bytes or none. With null data it appends n zeros, which MakeVoice uses for
// padding.
bool CDispMsg::PutBytes(const void* data, std::size_t n) {
  const std::size_t length = Length();
  // Written as a subtraction because length + n could wrap for a huge n. It relies on the length
  // never being above kMaxSize, which CopyFrom and this check keep.
  if (n > kMaxSize - length) return false;
  if (data != nullptr) {
    std::memcpy(m_block.data() + length, data, n);
  } else {
    std::memset(m_block.data() + length, 0, n);
  }
  SetLength(length + n);
  return true;
}

// Shifts the value out low byte first, so the wire order does not depend on the machine: 0x1234 in
// two bytes is 34 12. The width may be 8 at most, the size of the buffer.
bool CDispMsg::PutUInt(std::uint64_t v, std::size_t width) {
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < width; ++i) bytes[i] = std::uint8_t(v >> (8 * i));
  return PutBytes(bytes, width);
}

bool CDispMsg::PutU8(std::uint8_t v) { return PutUInt(v, 1); }
bool CDispMsg::PutU16(std::uint16_t v) { return PutUInt(v, 2); }
bool CDispMsg::PutU32(std::uint32_t v) { return PutUInt(v, 4); }
bool CDispMsg::PutU64(std::uint64_t v) { return PutUInt(v, 8); }
// The eight bytes of the double's bit pattern, sent as an integer so that they get the same byte
// order.
bool CDispMsg::PutDouble(double v) { return PutUInt(std::bit_cast<std::uint64_t>(v), 8); }

// A count byte and then two bytes a unit, so "abc" takes 7 bytes. The count is in UTF-16 units,
// and a character outside the basic plane counts as two.
bool CDispMsg::PutString(std::wstring_view text) {
  const std::u16string units = vexo::ToUtf16(text);
  // The count byte goes first; a text that then does not fit leaves it behind, as the peers expect.
  if (!PutU8(std::uint8_t(std::min<std::size_t>(units.size(), 255)))) return false;
  // A text of 300 units has left a count byte of 255 by now, and the message must be given up. The
  // second test is for the room left after the count byte.
  if (units.size() > 255 || 2 * units.size() > kMaxSize - Length()) return false;
  // The results need no check, since the room for all units was tested above.
  for (char16_t u : units) PutU16(std::uint16_t(u));
  return true;
}

// With the shift off the raw value goes out, whether it is a valid date or not. With the shift on,
// an invalid date or one that cannot be converted fails and appends nothing.
bool CDispMsg::PutTime(const vexo::OleDate& date) {
  if (std::size_t(Length()) + 8 > kMaxSize) return false;
  // Loaded once, so the flag tested here and the bias used below come from the same setting.
  const std::uint64_t shift = g_timeShift.load();
  if ((shift >> 32) == 0) return PutDouble(date.Value());
  if (!date.IsValid()) return false;
  const auto wire = ShiftDate(date, true, int(std::uint32_t(shift)));
  return wire && PutDouble(wire->Value());
}

// Reads all n bytes or none; on failure the cursor stays where it was. With a null target the
// bytes are skipped.
bool CDispMsg::GetBytes(void* out, std::size_t n) {
  if (m_cursor < 0 || n > Remaining()) return false;
  if (out != nullptr) std::memcpy(out, m_block.data() + m_cursor, n);
  m_cursor += std::int32_t(n);
  return true;
}

// The reverse of PutUInt: 34 12 gives 0x1234. The width may be 8 at most, and a value that is cut
// short leaves the cursor in front of it.
std::optional<std::uint64_t> CDispMsg::GetUInt(std::size_t width) {
  std::uint8_t bytes[8];
  if (!GetBytes(bytes, width)) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t(bytes[i]) << (8 * i);
  return v;
}

std::optional<std::uint8_t> CDispMsg::GetU8() {
  const auto v = GetUInt(1);
  return v ? std::optional<std::uint8_t>(std::uint8_t(*v)) : std::nullopt;
}
std::optional<std::uint16_t> CDispMsg::GetU16() {
  const auto v = GetUInt(2);
  return v ? std::optional<std::uint16_t>(std::uint16_t(*v)) : std::nullopt;
}
std::optional<std::uint32_t> CDispMsg::GetU32() {
  const auto v = GetUInt(4);
  return v ? std::optional<std::uint32_t>(std::uint32_t(*v)) : std::nullopt;
}
std::optional<std::uint64_t> CDispMsg::GetU64() { return GetUInt(8); }
std::optional<double> CDispMsg::GetDouble() {
  const auto v = GetUInt(8);
  return v ? std::optional<double>(std::bit_cast<double>(*v)) : std::nullopt;
}

// Reads what PutString writes, and also texts with swapped bytes or a closing zero. The output is
// empty after every failure.
bool CDispMsg::GetString(std::wstring& out) {
  out.clear();
  const auto count = GetU8();
  if (!count) return false;
  const std::size_t n = *count;
  // The cursor stays behind the count byte: the message is broken from here on anyway.
  if (2 * n > Remaining()) return false;
  std::u16string units;
  units.reserve(n);
  // GetU16 can be dereferenced without a test because the check above found two bytes for each
  // unit.
  for (std::size_t i = 0; i < n; ++i) units.push_back(char16_t(*GetU16()));
  std::size_t start = 0;
  if (!units.empty() && units[0] == 0xFFFE) {  // bytes FE FF: the peer wrote big-endian
    start = 1;
    // Swaps the two bytes of each unit, so 0x4100 becomes 0x0041; the inner cast drops the bits
    // shifted above 16. The mark itself is left out through start.
    for (auto& u : units) u = char16_t(std::uint16_t(u << 8 | u >> 8));
  }
  std::u16string_view text(units.data() + start, units.size() - start);
  // The text ends at the first zero unit, but the cursor is already past all the counted units, so
  // the next field is read from the right place.
  text = text.substr(0, text.find(u'\0'));
  out = vexo::FromUtf16(text);
  return true;
}

// Undoes PutTime. With the shift off the value is returned as it came, without a test that it is a
// valid date.
bool CDispMsg::GetTime(vexo::OleDate& out) {
  const std::int32_t start = m_cursor;
  const auto value = GetDouble();
  if (!value) return false;
  out = vexo::OleDate(*value);
  const std::uint64_t shift = g_timeShift.load();
  if ((shift >> 32) == 0) return true;
  const auto local = ShiftDate(out, false, int(std::uint32_t(shift)));
  if (!local) {
    // A date that cannot be shifted counts as not read: the cursor goes back in front of its eight
    // bytes. A value cut short needs no such step, because GetBytes had not moved.
    m_cursor = start;
    out = vexo::OleDate::Null();
    return false;
  }
  out = *local;
  return true;
}

// This and the overloads below change the target only on success, so a Parse function that resets
// its output first leaves the default in a field it could not read.
bool CDispMsg::Read(std::uint8_t& v) {
  const auto r = GetU8();
  if (r) v = *r;
  return r.has_value();
}
bool CDispMsg::Read(std::uint16_t& v) {
  const auto r = GetU16();
  if (r) v = *r;
  return r.has_value();
}
bool CDispMsg::Read(std::uint32_t& v) {
  const auto r = GetU32();
  if (r) v = *r;
  return r.has_value();
}
bool CDispMsg::Read(std::uint64_t& v) {
  const auto r = GetU64();
  if (r) v = *r;
  return r.has_value();
}
bool CDispMsg::Read(double& v) {
  const auto r = GetDouble();
  if (r) v = *r;
  return r.has_value();
}

bool CDispMsg::ReadBytes(std::vector<std::uint8_t>& out, std::size_t n) {
  // Tested before the resize, so a count larger than the message neither allocates memory nor
  // disturbs the output.
  if (n > Remaining()) return false;
  out.resize(n);
  return GetBytes(out.data(), n);
}

// ---- shared layouts

bool CDispMsg::MakeId(std::uint8_t type, std::uint32_t id) {
  Begin(type);
  return PutU32(id);
}

bool CDispMsg::ParseId(std::uint8_t type, std::uint32_t& id) {
  // Set first because Read leaves the target alone on failure; the caller then sees 0 and not an
  // old id.
  id = 0;
  return BeginRead(type) && Read(id);
}

// A missing value is shown by the length alone: the message is 3 bytes long without it and 5 with
// it.
bool CDispMsg::MakeOptional16(std::uint8_t type, std::optional<std::uint16_t> v) {
  Begin(type);
  return !v || PutU16(*v);
}

bool CDispMsg::ParseOptional16(std::uint8_t type, std::optional<std::uint16_t>& v) {
  v.reset();
  if (!BeginRead(type)) return false;
  // Ending right after the type means no value and is a success. A single byte left over is
  // neither form and fails below.
  if (AtEnd()) return true;
  std::uint16_t part = 0;
  if (!Read(part)) return false;
  v = part;
  return true;
}

// For callers to whom a missing value and 0 mean the same. The result still tells a broken message
// from one without a value.
bool CDispMsg::ParseOptional16OrZero(std::uint8_t type, std::uint16_t& v) {
  std::optional<std::uint16_t> read;
  const bool ok = ParseOptional16(type, read);
  v = read.value_or(0);
  return ok;
}

bool CDispMsg::MakeTextPart(std::uint8_t type, std::uint16_t part, std::wstring_view text) {
  Begin(type);
  return PutU16(part) && PutString(text);
}

bool CDispMsg::ParseTextPart(std::uint8_t type, TextPart& out) {
  // Reset first, as in the other record readers. After a failure the fields read before the break
  // may be filled, so the output counts only when the result is true.
  out = {};
  return BeginRead(type) && ReadAll(out.part, out.text);
}

// The first number is always sent as 0; ParseOpened reads it into id, so the field is still there
// on the wire.
bool CDispMsg::MakeOpened(std::uint8_t type, std::uint32_t count) {
  Begin(type);
  return PutU32(0) && PutU32(count);
}

bool CDispMsg::ParseOpened(std::uint8_t type, Opened& out) {
  out = {};
  return BeginRead(type) && ReadAll(out.id, out.count);
}

bool CDispMsg::MakeOpenSel(std::uint8_t type, const OpenSel& m) {
  Begin(type);
  return PutU32(m.lift) && PutTime(m.from) && PutTime(m.to);
}

bool CDispMsg::ParseOpenSel(std::uint8_t type, OpenSel& out) {
  out = {};
  return BeginRead(type) && ReadAll(out.lift, out.from, out.to);
}

bool CDispMsg::MakeRecordReq(std::uint8_t type, const RecordReq& m) {
  Begin(type);
  return PutU32(m.index) && PutU32(m.lift);
}

bool CDispMsg::ParseRecordReq(std::uint8_t type, RecordReq& out) {
  out = {};
  return BeginRead(type) && ReadAll(out.index, out.lift);
}

// ---- the catalogue

bool CDispMsg::MakeReply(std::uint32_t id, std::uint8_t code, std::optional<std::uint16_t> part) {
  Begin(kTypeReply);
  return PutU32(id) && PutU8(code) && (!part || PutU16(*part));
}

// The part is an optional tail: 8 bytes in all is a reply without it and 10 a reply with it, while
// 9 is an error.
bool CDispMsg::ParseReply(Reply& out) {
  out = {};
  if (!BeginRead(kTypeReply) || !ReadAll(out.id, out.code)) return false;
  if (AtEnd()) return true;
  std::uint16_t part = 0;
  if (!Read(part)) return false;
  out.part = part;
  return true;
}

bool CDispMsg::MakeReplyPart(const ReplyPart& m) {
  Begin(kTypeReplyPart);
  return PutU32(m.id) && PutU8(m.code) && PutU16(m.part) && PutU8(m.flags) && PutString(m.text);
}

bool CDispMsg::ParseReplyPart(ReplyPart& out) {
  out = {};
  return BeginRead(kTypeReplyPart) && ReadAll(out.id, out.code, out.part, out.flags, out.text);
}

// An empty text is a single count byte of 0, so with the value 2 the whole message is 5 bytes.
bool CDispMsg::MakeParamReq() {
  Begin(kTypeParamReq);
  return PutString({}) && PutU8(2);
}

bool CDispMsg::ParseParamReq(ParamReq& out) {
  out = {};
  return BeginRead(kTypeParamReq) && ReadAll(out.text, out.value);
}

bool CDispMsg::MakeParam(const Param& m) {
  Begin(kTypeParam);
  // A longer list is refused outright, because ParseParam would refuse such a count as well.
  if (m.rights.size() > kMaxRights) return false;
  if (!(PutU16(m.lifts) && PutU32(m.structId) && PutU32(m.flags) && PutU32(std::uint32_t(m.serverBias)) &&
        PutU8(std::uint8_t(m.rights.size()))))
    return false;
  for (auto r : m.rights)
    if (!PutU32(r)) return false;
  return true;
}

bool CDispMsg::ParseParam(Param& out) {
  out = {};
  std::uint32_t bias = 0;
  std::uint8_t n = 0;
  if (!BeginRead(kTypeParam) || !ReadAll(out.lifts, out.structId, out.flags, bias, n)) return false;
  // The bias travels as an unsigned number; the cast gives a negative one its sign back.
  out.serverBias = std::int32_t(bias);
  // A count above the limit makes the whole message fail, whereas ParseReconnectParam cuts the
  // list and goes on.
  if (n > kMaxRights) return false;
  out.rights.resize(n);
  for (auto& r : out.rights)
    if (!Read(r)) return false;
  return true;
}

// Shared by MakeEvent and MakeEventRecord, and the order must match ParseEvent. The fault record
// is exported to a local buffer first because its size has to be written before its bytes.
bool CDispMsg::WriteEvent(const Event& m) {
  std::uint8_t faults[kMaxFaultBytes];
  const std::size_t n = m.faults.Export(faults, sizeof faults);
  return PutU32(m.id) && PutU64(m.key) && PutU32(m.lift) && PutTime(m.time) && PutU32(m.n1) && PutU8(m.b1) &&
         PutU8(m.b2) && PutU8(m.b3) && PutU8(m.b4) && PutU16(m.w1) && PutU8(std::uint8_t(n)) &&
         PutBytes(faults, n) && PutString(m.text);
}

bool CDispMsg::MakeEvent(const Event& m) {
  Begin(kTypeEvent);
  // Works on a copy, so the caller's event keeps its id, key and b1 while the message carries 0
  // for them. MakeEventRecord sends the same type with these fields as they are.
  Event e = m;
  e.id = 0;
  e.key = 0;
  e.b1 = 0;
  return WriteEvent(e);
}

bool CDispMsg::MakeEventRecord(const Event& m) {
  Begin(kTypeEvent);
  return WriteEvent(m);
}

bool CDispMsg::ParseEvent(Event& out) {
  out = {};
  std::uint8_t n = 0;
  if (!BeginRead(kTypeEvent) ||
      !ReadAll(out.id, out.key, out.lift, out.time, out.n1, out.b1, out.b2, out.b3, out.b4, out.w1, n))
    return false;
  // The count is checked against the fault limit before the bytes are read. They are kept raw in
  // faultBytes as well, so they remain available when the parse below does not accept them.
  if (n > kMaxFaultBytes || !ReadBytes(out.faultBytes, n)) return false;
  // Bytes that are not one of the record's forms leave it empty; the event itself still counts.
  out.faults.Parse(out.faultBytes.data(), out.faultBytes.size());
  return Read(out.text);
}

bool CDispMsg::MakeGroupErrReq(std::uint32_t group) { return MakeId(kTypeGroupErrReq, group); }
bool CDispMsg::ParseGroupErrReq(std::uint32_t& group) { return ParseId(kTypeGroupErrReq, group); }

bool CDispMsg::MakeGroupErr(std::uint32_t id, std::uint32_t status) {
  Begin(kTypeGroupErr);
  return PutU32(id) && PutU32(status);
}

bool CDispMsg::ParseGroupErr(IdStatus& out) {
  out = {};
  return BeginRead(kTypeGroupErr) && ReadAll(out.id, out.status);
}

bool CDispMsg::MakeNextStateReq(std::uint32_t scan) { return MakeId(kTypeNextStateReq, scan); }
bool CDispMsg::ParseNextStateReq(std::uint32_t& scan) { return ParseId(kTypeNextStateReq, scan); }

bool CDispMsg::MakeNextState(const NextState& m) {
  Begin(kTypeNextState);
  return PutU32(m.id) && PutU8(m.flags) && PutU8(m.b1) && PutU8(m.b2) && PutString(m.text);
}

bool CDispMsg::ParseNextState(NextState& out) {
  out = {};
  return BeginRead(kTypeNextState) && ReadAll(out.id, out.flags, out.b1, out.b2, out.text);
}

bool CDispMsg::MakeCarStateReq(std::uint32_t lift) { return MakeId(kTypeCarStateReq, lift); }
bool CDispMsg::ParseCarStateReq(std::uint32_t& lift) { return ParseId(kTypeCarStateReq, lift); }

bool CDispMsg::MakeCarState(const CarState& m) {
  Begin(kTypeCarState);
  if (!(PutU32(m.id) && PutString(m.text))) return false;
  // The second time has meaning only after the first. If time1 is null nothing more is sent, even
  // when time2 is set, since the reader would take it for time1.
  if (m.time1.IsNull()) return true;
  if (!PutTime(m.time1)) return false;
  return m.time2.IsNull() || PutTime(m.time2);
}

bool CDispMsg::ParseCarState(CarState& out) {
  out = {};
  if (!BeginRead(kTypeCarState) || !ReadAll(out.id, out.text)) return false;
  // Both times are optional tails, so the message may end here or after the first one; ending
  // inside a time is an error.
  if (AtEnd()) return true;
  if (!Read(out.time1)) return false;
  return AtEnd() || Read(out.time2);
}

// The byte after b1 is always sent as 0, and ParseOpenJour reads it into b2. The third text is
// sent only when it is set; an empty one that is set still sends its count byte.
bool CDispMsg::MakeOpenJour(const OpenJour& m) {
  Begin(kTypeOpenJour);
  if (!(PutTime(m.from) && PutTime(m.to) && PutU32(m.n1) && PutU32(m.n2) && PutU32(m.n3) &&
        PutU8(std::uint8_t(m.b1)) && PutU8(0) && PutU16(m.w1) && PutString(m.text1) && PutString(m.text2)))
    return false;
  return !m.text3 || PutString(*m.text3);
}

bool CDispMsg::ParseOpenJour(OpenJour& out) {
  out = {};
  std::uint8_t b1 = 0;
  if (!BeginRead(kTypeOpenJour) ||
      !ReadAll(out.from, out.to, out.n1, out.n2, out.n3, b1, out.b2, out.w1, out.text1, out.text2))
    return false;
  // b1 is a signed number sent in one byte: -1 goes out as 255 and is turned back here, while 0 to
  // 254 stay as they are.
  out.b1 = b1 == 255 ? -1 : b1;
  if (AtEnd()) return true;
  // Read into a local first, so text3 stays unset when the text is broken.
  std::wstring text3;
  if (!Read(text3)) return false;
  out.text3 = std::move(text3);
  return true;
}

bool CDispMsg::MakeJourOpened(std::uint32_t count) { return MakeOpened(kTypeJourOpened, count); }
bool CDispMsg::ParseJourOpened(Opened& out) { return ParseOpened(kTypeJourOpened, out); }
bool CDispMsg::MakeJourRecordReq(std::uint32_t index) { return MakeId(kTypeJourRecordReq, index); }
bool CDispMsg::ParseJourRecordReq(std::uint32_t& index) { return ParseId(kTypeJourRecordReq, index); }
bool CDispMsg::MakeClose() { return MakeEmpty(kTypeClose); }
bool CDispMsg::ParseClose() { return ParseEmpty(kTypeClose); }

bool CDispMsg::MakeRights(const Rights& m) {
  Begin(kTypeRights);
  // The list's count is one byte, so a longer list could not be announced correctly.
  if (m.masks.size() > 255) return false;
  if (!(PutU32(m.mask0) && PutU32(m.mask1) && PutBytes(m.mask2.data(), m.mask2.size()) && PutU16(m.w1) &&
        PutU32(m.n1) && PutU8(std::uint8_t(m.masks.size()))))
    return false;
  for (auto r : m.masks)
    if (!PutU32(r)) return false;
  return true;
}

bool CDispMsg::ParseRights(Rights& out) {
  out = {};
  std::uint8_t n = 0;
  if (!BeginRead(kTypeRights) || !ReadAll(out.mask0, out.mask1) || !GetBytes(out.mask2.data(), 4) ||
      !ReadAll(out.w1, out.n1, n))
    return false;
  // The table holds 23 masks, three of them before the list.
  out.masks.resize(std::min<std::size_t>(n, kMaxRights - 3));
  // Masks beyond the limit are left unread behind the cursor, and the message still counts as
  // good. A list shorter than its kept part fails.
  for (auto& r : out.masks)
    if (!Read(r)) return false;
  return true;
}

bool CDispMsg::MakeConfigReq(std::optional<std::uint16_t> part) {
  return MakeOptional16(kTypeConfigReq, part);
}
// Leaves it to the caller to see that no part was named, unlike the requests for long text and
// structure parts, which turn a missing part into 0.
bool CDispMsg::ParseConfigReq(std::optional<std::uint16_t>& part) {
  return ParseOptional16(kTypeConfigReq, part);
}

bool CDispMsg::MakeConfigPart(const ConfigPart& m) {
  Begin(kTypeConfigPart);
  return PutU16(m.part) && PutU16(m.last) && PutString(m.text);
}

bool CDispMsg::ParseConfigPart(ConfigPart& out) {
  out = {};
  return BeginRead(kTypeConfigPart) && ReadAll(out.part, out.last, out.text);
}

bool CDispMsg::MakeUnitTypeReq(std::uint32_t id) { return MakeId(kTypeUnitTypeReq, id); }
bool CDispMsg::ParseUnitTypeReq(std::uint32_t& id) { return ParseId(kTypeUnitTypeReq, id); }

bool CDispMsg::MakeUnitType(std::uint32_t id, std::wstring_view text) {
  Begin(kTypeUnitType);
  return PutU32(id) && PutString(text);
}

bool CDispMsg::ParseUnitType(IdText& out) {
  out = {};
  return BeginRead(kTypeUnitType) && ReadAll(out.id, out.text);
}

bool CDispMsg::MakeOpenStatist(const OpenSel& m) { return MakeOpenSel(kTypeOpenStatist, m); }
bool CDispMsg::ParseOpenStatist(OpenSel& out) { return ParseOpenSel(kTypeOpenStatist, out); }
bool CDispMsg::MakeStatistOpened(std::uint32_t count) { return MakeOpened(kTypeStatistOpened, count); }
bool CDispMsg::ParseStatistOpened(Opened& out) { return ParseOpened(kTypeStatistOpened, out); }
bool CDispMsg::MakeStatistReq(const RecordReq& m) { return MakeRecordReq(kTypeStatistReq, m); }
bool CDispMsg::ParseStatistReq(RecordReq& out) { return ParseRecordReq(kTypeStatistReq, out); }

// The time stands between n1 and n2. With seven 32-bit numbers and one time of 8 bytes after the 3
// leading bytes, the message is always 39 bytes long.
bool CDispMsg::MakeStatist(const Statist& m) {
  Begin(kTypeStatist);
  return PutU32(m.id) && PutU32(m.lift) && PutU32(m.n1) && PutTime(m.time) && PutU32(m.n2) && PutU32(m.n3) &&
         PutU32(m.n4) && PutU32(m.n5);
}

bool CDispMsg::ParseStatist(Statist& out) {
  out = {};
  return BeginRead(kTypeStatist) &&
         ReadAll(out.id, out.lift, out.n1, out.time, out.n2, out.n3, out.n4, out.n5);
}

bool CDispMsg::MakeOpenErr(const OpenSel& m) { return MakeOpenSel(kTypeOpenErr, m); }
bool CDispMsg::ParseOpenErr(OpenSel& out) { return ParseOpenSel(kTypeOpenErr, out); }
bool CDispMsg::MakeErrOpened(std::uint32_t count) { return MakeOpened(kTypeErrOpened, count); }
bool CDispMsg::ParseErrOpened(Opened& out) { return ParseOpened(kTypeErrOpened, out); }
bool CDispMsg::MakeErrReq(const RecordReq& m) { return MakeRecordReq(kTypeErrReq, m); }
bool CDispMsg::ParseErrReq(RecordReq& out) { return ParseRecordReq(kTypeErrReq, out); }

bool CDispMsg::MakeErr(const ErrRecord& m) {
  Begin(kTypeErr);
  if (m.bytes.size() > 255) return false;
  return PutU32(m.id) && PutU32(m.lift) && PutU32(m.n1) && PutU32(m.n2) && PutTime(m.time) &&
         PutU8(std::uint8_t(m.bytes.size())) && PutBytes(m.bytes);
}

// The capacity is the caller's limit for the bytes. A larger count is refused and not cut, which
// leaves bytes empty although the fields before it are already filled.
bool CDispMsg::ParseErr(ErrRecord& out, std::size_t capacity) {
  out = {};
  std::uint8_t n = 0;
  if (!BeginRead(kTypeErr) || !ReadAll(out.id, out.lift, out.n1, out.n2, out.time, n)) return false;
  return n <= std::min<std::size_t>(capacity, 255) && ReadBytes(out.bytes, n);
}

bool CDispMsg::MakeStatParamReq(std::uint32_t lift) { return MakeId(kTypeStatParamReq, lift); }
bool CDispMsg::ParseStatParamReq(std::uint32_t& lift) { return ParseId(kTypeStatParamReq, lift); }

bool CDispMsg::MakeStatParam(const StatParam& m) {
  Begin(kTypeStatParam);
  // Only the time follows the shift setting; value goes out as a plain double.
  return PutU32(m.id) && PutTime(m.time) && PutDouble(m.value);
}

bool CDispMsg::ParseStatParam(StatParam& out) {
  out = {};
  return BeginRead(kTypeStatParam) && ReadAll(out.id, out.time, out.value);
}

bool CDispMsg::MakeWorking() { return MakeEmpty(kTypeWorking); }
bool CDispMsg::ParseWorking() { return ParseEmpty(kTypeWorking); }

bool CDispMsg::MakeChangeUser(std::span<const std::uint8_t> frame) {
  Begin(kTypeChangeUser);
  // The frame is preceded by a count of one byte, so 255 bytes is the most that can be sent; a
  // longer one leaves just the type in the block.
  return frame.size() <= 255 && PutU8(std::uint8_t(frame.size())) && PutBytes(frame);
}

bool CDispMsg::ParseChangeUser(std::vector<std::uint8_t>& frame) {
  frame.clear();
  std::uint8_t n = 0;
  return BeginRead(kTypeChangeUser) && Read(n) && ReadBytes(frame, n);
}

bool CDispMsg::MakeChangeUserReply(std::uint8_t result) {
  Begin(kTypeChangeUserReply);
  return PutU8(result);
}

bool CDispMsg::ParseChangeUserReply(std::uint8_t& result) {
  // 0 is also a result the peer may send, so the caller has to look at the return value before
  // this one.
  result = 0;
  return BeginRead(kTypeChangeUserReply) && Read(result);
}

// Always sends a full frame: shorter data is filled up with zeros and the count says kVoiceBytes
// in any case. The receiver therefore cannot tell the padding from the data.
bool CDispMsg::MakeVoice(std::uint32_t lift, std::uint8_t kind, std::span<const std::uint8_t> data,
                         std::uint8_t b1, const Ident16& link) {
  Begin(kTypeVoice);
  if (data.size() > kVoiceBytes) return false;
  return PutU32(lift) && PutU8(kind) && PutU8(std::uint8_t(kVoiceBytes)) && PutBytes(data) &&
         PutBytes(nullptr, kVoiceBytes - data.size()) && PutU8(b1) && PutBytes(link.data(), link.size());
}

bool CDispMsg::ParseVoice(Voice& out) {
  out = {};
  std::uint8_t n = 0;
  if (!BeginRead(kTypeVoice) || !ReadAll(out.lift, out.kind, n)) return false;
  // A voice frame never holds more than one codec frame.
  if (n > kVoiceBytes || !ReadBytes(out.data, n)) return false;
  // A message may end right after the data. shortForm records this, because b1 and link would
  // otherwise look like received zeros; a tail that is there only in part fails.
  if (AtEnd()) {
    out.shortForm = true;
    return true;
  }
  return ReadAll(out.b1, out.link);
}

bool CDispMsg::MakeStatLUNodeReq(std::uint32_t id, std::uint8_t b1) {
  Begin(kTypeStatLUNodeReq);
  // The closing 32-bit number is always 0 here and is read into n1 by ParseStatLUNodeReq.
  return PutU32(id) && PutU8(b1) && PutU32(0);
}

bool CDispMsg::ParseStatLUNodeReq(StatLUNodeReq& out) {
  out = {};
  return BeginRead(kTypeStatLUNodeReq) && ReadAll(out.id, out.b1, out.n1);
}

bool CDispMsg::MakeStatLUNode(const StatLUNode& m) {
  Begin(kTypeStatLUNode);
  if (!(PutU32(m.id) && PutU8(m.b1))) return false;
  // No count goes before these numbers. Both ends must agree on the size of the array, and a
  // message with fewer fails to read.
  for (auto v : m.n)
    if (!PutU32(v)) return false;
  return true;
}

bool CDispMsg::ParseStatLUNode(StatLUNode& out) {
  out = {};
  if (!BeginRead(kTypeStatLUNode) || !ReadAll(out.id, out.b1)) return false;
  for (auto& v : out.n)
    if (!Read(v)) return false;
  return true;
}

bool CDispMsg::MakeVoiceListReq(const vexo::OleDate& from, const vexo::OleDate& to, std::uint32_t lift) {
  Begin(kTypeVoiceListReq);
  // As in MakeStatLUNodeReq, a 0 closes the message, and ParseVoiceListReq reads it into n1.
  return PutTime(from) && PutTime(to) && PutU32(lift) && PutU32(0);
}

bool CDispMsg::ParseVoiceListReq(VoiceListReq& out) {
  out = {};
  return BeginRead(kTypeVoiceListReq) && ReadAll(out.from, out.to, out.lift, out.n1);
}

bool CDispMsg::MakeVoiceRecord(const VoiceRecord& m) {
  Begin(kTypeVoiceRecord);
  return PutU32(m.id) && PutTime(m.time) && PutU32(m.n1) && PutU32(m.n2) && PutU32(m.n3);
}

bool CDispMsg::ParseVoiceRecord(VoiceRecord& out) {
  out = {};
  return BeginRead(kTypeVoiceRecord) && ReadAll(out.id, out.time, out.n1, out.n2, out.n3);
}

bool CDispMsg::MakeVoiceRecordCmd(std::uint32_t record, std::uint8_t command) {
  Begin(kTypeVoiceRecordCmd);
  return PutU32(record) && PutU8(command);
}

bool CDispMsg::ParseVoiceRecordCmd(VoiceRecordCmd& out) {
  out = {};
  return BeginRead(kTypeVoiceRecordCmd) && ReadAll(out.record, out.command);
}

// Not the counterpart of ParseUnitData: it writes another type and has a value byte between the
// lift and the count, which that function does not expect.
bool CDispMsg::MakeUnitData(std::uint32_t lift, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  Begin(kTypeUnitDataToLU);
  if (bytes.size() > 255) return false;
  return PutU32(lift) && PutU8(value) && PutU8(static_cast<std::uint8_t>(bytes.size())) && PutBytes(bytes);
}

bool CDispMsg::ParseUnitData(std::uint32_t& lift, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  lift = 0;
  bytes.clear();
  std::uint8_t n = 0;
  // The order matters: the count must be read before it is compared with the caller's limit, and
  // no bytes are taken when it is above it.
  if (BeginRead(kTypeUnitDataFromLU) && Read(lift) && Read(n) && n <= limit && ReadBytes(bytes, n)) return true;
  lift = 0;  // nothing of a message that does not read whole
  bytes.clear();
  return false;
}

bool CDispMsg::MakeReconnectParamReq() { return MakeEmpty(kTypeReconnectParamReq); }
bool CDispMsg::ParseReconnectParamReq() { return ParseEmpty(kTypeReconnectParamReq); }

bool CDispMsg::MakeReconnectParam(const ReconnectParam& m) {
  Begin(kTypeReconnectParam);
  if (m.rights.size() > kMaxRights) return false;
  if (!(PutU16(m.w1) && PutU32(m.structId) && PutU8(std::uint8_t(m.rights.size())))) return false;
  for (auto r : m.rights)
    if (!PutU32(r)) return false;
  return true;
}

bool CDispMsg::ParseReconnectParam(ReconnectParam& out) {
  out = {};
  std::uint8_t n = 0;
  if (!BeginRead(kTypeReconnectParam) || !ReadAll(out.w1, out.structId, n)) return false;
  // A longer list is cut to the limit and the rest stays unread, so the message still succeeds;
  // ParseParam refuses the same count.
  out.rights.resize(std::min<std::size_t>(n, kMaxRights));
  for (auto& r : out.rights)
    if (!Read(r)) return false;
  return true;
}

bool CDispMsg::MakeLongTextAnnounce(std::uint16_t parts, std::uint8_t b1) {
  Begin(kTypeLongTextAnnounce);
  return PutU16(parts) && PutU8(b1);
}

bool CDispMsg::ParseLongTextAnnounce(LongTextAnnounce& out) {
  out = {};
  return BeginRead(kTypeLongTextAnnounce) && ReadAll(out.parts, out.b1);
}

bool CDispMsg::MakeLongTextPartReq(std::optional<std::uint16_t> part) {
  return MakeOptional16(kTypeLongTextPartReq, part);
}

bool CDispMsg::ParseLongTextPartReq(std::uint16_t& part) {
  // A request without a part is taken as one for part 0, so MakeLongTextPartReq may leave the
  // number out.
  return ParseOptional16OrZero(kTypeLongTextPartReq, part);
}

bool CDispMsg::MakeLongTextPart(std::uint16_t part, std::wstring_view text) {
  return MakeTextPart(kTypeLongTextPart, part, text);
}
bool CDispMsg::ParseLongTextPart(TextPart& out) { return ParseTextPart(kTypeLongTextPart, out); }

bool CDispMsg::MakeLongTextAccepted(std::optional<std::uint16_t> result) {
  return MakeOptional16(kTypeLongTextAccepted, result);
}

bool CDispMsg::ParseLongTextAccepted(std::uint16_t& result) {
  // Missing and 0 are the same here too, so a bare message of this type reads as result 0.
  return ParseOptional16OrZero(kTypeLongTextAccepted, result);
}

bool CDispMsg::MakeStructAnnounce(std::uint16_t parts) {
  Begin(kTypeStructAnnounce);
  return PutU16(parts);
}

bool CDispMsg::ParseStructAnnounce(std::uint16_t& parts) {
  parts = 0;
  return BeginRead(kTypeStructAnnounce) && Read(parts);
}

bool CDispMsg::MakeStructPartReq(std::optional<std::uint16_t> part) {
  return MakeOptional16(kTypeStructPartReq, part);
}

bool CDispMsg::ParseStructPartReq(std::uint16_t& part) {
  return ParseOptional16OrZero(kTypeStructPartReq, part);
}

bool CDispMsg::MakeStructPart(std::uint16_t part, std::wstring_view text) {
  return MakeTextPart(kTypeStructPart, part, text);
}
bool CDispMsg::ParseStructPart(TextPart& out) { return ParseTextPart(kTypeStructPart, out); }

bool CDispMsg::MakeStructAccepted(std::optional<std::uint16_t> result) {
  return MakeOptional16(kTypeStructAccepted, result);
}

bool CDispMsg::ParseStructAccepted(std::uint16_t& result) {
  return ParseOptional16OrZero(kTypeStructAccepted, result);
}

bool CDispMsg::MakeDataReq(const DataReq& m) {
  Begin(kTypeDataReq);
  // The transfer identifier goes first as raw bytes without a count, since its size is fixed by
  // its type.
  return PutBytes(m.transfer.data(), m.transfer.size()) && PutU8(m.kind) && PutU32(m.id) && PutU32(m.length);
}

bool CDispMsg::ParseDataReq(DataReq& out) {
  out = {};
  return BeginRead(kTypeDataReq) && ReadAll(out.transfer, out.kind, out.id, out.length);
}

// Has three valid forms: the identifier alone, with a result, or with a result and a length. A
// length without a result is not sent, because the reader would take its first byte for the
// result.
bool CDispMsg::MakeDataReply(const DataReply& m) {
  Begin(kTypeDataReply);
  if (!PutBytes(m.transfer.data(), m.transfer.size())) return false;
  if (!m.result) return true;
  return PutU8(*m.result) && (!m.length || PutU32(*m.length));
}

bool CDispMsg::ParseDataReply(DataReply& out) {
  out = {};
  if (!BeginRead(kTypeDataReply) || !Read(out.transfer)) return false;
  // Ending here leaves result unset, which is different from a received result of 0. The length is
  // handled the same way below.
  if (AtEnd()) return true;
  std::uint8_t result = 0;
  if (!Read(result)) return false;
  out.result = result;
  if (AtEnd()) return true;
  std::uint32_t length = 0;
  if (!Read(length)) return false;
  out.length = length;
  return true;
}

bool CDispMsg::MakeSenderStamp(std::uint64_t secondsSince1970, const Ident16& sender) {
  Begin(kTypeSenderStamp);
  // The seconds go as 40 bits, the low 32 first and then one byte above them: 0x100000005 becomes
  // 05 00 00 00 01. Higher bits are dropped.
  return PutU32(std::uint32_t(secondsSince1970)) && PutU8(std::uint8_t(secondsSince1970 >> 32)) &&
         PutBytes(sender.data(), sender.size());
}

bool CDispMsg::ParseSenderStamp(SenderStamp& out) {
  out = {};
  std::uint32_t low = 0;
  std::uint8_t high = 0;
  if (!BeginRead(kTypeSenderStamp) || !ReadAll(low, high, out.sender)) return false;
  // Widened to 64 bits before the shift, as a shift by 32 would not be defined for the 32-bit
  // value the byte is promoted to.
  out.seconds = std::uint64_t(high) << 32 | low;
  return true;
}

// Takes a whole V7 frame but sends only what follows its header, together with byte 12 of that
// header. A frame shorter than the header or with a first byte other than 4 is refused.
bool CDispMsg::MakeV7Data(std::uint32_t id, std::span<const std::uint8_t> frame) {
  Begin(kTypeV7Data);
  constexpr std::uint8_t kV7KindMessage = 4;
  if (frame.size() < kV7HeaderSize || frame[0] != kV7KindMessage) return false;
  const auto data = frame.subspan(kV7HeaderSize);
  // The size is sent in 16 bits, so more would be cut silently by the cast below; whether the data
  // also fits the block is left to PutBytes.
  if (data.size() > 0xFFFF) return false;
  return PutU32(id) && PutU8(0) && PutU8(frame[12]) && PutU16(std::uint16_t(data.size())) && PutBytes(data);
}

// The byte that MakeV7Data writes as 0 comes back in b1, and the header byte in subkind. A size
// larger than what is left fails in ReadBytes with data still empty.
bool CDispMsg::ParseV7Data(V7Data& out) {
  out = {};
  std::uint16_t n = 0;
  return BeginRead(kTypeV7Data) && ReadAll(out.id, out.b1, out.subkind, n) && ReadBytes(out.data, n);
}
