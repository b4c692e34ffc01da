#pragma once
// What the lift control window does with its lift, without the window: the commands, the outputs,
// the voice link with its timers and the journal events, and the rules that enable its controls.
// The window forwards its buttons, timers and messages here and shows what it is told. GUI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/lifttools/drivlift/DrivRules.h"
#include "console/shell/ConnectPorts.h"

namespace vexo::drivlift {

// The dispatch server's operations on the lift.
class IDrivServer {
 public:
  virtual ~IDrivServer() = default;
  virtual bool OnGGS(std::uint32_t target) = 0;
  virtual bool OffGGS() = 0;
  virtual bool SubscripDial(std::uint32_t on) = 0;
  virtual bool MngOutput(std::uint8_t value, std::span<const std::uint8_t> data) = 0;
  virtual bool TestGGS() = 0;
  // The lift's own operations (which ask the server in their turn).
  virtual bool GradOff() = 0;
  virtual bool PostponeMaintenance() = 0;
  virtual bool CleanErr() = 0;
};

// The console around the window: journal, boxes, sound and the voice device.
class IDrivConsole {
 public:
  virtual ~IDrivConsole() = default;
  // An operator event of the lift (kind 3 unless given).
  virtual void Journal(std::uint32_t code, const std::wstring& text, int kind = 3) = 0;
  // The console's text of an event code.
  virtual std::wstring EventText(std::uint32_t code) const = 0;
  // The password entry of a mode; true on OK with a matching password.
  virtual bool AskPassword(int mode) = 0;
  virtual bool AskYesNo(const std::wstring& text) = 0;
  virtual void Inform(const std::wstring& text) = 0;
  // The reason dialog at the end of a talk; none when cancelled.
  virtual std::optional<std::wstring> AskReason() = 0;
  virtual void PlaySound(int resource) = 0;
  virtual void Beep() = 0;
  // The voice device (sound card or serial device, as the console is set up).
  virtual void VoiceStart() = 0;
  virtual void VoiceStop() = 0;
  // The console-wide voice-idle flag.
  virtual void SetVoiceIdle(bool idle) = 0;
  // A failed start of the voice device, to log and show.
  virtual void ReportError(const std::wstring& text) { (void)text; }
  // The console-wide talk direction (kListen or kTalk) and the push-to-talk hint that goes with
  // the current one.
  virtual void SetTalkDirection(std::int32_t direction) { (void)direction; }
  virtual std::wstring TalkHint() const { return {}; }
  // Whether the push-to-talk key is held down.
  virtual bool TalkKeyDown() const { return false; }
  // The lift's marks: viewed by the operator, and its react-only-to-calls flag.
  virtual void MarkViewed() {}
  virtual void SetOnlyCall(bool on) { (void)on; }
  // The car's drive switch-ons a scan received (null when not reported).
  virtual void KeepDriveTimes(const OleDate& mainDrive, const OleDate& doorDrive) {
    (void)mainDrive;
    (void)doorDrive;
  }
  // The lift's tools and windows the console opens for it, by the lift menus' command numbers;
  // a command the console has no window for cannot open.
  virtual bool CanOpenTool(int command) const {
    (void)command;
    return false;
  }
  virtual void OpenTool(int command) { (void)command; }
  // Blocks the window's thread for the time (the voice device's settling).
  virtual void Pause(int milliseconds) { (void)milliseconds; }
  // A line of the console's main log.
  virtual void LogLine(const std::wstring& text) { (void)text; }
  // The console's short-form option, which chooses the form of the next opening.
  virtual void SetShortForm(bool on) { (void)on; }
};

// Timer ids of the window.
inline constexpr int kTimerOpen = 0, kTimerTalk = 1, kTimerPanel = 2, kTimerAutoLink = 3,
                     kTimerPushToTalk = 4;
// Dialog results.
inline constexpr int kEndClosed = 2, kEndPostponed = 1022, kEndFaultsReset = 1023;
// Voice targets.
inline constexpr std::uint32_t kMachineRoom = 0, kCabin = 1;
inline constexpr std::uint32_t kPit = 253;

// An output as the window shows it.
struct OutputDef {
  bool defined = false;
  bool disabled = false;
  bool insLog = false;
  std::wstring shortOn, longOn, shortOff, longOff;
};
struct OutputView {
  std::wstring text;
  bool usable = false;
  bool enabled = false;
  bool showOnIcon = false;
};
// The button of output A (index 0, "1") or B (index 1, "2").
OutputView ViewOutput(const OutputDef& def, int index, bool on, bool subscribed, bool right);

struct DrivSettings {
  std::int32_t typ = 0;
  std::int32_t unitType = 0;
  std::int32_t onLift = 0;
  std::int32_t timeGGS = 0;
  std::int32_t timeDriv = 0;
  bool canSmoothOff = false;
  bool remoteLink = true;
  bool askReason = false;
  bool fixedReaction = false;  // the react-only-to-calls control is disabled
  bool voiceTest = false;      // the unit's voice path is tested when the window opens
  bool serialVoice = false;    // the voice goes through the serial voice device
  bool directTalk = false;     // a click on the direct-talk button switches the direction
  bool openCamera = false;     // the lift's camera opens with the window
  bool enlarged = false;       // the enlarged interface: fonts half as large again
};

// Which controls of the window are enabled.
struct Enabling {
  bool cabin = false, machineRoom = false, intercoms = false;
  bool execute = false, postpone = false, refresh = false, close = false, commands = false;
  bool resetFaults = false, reaction = false, shortFormItem = false;
  bool endVoice = false;
};

class DrivSession {
 public:
  DrivSession(const DrivSettings& settings, const DrivRights& rights, IDrivServer& server,
              IDrivConsole& console, vexo::IDialogTimers& timers);

