/*
 * Describes the journal tables to the query layer: each constructor binds columns to the fields of
 * the row record that the same object inherits, and CreateIndex issues the table's index and
 * foreign key statements. The record stands before RootB in the base list, so its fields exist
 * before anything is bound to them. Several tables take their bindings from shared helpers, and
 * EventB takes them from the EventTable template instantiated at the end. CreateIndex chains its
 * statements with &&, so the first failure skips the rest and returns false. Tables built there
 * without a connection only name the target of a foreign key.
 */
#include "reports/data/JournalTables.h"

#include "reports/data/SDBApp.h"
#include "reports/data/detail/SchemaColumns.h"

using namespace schema_detail;

namespace Journal {

namespace {

// Called while a table object is being built, so the server kind and FirstDbName must be set
// before that. An empty FirstDbName leaves the name bare on SQL Server too.
std::wstring Qualify(const std::wstring& table) {
  if (TheSDBApp().m_bPostgreSQL || FirstDbName.empty()) return table;
  return FirstDbName + L".dbo." + table;
}

}  // namespace

RootB::RootB(SDBConnect* connection, const std::wstring& tableName, const wchar_t* alias)
    : TableB(tableName, connection, alias, Qualify(tableName)) {}

// Gives the numbers and the date definite values before the first fetch; Sost and Name rely on
// their own default constructors.
EventA::EventA()
    : CodEvent(0),
      CodLift(0),
      CodUser(0),
      DataEvent(vexo::OleDate::Null()),
      Tbl(0),
      KeySrv(0),
      Flags(0),
      Num(0),
      Icon(0),
      StateIndex(0),
      StateA(0),
      StateB(0) {}

DispB::DispB() : RootB(nullptr, L"Disp", nullptr) {
  SDBColumn& key = BindInt(L"CodDisp", CodDisp, true);
  // Sort and Name are two columns over the one field Name.
  BindSort(L"Sort", Name);
  BindText(L"Name", 255, Name);
  BindInt(L"Flags", Flags);
  BindInt(L"TimeAsk", TimeAsk);
  BindInt(L"TimeDriv", TimeDriv);
  BindInt(L"TimeGGS", TimeGGS);
  BindDate(L"Timer", Timer);
  BindInt(L"MaxVisibleRec", MaxVisibleRec);
  BindInt(L"IntervCSV", IntervCSV);
  BindInt(L"IntervSTAT", IntervSTAT);
  BindInt(L"DivIntSTAT", DivIntSTAT);
  BindText(L"PathCSV", 255, PathCSV);
  BindText(L"NameLock", 255, NameLock);
  BindInt(L"AlarmAdmin", AlarmAdmin);
  // The pointer carries no length, so the 16 must stay equal to the size of the ID array in the
  // record.
  BindBytes(L"ID", 16, ID.data());
  BindInt(L"DaySavCheck", DaySavCheck);
  BindInt(L"DaySavEvents", DaySavEvents);
  BindInt(L"DaySavVoice", DaySavVoice);
  BindInt(L"DaySavStat", DaySavStat);
  BindInt(L"HourFirstTestMove", HourFirstTestMove);
  BindInt(L"HourSecondTestMove", HourSecondTestMove);
  // The reference was taken before the later binds, so the bound columns must stay in place in
  // memory while more are added.
  SetKeys({&key});
}

PunctB::PunctB() : RootB(nullptr, L"Punct", nullptr) {
  SDBColumn& key = BindInt(L"CodPunct", CodPunct, true);
  BindInt(L"CodDisp", CodDisp);
  BindSort(L"Sort", Name);
  BindText(L"Name", 255, Name);
  BindInt(L"Flags", Flags);
  // One column fills two fields: the defaults 32 and 32 stand for 32 + 32 * 65536 = 2097184.
  BindHalves(L"SizeLiftGrp", SizeLiftGrp);
  BindInt(L"FonGrp", FonGrp);
  BindInt(L"TypViewLift", TypViewLift);
  SetKeys({&key});
}
// Clusters on the parent's code, which keeps the rows of one parent together; StreetB and HouseB
// do the same. SQL Server allows one clustered index per table, so a second one in such a chain
// would fail.
bool PunctB::CreateIndex() {
  return IndexStatement(L"create CLUSTERED index CodDisp on ", {Find(L"CodDisp")}) &&
         ForeignKey(L"CodDisp", DispB(), L"CodDisp");
}

StreetB::StreetB() : RootB(nullptr, L"Street", nullptr) {
  SDBColumn& key = BindInt(L"CodStreet", CodStreet, true);
  BindInt(L"CodPunct", CodPunct);
  BindSort(L"Sort", Name);
  BindText(L"Name", 255, Name);
  BindColour(L"FonStreet", FonStreet);
  BindInt(L"Flags", Flags);
  SetKeys({&key});
}
bool StreetB::CreateIndex() {
  return IndexStatement(L"create CLUSTERED index CodPunct on ", {Find(L"CodPunct")}) &&
         ForeignKey(L"CodPunct", PunctB(), L"CodPunct");
}

HouseB::HouseB() : RootB(nullptr, L"House", nullptr) {
  SDBColumn& key = BindInt(L"CodHouse", CodHouse, true);
  BindInt(L"CodStreet", CodStreet);
  BindSort(L"Sort", Name);
  BindText(L"Name", 255, Name);
  BindInt(L"Flags", Flags);
  BindDouble(L"Lat", Lat);
  BindDouble(L"Long", Long);
  SetKeys({&key});
}
bool HouseB::CreateIndex() {
  return IndexStatement(L"create CLUSTERED index CodStreet on ", {Find(L"CodStreet")}) &&
         ForeignKey(L"CodStreet", StreetB(), L"CodStreet");
}

LiftB::LiftB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"Lift", alias) {
  SDBColumn& key = BindInt(L"CodLift", CodLift, true);
  BindInt(L"CodHouse", CodHouse);
  SDBColumn& id = BindBytes(L"ID", 16, ID.data());
  BindText(L"Name", 255, Name);
  BindText(L"ShortName", 255, ShortName);
  BindInt(L"SubNet", SubNet);
  BindInt(L"UM", UM);
  BindInt(L"Slot", Slot);
  BindInt(L"AdrBus", AdrBus);
  BindInt(L"IDPro", IDPro);
  BindInt(L"Access", Access);
  BindInt(L"Flags", Flags);
  BindInt(L"TypLift", TypLift);
  BindInt(L"TotLvlUnder", TotLvlUnder);
  BindInt(L"TypDev", TypDev);
  BindInt(L"TypExt", TypExt);
  BindInt(L"VersSoft", VersSoft);
  BindFaults(L"Sost", Sost);
  BindInt(L"CodServKey", CodServKey);
  BindInt(L"NumTblErr", NumTblErr);
  BindInt(L"PrefErr", PrefErr);
  BindInt(L"SuffErr", SuffErr);
  BindDouble(L"Lat", Lat);
  BindDouble(L"Long", Long);
  // The same object is passed in both its roles, as the table and as the row record.
  BindLiftTexts(*this, *this);
  SetKeys({&key});
  // Gives the ID buffer a definite content, then clears the changed bit so that this filling does
  // not count as an edit. The mask leaves the column's other flags as they were.
  const std::uint8_t zeros[16] = {};
  id.SetBinary(zeros, sizeof zeros);
  id.m_flags &= ~SDBColumn::kChanged;
}
// Unlike the tables above it, this one clusters on ID, and the index refuses a second lift with
// the same ID.
bool LiftB::CreateIndex() {
  return IndexStatement(L"create UNIQUE CLUSTERED index ID on ", {Find(L"ID")}) &&
         ForeignKey(L"CodHouse", HouseB(), L"CodHouse");
}

