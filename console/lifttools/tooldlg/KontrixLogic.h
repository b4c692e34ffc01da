#pragma once
// The inputs check of one lift unit of type 6 (the ДВТ model): its 35 discrete inputs, asked for
// every 15 s once the unit has identified itself. The dialog shows what this holds and does what
// it is told; the logic needs no widgets. GUI thread.
//
// Answers are outside input: a short inputs answer reads its missing bytes as 0, a marked
// identification (the unit did not answer) is ignored and the 10-s time-out runs on.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/link/lu/MesLU.h"
#include "console/shell/ConnectPorts.h"

class CLift;

namespace vexo::tooldlg {

class KontrixLogic {
 public:
  static constexpr int kInputs = 35;
  static constexpr int kFirstControl = 1179, kLastLabelled = 1210, kLastControl = 1213, kTimeControl = 16000;
  static constexpr int kTemplate = 16102;
  // Timers: the identification asked again, the unit's time to identify itself, the inputs.
  static constexpr int kTimerAsk = 0, kTimerNoAnswer = 1, kTimerInputs = 2;
  static constexpr int kAskMs = 2000, kNoAnswerMs = 10000, kInputsMs = 15000;
  static constexpr std::int32_t kUnitType = 6;
  static constexpr std::uint8_t kHeader = 16;

  class IHost {
   public:
    virtual ~IHost() = default;
    // A message box with the error icon, then the dialog closes as Cancel does.
    virtual void FailAndClose(const std::wstring& text) = 0;
    // The controls from the data: checks, labels and the time text.
    virtual void ShowInputs() = 0;
  };
  // now: the local time as "%H:%M.%S".
  KontrixLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<std::wstring()> now);

  // "Kontrix - <address> (s:u:l:a)".
  std::wstring Caption() const;
  // Sends the identification and the inputs request and starts the first two timers.
  void Open();
  void OnTimer(int id);
  void OnAnswer(const CMesLU& mes);

  // Indicator k (control 1179 + k) from the lift's inputs record.
  std::array<bool, kInputs> Checks() const;
  // Input D26: the Д labels (set) or the D labels (clear).
  bool CyrillicLabels() const;
  const std::wstring& TimeText() const { return m_time; }

  // The text of control 1179 to 1210 in a label set, of 1211 to 1213 always; the template's own
  // texts are the Д set's except for control 1203.
  static std::wstring Label(int control, bool cyrillic);
  static std::wstring TemplateText(int control);

 private:
  void Ask(bool withIdentification);

  CLift& m_lift;
  IDialogTimers& m_timers;
  IHost& m_host;
  std::function<std::wstring()> m_now;
  std::wstring m_time;
};

}  // namespace vexo::tooldlg
