#pragma once
// The main frame's close without the window: the questions first, so that a Cancel leaves the
// console working (clock, event drain, refresh and tool port still running); then the stop of
// the frame's work, the operator's exit event and the stop of the root. GUI thread.
#include <chrono>
#include <string>

enum class CloseAnswer { kYes, kNo, kCancel };

class ICloseParts {
 public:
  virtual ~ICloseParts() = default;
  virtual CloseAnswer AskYesNoCancel(const std::wstring& text) = 0;
  virtual void SaveLiftParams() = 0;  // on the server
  virtual void RebuildRoot() = 0;
  virtual void SaveStructure() = 0;
  virtual void KillClockTimer() = 0;       // timer 1
  virtual void StorePanelPlacement() = 0;  // the open state panel's, under "LockPanoraDlg"
  virtual void Disconnect() = 0;           // the frame's work: timers 0, 4, 5, tool port, refresh
  // The operator event of code 2 (flags 3, class 0, no lift, no fault bits).
  virtual void SendExitEvent(const std::wstring& text) = 0;
  virtual void Log(const std::wstring& text) = 0;
  virtual void Sleep(std::chrono::milliseconds time) = 0;
  // Stops the server connection, releases the structure document and sets the closing flag.
  virtual void StopRoot() = 0;
  virtual void CloseWindow() = 0;
};

struct CloseState {
  int mode = 2;
  bool byServer = false;  // the remote link's stop request ordered the close
  bool liftParamsChanged = false;
  bool structureModified = false;  // the root or the users table
  std::wstring exitText;           // the event text of code 2
  std::wstring structName;
};

// True when the console closed; false when the operator cancelled at a question.
bool CloseMainFrame(ICloseParts& parts, const CloseState& state);
