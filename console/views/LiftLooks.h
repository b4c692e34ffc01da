#pragma once
// What the lift views decide without drawing: the size and place of the pictures in a cell, the
// index of each picture in a view's set, the look of one lift's cell, the dispatch-point tab
// strip's geometry, hit test and colours, and the tab strip's popup menu. Plain functions over
// plain values, so the views' tests need no widgets. Values that come from the server (alarm
// kind, sub-state) are checked here: one outside its table gives the default picture.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CLift;
class CPunct;

namespace vexo {
class IAlarmList;
}

namespace vexo::views {

// ---- the picture set ----

inline constexpr int kFamilies = 2;
inline constexpr int kStates = 13;
inline constexpr int kSubStates = 7;
inline constexpr int kColumns = 3;
inline constexpr int kStateImages = kFamilies * kStates * kColumns;  // 78
inline constexpr int kImgSubState0 = kStateImages;                   // 78..84
inline constexpr int kImgIntercom = kImgSubState0 + kSubStates;      // 85
inline constexpr int kImgIntercomAlarm = kImgIntercom + 1;           // 86
inline constexpr int kImgInfo = kImgIntercomAlarm + 1;               // 87
inline constexpr int kImageCount = kImgInfo + 1;                     // 88
// State 0's pictures are the empty icon 133: the default for a value outside the tables.
inline constexpr int kImgDefault = 0;

// The index of a state picture; the default one for a family, state or column outside the table.
int StateImage(int family, int state, int column);
// The index of a sub-state picture; the default one outside 0 to 6.
int SubStateImage(int subState);
// The resource number of every picture of the set, by index.
const std::array<std::int32_t, kImageCount>& ImageResources();

struct PictureGeometry {
  int width = 0, height = 0;  // of every picture
  int offX = 2, offY = 2;     // from the cell's top-left corner
};
// The pictures for a cell size; none when a side is below 6 (the old set stays).
std::optional<PictureGeometry> PictureSetFor(int cellWidth, int cellHeight);

// ---- the look of one cell ----

inline constexpr std::uint32_t kRgbCell = 0xC0C0C0;
inline constexpr std::uint32_t kRgbNotMonitored = 0x808080;
inline constexpr std::uint32_t kRgbFlash = 0x80FFFF;
inline constexpr std::uint32_t kRgbOnlyCall = 0x404080;
inline constexpr std::uint32_t kRgbSelected = 0x0CF37A;

// What the painter reads of a lift and of the alarm list.
struct LiftFacts {
  bool flash = false;
  bool intercomOnly = false;
  bool slotStatus = false;  // an intercom-only device's slot says its intercom is on
  std::int32_t insContr = 1;
  bool onAlarmList = false;
  bool invertedPhase = false;  // the blink phase is not 1
  bool onlyCall = false;
  bool isSelected = false;
  std::int32_t alarmKind = 0;
  std::int32_t subState = 0;
  int family = 0;
  std::int32_t alarmColumn = 0;
};
LiftFacts FactsOf(const CLift& lift, const IAlarmList* alarms);

struct LiftLook {
  std::optional<std::uint32_t> fill;  // of the inner rectangle, RGB
  int image = -1;                     // none below 0
  bool invert = false;                // the picture area, after the picture
  bool clearFlash = false;
  bool operator==(const LiftLook&) const = default;
};
LiftLook LookOf(const LiftFacts& facts);

// ---- the tab strip ----

// The strip's height is the shell's TabStripHeight (console/shell/Startup.h).
// Pixels of the tab font's cell: 4 mm at the resolution.
int TabFontHeight(int dpi);
int TabWidth(int clientWidth, int stripHeight, int points);

struct TabHit {
  bool changed = false;  // the point lay on a tab's flat top
  int select = -1;       // the point to make current, or none
};
TabHit HitTabIndex(int x, int y, int clientWidth, int stripHeight, int points, int current);

enum class TabMark { None, Call, Alarm };
// The mark of a point from the alarm list's lifts that belong to it: a call wins over an alarm.
TabMark MarkOfPunct(const CPunct& point, const IAlarmList& alarms);
// The fill of a tab (also its text background).
std::uint32_t TabFill(TabMark mark, std::int32_t speakGDP);

struct TabPoint {
  int x = 0, y = 0;
  bool operator==(const TabPoint&) const = default;
};
// The tab of a point that is not current: a closed outline.
std::array<TabPoint, 4> TabOutline(int x, int w, int h);
// The current tab: filled down to H + 1, outlined only along its top (the first four points).
std::array<TabPoint, 6> CurrentTabShape(int x, int w, int h);

// The tab strip's popup menu: commands and the string numbers of their texts; an item of
// neither is a separator.
// The panel colour of the current dispatch point, a command of every panel view.
inline constexpr int kCmdPanelColour = 32832;

struct MenuItem {
  int command = 0;
  std::uint32_t text = 0;
  bool enabled = true;  // greyed when its window is not there
  bool operator==(const MenuItem&) const = default;
};
std::vector<MenuItem> ViewMenuItems(const CPunct* current, bool stopsJournal);

}  // namespace vexo::views
