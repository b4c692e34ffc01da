#pragma once
// A notification rule's store that keeps the rule in memory and records each save.
#include <string>
#include <vector>

#include "console/model/EventMsg.h"
#include "console/shell/NotifyRule.h"

namespace shelltest {

class RuleStore : public vexo::IAlertRuleStore {
 public:
  CEventMsg& Rule() override { return rule; }
  void SaveRule(bool existing) override { saves.push_back(existing ? "save existing" : "create new"); }
  bool ExcludesSmsAndSip() const override { return excludes; }
  CEventMsg rule;
  std::vector<std::string> saves;
  bool excludes = false;
};

}  // namespace shelltest
