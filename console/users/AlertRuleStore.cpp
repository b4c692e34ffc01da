/*
 * Hands out the alert record for editing in place, then marks it modified before saving or
 * creating its XML.
 */
#include "console/users/AlertRuleStore.h"

#include "console/users/TabUserDisp.h"

namespace vexo {

CEventMsg& AlertRuleStore::Rule() { return m_alert; }

void AlertRuleStore::SaveRule(bool existing) {
  m_alert.m_modified = true;
  if (existing)
    m_alert.XMLSave();
  else
    m_alert.XMLCreate();
}

}  // namespace vexo
