#pragma once
// The working root as the program uses it: the connection dialog's start and stop, what start-up
// reads of the root once connected, and the operator events. The root's start (sockets, data
// folders, structure files, the server link) implements it over CRoot; until that is in the
// program, NoServerRoot stands in and opens the console with no server link.
#include <atomic>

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

// Connects without a server unless aborted: nothing is linked, no event leaves.
class NoServerRoot final : public IConsoleRoot {
 public:
  explicit NoServerRoot(const std::atomic<bool>& abort) : m_abort(abort) {}
  bool Start(const vexo::RootStartArgs&) override { return !m_abort.load(); }
  void Stop() override {}
  ConnectResult Connected() const override { return {}; }
  bool Event(const CJourRecord&) override { return false; }

 private:
  const std::atomic<bool>& m_abort;
};
