#include "console/app/RootConnect.h"

#include "console/model/Root.h"

bool RootConnect::Start(const vexo::RootStartArgs& args) {
  // The dialog's auto-load check box is the root's "load changes without asking".
  return m_root.Start(args.autoLoad, args.remote, args.index, args.user, args.password, args.connection,
                      args.profile);
}

void RootConnect::Stop() { m_root.Stop(); }

ConnectResult RootConnect::Connected() const {
  ConnectResult result;
  result.linked = true;
  result.useDomain = m_root.UseDomain;
  // The server marks its configuration console with the administrator bit of the mode word.
  result.configConsole = m_root.m_serverState.Administrator();
  return result;
}

bool RootConnect::Event(const CJourRecord& record) { return m_root.Event(record); }
