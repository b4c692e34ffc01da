/*
 * Describes the cloud database's tables: constructors tie column names to the fields of a row
 * object, and the CreateIndex methods issue the indexes and foreign keys. A parent table is named
 * by a temporary object built without a connection, used only for its description. The parents
 * form a chain from Team through Punct, Street and House to Lift, so they have to exist before the
 * tables that refer to them. CreateIndex joins its statements with &&, so the first failure stops
 * the rest and gives false, while what was already created stays.
 */
#include "reports/data/CloudTables.h"

#include "reports/data/SDBApp.h"
#include "reports/data/detail/SchemaColumns.h"

using namespace schema_detail;

namespace VEXOCloud {

namespace {

// The prefix is used only off PostgreSQL and with a second database set: with SecondDbName "X",
// "Lift" becomes "X.dbo.Lift". The globals are read when a table object is constructed, so they
// have to be set before that.
std::wstring Qualify(const std::wstring& table) {
  if (TheSDBApp().m_bPostgreSQL || SecondDbName.empty()) return table;
  return SecondDbName + L".dbo." + table;
}

// "create index " and the bare table name and the column: the cloud names every index so.
std::wstring Opening(const SDBOper& table, const wchar_t* column) {
  // For PunctB and CodTeam this gives "create index Punct_CodTeam on ". The bare name is used
  // because the qualified one would put the database prefix and its dots into the index name.
  return L"create index " + table.BareTableName() + L"_" + column + L" on ";
}

// The flag is cleared after SetBinary, so the column holds sixteen zero bytes and still does not
// count as changed by the program.
void ZeroUnchanged(SDBColumn& column) {
  const std::uint8_t zeros[16] = {};
  column.SetBinary(zeros, sizeof zeros);
  column.m_flags &= ~SDBColumn::kChanged;
}

}  // namespace

// Hands the base both names: the bare one and the one qualified for the database in use.
RootB::RootB(SDBConnect* connection, const std::wstring& tableName, const wchar_t* alias)
    : TableB(tableName, connection, alias, Qualify(tableName)) {}

TeamB::TeamB() : RootB(nullptr, L"Team", nullptr) {
  // The reference is used again after all the other columns have been bound, so the column store
  // must not move its elements as it grows. The other constructors that keep a key rely on this
  // too.
  SDBColumn& key = BindInt(L"CodTeam", CodTeam, true);
  BindText(L"Name", 255, Name);
  // Sort has no field of its own: it is bound to Name and so follows it.
  BindSort(L"Sort", Name);
  BindInt(L"Flags", Flags);
  BindInt(L"TimeDriv", TimeDriv);
  BindInt(L"TimeGGS", TimeGGS);
  BindDate(L"Timer", Timer);
  BindInt(L"IntervSTAT", IntervSTAT);
  BindText(L"NameLock", 255, NameLock);
  SDBColumn& id = BindBytes(L"ID", 16, ID.data());
  BindText(L"Note", 255, Note);
  BindDate(L"Registr", Registr);
  BindText(L"CellPhone", 255, CellPhone);
  BindText(L"AddPhone", 255, AddPhone);
  BindText(L"EMail", 255, EMail);
  // Withheld columns are declared with a type and a length but get no field, so the row object
  // offers no member to read them from.
  Withhold(L"CodConfirm", SDBColumn::kVarChar, 255);
  Withhold(L"PassWD", SDBColumn::kVarChar, 32);
  BindInt(L"Language", Language);
  BindInt(L"Status", Status);
  BindInt(L"DaySavCheck", DaySavCheck);
  BindInt(L"DaySavEvents", DaySavEvents);
  BindInt(L"DaySavVoice", DaySavVoice);
  BindInt(L"DaySavStat", DaySavStat);
  BindInt(L"HourFirstTestMove", HourFirstTestMove);
  BindInt(L"HourSecondTestMove", HourSecondTestMove);
  BindDate(L"LastModify", LastModify);
  SetKeys({&key});
  ZeroUnchanged(id);
}

PunctB::PunctB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"Punct", alias) {
  SDBColumn& key = BindInt(L"CodPunct", CodPunct, true);
  BindInt(L"CodTeam", CodTeam);
  BindText(L"Name", 255, Name);
  BindSort(L"Sort", Name);
  BindInt(L"Flags", Flags);
  BindHalves(L"SizeLiftGrp", SizeLiftGrp);
  BindInt(L"FonGrp", FonGrp);
  BindInt(L"TypViewLift", TypViewLift);
  SetKeys({&key});
}
// The pattern of the tables below: an index on the referring column, then the foreign key on it.
// Find looks columns up by name, so the text must match the one bound in the constructor.
bool PunctB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodTeam"), {Find(L"CodTeam")}) &&
         ForeignKey(L"CodTeam", TeamB(), L"CodTeam");
}

StreetB::StreetB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"Street", alias) {
  SDBColumn& key = BindInt(L"CodStreet", CodStreet, true);
  BindInt(L"CodPunct", CodPunct);
  BindText(L"Name", 255, Name);
  BindSort(L"Sort", Name);
  BindColour(L"FonStreet", FonStreet);
  BindInt(L"Flags", Flags);
  SetKeys({&key});
}
bool StreetB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodPunct"), {Find(L"CodPunct")}) &&
         ForeignKey(L"CodPunct", PunctB(nullptr, nullptr), L"CodPunct");
}

HouseB::HouseB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"House", alias) {
  SDBColumn& key = BindInt(L"CodHouse", CodHouse, true);
  BindInt(L"CodStreet", CodStreet);
  BindText(L"Name", 255, Name);
  BindSort(L"Sort", Name);
  BindInt(L"Flags", Flags);
  BindDouble(L"Lat", Lat);
  BindDouble(L"Long", Long);
  SetKeys({&key});
}
bool HouseB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodStreet"), {Find(L"CodStreet")}) &&
         ForeignKey(L"CodStreet", StreetB(nullptr, nullptr), L"CodStreet");
}

