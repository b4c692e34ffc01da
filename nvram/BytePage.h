#pragma once
// The NVRAM tool's byte page without its window: the unit's whole-byte settings (bytes 0 to 17)
// and the bits of bytes 26 and 27, as the state of the page's controls by control number. The
// window mirrors these controls, hands every user action to OnCommand and repaints from them;
// every change enters the image through the model's SetByte. A handler acts only while its
// control is visible, as the window's would; setting an edit's text runs its update handler, as
// on the platform. GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nvram/NvramModel.h"

namespace vexo::nvram {

struct ListItem {
  std::wstring text;
  int datum = 0;
  bool operator==(const ListItem&) const = default;
};
using ItemList = std::vector<ListItem>;
using TextById = std::function<std::wstring(std::uint32_t)>;

// Control numbers of the page.
namespace bp {
inline constexpr int kVersion = 17158, kOut1 = 17235, kReversals = 17240, kCanPower = 17315, kFloors = 17241;
inline constexpr int kSpeakerEdit = 17160, kSpeakerTest = 17325, kAbl = 17242, kAblInverse = 17186;
inline constexpr int kGroupEdit = 17163, kGroupAuto = 17170, kTable = 17174, kLegend = 17316, kHiddenCombo = 17244;
inline constexpr int kHorns = 17171, kCallTaken = 17172, kFloorCalls = 17173, kMusic = 17317;
inline constexpr int kReserve14 = 17164, kReserve15 = 17165, kReserve16 = 17166;
inline constexpr int kUksl = 17185;
inline constexpr int kKind[4] = {17307, 17308, 17309, 17310};
inline constexpr int kUserValue[4] = {17236, 17237, 17238, 17239};
inline constexpr int kUserInverse[4] = {17161, 17167, 17168, 17169};
inline constexpr int kUserLabel[4] = {17193, 17195, 17197, 17199};
inline constexpr int kOut1Label = 17190, kCanLabel = 17312, kSpeakerLabel = 17203, kGroupLabel = 17206,
                     kByte13Label = 17207;
// The notifications the window passes on.
enum class Note { kClicked, kSelChange, kUpdate };
}  // namespace bp

// The value lists, each item's datum the NVRAM value it stands for.
ItemList Out1ModeList(int unitType, const TextById& text);
ItemList NumberList(int from, int to);
ItemList FloorsList(int unitType, const TextById& text);
ItemList DispatcherList(const TextById& text);
ItemList CanPowerList(const TextById& text);
ItemList UserDisplayList(const TextById& text);
ItemList AblDisplayList(const TextById& text);
// The text id of state N's item (1 to 48, 51 to 84).
std::uint32_t StateTextId(int state);

// The display coding of bytes 5 to 8 and 11.
bool IsInvertible(int value);
bool IsDispatcherValue(int value);
// A number typed in an edit: not a number gives 0, above 255 gives 255.
int ReadEditNumber(const std::wstring& text);
// "%d.%d.%d" of word 0 of the values as read; "?.?.?" before it came.
std::wstring FirmwareText(std::optional<std::uint16_t> word0);

class BytePage {
 public:
  struct Control {
    bool visible = true, enabled = true, checked = false, struck = false;
    std::wstring text;
    ItemList items;
    int selected = -1;
    bool sorted = false;
  };
  struct Parts {
    NvramModel& model;
    TextById text;
    int unitType = 0;
  };

  explicit BytePage(Parts parts);

  // The control's state; every control of the page exists from construction on.
  Control& At(int id) { return m_controls.at(id); }
  const Control& At(int id) const { return m_controls.at(id); }
  const std::map<int, Control>& Controls() const { return m_controls; }
  // While the page is not on screen no control is visible, and its handlers store nothing.
  void SetShown(bool shown) { m_shown = shown; }
  bool Visible(int id) const { return m_shown && At(id).visible; }

  // The label texts the main dialog gives the page once it is built (label, text id).
  static const std::vector<std::pair<int, std::uint32_t>>& LabelTexts();
  void SetLabelTexts();
  // The legend shows only when the defaults were known as the page was built.
  void SetLegend(bool defaultsKnown);

  // Shows an image (the one as read when the page is built, later the current one).
  void ShowImage(const NvramImage& image, std::optional<std::uint16_t> word0);
  // The byte page's part of the table switch.
  void EnableTable(bool on);
  // A user's action on a control whose state the window has already copied in.
  void OnCommand(int id, bp::Note note);
  // Sets an edit's text and runs its update handler.
  void SetEditText(int id, const std::wstring& text);

  // The item datum of a combo's selection; -1 without one.
  int GetSelData(int id) const;
  // Selects the item carrying the value, appending a decimal item where none does.
  void SelectByData(int id, int value);
  // Whether the control shows on the highlight background: the defaults known and its byte
  // (under its mask) differing from theirs.
  bool Highlighted(int id) const;

  // The combos whose open list sets the combo-list-open flag, which the main window's wheel
  // handling reads (the door reversals' combo is not among them).
  static bool TracksListOpen(int id);
  bool m_comboOpen = false;

 private:
  void Init();
  void Fill(int id, ItemList items);
  void Store(std::size_t index, int value);
  void StoreBit(std::size_t index, int bit, bool on);
  int ReadUserValue(int row) const;
  int ReadDisplayValue() const;
  void SetOutputControls(int row, int value);
  void SetDisplayControls(int value);
  void OnUserValue(int row);
  void OnKindSwitch(int row);
  void OnAblValue();
  void OnByte13();
  void OnGroupAuto();
  void OnSpeakerTest();
  void OnUksl();
  void OnEditUpdate(int id);
  void ShowOut1(int value);
  void Enable(std::initializer_list<int> ids, bool on);

  Parts m_parts;
  std::map<int, Control> m_controls;
  bool m_shown = true;
  int m_otherKind[4] = {0, 0, 0, 0};
  int m_out1Remembered = 0;
  int m_groupRemembered = -1;
};

}  // namespace vexo::nvram
