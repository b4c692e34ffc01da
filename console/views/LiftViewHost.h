#pragma once
// What a lift view needs of the console around it: the structure and its current point, the
// console mode, the alarm list, the application's broadcasts and timers, and the openers of the
// windows and tools that other parts of the console own. The frame gives one host to all its
// lift views; tests give a recording one. GUI thread only.
#include <cstdint>
#include <string>

class CLift;
class CHome;
class CPunct;
class CRootB;

namespace vexo {

class IAlarmList;

class LiftViewHost {
 public:
  virtual ~LiftViewHost() = default;

  // The structure: its dispatch points in order.
  virtual CRootB& Root() = 0;
  virtual CPunct* CurrentPunct() const = 0;
  // Makes the point the structure's current one (the root's SetCurObject).
  virtual void SetCurrentPunct(CPunct& point) = 0;
  // 1 settings, 2 work, 3 configuration console.
  virtual int Mode() const = 0;
  // The lifts in alarm and the blink phase.
  virtual const IAlarmList& Alarms() const = 0;
  // The option that also stops writing the operational journal when sound is forbidden.
  virtual bool StopsJournalToo() const = 0;

  // Broadcasts to every open lift view.
  virtual void RedrawLift(CLift& lift) = 0;
  virtual void RedrawTitleTabs() = 0;
  // Timer 2 of the main frame, one shot of 100 ms: repaints the current lift, ending its flash.
  virtual void StartFlashTimer() = 0;
  // Renews the title of the address tree or the journal view when one of them has the keyboard
  // focus; false when neither has it (the view renews its own).
  virtual bool RefreshFocusedTitle() = 0;
  // The root's caption for a view titled so.
  virtual std::wstring Caption(const std::wstring& title) const = 0;
  // Thread message 0x8056 to the GUI thread, which hands it to the lift views.
  virtual void PostViewRightClick(bool tabHit, int screenX, int screenY) = 0;

  // The lift control window for a monitored lift.
  virtual void OpenDrivLift(CLift& lift) = 0;
  // The lift dynamics panel.
  virtual void ShowDynamics(CLift& lift) = 0;
  // The map at a place.
  virtual void OpenMap(double latitude, double longitude) = 0;
  // Command 34036's work on the alarm list: the point's lifts dropped and redrawn, its sound and
  // blinking off, its tree item collapsed under the journal option.
  virtual void RemovePunctLifts(CPunct& point) = 0;
  // Command 34035's tree step: expands the point's item when the address tree is open.
  virtual void ExpandTreeItem(CPunct& point) = 0;
  // In the configuration console the root's derived structures follow every relayout.
  virtual void RebuildRoot() = 0;
  // The lift editor (modal); true when it ended with OK. False while there is none.
  virtual bool EditLift(CLift& lift) = 0;
  // Renews the lift's item text in the address tree when the tree is open.
  virtual void RefreshTreeItem(CLift& lift) = 0;
};

// The windows and tools of the lift commands that other parts of the console build (journal
// selections, editors, unit tools, dialogs): a command without an opener is disabled.
class ILiftOpener {
 public:
  virtual ~ILiftOpener() = default;
  virtual bool CanOpen(int command) const = 0;
  // The lift is the view's current one; null only for the commands that take none.
  virtual void Open(int command, CLift* lift) = 0;
};

}  // namespace vexo