LiftB::LiftB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"Lift", alias) {
  SDBColumn& key = BindInt(L"CodLift", CodLift, true);
  BindInt(L"CodHouse", CodHouse);
  BindUnitIdent(L"Ident", Ident);
  BindInt(L"Subnet", Subnet);
  BindInt(L"Um", Um);
  BindInt(L"Slot", Slot);
  BindInt(L"Addr", Addr);
  BindInt(L"IDPro", IDPro);
  // No field is bound to this column; the reference is kept only for the ZeroUnchanged call at the
  // end.
  SDBColumn& unitKey = Withhold(L"KeyLU", SDBColumn::kBinary, 16);
  BindBytes(L"ID", 16, ID.data());
  BindText(L"Name", 255, Name);
  BindText(L"ShortName", 255, ShortName);
  BindInt(L"Access", Access);
  BindInt(L"Flags", Flags);
  BindInt(L"TypLift", TypLift);
  BindInt(L"TotLvlUnder", TotLvlUnder);
  BindDouble(L"Lat", Lat);
  BindDouble(L"Long", Long);
  BindLiftTexts(*this, *this);
  SetKeys({&key});
  ZeroUnchanged(unitKey);
}
bool LiftB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodHouse"), {Find(L"CodHouse")}) &&
         ForeignKey(L"CodHouse", HouseB(nullptr, nullptr), L"CodHouse");
}

// Adds just two columns. Those that CreateIndex looks up, such as CodLift, CodUser and DataEvent,
// have to come from the EventTable base.
EventB::EventB(SDBConnect* connection) : EventTable(connection) {
  BindInt(L"Mode", Mode);
  BindInt(L"Floor", Floor);
}
// The last index covers DataEvent and then CodEvent, though its name mentions only the first. It
// serves a search by date, or by date and code, but not by code alone.
bool EventB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodLift"), {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(Opening(*this, L"CodUser"), {Find(L"CodUser")}) &&
         ForeignKey(L"CodUser", UserB(nullptr, nullptr), L"CodUser") &&
         IndexStatement(Opening(*this, L"DataEvent"), {Find(L"DataEvent"), Find(L"CodEvent")});
}

SrvKeyB::SrvKeyB(SDBConnect* connection) : RootB(connection, L"SrvKey", L"t") {
  SDBColumn& key = BindInt(L"CodKey", CodKey, true);
  BindInt(L"CodTeam", CodTeam);
  BindInt(L"Level", Level);
  BindInt(L"Prefix", Prefix);
  BindInt(L"Number", Number);
  BindText(L"Owner", 255, Owner);
  BindText(L"Comm", 255, Comm);
  SetKeys({&key});
}
bool SrvKeyB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodTeam"), {Find(L"CodTeam")}) &&
         ForeignKey(L"CodTeam", TeamB(), L"CodTeam");
}

UserB::UserB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"UserTeam", alias) {
  SDBColumn& key = BindInt(L"CodUser", CodUser, true);
  // The column and the field have different names here: CodUserSrc in the database is IdDBSrc in
  // the object.
  BindInt(L"CodUserSrc", IdDBSrc);
  BindInt(L"CodTeam", CodTeam);
  BindUserColumns(*this, *this);
  BindBigInt(L"IDTelegram", IDTelegram);
  BindDate(L"LastConnect", LastConnect);
  SetKeys({&key});
}
// CodUserSrc refers to CodUser of the same table, so each user's source must itself be a row
// there. The unique index spans team and name: two teams may each have a user of the same name,
// one team may not. Its name is fixed as Name, without the table prefix that Opening gives.
bool UserB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodTeam"), {Find(L"CodTeam")}) &&
         ForeignKey(L"CodTeam", TeamB(), L"CodTeam") &&
         IndexStatement(Opening(*this, L"CodUserSrc"), {Find(L"CodUserSrc")}) &&
         ForeignKey(L"CodUserSrc", UserB(nullptr, nullptr), L"CodUser") &&
         IndexStatement(L"create UNIQUE index Name on ", {Find(L"CodTeam"), Find(L"Name")});
}

StatDrivB::StatDrivB(SDBConnect* connection) : RootB(connection, L"StatDriv", L"t") {
  BindStatDrivColumns(*this, *this);
}
// The second index leads with the lift and then the record's date column, which suits reading one
// lift's records over a period.
bool StatDrivB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodLift"), {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(Opening(*this, L"DataRec"), {Find(L"CodLift"), Find(L"DataRec")});
}

HdrVoiceB::HdrVoiceB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"HdrVoice", alias) {
  BindHdrVoiceColumns(*this, *this);
}
bool HdrVoiceB::CreateIndex() {
  return IndexStatement(Opening(*this, L"CodLift"), {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(Opening(*this, L"CodUser"), {Find(L"CodUser")}) &&
         ForeignKey(L"CodUser", UserB(nullptr, nullptr), L"CodUser");
}

FrameVoiceB::FrameVoiceB(SDBConnect* connection) : RootB(connection, L"FrameVoice", L"t") {
  BindFrameVoiceColumns(*this, *this);
}
// Only the foreign key is made here; no index statement is issued for CodHdrVoice.
bool FrameVoiceB::CreateIndex() { return ForeignKey(L"CodHdrVoice", HdrVoiceB(nullptr, nullptr), L"CodHdrVoice"); }

}  // namespace VEXOCloud

// Emits the template's members for this pair of classes in this unit, so other units can link to
// them without seeing their definitions.
template class EventTable<VEXOCloud::EventA, VEXOCloud::RootB>;
