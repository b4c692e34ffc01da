/*
 * Closes in two stretches: questions that can still end it with false, then a fixed teardown that
 * ends with true. A close ordered by the server skips the questions. It also skips the exit event
 * and the one-second wait.
 */
#include "console/shell/CloseSequence.h"

#include <cstdint>

#include "platform/resources/Resources.h"

namespace {

std::wstring Res(std::uint32_t id) { return vexo::LoadResString(id).value_or(L"S" + std::to_wstring(id)); }

}  // namespace

bool CloseMainFrame(ICloseParts& parts, const CloseState& state) {
  if (!state.byServer) {
    if (state.mode == 1 && state.liftParamsChanged) {
      switch (parts.AskYesNoCancel(Res(34333))) {
        case CloseAnswer::kCancel:
          return false;
        case CloseAnswer::kYes:
          parts.SaveLiftParams();
          break;
        case CloseAnswer::kNo:
          break;
      }
    }
    if (state.mode == 3 && state.structureModified) {
      // The rebuild comes before the question, so it has been done even when the answer is No or
      // Cancel.
      parts.RebuildRoot();
      switch (parts.AskYesNoCancel(Res(33225))) {
        case CloseAnswer::kCancel:
          return false;
        case CloseAnswer::kYes:
          parts.SaveStructure();
          break;
        case CloseAnswer::kNo:
          break;
      }
    }
  }
  parts.KillClockTimer();
  parts.StorePanelPlacement();
  parts.Disconnect();
  if (!state.byServer) {
    parts.SendExitEvent(state.exitText + L" - " + state.structName);
    parts.Log(L"Stop");
    parts.Sleep(std::chrono::milliseconds(1000));  // the event leaves before the link closes
  } else {
    parts.Log(L"Stop (from server)");
  }
  parts.StopRoot();
  parts.CloseWindow();
  return true;
}
