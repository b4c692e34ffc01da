/*
 * Decides from a rule's option and event code whether it concerns one lift; the notifying test
 * narrows that answer, so a code added to the switch reaches both.
 */
#include "console/model/EventMsg.h"

bool CEventMsg::IsAlarmCode() const {
  if (Flags & kFlagServerErrors) return false;
  if (NumMsg >= 47) return true;
  switch (NumMsg) {
    case 8:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 30:
    case 36:
    case 39:
    case 40:
    case 44:
    case 45:
      return true;
    default:
      return false;
  }
}

bool CEventMsg::IsAlarmCodeNotify() const { return IsAlarmCode() && NumMsg != 36 && NumMsg != 44; }
