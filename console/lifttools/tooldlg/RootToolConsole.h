#pragma once
// The tool dialogs' console over the structure root: a lift's subnet from the root's lift index
// and the subscription through the root's server operation, which raises what it raises. GUI
// thread, as the root.
#include "console/lifttools/tooldlg/ToolRegistry.h"

class CRoot;

namespace vexo::tooldlg {

class RootToolConsole final : public IToolConsole {
 public:
  explicit RootToolConsole(CRoot& root) : m_root(root) {}
  std::optional<std::int32_t> LiftSubnet(std::uint32_t lift) override;
  void SubscripMsg(std::uint32_t lift, bool on) override;

 private:
  CRoot& m_root;
};

}  // namespace vexo::tooldlg
