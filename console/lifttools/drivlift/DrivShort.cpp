/*
 * Holds the rules of the short form of the lift window and the class that applies them on top of a
 * DrivSession. Free functions compute pictures, menu items, enabling and voice status from their
 * arguments alone. DrivLiftNew feeds them the session's link state and the user's rights, keeps
 * the resulting cabin picture and voice status, and passes permitted commands on to the session or
 * to the tools. The menu is shut during a voice link, while direction and detector reports count
 * only during one.
 */
#include "console/lifttools/drivlift/DrivShort.h"

#include <array>

namespace vexo::drivlift {

namespace {
constexpr std::int32_t kAlarmCabinPicture = 10;
constexpr int kCabinAlarm = 7, kCabinNoPower = 5, kCabinStart = 2;

// Rows by door (1 to 4) and by motion (1 to 3), columns by load 0 to 3.
constexpr std::array<std::array<int, 4>, 4> kByDoor{
    {{8, 30, 31, 32}, {9, 27, 28, 29}, {3, 24, 25, 26}, {2, 13, 12, 14}}};
constexpr std::array<std::array<int, 4>, 3> kByMotion{{{4, 15, 16, 17}, {10, 18, 19, 20}, {11, 21, 22, 23}}};

bool LoadKnown(std::int32_t load) { return load >= 0 && load <= 3; }
}  // namespace

// Later tests override earlier ones: start picture, door, motion, no power, alarm. Door 3 with
// load 2 gives 25; motion 2 turns that into 19, noPower 1 into 5, and a stored alarm kind of 10
// into 7 unless the lift is intercom only. A door, motion or load outside its table leaves the
// earlier choice standing.
int CabinPictureIndex(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind) {
  int index = kCabinStart;
  // A negative load would wrap to a huge index here, so it is used only after LoadKnown has
  // passed.
  const auto load = static_cast<std::size_t>(car.load);
  if (car.door >= 1 && car.door <= 4 && LoadKnown(car.load))
    index = kByDoor[static_cast<std::size_t>(car.door - 1)][load];
  // A moving cabin shows its motion whatever its doors say.
  if (car.motion >= 1 && car.motion <= 3 && LoadKnown(car.load))
    index = kByMotion[static_cast<std::size_t>(car.motion - 1)][load];
  if (car.noPower == 1) index = kCabinNoPower;
  if (!intercomOnly && storedAlarmKind == kAlarmCabinPicture) index = kCabinAlarm;
  return index;
}

// Level 6 of 12 named "5" reads "5 (6/12)".
std::wstring FloorText(const std::wstring& levelName, std::int32_t level, std::int32_t levels) {
  return levelName + L" (" + std::to_wstring(level) + L"/" + std::to_wstring(levels) + L")";
}

// A 0 marks a break between groups, not a command, and ShortMenuEnabling leaves it out. The
// reaction item is absent, not just disabled, when the reaction is fixed.
std::vector<int> ShortMenuItems(bool fixedReaction) {
  std::vector<int> items{kItemRefresh, kItemPostpone};
  if (!fixedReaction) items.push_back(kItemReaction);
  items.insert(items.end(),
               {kItemServiceRequest, kItemOperMsg, kItemResetFaults, 0, kItemSmoothOff, kItemSwitchOff,
                kItemSwitchOn, 0, kItemStation, kItemKeypad, kItemMelvik, 0, kItemFullForm});
  return items;
}

std::wstring ShortItemText(int item, bool onlyCall) {
  switch (item) {
    case kItemRefresh:
      return L"Обновить состояние";
    case kItemPostpone:
      return L"Отложить обслуживание";
    case kItemReaction:
      // Names the state a click will bring, so it is the opposite of the current flag.
      return onlyCall ? L"Установить реакцию на все события" : L"Установить реакцию только на вызов";
    case kItemServiceRequest:
      return L"Сформировать заявку обслуживание лифта";
    case kItemOperMsg:
      return L"Записать сообщение в журнал";
    case kItemResetFaults:
      return L"Сброс неисправностей";
    case kItemSmoothOff:
      return L"Плавное отключение лифта";
    case kItemSwitchOff:
      return L"Отключение лифта";
    case kItemSwitchOn:
      return L"Включение лифта";
    case kItemStation:
      return L"Терминал станции управления";
    case kItemKeypad:
      return L"Терминал ЛБ";
    case kItemMelvik:
      return L"Melvik";
    case kItemFullForm:
      return L"Перейти на полную форму окна управления";
    default:
      return {};
  }
}

// Decides both how the menu is shown and whether OnMenu acts, so the two cannot disagree about
// rights. Items without a case here need no right.
bool ShortItemAllowed(int item, const ShortMenuInput& input, const DrivRights& rights) {
  switch (item) {
    case kItemServiceRequest:
      return input.serviceRequest;
    case kItemResetFaults:
      return rights.Holds(kRightResetFaults);
    case kItemSwitchOn:
      return MaySwitchOn(input.typ, input.onLift, rights);
    case kItemSmoothOff:
      return rights.Holds(kRightSwitchOff) && input.canSmoothOff;
    case kItemSwitchOff:
      return rights.Holds(kRightSwitchOff);
    case kItemStation:
      return rights.Holds(kRightStationView) || rights.Holds(kRightStationChange);
    case kItemKeypad:
    case kItemMelvik:
      return rights.Holds(kRightUnitView) || rights.Holds(kRightUnitChange);
    default:
      return true;
  }
}

std::vector<std::pair<int, bool>> ShortMenuEnabling(bool on, bool fixedReaction, const ShortMenuInput& input,
                                                    const DrivRights& rights) {
  std::vector<std::pair<int, bool>> out;
  for (const int item : ShortMenuItems(fixedReaction))
    if (item != 0) out.emplace_back(item, on && ShortItemAllowed(item, input, rights));
  return out;
}

ShortVoice ShortVoiceEnabling(bool on, bool voiceRight, std::int32_t unitType) {
  ShortVoice v;
  v.cabin = v.machineRoom = v.intercoms = on && voiceRight;
  // Built on v.cabin, so the pit also needs the voice right and an idle window.
  v.pit = v.cabin && unitType == kUnitWithPit;
  // For unit types 12 and 14 this stays true during a link, and it does not depend on the voice
  // right.
  v.cabinButton = on || unitType == 12 || unitType == 14;
  return v;
}

int VoiceStatusFor(std::int32_t direction) { return direction == kTalk ? 1 : 0; }

// Speech frames matter only while talking: 2 with speech, 1 without. An unknown direction gives
// -1, which OnDetector takes as "keep the last status".
int VoiceStatusFromDetector(std::int32_t direction, std::uintptr_t speechFrames) {
  if (direction == kListen) return 0;
  if (direction == kTalk) return speechFrames != 0 ? 2 : 1;
  return -1;
}

// An intercom-only lift is judged by its status fault alone and any other lift by its stored alarm
// kind alone; the unused argument has no effect.
StatePicture ChooseStatePicture(bool intercomOnly, bool statusFault, std::int32_t storedAlarmKind) {
  if (intercomOnly) return statusFault ? StatePicture::Alarm : StatePicture::Display;
  return storedAlarmKind != 0 ? StatePicture::Alarm : StatePicture::Display;
}

// The flag is read at construction so that OnDestroyed can tell whether it changed while the
// window was open.
DrivLiftNew::DrivLiftNew(DrivSession& session, const DrivRights& rights, const ShortMenuInput& menu,
                         IShortTools& tools, IDrivConsole& console)
    : m_session(session),
      m_rights(rights),
      m_menu(menu),
      m_tools(tools),
      m_console(console),
      m_onlyCallAtOpening(tools.OnlyCall()) {}

// Returns true when the window is to close. Both tests are repeated here, so a command arriving
// from a disabled item still does nothing.
bool DrivLiftNew::OnMenu(int item, bool liftHasFault) {
  if (m_session.InVoice()) return false;  // the whole menu waits for the link's end
  if (!ShortItemAllowed(item, m_menu, m_rights)) return false;
  switch (item) {
    case kItemRefresh:
      m_session.Refresh();
      return false;
    case kItemPostpone:
      return m_session.Postpone(liftHasFault);
    case kItemReaction:
      // The flag is flipped in the tools, not through the session's ToggleReaction, which is why
      // this class writes its own journal event in OnDestroyed.
      m_tools.SetOnlyCall(!m_tools.OnlyCall());
      return false;
    case kItemServiceRequest:
      m_tools.ShowServiceRequest();
      return false;
    case kItemOperMsg:
      m_tools.ShowOperMsg();
      return false;
    case kItemResetFaults:
      return m_session.ResetFaults();
    case kItemSmoothOff:
      m_session.Execute(3);
      return false;
    case kItemSwitchOff:
      // May only open the cabin link the first time; the operator then ends it and picks the item
      // again to switch off.
      m_session.Execute(2);
      return false;
    case kItemSwitchOn:
      return m_session.Execute(1);
    case kItemStation:
      m_tools.OpenStation();
      return false;
    case kItemKeypad:
      m_tools.OpenKeypad();
      return false;
    case kItemMelvik:
      m_tools.RunMelvik();
      return false;
    case kItemFullForm:
      m_tools.SetShortForm(false);
      // No link can be on here, since it was ruled out at the top, so Close succeeds after the
      // option is written.
      return m_session.Close();
    default:
      return false;
  }
}

void DrivLiftNew::StartPit() {
  // Passes true for the idle state because StartPitVoice itself ignores a call during a link; only
  // the right and the unit type are checked here.
  if (!ShortVoiceEnabling(true, m_rights.Holds(kRightVoice), m_session.Settings().unitType).pit) return;
  m_session.StartPitVoice();
}

void DrivLiftNew::StartVoice(std::uint32_t target, const std::wstring& intercomText) {
  // The session's StartVoice does not check this right, so it has to be checked before the call.
  if (!m_rights.Holds(kRightVoice)) return;
  m_session.StartVoice(target, intercomText);
}

void DrivLiftNew::OnCarFields(const CarFields& car, bool intercomOnly, std::int32_t storedAlarmKind) {
  m_cabin = CabinPictureIndex(car, intercomOnly, storedAlarmKind);
}

void DrivLiftNew::OnDirection(std::int32_t direction) {
  // Reports outside a link are dropped, so the status keeps its last value.
  if (m_session.InVoice()) m_voiceStatus = VoiceStatusFor(direction);
}

void DrivLiftNew::OnDetector(std::int32_t direction, std::uintptr_t speechFrames) {
  if (!m_session.InVoice()) return;
  if (const int status = VoiceStatusFromDetector(direction, speechFrames); status >= 0)
    m_voiceStatus = status;
}

std::vector<std::pair<int, bool>> DrivLiftNew::MenuEnabling(bool fixedReaction) const {
  return ShortMenuEnabling(!m_session.InVoice(), fixedReaction, m_menu, m_rights);
}

ShortVoice DrivLiftNew::VoiceEnabling() const {
  return ShortVoiceEnabling(!m_session.InVoice(), m_rights.Holds(kRightVoice), m_session.Settings().unitType);
}

// Writes an event only for a net change since construction; switching the mode on uses kind 3,
// switching it off kind 1.
void DrivLiftNew::OnDestroyed() {
  const bool now = m_tools.OnlyCall();
  if (now == m_onlyCallAtOpening) return;
  if (now)
    m_console.Journal(44, L"включен режим \"реакция только на вызов\"", 3);
  else
    m_console.Journal(44, L"выключен режим \"реакция только на вызов\"", 1);
}

}  // namespace vexo::drivlift
