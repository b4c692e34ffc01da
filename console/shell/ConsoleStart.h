#pragma once
// The start of the console on one connection entry and its stop: what the program's start-up
// asks of the root's start routine. The root's start (sockets, data folders, structure files,
// the server link) implements it; until it is built, NoServerStart stands in and opens the
// console with no server link. Called on the GUI thread; Start may run on a worker, abort set
// from another thread.
#include <atomic>
#include <string>

class CJourRecord;

struct ConnectRequest {
  int entry = 0;          // position in the connection list
  std::wstring password;  // the switch w, or what a restart handed over
  bool automatic = true;  // connect without asking (false after repeated restarts)
};

struct ConnectResult {
  bool connected = false;
  bool linked = false;         // a server link exists (direct or remote)
  bool remote = false;         // the remote link rather than a server on this computer
  bool configConsole = false;  // the server marks this console as its configuration console
  bool useDomain = false;      // some connection entry has "UseDomain" on
};

class IConsoleStart {
 public:
  virtual ~IConsoleStart() = default;
  virtual ConnectResult Start(const ConnectRequest& request, std::atomic<bool>& abort) = 0;
  // An operator event to the dispatch server; whether it was sent.
  virtual bool Event(const CJourRecord& record) = 0;
  // Stops the server link; the root keeps its tree.
  virtual void Stop() = 0;
};

// Opens the console without a server: nothing is connected, no event leaves.
class NoServerStart : public IConsoleStart {
 public:
  ConnectResult Start(const ConnectRequest& request, std::atomic<bool>& abort) override;
  bool Event(const CJourRecord& record) override;
  void Stop() override {}
};
