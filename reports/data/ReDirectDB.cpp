/*
 * Routes select, fetch and cancel either to a query object in this process or, when RemoteMode is
 * set, through theSDBRemote under the journal connection's number.
 */
#include "reports/data/ReDirectDB.h"

#include "reports/data/SDBApp.h"
#include "reports/data/SDBConnect.h"

std::atomic<bool> ChosenUseCloud{false};
std::atomic<bool> ChosenUseDomain{false};
SDBRemote* theSDBRemote = nullptr;

SDBOper& ReDirectDB::LocalChoice() const { return ChosenUseDomain ? m_cloud : m_journal; }
SDBOper& ReDirectDB::RemoteChoice() const { return ChosenUseCloud || ChosenUseDomain ? m_cloud : m_journal; }

int ReDirectDB::Number() const { return m_journal.m_connection ? m_journal.m_connection->Number() : 0; }

bool ReDirectDB::Select() {
  // The SDBOper:: qualifier runs the base implementation, whatever a derived class defines.
  if (!RemoteMode) return LocalChoice().SDBOper::Select();
  if (!theSDBRemote) {
    ReportDbError(m_journal.LogName() + L" no relay for the remote selection", 0, true);
    return false;
  }
  SDBOper& chosen = RemoteChoice();
  chosen.BuildSelect();
  chosen.LogSql();
  return theSDBRemote->InitSel(Number(), chosen);
}

bool ReDirectDB::Fetch() {
  if (!RemoteMode) return LocalChoice().SDBOper::Fetch();
  // Rows land in the journal object even when the twin's statement was relayed, so callers read
  // one set of columns.
  return theSDBRemote && theSDBRemote->FetchRow(Number(), m_journal);
}

bool ReDirectDB::CancelSel() {
  if (!RemoteMode) return LocalChoice().SDBOper::CancelSel();
  return theSDBRemote && theSDBRemote->ExecuteSQL(Number(), 4, L"CancelSel");
}
