/*
 * Derives what the lift control window shows and offers from the user's rights, the unit's type
 * and its packed bit records. Nothing is kept between calls: the state list and the talk direction
 * belong to the caller and come in by reference. Rights are tested through DrivRights::Holds and
 * sensor bits through SensorBit, which checks their range.
 */
#include "console/lifttools/drivlift/DrivRules.h"

#include <cmath>

namespace vexo::drivlift {

std::wstring TypText(std::int32_t typ) {
  switch (typ) {
    case 0:
      return L"Лифт";
    case 1:
      return L"Эскалатор";
    case 2:
      return L"Траволатор";
    case 3:
      return L"Подъемник";
    default:
      return L"????";
  }
}

bool MaySwitchOn(std::int32_t typ, std::int32_t onLift, const DrivRights& rights) {
  return (onLift != 0 || typ != 0) && rights.Holds(kRightSwitchOn);
}

// Item 0 stays empty. For an escalator, a user holding only right 6 and no smooth switch-off, only
// item 2 has a text, "Выключить Эскалатор".
std::array<std::wstring, 4> CommandItems(std::int32_t typ, std::int32_t onLift, bool canSmoothOff,
                                         const DrivRights& rights) {
  std::array<std::wstring, 4> items;
  if (MaySwitchOn(typ, onLift, rights)) items[1] = L"Подать электропитание";
  if (rights.Holds(kRightSwitchOff)) {
    items[2] = L"Выключить " + TypText(typ);
    if (canSmoothOff) items[3] = L"Плавное отключение";
  }
  return items;
}

// Bit 23 is bit 5 of byte 3. With 36 bytes of six bits the last one is 215; a number outside reads
// as unlit.
bool SensorBit(const std::array<std::uint8_t, 36>& record, int bit) {
  if (bit < 0 || bit / 6 >= static_cast<int>(record.size())) return false;
  return (record[static_cast<std::size_t>(bit / 6)] >> (bit % 6) & 1) != 0;
}

Lamps ComputeLamps(const SensorInput& in) {
  Lamps lamps;
  const auto s = [&in](int bit) { return SensorBit(in.sensor, bit); };
  const bool full = in.unitType == 11 || in.unitType == 12 || in.unitType == 14;
  // Short lamps and D1 to D35 need opposite values of sensorCount, so they never light together.
  // The loop fills lamps 0 to 12, then the call lamp is overwritten with its inverse, so a zeroed
  // record lights it.
  if (in.sensorCount != kLongSensorForm) {
    for (int i = 0; i < 13; ++i) lamps.shortForm[static_cast<std::size_t>(i)] = s(i);
    lamps.shortForm[kLampCall] = !s(11);  // the call lamp lights while the call circuit is open
    // Lit only when the low six bits of all four bytes are set: a single 0x3E puts it out. The two
    // high bits are ignored.
    bool shaft = true;
    for (const std::uint8_t byte : in.shaft) shaft = shaft && (byte & 0x3F) == 0x3F;
    lamps.shortForm[kLampShaft] = shaft;
    if (full) {
      lamps.out1 = s(23);
      lamps.out4 = in.unitType == 14 ? s(20) : s(19);
    }
  }
  if (in.unitType == kUnitInputs && in.sensorCount == kLongSensorForm) {
    // D1 to D32 are bits 8 to 39, while D33 to D35 lie before them, in bits 5 to 7.
    for (int i = 0; i < 32; ++i) lamps.inputs[static_cast<std::size_t>(i)] = s(8 + i);
    for (int i = 0; i < 3; ++i) lamps.inputs[static_cast<std::size_t>(32 + i)] = s(5 + i);
  }
  // User1 is fault bit 32 or, on units of types 11, 12 and 14, also sensor bit 16. This holds for
  // both record forms.
  for (int i = 0; i < 4; ++i)
    lamps.user[static_cast<std::size_t>(i)] = in.faults.Test(32 + i) || (full && s(16 + i));
  return lamps;
}

// Adding 48, half the divisor, rounds to nearest: 144 dpi gives 15168 / 96 = 158. The enlargement
// truncates, so 105 becomes 157.
int NarrowingPixels(int dpi, bool enlarged) {
  int pixels = (105 * dpi + 48) / 96;
  if (enlarged) pixels = pixels * 150 / 100;
  return pixels;
}

void AddStateRecord(std::map<std::uint32_t, std::wstring>& states, std::uint32_t code,
                    const std::wstring& text) {
  // The unit's own bookkeeping states mean nothing to an operator.
  if (code == 25 || code == 27 || code == 28 || text.empty()) return;
  // emplace leaves an existing entry alone; assigning by index would replace the first text.
  states.emplace(code, text);
}

// The values are in days, so half a second is 0.5 / 86400.
bool ScanDue(const OleDate& lastState) {
  if (!lastState.IsValid() || lastState.Value() == 0.0) return false;
  constexpr double kHalfSecond = 5.787037037037037e-6;
  return std::fabs(lastState.Value() - OleDate::FromParts(1990, 1, 1).Value()) >= kHalfSecond;
}

// Mask 0x0A, bits 1 and 3, gives 1, 0, 3 and then zeros. Bit 0 is ignored.
std::array<int, 11> TabPictures(std::uint32_t mask) {
  std::array<int, 11> pictures{};
  for (int i = 1; i <= 11; ++i) pictures[static_cast<std::size_t>(i - 1)] = (mask >> i & 1) != 0 ? i : 0;
  return pictures;
}

// With a count of 8, fault bit 25 alone decides and eventFlag is ignored.
std::uint32_t AutoLinkTarget(std::int32_t typ, const CFaultBits& faults, bool eventFlag) {
  if (typ == 1 || typ == 2) return 0;
  if (faults.m_count == 8) return faults.Test(25) ? 0 : 1;
  return faults.Test(3) || faults.Test(17) || eventFlag ? 0 : 1;
}

// The count is tested first, so m_extra[1] is read only when the record has it; without it an
// active call is due.
bool CallDueForAutoLink(const CFaultBits& faults, bool dispatcherCall) {
  if (!dispatcherCall) return false;
  // A unit that reports its own speech link with the cabin is already being answered.
  return faults.m_extraCount <= 1 || (faults.m_extra[1] & 0x30) == 0;
}

bool LevelVisible(int level, bool anyRight) { return anyRight && level >= 1 && level <= 100; }

// x = 50 on a width of 200 gives 25. A pointer past either end is held at 1 or 100, and a width of
// zero returns before the division.
int LevelFromDrag(int x, int width) {
  if (width <= 0) return 1;
  const int value = x * 100 / width;
  return value < 1 ? 1 : value > 100 ? 100 : value;
}

std::optional<std::wstring> DirectTalkClick(bool directOption, std::atomic<std::int32_t>& direction,
                                            const std::function<void()>& post) {
  if (!directOption) return std::nullopt;
  std::wstring text;
  if (direction.load() != kListen) {
    direction = kListen;
    text = L"Слушайте, нажмите чтобы говорить";
  } else {
    direction = kTalk;
    text = L"Говорите, нажмите чтобы слушать";
  }
  // The new direction is stored before this call, so whoever post tells already reads it.
  if (post) post();
  return text;
}

namespace {
constexpr int kRightStationView = 8, kRightStationChange = 9, kRightUnitView = 10, kRightUnitChange = 11;
bool Either(const DrivRights& rights, int a, int b) { return rights.Holds(a) || rights.Holds(b); }
}  // namespace

TerminalButton TerminalButtonOf(bool on, const DrivRights& rights, std::uint32_t interfaceBits,
                                std::int32_t unitType) {
  TerminalButton button;
  // Any one of the four rights enables the button, whichever interface the unit has; MayOpenTool
  // makes the finer check for each tool.
  if (!on || !(Either(rights, kRightStationView, kRightStationChange) ||
               Either(rights, kRightUnitView, kRightUnitChange)))
    return button;
  if ((interfaceBits & (kInterfaceStation | kInterfaceUnit)) == 0) {
    // A unit without a service interface can only show its inputs, and only a unit that has them.
    if (unitType != kUnitInputs) return button;
    button.text = L"Датчики";
  }
  button.enabled = true;
  return button;
}

// Items for a service interface are not filtered by rights here. The list can be empty, so the
// caller must not assume a first item.
std::vector<int> TerminalItems(std::uint32_t interfaceBits, std::int32_t unitType, const DrivRights& rights) {
  const bool station = (interfaceBits & kInterfaceStation) != 0, unit = (interfaceBits & kInterfaceUnit) != 0;
  if (station && unit) return {kToolStation, kToolKeypad, kToolSettings};
  if (station) return {kToolStation};
  if (unit) return {kToolKeypad, kToolSettings};
  if (unitType == kUnitInputs && MayOpenTool(kToolInputsCheck, rights)) return {kToolInputsCheck};
  return {};
}

// Every command other than kToolStation is judged by the unit's rights.
bool MayOpenTool(int command, const DrivRights& rights) {
  if (command == kToolStation) return Either(rights, kRightStationView, kRightStationChange);
  return Either(rights, kRightUnitView, kRightUnitChange);
}

}  // namespace vexo::drivlift
