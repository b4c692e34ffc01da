#pragma once
// The configuration editors and statistics windows that the group view and the address tree
// open: a modal dialog per method, true when it ended with OK (the editor has then stored what it
// changed). The console gives the editors it has; one it lacks answers false. GUI thread only.
#include <memory>
#include <optional>
#include <string>

class CGroupB;
class CHomeB;
class CLift;
class CPunctB;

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

  // A new dispatch point (EditPult): on OK it is the root's last child with its element.
  virtual bool NewPult(std::unique_ptr<CPunctB>) { return false; }
  virtual bool EditPult(CPunctB&) { return false; }
  // A new house (EditHouse): on OK the editor has checked the name, made the element and
  // appended the house to its street.
  virtual bool NewHouse(std::unique_ptr<CHomeB>) { return false; }
  virtual bool EditHouse(CHomeB&) { return false; }
  // One name (EditNode) under the caption, preset; the text on OK.
  virtual std::optional<std::wstring> EditNode(const std::wstring&, const std::wstring&) {
    return std::nullopt;
  }
  // A new lift (EditLift in its new mode); the caller attaches it after OK.
  virtual bool NewLift(CLift&) { return false; }
  // The subnet and line controller of the house's locally addressed lifts (SetSubnetUMOfHome).
  virtual bool SetSubnetUMOfHome(CHomeB&) { return false; }
  // The lift's extra parameters (ParamLift).
  virtual bool ParamLift(CLift&) { return false; }
};

}  // namespace vexo
