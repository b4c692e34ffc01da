#pragma once
// The configuration editors and statistics windows that the group view opens: a modal dialog per
// method, true when it ended with OK (the editor has then stored what it changed). The console
// gives the editors it has; one it lacks answers false. GUI thread only.
class CGroupB;
class CLift;

namespace vexo {

class IEditors {
 public:
  virtual ~IEditors() = default;
  // The group's parameters (CEditGroup). New mode: the group is the caller's, already in its
  // parent's list; on OK the editor has entered it (its element created and written).
  virtual bool EditGroup(CGroupB& group, bool isNew) = 0;
  // The lift's extra inputs (CListCustomSost) and outputs (CDialOut), captioned with its address.
  virtual bool ListCustomSost(CLift& lift) = 0;
  virtual bool DialOut(CLift& lift) = 0;
  // The lift parameters in change mode.
  virtual bool EditLift(CLift& lift) = 0;
  // The drive statistics as a report (CStatLift) and as a chart (CGrafStatictic).
  virtual bool StatLift(CLift& lift) = 0;
  virtual bool GrafStatictic(CLift& lift) = 0;
};

}  // namespace vexo
