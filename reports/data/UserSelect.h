#pragma once
// The user lookups of the report client: the list of users (code and name) and the user who logged
// on, found by name, each with its cloud twin over the team's users. A name from outside is bound
// as a parameter, never written into the statement (a relayed statement carries it as a quoted
// literal). Built and used on one thread, on the first connection.
#include <cstdint>
#include <string>

#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/ReDirectDB.h"

class UserSelect;
class FindUserByName;

namespace VEXOCloud {

// The twins select the journal object's columns into its buffers and row record.
class UserSelect : public UserB {
 public:
  UserSelect(SDBConnect* connection, ::UserSelect& journal);
  SDBColumn* Column(int i) override;
  void GetRow() override;
  void Where() override;

  std::int32_t m_team = 0;
  ::UserSelect& m_journal;
};

class FindUserByName : public UserB {
 public:
  FindUserByName(SDBConnect* connection, ::FindUserByName& journal);
  SDBColumn* Column(int i) override;
  void GetRow() override;
  void Where() override;

  std::wstring m_name;
  std::int32_t m_team = 0;
  ::FindUserByName& m_journal;
};

}  // namespace VEXOCloud

// Every user of the journal, or of the team in the cloud: CodUser and Name.
class UserSelect : public Journal::UserB, public ReDirectDB {
 public:
  // `team` is the cloud team's code (the structure root's IdDB); the journal ignores it.
  UserSelect(SDBConnect* connection, std::int32_t team);
  SDBColumn* Column(int i) override;
  bool Select() override { return ReDirectDB::Select(); }
  bool Fetch() override { return ReDirectDB::Fetch(); }
  bool CancelSel() override { return ReDirectDB::CancelSel(); }

  VEXOCloud::UserSelect m_cloud;
};

// The user of that name, every column of the table. A name that finds no row leaves the record as
// it was (CodUser 0 on a new object).
class FindUserByName : public Journal::UserB, public ReDirectDB {
 public:
  FindUserByName(SDBConnect* connection, std::int32_t team);
  // The name into both objects.
  void SetName(const std::wstring& name);
  void Where() override;
  bool Select() override { return ReDirectDB::Select(); }
  bool Fetch() override { return ReDirectDB::Fetch(); }
  bool CancelSel() override { return ReDirectDB::CancelSel(); }

  std::wstring m_name;
  VEXOCloud::FindUserByName m_cloud;
};

// The code of the user of that name (Select, one Fetch, CancelSel when a row came); 0 when there is
// none or the selection failed.
std::int32_t FindUserCode(SDBConnect* connection, std::int32_t team, const std::wstring& name);
