#pragma once
// The connection dialog's start and stop over the working root; the only caller of CRoot::Start.
#include "console/shell/ConsoleRoot.h"

class CRoot;

class RootConnect final : public IConsoleRoot {
 public:
  explicit RootConnect(CRoot& root) : m_root(root) {}
  bool Start(const vexo::RootStartArgs& args) override;
  void Stop() override;
  ConnectResult Connected() const override;
  bool Event(const CJourRecord& record) override;

 private:
  CRoot& m_root;
};
