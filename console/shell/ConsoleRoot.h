#pragma once
// The working root as the program uses it: the connection dialog's start and stop, what start-up
// reads of the root once connected, and the operator events. RootConnect implements it over
// CRoot; tests give doubles.
#include "console/shell/ConnectPorts.h"

class CJourRecord;

// What start-up learns of the connect after the connection dialog ended with OK.
struct ConnectResult {
  bool linked = false;         // a server link exists (direct or remote)
  bool configConsole = false;  // the server marks this console as its configuration console
  bool useDomain = false;      // some connection entry has "UseDomain" on
};

class IConsoleRoot : public vexo::IConnectRoot {
 public:
  virtual ConnectResult Connected() const = 0;
  // An operator event to the dispatch server; whether it was sent. Any thread.
  virtual bool Event(const CJourRecord& record) = 0;
};
