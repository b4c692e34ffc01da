#pragma once
// The lift control window's pure rules: who may do what, what the command box offers, what the
// sensor lamps show, which states the list keeps and which voice link starts by itself. Plain
// values in, plain values out; any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/link/lu/FaultBits.h"
#include "platform/time/OleDate.h"

namespace vexo::drivlift {

// Right codes the window checks.
inline constexpr int kRightControl = 1, kRightSettings = 2, kRightVoice = 3, kRightOut1 = 4, kRightOut2 = 5,
                     kRightSwitchOff = 6, kRightSwitchOn = 7, kRightResetFaults = 22;

// The user's rights on one lift: right k is held when the masks of rights 1, 2 and k together
// share a group with the lift, so rights 1 and 2 grant every other.
class DrivRights {
 public:
  DrivRights(std::function<std::uint32_t(int)> mask, std::int32_t access)
      : m_mask(std::move(mask)), m_access(static_cast<std::uint32_t>(access)) {}
  bool Holds(int code) const {
    return ((m_mask(kRightControl) | m_mask(kRightSettings) | m_mask(code)) & m_access) != 0;
  }

 private:
  std::function<std::uint32_t(int)> m_mask;
  std::uint32_t m_access;
};

// "Лифт", "Эскалатор", "Траволатор", "Подъемник"; "????" for another type.
std::wstring TypText(std::int32_t typ);

// The command box: always four items, an empty text where the user may not use the command so
// that the indexes stay fixed (0 none, 1 switch on, 2 switch off, 3 smooth switch-off).
std::array<std::wstring, 4> CommandItems(std::int32_t typ, std::int32_t onLift, bool canSmoothOff,
                                         const DrivRights& rights);
// Whether switching on is offered at all: the console allows it for ordinary lifts, or the lift
// is of another type, and the user holds right 7.
bool MaySwitchOn(std::int32_t typ, std::int32_t onLift, const DrivRights& rights);

// What the unit's records light. Bits are numbered as the fault-bit record's: bit n is bit n mod 6
// of byte n div 6.
struct SensorInput {
  std::int32_t unitType = 0;
  std::array<std::uint8_t, 36> sensor{};
  std::size_t sensorCount = 0;  // 8: the long form, which shows no short lamps
  std::array<std::uint8_t, 4> shaft{};
  CFaultBits faults;
};
struct Lamps {
  // In control order: ВП, СТОП1, СТОП2, ДК1, ДК2, РКД, РОД, РЗД, РД, АБЛ, МП, ВЫЗОВ, УКСЛ, ДШ.
  std::array<bool, 14> shortForm{};
  std::array<bool, 35> inputs{};  // D1 to D35, type 6 only
  std::array<bool, 4> user{};     // User1 to User4
  bool out1 = false, out4 = false;
};
inline constexpr std::int32_t kUnitInputs = 6;  // the unit type that has D1 to D35
inline constexpr std::size_t kLongSensorForm = 8;
inline constexpr std::size_t kLampCall = 11, kLampShaft = 13;
bool SensorBit(const std::array<std::uint8_t, 36>& record, int bit);
Lamps ComputeLamps(const SensorInput& input);

// Window narrowing for a unit without D1 to D35: 105 pixels at 96 dpi, rounded as MulDiv does,
// and half as much again in the enlarged interface.
int NarrowingPixels(int dpi, bool enlarged);

// The update list. Codes the list never shows; an empty text is never shown either, and a code
// keeps the first text it came with.
void AddStateRecord(std::map<std::uint32_t, std::wstring>& states, std::uint32_t code,
                    const std::wstring& text);
inline constexpr std::uint32_t kCarStateCode = 255;
// Whether the lift's last state is worth a scan: valid, not null and not the "never reported"
// stamp (1 January 1990, within half a second).
bool ScanDue(const OleDate& lastState);
// The picture of each of the 11 indicator tabs: bit i of the mask lights tab i - 1 with picture i.
std::array<int, 11> TabPictures(std::uint32_t mask);

// The voice link a dispatcher call starts by itself: 0 the machine room, 1 the cabin.
std::uint32_t AutoLinkTarget(std::int32_t typ, const CFaultBits& faults, bool eventFlag);
// Whether a dispatcher call is active and not one the unit itself is already answering.
bool CallDueForAutoLink(const CFaultBits& faults, bool dispatcherCall);

// The level meter draws nothing outside 1 to 100 or for a user without one of rights 1, 2, 12, 13.
bool LevelVisible(int level, bool anyRight);
// A drag on the loud meter: the level for the pointer at x across a meter of the width, 1 to 100.
int LevelFromDrag(int x, int width);

// The voice status button shows for states 0 to 2 and hides otherwise.
inline bool VoiceStatusShown(int state) { return state >= 0 && state <= 2; }

// Talk directions.
inline constexpr std::int32_t kListen = 80, kTalk = 95;

// A click on the direct-talk button: nothing without the direct-talk option; otherwise the
// direction flips (anything but listening becomes listening) and the open lift window is told
// through post (which takes the window lock itself). The button's new text, or none.
std::optional<std::wstring> DirectTalkClick(bool directOption, std::atomic<std::int32_t>& direction,
                                            const std::function<void()>& post);

// The cabin picture of the short form is left out during a voice link, except for the units that
// show their cabin by video.
inline bool CabinPictureShown(std::int32_t unitType, bool voiceOn) {
  return !voiceOn || unitType == 12 || unitType == 14;
}

// The video-phone button shows only for a lift with a video phone and a user who may talk.
inline bool VideoPhoneShown(bool hasVideoPhone, bool voiceRight) { return hasVideoPhone && voiceRight; }

// The terminal button and its menu. Commands of the lift's unit tools: the control station's
// remote terminal, the unit's service keypad, the unit's settings (Melvik) and, for a unit
// without either service interface, the check of its inputs.
inline constexpr int kToolStation = 32821, kToolKeypad = 32822, kToolSettings = 33530,
                     kToolInputsCheck = 1160;
// Interface bits of the unit: the control station's and the unit's own service interface.
inline constexpr std::uint32_t kInterfaceStation = 1, kInterfaceUnit = 2;
struct TerminalButton {
  bool enabled = false;
  std::wstring text = L"Терминал";
};
TerminalButton TerminalButtonOf(bool on, const DrivRights& rights, std::uint32_t interfaceBits,
                                std::int32_t unitType);
// What a click offers: the menu's items in order, or the one tool opened at once (a single item).
std::vector<int> TerminalItems(std::uint32_t interfaceBits, std::int32_t unitType, const DrivRights& rights);
// Whether the user may open the tool (rights 8 or 9 for the station, 10 or 11 for the unit's).
bool MayOpenTool(int command, const DrivRights& rights);

}  // namespace vexo::drivlift
