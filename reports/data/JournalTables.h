#pragma once
// The journal database of a dispatch server as the report client reads it: one table class per
// table (name ending B) over its row record (ending A), in select order, with the copies between
// columns and record and the index statements of the schema. Built and used on one thread; the
// connection may be null for an object that only names its table.
#include <array>
#include <cstdint>
#include <string>

#include "common/link/lu/FaultBits.h"
#include "console/users/UserRecords.h"
#include "platform/time/OleDate.h"
#include "reports/data/DbState.h"
#include "reports/data/EventTable.h"
#include "reports/data/TableB.h"

namespace Journal {

// The journal table base: the table qualified with the journal database on SQL Server; bare on
// PostgreSQL, which has no names across databases.
class RootB : public TableB {
 public:
  RootB(SDBConnect* connection, const std::wstring& tableName, const wchar_t* alias);
};

inline vexo::OleDate Date1990() { return vexo::OleDate::FromParts(1990, 1, 1); }

struct DispA : RootA {
  std::int32_t CodDisp = 0;
  std::wstring Name;
  std::int32_t Flags = 48, TimeAsk = 1, TimeDriv = 180, TimeGGS = 180;
  vexo::OleDate Timer = Date1990();
  std::int32_t MaxVisibleRec = 5000, IntervCSV = 0, IntervSTAT = 1, DivIntSTAT = 0;
  std::wstring PathCSV, NameLock;
  std::int32_t AlarmAdmin = 0;
  std::array<std::uint8_t, 16> ID{};
  std::int32_t DaySavCheck = 366, DaySavEvents = 366, DaySavVoice = 366, DaySavStat = 366;
  std::int32_t HourFirstTestMove = 8, HourSecondTestMove = 18;
};

struct PunctA : RootA {
  std::int32_t CodPunct = 0, CodDisp = 0;
  std::wstring Name;
  std::int32_t Flags = 8;
  std::array<std::int32_t, 2> SizeLiftGrp{32, 32};  // the column's low and high 16 bits
  std::int32_t FonGrp = 0xFFFFFF, TypViewLift = 2;
};

struct StreetA : RootA {
  std::int32_t CodStreet = 0, CodPunct = 0;
  std::wstring Name;
  std::int32_t FonStreet = 0xFFFFFF, Flags = 0;
};

struct HouseA : RootA {
  std::int32_t CodHouse = 0, CodStreet = 0;
  std::wstring Name;
  std::int32_t Flags = 0;
  double Lat = 0, Long = 0;
};

// The lift's descriptive texts, in their select order.
struct LiftTexts {
  std::wstring NameLock, OwnerLift, ServBrig, Mehan, RegNum, ModelLift, WightLift, SpeedLift, TotlStop, JobYear,
      DatTO, ManufLift, Reduct, ElDriver, Kanat, SkafManag, NameFloor, Comment, VideoCmd, VideoPhone, SignalMan,
      FactoryNumLU, SIPAddr, SIPLogin;
  std::wstring SIPPasswd;  // never read: the column is withheld
};

struct LiftA : RootA, LiftTexts {
  std::int32_t CodLift = 0, CodHouse = 0;
  std::array<std::uint8_t, 16> ID{};
  std::wstring Name, ShortName;
  std::int32_t SubNet = 0, UM = 0, Slot = 0, AdrBus = 0, IDPro = 0, Access = 0, Flags = 0, TypLift = 0,
               TotLvlUnder = 0, TypDev = 0, TypExt = 0, VersSoft = 0;
  CFaultBits Sost;
  std::int32_t CodServKey = 0, NumTblErr = 0, PrefErr = 0, SuffErr = 0;
  double Lat = 0, Long = 0;
};

struct EventA : RootA {
  EventA();
  std::int64_t CodEvent;
  std::int32_t CodLift, CodUser;
  vexo::OleDate DataEvent;
  CFaultBits Sost;
  std::int32_t Tbl, KeySrv, Flags, Num, Icon;
  std::wstring Name;
  // Decoded from Num after each fetch: the state's code and the two three-valued state words.
  std::uint32_t StateIndex, StateA, StateB;
};

struct SrvKeyA : RootA {
  std::int32_t CodKey = 0, Level = 0, Prefix = 0, Number = 0;
  std::wstring Owner, Comm;
};

// The users document's record with the table's key and log-on name, which the console keeps in
// its nodes.
struct UserDispA : UserA {
  std::int32_t CodUser = 0;
  std::wstring Name;
};

struct StatDrivA : RootA {
  std::int32_t CodRec = 0, CodLift = 0;
  vexo::OleDate DataRec = vexo::OleDate::Null();
  std::int32_t NumOnMain = 0, TimOnMain = 0, NumOnDoor = 0, TimOnDoor = 0;
};

struct HdrVoiceA : RootA {
  std::int32_t CodHdrVoice = 0, CodLift = 0, CodUser = 0;
  vexo::OleDate DatBeg = vexo::OleDate::Null();
  std::int32_t TotFrame = 0;
};

struct FrameVoiceA : RootA {
  std::int32_t CodHdrVoice = 0, NumFrame = 0;
  std::array<std::uint8_t, 96> Frame{};
};

class DispB : public DispA, public RootB {
 public:
  DispB();
};

class PunctB : public PunctA, public RootB {
 public:
  PunctB();
  bool CreateIndex() override;
};

class StreetB : public StreetA, public RootB {
 public:
  StreetB();
  bool CreateIndex() override;
};

class HouseB : public HouseA, public RootB {
 public:
  HouseB();
  bool CreateIndex() override;
};

class LiftB : public LiftA, public RootB {
 public:
  LiftB(SDBConnect* connection, const wchar_t* alias);
  bool CreateIndex() override;
};

class EventB : public EventTable<EventA, RootB> {
 public:
  explicit EventB(SDBConnect* connection);
  bool CreateIndex() override;
};

class SrvKeyB : public SrvKeyA, public RootB {
 public:
  explicit SrvKeyB(SDBConnect* connection);
  bool CreateIndex() override;
};

class UserB : public UserDispA, public RootB {
 public:
  UserB(SDBConnect* connection, const wchar_t* alias);
  bool CreateIndex() override;
};

class StatDrivB : public StatDrivA, public RootB {
 public:
  explicit StatDrivB(SDBConnect* connection);
  bool CreateIndex() override;
};

class HdrVoiceB : public HdrVoiceA, public RootB {
 public:
  HdrVoiceB(SDBConnect* connection, const wchar_t* alias);
  bool CreateIndex() override;
};

class FrameVoiceB : public FrameVoiceA, public RootB {
 public:
  explicit FrameVoiceB(SDBConnect* connection);
  bool CreateIndex() override;
};

}  // namespace Journal
