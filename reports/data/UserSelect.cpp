/*
 * Looks users up in the journal's table or, through a twin object, in the cloud's. ReDirectDB
 * receives both objects and stands behind Select, Fetch and CancelSel. The twins hand Column and
 * GetRow on to the journal object, so a caller reads the result from the same fields whichever
 * table answered.
 */
#include "reports/data/UserSelect.h"

namespace {

constexpr const wchar_t* kAlias = L"t";

// The column of a bare name as text, or the bare name when the table has none.
std::wstring Named(TableB& table, const wchar_t* bare) {
  const SDBColumn* c = table.Find(bare);
  return c ? c->m_name : std::wstring(bare);
}

}  // namespace

namespace VEXOCloud {

UserSelect::UserSelect(SDBConnect* connection, ::UserSelect& journal)
    : UserB(connection, kAlias), m_journal(journal) {}

SDBColumn* UserSelect::Column(int i) { return m_journal.Column(i); }
void UserSelect::GetRow() { m_journal.GetRow(); }
// Find searches the twin's own columns, not the overridden Column, so the condition names the
// twin's table.
void UserSelect::Where() { AddCondition().Add(Named(*this, L"CodTeam")).Add(L"=").AddLong(m_team); }

FindUserByName::FindUserByName(SDBConnect* connection, ::FindUserByName& journal)
    : UserB(connection, kAlias), m_journal(journal) {}

SDBColumn* FindUserByName::Column(int i) { return m_journal.Column(i); }
void FindUserByName::GetRow() { m_journal.GetRow(); }
void FindUserByName::Where() {
  AddCondition().Add(Named(*this, L"Name")).Add(L"=").AddParam(m_name);
  Add(L" and ").Add(Named(*this, L"CodTeam")).Add(L"=").AddLong(m_team);
}

}  // namespace VEXOCloud

// Bases are constructed before members: ReDirectDB's constructor gets a reference to an m_cloud
// that does not exist yet and may not use it.
UserSelect::UserSelect(SDBConnect* connection, std::int32_t team)
    : Journal::UserB(connection, kAlias), ReDirectDB(*this, m_cloud), m_cloud(connection, *this) {
  m_cloud.m_team = team;
}

SDBColumn* UserSelect::Column(int i) {
  switch (i) {
    case 0:
      return Find(L"CodUser");
    case 1:
      return Find(L"Name");
    // Null from 2 on limits the selection to two columns, though the table binds more.
    default:
      return nullptr;
  }
}

FindUserByName::FindUserByName(SDBConnect* connection, std::int32_t team)
    : Journal::UserB(connection, kAlias), ReDirectDB(*this, m_cloud), m_cloud(connection, *this) {
  m_cloud.m_team = team;
}

void FindUserByName::SetName(const std::wstring& name) {
  m_name = name;
  m_cloud.m_name = name;
}

void FindUserByName::Where() { AddCondition().Add(Named(*this, L"Name")).Add(L"=").AddParam(m_name); }

std::int32_t FindUserCode(SDBConnect* connection, std::int32_t team, const std::wstring& name) {
  FindUserByName find(connection, team);
  find.SetName(name);
  // A failed Select skips the Fetch.
  if (!find.Select() || !find.Fetch()) return 0;
  find.CancelSel();
  return find.CodUser;
}
