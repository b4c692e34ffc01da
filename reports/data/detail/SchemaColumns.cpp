/*
 * Binds the columns that the journal's and the cloud's tables have in common, so both keep the
 * same names, order and fields. It also holds what a plain binding cannot do: the decoding of an
 * event's status and the bit conditions on Sost. The order of the Bind calls is the order of the
 * select list, so a column added or moved here changes the positions in both schemas.
 */
#include "reports/data/detail/SchemaColumns.h"

#include "console/model/JourRecord.h"
#include "platform/text/Format.h"
#include "reports/data/SDBApp.h"

namespace schema_detail {

void BindLiftTexts(TableB& t, Journal::LiftTexts& r) {
  std::wstring* texts[] = {&r.NameLock, &r.OwnerLift, &r.ServBrig,    &r.Mehan,      &r.RegNum,    &r.ModelLift,
                           &r.WightLift, &r.SpeedLift, &r.TotlStop,   &r.JobYear,    &r.DatTO,     &r.ManufLift,
                           &r.Reduct,   &r.ElDriver,  &r.Kanat,      &r.SkafManag,  &r.NameFloor, &r.Comment,
                           &r.VideoCmd, &r.VideoPhone, &r.SignalMan, &r.FactoryNumLU, &r.SIPAddr, &r.SIPLogin};
  // Names and fields pair up by position, so an entry added to or moved in one array needs the
  // same change in the other.
  const wchar_t* names[] = {L"NameLock", L"OwnerLift", L"ServBrig",  L"Mehan",     L"RegNum",      L"ModelLift",
                            L"WightLift", L"SpeedLift", L"TotlStop", L"JobYear",   L"DatTO",       L"ManufLift",
                            L"Reduct",   L"ElDriver",  L"Kanat",     L"SkafManag", L"NameFloor",   L"Comment",
                            L"VideoCmd", L"VideoPhone", L"SignalMan", L"FactoryNumLU", L"SIPAddr", L"SIPLogin"};
  for (std::size_t i = 0; i < std::size(texts); ++i) t.BindText(names[i], 255, *texts[i]);
  t.Withhold(L"SIPPasswd", SDBColumn::kVarChar, 255);
}

void BindUserColumns(TableB& t, Journal::UserDispA& r) {
  t.BindText(L"Name", 32, r.Name);
  t.Withhold(L"PassWd", SDBColumn::kVarChar, 32);
  t.BindText(L"Comment", 255, r.Comment);
  t.BindText(L"Profil", 255, r.Profil);
  // Bound through a 32-bit reference, so the field must be an integer of exactly that width.
  t.BindInt(L"Flags", reinterpret_cast<std::int32_t&>(r.Flags));
  const wchar_t* rights[] = {L"AccessModif",     L"AccessRead",      L"AccessAdm",      L"AccessVoice",
                             L"AccessOUT1",      L"AccessOUT2",      L"AccessOff",      L"AccessIn",
                             L"AccessSvtR",      L"AccessSvtU",      L"AccessToolR",    L"AccessToolU",
                             L"AccessTstVoiceR", L"AccessTstVoiceU", L"AccessTstBattR", L"AccessTstBattU",
                             L"AccessProgR",     L"AccessProgU",     L"AccessNVRAMR",   L"AccessNVRAMU",
                             L"AccessPoint",     L"AccessSaveVoice", L"AccessClear"};
  // Stops the build when a right is added on one side only. It checks the count, not the order:
  // rights[i] must still name the right kept in Access[i].
  static_assert(std::size(rights) == Journal::UserA::kRights);
  for (std::size_t i = 0; i < std::size(rights); ++i)
    t.BindInt(rights[i], reinterpret_cast<std::int32_t&>(r.Access[i]));
  t.BindText(L"Token", 255, r.Token);
  t.BindInt(L"TypCliGCM", r.TypCliGCM);
  t.BindDate(L"BegNotify", r.BegNotify);
  t.BindDate(L"EndNotify", r.EndNotify);
  t.BindText(L"Phone", 255, r.Phone);
  t.BindText(L"EMail", 255, r.EMail);
  t.BindText(L"SIPURL", 255, r.SIPURL);
  t.BindText(L"POSTURL", 255, r.POSTURL);
}

SDBColumn& BindEventColumns(TableB& t, Journal::EventA& r) {
  SDBColumn& key = t.BindBigInt(L"CodEvent", r.CodEvent, true);
  t.BindInt(L"CodLift", r.CodLift);
  t.BindInt(L"CodUser", r.CodUser);
  t.BindDate(L"DataEvent", r.DataEvent);
  t.BindFaults(L"Sost", r.Sost);
  t.BindInt(L"Tbl", r.Tbl);
  t.BindInt(L"KeySrv", r.KeySrv);
  // GetRow and PutRow skip this column; EventRowIn and EventRowOut convert it through the returned
  // reference.
  SDBColumn& flags = t.BindOwn(L"Flags", SDBColumn::kInteger, 1);
  t.BindInt(L"Num", r.Num);
  t.BindInt(L"Icon", r.Icon);
  t.BindText(L"Name", 255, r.Name);
  t.SetKeys({&key});
  return flags;
}

// Needs the row's other columns copied first, since the decoding starts from Num. DecodeStatus may
// change the flags and the code, so both are taken back from the record along with the two states.
void EventRowIn(Journal::EventA& r, const SDBColumn& flags) {
  r.Flags = flags.GetLong();
  CJourRecord state;
  state.Status = static_cast<std::uint32_t>(r.Num);
  state.Flags = static_cast<std::uint32_t>(r.Flags);
  state.Code = r.StateIndex;
  state.DecodeStatus();
  r.Flags = static_cast<std::int32_t>(state.Flags);
  r.StateIndex = state.Code;
  r.StateA = state.StateA;
  r.StateB = state.StateB;
}

// Moves bit 7 of Num to bit 4 of the stored flags: with Num 128 and Flags 1, 128 >> 3 is 16 and
// the column gets 17. The row itself stays unchanged.
void EventRowOut(const Journal::EventA& r, SDBColumn& flags) { flags.SetLong(r.Flags | ((r.Num >> 3) & 16)); }

void BindStatDrivColumns(TableB& t, Journal::StatDrivA& r) {
  SDBColumn& key = t.BindInt(L"CodRec", r.CodRec, true);
  t.BindInt(L"CodLift", r.CodLift);
  t.BindDate(L"DataRec", r.DataRec);
  t.BindInt(L"NumOnMain", r.NumOnMain);
  t.BindInt(L"TimOnMain", r.TimOnMain);
  t.BindInt(L"NumOnDoor", r.NumOnDoor);
  t.BindInt(L"TimOnDoor", r.TimOnDoor);
  t.SetKeys({&key});
}

void BindHdrVoiceColumns(TableB& t, Journal::HdrVoiceA& r) {
  SDBColumn& key = t.BindInt(L"CodHdrVoice", r.CodHdrVoice, true);
  t.BindInt(L"CodLift", r.CodLift);
  t.BindInt(L"CodUser", r.CodUser);
  t.BindDate(L"DatBeg", r.DatBeg);
  t.BindInt(L"TotFrame", r.TotFrame);
  t.SetKeys({&key});
}

void BindFrameVoiceColumns(TableB& t, Journal::FrameVoiceA& r) {
  SDBColumn& header = t.BindInt(L"CodHdrVoice", r.CodHdrVoice);
  SDBColumn& number = t.BindInt(L"NumFrame", r.NumFrame);
  t.BindBytes(L"Frame", 96, r.Frame.data());
  // A frame number repeats from talk to talk, so only the header's code and the number together
  // identify a frame.
  t.SetKeys({&header, &number});
}

namespace {

// On SQL Server the byte strings read as big-endian numbers; PostgreSQL has no such operator, so
// the bytes are assembled one by one.
std::wstring Bytes(const SDBColumn& sost, int from, int count, bool pg) {
  // Substring counts from 1, while `from` counts from 0.
  if (!pg) return sost.Substring(from + 1, count);
  std::wstring out = L"(";
  for (int i = 0; i < count; ++i) {
    // The first byte is the most significant. Two bytes from 4 give ((b4<<8)|b5), so the bytes 1
    // and 2 read as 258; the outer parentheses let the caller's & apply to the whole number.
    const int shift = 8 * (count - 1 - i);
    if (shift) {
      out += L"(" + sost.GetByteExpr(from + i) + vexo::Format(L"<<%d)|", shift);
    } else {
      out += sost.GetByteExpr(from + i);
    }
  }
  return out + L")";
}

// A mask with its top bit set, such as 2147483648, does not fit SQL's 32-bit integer, hence
// bigint.
std::wstring Cast(std::uint32_t mask) { return vexo::Format(L"cast(%u as bigint)", mask); }

}  // namespace

// Mask a tests bytes 0 to 3 at either length. Mask p tests bytes 4 to 7, which only a 10-byte
// value has. Mask b tests the last two bytes: 4 and 5 of 6, or 8 and 9 of 10. A row passes when
// any one of the masks hits, and three zero masks add no condition.
void AppendSostFilter(SDBOper& oper, const SDBColumn& sost, std::uint32_t a, std::uint32_t p, std::uint32_t b) {
  if (!a && !p && !b) return;
  const bool pg = TheSDBApp().m_bPostgreSQL;
  const std::wstring length = sost.LengthExpr();
  // The parentheses hold the "or" terms together beside the statement's other conditions.
  oper.AddCondition().Add(L"(");
  bool term = false;
  if (a) {
    oper.Add(L"(" + Bytes(sost, 0, 4, pg) + L"&" + Cast(a) + L")<>0");
    term = true;
  }
  if (p) {
    if (term) oper.Add(L" or ");
    // Without the length test, p would be compared with a 6-byte value's last two bytes, which
    // belong to b.
    oper.Add(L"(" + length + L"=10 and (" + Bytes(sost, 4, 4, pg) + L"&" + Cast(p) + L")<>0)");
    term = true;
  }
  if (b) {
    if (term) oper.Add(L" or ");
    oper.Add(L"((" + length + L"= 6 and (" + Bytes(sost, 4, 2, pg) + L"&" + Cast(b) + L")<>0) or " + L"(" + length +
             L"=10 and (" + Bytes(sost, 8, 2, pg) + L"&" + Cast(b) + L")<>0))");
  }
  oper.Add(L")");
}

}  // namespace schema_detail
