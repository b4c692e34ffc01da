#pragma once
// The short form of the lift control window without its widgets: the cabin picture, the floor
// text, the menu and its enabling, the voice controls, the voice status and the state picture's
// choice, and the menu's actions over the session both forms share. GUI thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/lifttools/drivlift/DrivSession.h"

namespace vexo::drivlift {

// Rights of the tool items.
inline constexpr int kRightStationView = 8, kRightStationChange = 9, kRightUnitView = 10,
                     kRightUnitChange = 11;
// The unit type whose pit has a voice link.
inline constexpr std::int32_t kUnitWithPit = 14;

// The car fields the console derives from the unit's sensor record: door 1 to 4, motion 1 to 4
// (4: not moving), load 0 to 3, and the no-power flag.
struct CarFields {
  std::int32_t door = 0, motion = 0, load = 0, noPower = 0;
};
// The cabin picture, 0 to 32. An intercom-only device keeps its alarm out of the picture.
int CabinPictureIndex(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind);

// The floor edit: the level's name and " (level/levels)".
std::wstring FloorText(const std::wstring& levelName, std::int32_t level, std::int32_t levels);

// The items of the menu "Дополнительно", in order; 0 stands for a separator.
enum ShortItem : int {
  kItemRefresh = 34304,
  kItemPostpone = 34305,
  kItemReaction = 34301,
  kItemServiceRequest = 34269,
  kItemOperMsg = 32778,
  kItemResetFaults = 34306,
  kItemSmoothOff = 34307,
  kItemSwitchOff = 34308,
  kItemSwitchOn = 34309,
  kItemStation = 34310,
  kItemKeypad = 34311,
  kItemMelvik = 34312,
  kItemFullForm = 34313,
};
// The reaction toggle is missing when the console fixes the reaction mode.
std::vector<int> ShortMenuItems(bool fixedReaction);
std::wstring ShortItemText(int item, bool onlyCall);

// What the menu's enabling and its handlers look at.
struct ShortMenuInput {
  bool serviceRequest = false;  // the connection allows maintenance requests
  std::int32_t typ = 0;
  std::int32_t onLift = 0;
  bool canSmoothOff = false;
};
// Whether an item may be used by this user on this lift; the handlers ask again, so a greyed
// item that is reached some other way still does nothing.
bool ShortItemAllowed(int item, const ShortMenuInput& input, const DrivRights& rights);
// The enabling of each item of ShortMenuItems: during a voice link (off) the whole menu is grey.
std::vector<std::pair<int, bool>> ShortMenuEnabling(bool on, bool fixedReaction, const ShortMenuInput& input,
                                                    const DrivRights& rights);

// The voice controls of the short form.
struct ShortVoice {
  bool cabin = false, machineRoom = false, pit = false, intercoms = false;
  bool cabinButton = false;  // the cabin picture stays usable for the units that show it by video
};
ShortVoice ShortVoiceEnabling(bool on, bool voiceRight, std::int32_t unitType);

// The voice status button: 1 while the operator talks, else 0.
int VoiceStatusFor(std::int32_t direction);
// The detector's verdict: listening 0; talking 2 with speech heard, else 1; another direction
// leaves the status as it is (-1).
int VoiceStatusFromDetector(std::int32_t direction, std::uintptr_t speechFrames);

// The state picture: the alarm's picture for a lift in fault, else the display state's. An
// intercom-only device tells its fault by its status record, any other lift by its stored kind.
enum class StatePicture { Alarm, Display };
StatePicture ChooseStatePicture(bool intercomOnly, bool statusFault, std::int32_t storedAlarmKind);

// The tools and dialogs the menu opens, and the console's short-form option.
class IShortTools {
 public:
  virtual ~IShortTools() = default;
  virtual void ShowServiceRequest() = 0;
  virtual void ShowOperMsg() = 0;
  virtual void OpenStation() = 0;  // the control station's remote terminal
  virtual void OpenKeypad() = 0;   // the service-tool keypad
  virtual void RunMelvik() = 0;
  virtual void SetShortForm(bool on) = 0;
  // The lift's react-only-to-calls mark.
  virtual bool OnlyCall() const = 0;
  virtual void SetOnlyCall(bool on) = 0;
};

// The short form over the session: its menu, the pit link, the cabin picture and the voice status.
class DrivLiftNew {
 public:
  DrivLiftNew(DrivSession& session, const DrivRights& rights, const ShortMenuInput& menu, IShortTools& tools,
              IDrivConsole& console);

  // A menu item; true when the window is to close with the session's result. Postponing needs to
  // know whether the lift has a fault.
  bool OnMenu(int item, bool liftHasFault = false);
  // "Разговор с приямком": only for a unit with a pit and a user who may talk.
  void StartPit();
  // The voice link with the cabin, the machine room or an intercom, as the full form starts it.
  void StartVoice(std::uint32_t target, const std::wstring& intercomText = {});

  // 32793: the picture from the lift's car fields.
  void OnCarFields(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind);
  int CabinIndex() const { return m_cabin; }

  // 32794, timer 4 and the start of a link: the status from the talk direction; 32795: from the
  // detector. Outside a link the status stays hidden (3).
  void OnDirection(std::int32_t direction);
  void OnDetector(std::int32_t direction, std::uintptr_t speechFrames);
  int VoiceStatus() const { return m_voiceStatus; }
  // The end of a link hides the status.
  void OnVoiceOff() { m_voiceStatus = 3; }

  std::vector<std::pair<int, bool>> MenuEnabling(bool fixedReaction) const;
  ShortVoice VoiceEnabling() const;
  // The reaction item's text now.
  std::wstring ReactionText() const { return ShortItemText(kItemReaction, m_tools.OnlyCall()); }
  // When the window goes: event 44 when the reaction mark differs from the opening's.
  void OnDestroyed();

  DrivSession& Session() { return m_session; }

 private:
  DrivSession& m_session;
  DrivRights m_rights;
  ShortMenuInput m_menu;
  IShortTools& m_tools;
  IDrivConsole& m_console;
  bool m_onlyCallAtOpening;
  int m_cabin = 2;
  int m_voiceStatus = 3;
};

}  // namespace vexo::drivlift
