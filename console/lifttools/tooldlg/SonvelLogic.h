#pragma once
// The loudspeaker-link quality test of a sixth-generation lift unit: the unit measures its voice
// channel by itself against a criterion in percent kept in its NVRAM (byte 10, 0 switches the
// measurement off). This checks that the unit can do it, reads the criterion and the measured
// values, asks for a measurement and plans the criterion's save, which a worker writes and waits
// for. The dialog shows what this holds and does what it is told; the logic needs no widgets.
// GUI thread.
//
// Answers are outside input: a values answer with fewer groups reads its missing bytes as 0, an
// NVRAM answer that is not the read of word 8 is ignored.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "console/lifttools/tooldlg/UnitRequests.h"
#include "console/shell/ConnectPorts.h"

class CLift;

namespace vexo::tooldlg {

class SonvelLogic {
 public:
  static constexpr int kTemplate = 2102;
  static constexpr int kCriterionEdit = 3000, kMeasuredEdit = 3001, kAverageEdit = 3002, kAttemptsEdit = 3003;
  static constexpr int kMeter = 3004, kEnabledBox = 3005, kMeasureButton = 3006, kSaveButton = 3007,
                       kReadButton = 3008;
  // Timers: the spinner while the unit is asked, the identification asked again, the capability
  // asked again.
  static constexpr int kTimerSpin = 1, kTimerIdent = 2, kTimerCapability = 3;
  static constexpr int kSpinMs = 500, kAskMs = 5000, kSpinTicks = 26;
  static constexpr std::uint8_t kHeader = 8, kNvramHeader = 16;
  static constexpr std::uint32_t kCriterionByte = 10;
  static constexpr int kDefaultCriterion = 50;

  class IHost {
   public:
    virtual ~IHost() = default;
    // A message box with the error icon, then the dialog closes as Cancel does.
    virtual void FailAndClose(const std::wstring& text) = 0;
    virtual void SetCaption(const std::wstring& text) = 0;
    // The four edits, the check box and the meter from the data.
    virtual void ShowValues() = 0;
    virtual void EnableButton(int control, bool on) = 0;
    virtual void Beep() = 0;
  };
  // A request to the lift's unit under a packet header value; none given: SendToUnit.
  using Send = std::function<bool(std::uint8_t header, const UnitRequest&)>;
  // mayTune: the operator holds right 2 or 13 on the lift.
  SonvelLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool()> mayTune, Send send = {});

  // "Sonvel" and the lift's address text.
  std::wstring Caption() const;
  // Disables the buttons, asks for the identification and starts the spinner and its repeat.
  void Open();
  void OnTimer(int id);
  void OnAnswer(const CMesLU& mes);

  // Check box 3005 clicked into the state `ticked`.
  void OnEnabledClicked(bool ticked);
  // The meter's criterion marker was dragged to `value`.
  void OnCriterionDragged(int value);
  void OnMarkerMoved();
  void OnReadValues();
  void OnMeasure();

  // The bytes to write for the save and the text to show once the unit took them; nothing when
  // the operator refused to switch the NVRAM table on. ask: a Yes/No question, true for Yes.
  struct SavePlan {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
    std::wstring done;
  };
  std::optional<SavePlan> PlanSave(const std::function<bool(const std::wstring&)>& ask) const;
  // The unit acknowledged the save's writes.
  void Saved(const SavePlan& plan);

  int Criterion() const { return m_criterion; }
  int Measured() const { return m_measured; }
  int Average() const { return m_average; }
  int Attempts() const { return m_attempts; }
  bool MeasurementEnabled() const { return m_enabled; }
  bool SaveAllowed() const { return m_saveAllowed; }
  bool Word8Known() const { return m_word8Known; }

 private:
  bool Ask(std::uint8_t header, const UnitRequest& request);
  void AskIdentification();
  void AskQuality(std::uint8_t command, std::optional<std::uint8_t> data = std::nullopt);
  void StopTimers();
  void Fail(const std::wstring& text);
  void ApplyEnabledRule();
  void AllowSave();

  CLift& m_lift;
  IDialogTimers& m_timers;
  IHost& m_host;
  std::function<bool()> m_mayTune;
  Send m_send;

  int m_criterion = 0, m_measured = 0, m_average = 0, m_attempts = 0;
  bool m_enabled = false;
  bool m_identified = false, m_selfCheck = false, m_capabilityHandled = false, m_supported = false;
  bool m_word8Known = false;
  std::uint8_t m_word8High = 0;
  bool m_saveAllowed = false;
  bool m_closed = false;
  int m_spinner = 0;
};

}  // namespace vexo::tooldlg
