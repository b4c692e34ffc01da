/*
 * Works out what the lift views show and leaves the drawing to others. FactsOf copies what matters
 * from a lift and the alarm list into plain values, and LookOf turns these into a fill, a picture
 * index and an inversion. The index follows the order set up by ImageResources, so a picture set
 * has to be built in that same order. The rest serves the dispatch-point tabs, from hit test and
 * colours to the popup menu.
 */
#include "console/views/LiftLooks.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/shell/ShellPorts.h"
#include "platform/geometry/MulDiv.h"

namespace vexo::views {

namespace {

// These three match the constants in LiftCommands.h and must change with them, or a menu choice
// would not reach its handler.
constexpr int kCmdViewMode = 33497;
constexpr int kCmdSoundOn = 34035;
constexpr int kCmdSoundOff = 34036;
constexpr std::uint32_t kStrSoundOnJournal = 34055;
constexpr std::uint32_t kStrSoundOffJournal = 34056;

constexpr std::int32_t kIconIntercom = 215;
constexpr std::int32_t kIconIntercomAlarm = 216;
constexpr std::int32_t kIconInfo = 244;

constexpr std::int32_t kKindCall = 1;
constexpr std::int32_t kKindInfo = 11;
constexpr std::int32_t kKindLineController = 12;

constexpr int kMinCellSide = 6;
constexpr int kFullPicture = 32;

}  // namespace

int StateImage(int family, int state, int column) {
  if (family < 0 || family >= kFamilies || state < 0 || state >= kStates || column < 0 || column >= kColumns)
    return kImgDefault;
  // Family, then state, then column: family 1, state 2, column 1 gives 39 + 6 + 1 = 46.
  return family * kStates * kColumns + state * kColumns + column;
}

int SubStateImage(int subState) {
  if (subState < 0 || subState >= kSubStates) return kImgDefault;
  return kImgSubState0 + subState;
}

const std::array<std::int32_t, kImageCount>& ImageResources() {
  static const std::array<std::int32_t, kImageCount> table = [] {
    std::array<std::int32_t, kImageCount> t{};
    for (int f = 0; f < kFamilies; ++f)
      for (int s = 0; s < kStates; ++s)
        for (int c = 0; c < kColumns; ++c) t[StateImage(f, s, c)] = CLift::StateIconResource(f == 1, s, c);
    for (int s = 0; s < kSubStates; ++s) t[kImgSubState0 + s] = CLift::SubStateIconResource(s);
    t[kImgIntercom] = kIconIntercom;
    t[kImgIntercomAlarm] = kIconIntercomAlarm;
    t[kImgInfo] = kIconInfo;
    return t;
  }();
  return table;
}

std::optional<PictureGeometry> PictureSetFor(int cellWidth, int cellHeight) {
  if (cellWidth < kMinCellSide || cellHeight < kMinCellSide) return std::nullopt;
  PictureGeometry g;
  g.width = cellWidth - 4;
  g.height = cellHeight - 4;
  const int smaller = std::min(cellWidth, cellHeight) - 4;
  // Below 32 the picture becomes a square of the smaller side: a 40 x 30 cell gives 26 x 26 at
  // offset 7, 2, while 50 x 40 keeps 46 x 36 at 2, 2.
  if (smaller < kFullPicture) g.width = g.height = smaller;
  g.offX = std::max((cellWidth - g.width - 4) / 2, 0) + 2;
  g.offY = std::max((cellHeight - g.height - 4) / 2, 0) + 2;
  return g;
}

LiftFacts FactsOf(const CLift& lift, const IAlarmList* alarms) {
  LiftFacts f;
  f.flash = lift.m_flash != 0;
  f.intercomOnly = lift.IsLineController();
  const CSlot* slot = lift.CDev::Slot;
  f.slotStatus = f.intercomOnly && slot && slot->m_stateFlag != 0;
  f.insContr = lift.InsContr;
  f.onAlarmList = alarms && alarms->Find(lift) != IAlarmList::kNotFound;
  f.invertedPhase = alarms && alarms->GetBlink() != 1;
  f.onlyCall = lift.OnlyCall != 0;
  f.isSelected = lift.IsSelected != 0;
  f.alarmKind = lift.GetAlarmKind();
  f.subState = lift.m_subState;
  f.family = lift.IsTyp1or2() ? 1 : 0;
  f.alarmColumn = lift.m_alarmColumn;
  return f;
}

LiftLook LookOf(const LiftFacts& f) {
  LiftLook look;
  // The flash hides everything else for one paint; clearFlash has the painter reset the mark, so
  // the next paint shows the normal look.
  if (f.flash) {
    look.fill = kRgbFlash;
    look.clearFlash = true;
    return look;
  }
  // Decided before insContr is looked at, so an unmonitored line controller still gets its
  // picture. A kind other than 0 and 12 without slot status leaves the image at -1, and no picture
  // is drawn.
  if (f.intercomOnly) {
    // A channel of a line controller has one family and none of the operator's marks.
    if (f.slotStatus) {
      look.image = kImgIntercomAlarm;
    } else if (f.alarmKind == 0) {
      look.image = kImgIntercom;
    } else if (f.alarmKind == kKindLineController) {
      look.image = StateImage(0, kKindLineController, f.alarmColumn);
      look.invert = f.onAlarmList && f.invertedPhase;
    }
    return look;
  }
  if (f.insContr == 0) {
    look.fill = kRgbNotMonitored;
    return look;
  }
  // Column 1 is fixed here and alarmColumn is ignored. As this comes before the marks, a selected
  // lift in alarm shows no selection colour.
  if (f.onAlarmList) {
    look.image = StateImage(f.family, f.alarmKind, 1);
    look.invert = f.invertedPhase;
    return look;
  }
  if (f.onlyCall || f.isSelected) {
    look.fill = f.onlyCall ? kRgbOnlyCall : kRgbSelected;
    // Sub-state 0 leaves the bare fill visible here, whereas an unmarked lift gets sub-state
    // picture 0 below.
    if (f.alarmKind == 0) {
      if (f.subState != 0) look.image = SubStateImage(f.subState);
    } else if (f.alarmKind == kKindInfo) {
      look.image = kImgInfo;
    } else {
      look.image = StateImage(f.family, f.alarmKind, f.alarmColumn);
    }
    return look;
  }
  look.image =
      f.alarmKind == 0 ? SubStateImage(f.subState) : StateImage(f.family, f.alarmKind, f.alarmColumn);
  return look;
}

int TabFontHeight(int dpi) { return MulDiv(400, dpi, 2540); }

// One strip height is kept back for the slanted side of the last tab: 620 pixels, a strip of 20
// and 3 points give 200 each.
int TabWidth(int clientWidth, int stripHeight, int points) {
  return points > 0 ? (clientWidth - stripHeight) / points : 0;
}

TabHit HitTabIndex(int x, int y, int clientWidth, int stripHeight, int points, int current) {
  TabHit hit;
  if (points < 2 || y < 1 || y >= stripHeight) return hit;
  const int w = TabWidth(clientWidth, stripHeight, points);
  for (int i = 0; i < points; ++i) {
    // Only the flat top: the slanted sides overlap the neighbours.
    if (!(i * w + stripHeight < x && x < (i + 1) * w)) continue;
    hit.changed = true;
    // The current tab reports a hit but no point to select. Flat tops do not overlap, so no later
    // tab can match.
    if (i == current) continue;
    hit.select = i;
    return hit;
  }
  return hit;
}

TabMark MarkOfPunct(const CPunct& point, const IAlarmList& alarms) {
  TabMark mark = TabMark::None;
  if (alarms.GetCount() == 0) return mark;
  // The tabs are painted at every alarm: one walk of the point's lifts, not one per listed lift.
  const auto addresses = point.LiftAddresses();
  // The binary search needs the addresses sorted, with their parts in the order SubNet, UM, Slot,
  // Addr.
  for (std::size_t i = 0; i < alarms.GetCount(); ++i) {
    const CLift* lift = alarms.GetAt(i);
    if (!lift ||
        !std::binary_search(addresses.begin(), addresses.end(),
                            std::array<std::int32_t, 4>{lift->SubNet, lift->UM, lift->Slot, lift->Addr}))
      continue;
    const std::int32_t kind = lift->GetAlarmKind();
    if (lift->IsLineController()) {
      if (kind == kKindLineController) mark = TabMark::Alarm;
      continue;
    }
    // A call ends the walk at once; an alarm is merely noted, because a later lift may still bring
    // a call.
    if (kind == kKindCall) return TabMark::Call;
    // A kind outside the tables still is an alarm the operator must see.
    if (kind != 0) mark = TabMark::Alarm;
  }
  return mark;
}

std::uint32_t TabFill(TabMark mark, std::int32_t speakGDP) {
  if (mark != TabMark::None) return 0xFF0000;
  return speakGDP != 0 ? 0xFFFFFF : 0xE0E0E0;
}

// With x 0, w 200 and h 20 the corners are (0,20), (20,0), (200,0) and (220,20), so the right
// slant reaches into the next tab, which starts at 200.
std::array<TabPoint, 4> TabOutline(int x, int w, int h) {
  return {{{x, h}, {x + h, 0}, {x + w, 0}, {x + w + h, h}}};
}

std::array<TabPoint, 6> CurrentTabShape(int x, int w, int h) {
  return {{{x, h}, {x + h, 0}, {x + w, 0}, {x + w + h, h}, {x + w + h, h + 1}, {x, h + 1}}};
}

std::vector<MenuItem> ViewMenuItems(const CPunct* current, bool stopsJournal) {
  std::vector<MenuItem> items{{kCmdViewMode, static_cast<std::uint32_t>(kCmdViewMode)}};
  if (!current) return items;
  if (current->SpeakGDP != 0)
    items.push_back(
        {kCmdSoundOff, stopsJournal ? kStrSoundOffJournal : static_cast<std::uint32_t>(kCmdSoundOff)});
  else
    items.push_back(
        {kCmdSoundOn, stopsJournal ? kStrSoundOnJournal : static_cast<std::uint32_t>(kCmdSoundOn)});
  return items;
}

}  // namespace vexo::views
