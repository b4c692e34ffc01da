#pragma once
// The cloud database of the cloud status server and the domain servers, as the report client
// reads it: the journal's tables with an organisation (Team) in place of the dispatch centre and
// its code CodTeam on the tables that belong to one. Built and used on one thread.
#include <cstdint>
#include <string>

#include "reports/data/JournalTables.h"

namespace VEXOCloud {

struct RootA {
  virtual ~RootA() = default;
};

// The cloud table base: bare names on PostgreSQL, else qualified with the second database.
class RootB : public TableB {
 public:
  RootB(SDBConnect* connection, const std::wstring& tableName, const wchar_t* alias);
};

struct TeamA : RootA {
  std::int32_t CodTeam = 0;
  std::wstring Name;
  std::int32_t Flags = 48, TimeDriv = 180, TimeGGS = 180;
  vexo::OleDate Timer = Journal::Date1990();
  std::int32_t IntervSTAT = 1;
  std::wstring NameLock;
  std::array<std::uint8_t, 16> ID{};
  std::wstring Note;
  vexo::OleDate Registr = Journal::Date1990();
  std::wstring CellPhone, AddPhone, EMail;
  std::wstring CodConfirm, PassWD;  // never read: the columns are withheld
  std::int32_t Language = 20, Status = 0;
  std::int32_t DaySavCheck = 366, DaySavEvents = 366, DaySavVoice = 366, DaySavStat = 366;
  std::int32_t HourFirstTestMove = 8, HourSecondTestMove = 18;
  vexo::OleDate LastModify = Journal::Date1990();
};

struct PunctA : RootA {
  std::int32_t CodPunct = 0, CodTeam = 0;
  std::wstring Name;
  std::int32_t Flags = 8;
  std::array<std::int32_t, 2> SizeLiftGrp{32, 32};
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

struct LiftA : RootA, Journal::LiftTexts {
  std::int32_t CodLift = 0, CodHouse = 0;
  std::int64_t Ident = 0;  // taken only while it names a unit (at most 16711678)
  std::int32_t Subnet = 0, Um = 0, Slot = 0, Addr = 0, IDPro = 0;
  std::array<std::uint8_t, 16> KeyLU{};  // never read: the column is withheld
  std::array<std::uint8_t, 16> ID{};
  std::wstring Name, ShortName;
  std::int32_t Access = 0, Flags = 0, TypLift = 0, TotLvlUnder = 0;
  double Lat = 0, Long = 0;
};

struct EventA : Journal::EventA, RootA {
  std::int32_t Mode = 0, Floor = 0;
};

struct SrvKeyA : RootA {
  std::int32_t CodKey = 0, CodTeam = 0, Level = 0, Prefix = 0, Number = 0;
  std::wstring Owner, Comm;
};

struct UserA : Journal::UserDispA, RootA {
  UserA() : LastConnect(vexo::OleDate::Now()) {}
  std::int32_t CodTeam = 0;
  vexo::OleDate LastConnect;
};

struct StatDrivA : Journal::StatDrivA, RootA {};
struct HdrVoiceA : Journal::HdrVoiceA, RootA {};
struct FrameVoiceA : Journal::FrameVoiceA, RootA {};

class TeamB : public TeamA, public RootB {
 public:
  TeamB();
};

class PunctB : public PunctA, public RootB {
 public:
  PunctB(SDBConnect* connection, const wchar_t* alias);
  bool CreateIndex() override;
};

class StreetB : public StreetA, public RootB {
 public:
  StreetB(SDBConnect* connection, const wchar_t* alias);
  bool CreateIndex() override;
};

class HouseB : public HouseA, public RootB {
 public:
  HouseB(SDBConnect* connection, const wchar_t* alias);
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

class UserB : public UserA, public RootB {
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

}  // namespace VEXOCloud
