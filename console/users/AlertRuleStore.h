#pragma once
// A user's alert subscription as the notification window edits it: the window works on the
// record's event part and saves through here into the users document. GUI thread.
#include "console/shell/NotifyRule.h"

class CAlertMsg;

namespace vexo {

class AlertRuleStore final : public IAlertRuleStore {
 public:
  // excludesSmsAndSip: the connection in use (the cloud's) sends neither SMS nor SIP calls.
  AlertRuleStore(CAlertMsg& alert, bool excludesSmsAndSip) : m_alert(alert), m_excludes(excludesSmsAndSip) {}
  CEventMsg& Rule() override;
  // Modified, then the element rewritten; a new rule makes its elements (and its user's list's
  // when there is none yet). ErrorXML when they cannot be made.
  void SaveRule(bool existing) override;
  bool ExcludesSmsAndSip() const override { return m_excludes; }

 private:
  CAlertMsg& m_alert;
  bool m_excludes;
};

}  // namespace vexo
