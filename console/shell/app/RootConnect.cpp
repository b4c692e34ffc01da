#include "console/shell/app/RootConnect.h"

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
  // The configuration console's mark comes with the server's configuration message; the root
  // does not keep it yet, so the console starts in work mode.
  return result;
}

bool RootConnect::Event(const CJourRecord& record) { return m_root.Event(record); }