  const DrivSettings& Settings() const { return m_settings; }
  std::array<std::wstring, 4> Commands() const;
  // The enabling of the idle window (on) or of a window in a voice link (off).
  Enabling ComputeEnabling(bool on) const;
  Enabling CurrentEnabling() const { return ComputeEnabling(!m_inVoice); }

  // Timer 0: the opening's journal event, the voice test and the panel timer.
  void OnOpenTimer();
  void OnTimer(int id);
  // The command box's "Выполнить"; true when the window is to close with the result.
  bool Execute(int index);
  // The stop button; only for a user who may switch the lift off.
  void Stop();
  // An output button: asks, sends and journals; the caller refreshes the button.
  void ClickOutput(int index, const OutputDef& def, bool on);
  // "Отложить обслуживание": only a lift with a fault; true when the window closes (1022).
  bool Postpone(bool hasFault);
  // "Сброс неисправностей" and Delete; true when the window closes (1023).
  bool ResetFaults();
  // "Обновить состояние".
  void Refresh();
  // React-only-to-calls: the flag the lift had when the window opened, the button's toggle (its
  // new text), and the journal event written when the window goes if the flag changed.
  void InitReaction(bool onlyCall) { m_onlyCall = m_onlyCallAtOpen = onlyCall; }
  bool OnlyCall() const { return m_onlyCall; }
  std::wstring ToggleReaction();
  static std::wstring ReactionText(bool onlyCall);
  void OnDestroy();

  // A voice link from this window: the cabin, the machine room or an intercom (its number and its
  // box text).
  void StartVoice(std::uint32_t target, const std::wstring& intercomText = {});
  // The short form's link with the lift pit, which counts as no talk with the cabin.
  void StartPitVoice();
  // The end button (and Escape).
  void EndVoice();
  // The server could not open the link.
  void OnVoiceFailed();
  // First data: the automatic link of a dispatcher call, when the point wants one.
  void OnFirstData(bool callDue, bool pointAutoLink, bool passesFilter, const CFaultBits& faults,
                   bool eventFlag);
  // Closing; false while a voice link is on (nothing happens then).
  bool Close();
  // "Перейти на сокращённую форму окна управления": the next opening is the short form and this
  // window closes; during a voice link nothing happens.
  bool SwitchToShortForm();

  // The video-phone button: its program starts, and a dispatcher call the unit is not already
  // answering gets a two-second cabin link, which wakes the cabin's video phone.
  void VideoPhone(bool callDue);
  // Push-to-talk polling (timer 4): the key held down talks, released listens.
  void PollTalkKey();

  bool InVoice() const { return m_inVoice; }
  // During a sound-card link the direct-talk button stands in the level meter's place.
  bool DirectShown() const { return m_directShown; }
  // The direct-talk button's text of the current direction.
  const std::wstring& DirectText() const { return m_directText; }
  bool VoiceUsed() const { return m_voiceUsed; }
  std::int32_t TalkSeconds() const { return m_talkSeconds; }
  std::int32_t PanelSeconds() const { return m_panelSeconds; }
  // The end button's text: what it ends, or "Выключить ГГС" when idle.
  const std::wstring& EndText() const { return m_endText; }
  std::int32_t LastTarget() const { return m_lastTarget; }
  std::optional<int> Result() const { return m_result; }
  bool Subscribed() const { return m_subscribed; }

 private:
  // False when the voice device could not start: the window stays idle.
  bool VoiceOn();
  void VoiceOff();
  void EndLink(bool talkLimit, bool panelLimit);

  DrivSettings m_settings;
  DrivRights m_rights;
  IDrivServer& m_server;
  IDrivConsole& m_console;
  vexo::IDialogTimers& m_timers;
  bool m_inVoice = false;
  bool m_voiceUsed = false;
  bool m_subscribed = false;
  std::int32_t m_talkSeconds = 0;
  std::int32_t m_panelSeconds = 0;
  std::int32_t m_lastTarget = 1;
  std::uint32_t m_autoTarget = kCabin;
  std::wstring m_endText = L"Выключить ГГС";
  bool m_onlyCall = false, m_onlyCallAtOpen = false;
  bool m_directShown = false;
  std::int32_t m_direction = kListen;
  std::wstring m_directText;
  std::optional<int> m_result;
};

}  // namespace vexo::drivlift
