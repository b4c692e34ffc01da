#pragma once
// The switch that runs one report query against either schema: the journal object itself or its
// cloud twin (a query object of the same name over the cloud tables, whose rows land in the
// journal object's columns), locally over ODBC or, in remote mode, relayed through the dispatch
// server. The modes are set once, before the connections open.
#include <atomic>
#include <string>

#include "reports/data/SDBOper.h"

// The chosen connection's settings, kept by the connection start-up.
extern std::atomic<bool> ChosenUseCloud;
extern std::atomic<bool> ChosenUseDomain;

// The road of relayed statements: the dispatch server runs the statement text and sends the rows
// back. Installed by the report client in remote mode; any thread that runs queries calls it.
class SDBRemote {
 public:
  virtual ~SDBRemote() = default;
  // Starts the selection of the object's built statement on the server's connection `number`;
  // false when it could not be sent or the server refused it (the relay has logged why).
  virtual bool InitSel(int number, SDBOper& chosen) = 0;
  // The next row into the object's columns; false at the end or on a failure.
  virtual bool FetchRow(int number, SDBOper& into) = 0;
  // An operation on the server's connection (4: close the cursor).
  virtual bool ExecuteSQL(int number, int operation, const std::wstring& text) = 0;
};
extern SDBRemote* theSDBRemote;

class ReDirectDB {
 public:
  // `journal` is the query object itself, `cloud` its twin on the same connection.
  ReDirectDB(SDBOper& journal, SDBOper& cloud) : m_journal(journal), m_cloud(cloud) {}

  bool Select();
  bool Fetch();
  bool CancelSel();

  // The object that runs locally: the twin on a domain connection, else the journal object.
  SDBOper& LocalChoice() const;
  // The object whose statement is relayed: the twin on a cloud or domain connection.
  SDBOper& RemoteChoice() const;

 private:
  int Number() const;

  SDBOper& m_journal;
  SDBOper& m_cloud;
};