EventB::EventB(SDBConnect* connection) : EventTable(connection) {}
// Clusters by date for reading periods, with CodEvent ordering the events of one moment.
bool EventB::CreateIndex() {
  return IndexStatement(L"create index CodLift on ", {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(L"create index CodUser on ", {Find(L"CodUser")}) &&
         ForeignKey(L"CodUser", UserB(nullptr, nullptr), L"CodUser") &&
         IndexStatement(L"create CLUSTERED index DataEvent on ", {Find(L"DataEvent"), Find(L"CodEvent")});
}

SrvKeyB::SrvKeyB(SDBConnect* connection) : RootB(connection, L"SrvKey", L"t") {
  SDBColumn& key = BindInt(L"CodKey", CodKey, true);
  BindInt(L"Level", Level);
  BindInt(L"Prefix", Prefix);
  BindInt(L"Number", Number);
  BindText(L"Owner", 255, Owner);
  BindText(L"Comm", 255, Comm);
  SetKeys({&key});
}
// Uniqueness is of the pair: prefixes 1 and 2 may both have number 500, but a second 1 with 500 is
// refused.
bool SrvKeyB::CreateIndex() {
  return IndexStatement(L"create UNIQUE index Number on ", {Find(L"Prefix"), Find(L"Number")});
}

UserB::UserB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"UserDisp", alias) {
  SDBColumn& key = BindInt(L"CodUser", CodUser, true);
  // The field's name differs from the column's; CreateIndex ties the column to CodUser of this
  // same table.
  BindInt(L"CodUserSrc", IdDBSrc);
  BindUserColumns(*this, *this);
  BindBigInt(L"IDTelegram", IDTelegram);
  SetKeys({&key});
}
bool UserB::CreateIndex() {
  return ForeignKey(L"CodUserSrc", UserB(nullptr, nullptr), L"CodUser") &&
         IndexStatement(L"create UNIQUE CLUSTERED index Name on ", {Find(L"Name")});
}

StatDrivB::StatDrivB(SDBConnect* connection) : RootB(connection, L"StatDriv", L"t") {
  BindStatDrivColumns(*this, *this);
}
// The clustered index leads with the lift and then the date, so a lift's records of a period, as
// StatDrivSelect asks for them, lie side by side.
bool StatDrivB::CreateIndex() {
  return IndexStatement(L"create index CodLift on ", {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(L"create CLUSTERED index DataRec on ", {Find(L"CodLift"), Find(L"DataRec")});
}

HdrVoiceB::HdrVoiceB(SDBConnect* connection, const wchar_t* alias) : RootB(connection, L"HdrVoice", alias) {
  BindHdrVoiceColumns(*this, *this);
}
bool HdrVoiceB::CreateIndex() {
  return IndexStatement(L"create index CodLift on ", {Find(L"CodLift")}) &&
         ForeignKey(L"CodLift", LiftB(nullptr, nullptr), L"CodLift") &&
         IndexStatement(L"create index CodUser on ", {Find(L"CodUser")}) &&
         ForeignKey(L"CodUser", UserB(nullptr, nullptr), L"CodUser");
}

FrameVoiceB::FrameVoiceB(SDBConnect* connection) : RootB(connection, L"FrameVoice", L"t") {
  BindFrameVoiceColumns(*this, *this);
}
bool FrameVoiceB::CreateIndex() { return ForeignKey(L"CodHdrVoice", HdrVoiceB(nullptr, nullptr), L"CodHdrVoice"); }

}  // namespace Journal

// The header only declares the template's members, so this line generates them for the journal
// schema; their definitions must be visible here.
template class EventTable<Journal::EventA, Journal::RootB>;
