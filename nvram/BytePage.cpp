/*
 * Translates between the raw bytes of an NVRAM image and the state of a page of controls, in both
 * directions. ShowImage fills lists, selections, boxes and texts from the bytes; OnCommand routes
 * a user's action to a handler that reads the controls back and stores the byte through Store or
 * StoreBit. Combo items carry their value as datum, so values are mostly selected and read by
 * datum, not by position. The constant tables tie control numbers to bytes, bits and masks.
 * Setting an edit's text also stores its byte, so ShowImage and the group and speaker handlers
 * write to the model on the way.
 */
#include "nvram/BytePage.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/text/Format.h"

namespace vexo::nvram {

namespace {

// Type 10 loses many controls in Init and gets a shorter floors list; type 16 gets the long output
// list, the music box and working kind combos. Types 12 to 14 are tested by number in Init.
constexpr int kUnitShort = 10, kUnitFull = 16;

// A bit of byte 26 or 27 and the control that edits it: a check box (the bit as checked, or as
// unchecked where inverted) or a two-item combo (the bit as the selected index).
struct BitControl {
  int id;
  std::size_t byte;
  int bit;
  bool inverted = false;
  bool combo = false;
};
// ShowImage and OnCommand both walk this table, so one entry serves reading and writing. Control
// 17177 is inverted: with bit 2 of byte 26 clear the box is checked, and checking it clears the
// bit. Bit 4 of byte 27 has no entry, so no control here shows it.
constexpr BitControl kBits[] = {
    {17175, 26, 0}, {17176, 26, 1}, {17177, 26, 2, true}, {17178, 26, 3, true}, {17243, 26, 4, false, true},
    {17179, 26, 5}, {17180, 26, 6}, {17181, 26, 7},       {17182, 27, 0},       {17183, 27, 1},
    {17184, 27, 2}, {17185, 27, 3}, {17250, 27, 5, false, true}, {17245, 27, 6, false, true},
    {17246, 27, 7, false, true}};

// Ties a control to the part of a byte whose difference from the default makes it stand out; see
// Highlighted.
struct Highlight {
  int id;
  std::size_t byte;
  std::uint8_t mask;
};
// The four bits edited by combos are listed under other controls than the combos themselves: bit 4
// of byte 26 is edited by 17243 but highlighted on 17247.
constexpr Highlight kHighlights[] = {
    {17190, 2, 0xFF},  {17191, 3, 0xFF},  {17312, 4, 0xFF},  {17193, 5, 0xFF},  {17195, 6, 0xFF},
    {17197, 7, 0xFF},  {17199, 8, 0xFF},  {17201, 9, 0xFF},  {17203, 10, 0xFF}, {17205, 11, 0xFF},
    {17206, 12, 0xFF}, {17171, 13, 0x01}, {17172, 13, 0x02}, {17173, 13, 0x04}, {17317, 13, 0x08},
    {17208, 14, 0xFF}, {17209, 15, 0xFF}, {17210, 16, 0xFF}, {17174, 17, 0xFF}, {17175, 26, 0x01},
    {17176, 26, 0x02}, {17177, 26, 0x04}, {17178, 26, 0x08}, {17247, 26, 0x10}, {17179, 26, 0x20},
    {17180, 26, 0x40}, {17181, 26, 0x80}, {17182, 27, 0x01}, {17183, 27, 0x02}, {17184, 27, 0x04},
    {17185, 27, 0x08}, {17251, 27, 0x20}, {17249, 27, 0x40}, {17297, 27, 0x80}};

// The edits and the byte each stores.
constexpr std::pair<int, std::size_t> kEdits[] = {
    {bp::kSpeakerEdit, 10}, {bp::kGroupEdit, 12}, {bp::kReserve14, 14}, {bp::kReserve15, 15}, {bp::kReserve16, 16}};
// The single-byte combos and the byte each stores.
constexpr std::pair<int, std::size_t> kByteCombos[] = {
    {bp::kCanPower, 4}, {bp::kReversals, 3}, {bp::kFloors, 9}, {bp::kOut1, 2}};
// The position in this array is the bit number in byte 13, so the order must not change.
constexpr int kByte13Boxes[] = {bp::kHorns, bp::kCallTaken, bp::kFloorCalls, bp::kMusic};

// The index is the mode stored in byte 2. These are text ids, a numbering apart from the control
// numbers: 17173 is a text here and the control kFloorCalls elsewhere.
constexpr std::array<std::uint32_t, 16> kOut1Texts{17006, 17007, 17008, 17083, 17084, 17086, 17087, 17088,
                                                   17089, 17090, 17143, 17146, 17157, 17160, 17161, 17173};
// Entry i stands for the value 210 + i, so 15 entries cover 210 to 224. IsDispatcherValue and the
// item count tested in OnKindSwitch depend on this size.
constexpr std::array<std::uint32_t, 15> kDispatcherTexts{17071, 17073, 17075, 17076, 17077, 17078, 17079, 17080,
                                                         17081, 17082, 17093, 17094, 17142, 17158, 17159};
constexpr std::uint32_t kStrInput = 17067, kStrOutput = 17004, kStrAuto = 17299, kStrHiddenInput = 17009,
                        kStrCallCheck = 17168, kStrAblUnchanged = 17169, kStrUkslInput = 17156,
                        kStrUkslPower = 17155;

bool InRange(int v, int from, int to) { return v >= from && v <= to; }
// A state and its inverse lie 100 apart: 5 and 105, 98 and 198. The gaps 49, 50, 99 and 100 belong
// to neither range, which leaves 99 free for an item of its own in AblDisplayList.
bool Normal(int v) { return InRange(v, 1, 48) || InRange(v, 51, 98); }
bool Inverted(int v) { return InRange(v, 101, 148) || InRange(v, 151, 198); }

void AppendStates(ItemList& list, const TextById& text) {
  // Adds 82 items: 49 and 50 are skipped, as StateTextId has no text for them. Values 85 to 98
  // count as normal states but have no item here, so SelectByData adds a decimal one when such a
  // byte is shown.
  for (int n = 1; n <= 84; ++n)
    if (!InRange(n, 49, 50)) list.push_back({text(StateTextId(n)), n});
}

// Every control of the page, as its template makes it.
std::vector<int> PageControls() {
  std::vector<int> ids = {bp::kVersion,    bp::kOut1,       bp::kReversals, bp::kCanPower,   bp::kFloors,
                          bp::kSpeakerEdit, bp::kSpeakerTest, bp::kAbl,      bp::kAblInverse, bp::kGroupEdit,
                          bp::kGroupAuto,  bp::kTable,      bp::kLegend,    bp::kHiddenCombo, bp::kHorns,
                          bp::kCallTaken,  bp::kFloorCalls, bp::kMusic,     bp::kReserve14,  bp::kReserve15,
                          bp::kReserve16};
  for (int row = 0; row < 4; ++row)
    for (int id : {bp::kKind[row], bp::kUserValue[row], bp::kUserInverse[row], bp::kUserLabel[row]}) ids.push_back(id);
  for (const BitControl& b : kBits) ids.push_back(b.id);
  // Many numbers occur in several tables; repeats do no harm, since the constructor uses them as
  // map keys.
  for (const Highlight& h : kHighlights) ids.push_back(h.id);
  // Of these only 17189 and 17207 are not already in kHighlights. SetLabelTexts needs both to
  // exist.
  for (int id : {17189, 17191, 17201, 17205, 17207, 17208, 17209, 17210}) ids.push_back(id);
  return ids;
}

}  // namespace

// The text ids run in three blocks with two single ids at the end: state 30 gives 17095 + 5 =
// 17100, state 60 gives 17012 + 9 = 17021. A state outside the ranges gives 0.
std::uint32_t StateTextId(int state) {
  if (InRange(state, 1, 24)) return 17273u + static_cast<std::uint32_t>(state - 1);
  if (InRange(state, 25, 48)) return 17095u + static_cast<std::uint32_t>(state - 25);
  if (InRange(state, 51, 82)) return 17012u + static_cast<std::uint32_t>(state - 51);
  if (state == 83) return 17049;
  if (state == 84) return 17050;
  return 0;
}

ItemList Out1ModeList(int unitType, const TextById& text) {
  ItemList list;
  // A stored mode beyond the shorter list is not lost: with type 10 and byte 2 at 7, SelectByData
  // adds an item "7".
  const int last = unitType == kUnitFull ? 15 : 2;
  for (int mode = 0; mode <= last; ++mode) list.push_back({text(kOut1Texts[static_cast<std::size_t>(mode)]), mode});
  return list;
}

// Both ends are included; the list is empty when from is above to.
ItemList NumberList(int from, int to) {
  ItemList list;
  for (int n = from; n <= to; ++n) list.push_back({std::to_wstring(n), n});
  return list;
}

ItemList FloorsList(int unitType, const TextById& text) {
  ItemList list{{text(kStrAuto), 0}};
  for (ListItem& item : NumberList(1, unitType == kUnitShort ? 24 : 63)) list.push_back(std::move(item));
  return list;
}

ItemList DispatcherList(const TextById& text) {
  ItemList list;
  for (std::size_t i = 0; i < kDispatcherTexts.size(); ++i)
    list.push_back({text(kDispatcherTexts[i]), 210 + static_cast<int>(i)});
  return list;
}

ItemList CanPowerList(const TextById& text) {
  ItemList list = DispatcherList(text);
  list.push_back({text(17172), 225});
  list.push_back({text(17314), 255});
  return list;
}

// Holds 84 items, far more than the 15 of DispatcherList; OnKindSwitch tells the two lists apart
// by that count.
ItemList UserDisplayList(const TextById& text) {
  ItemList list{{text(kStrHiddenInput), 0}};
  AppendStates(list, text);
  list.push_back({text(kStrCallCheck), 200});
  return list;
}

// The call check item is 99 here but 200 in UserDisplayList, so the lists are not interchangeable.
// Values 0 and 255 share one text yet stay separate items, so a stored byte is shown without being
// changed.
ItemList AblDisplayList(const TextById& text) {
  ItemList list{{text(kStrAblUnchanged), 0}};
  AppendStates(list, text);
  list.push_back({text(kStrCallCheck), 99});
  list.push_back({text(kStrAblUnchanged), 255});
  return list;
}

// Accepts both forms, so the inverse box stays usable after it is checked: 5 and 105 both pass.
bool IsInvertible(int value) { return Normal(value) || Inverted(value); }
bool IsDispatcherValue(int value) { return InRange(value, 210, 224); }

// A sign or a space counts as a non-digit, so "-5" gives 0, as does an empty text.
int ReadEditNumber(const std::wstring& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return 0;
  int value = 0;
  for (wchar_t c : text) {
    value = value * 10 + (c - L'0');
    // Leaving inside the loop keeps the number at 2559 or less, so a long run of digits cannot
    // overflow the int.
    if (value > 255) return 255;
  }
  return value;
}

std::wstring FirmwareText(std::optional<std::uint16_t> word0) {
  if (!word0) return L"?.?.?";
  // The low byte holds the first two parts as tens and units, the high byte the third: 0x0517 has
  // low 23 and high 5 and gives "2.3.5".
  const int low = *word0 & 0xFF, high = *word0 >> 8;
  return vexo::Format(L"%d.%d.%d", low / 10, low % 10, high);
}

bool BytePage::TracksListOpen(int id) {
  static const std::vector<int> ids = {17235, 17236, 17237, 17238, 17239, 17241, 17242, 17243,
                                       17245, 17246, 17250, 17307, 17308, 17309, 17310, 17315};
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const std::vector<std::pair<int, std::uint32_t>>& BytePage::LabelTexts() {
  static const std::vector<std::pair<int, std::uint32_t>> texts = {
      {17189, 17257}, {17190, 17258}, {17191, 17259}, {17312, 17313}, {17193, 17260}, {17195, 17261},
      {17197, 17262}, {17199, 17263}, {17201, 17264}, {17203, 17265}, {17205, 17266}, {17206, 17267},
      {17207, 17268}, {17208, 17269}, {17209, 17270}, {17210, 17271}, {17174, 17272}, {17175, 17119},
      {17176, 17120}, {17177, 17121}, {17178, 17122}, {17247, 17123}, {17179, 17124}, {17180, 17125},
      {17181, 17126}, {17182, 17127}, {17183, 17128}, {17184, 17129}, {17185, 17130}, {17251, 17132},
      {17249, 17133}, {17297, 17134}, {17316, 17322}, {17161, 17298}, {17167, 17298}, {17168, 17298},
      {17169, 17298}, {17186, 17298}, {17325, 17170}, {17170, 17053}};
  return texts;
}

BytePage::BytePage(Parts parts) : m_parts(std::move(parts)) {
  // Must come first: At throws std::out_of_range for a number that is not in the map, so a control
  // used anywhere has to be listed in PageControls.
  for (int id : PageControls()) m_controls[id];
  At(bp::kVersion).enabled = false;
  At(bp::kMusic).visible = false;
  At(bp::kHiddenCombo).visible = false;
  // The flag affects only where SelectByData inserts a missing value; Fill keeps the order it is
  // given.
  for (int id : {17307, 17308, 17309, 17310, 17315}) At(id).sorted = true;
  // OnUksl can run with its box unchecked before it ever ran checked, through EnableTable, and
  // then shows this value.
  m_out1Remembered = m_parts.model.m_imageRead[2];
  Init();
}

void BytePage::Init() {
  const int type = m_parts.unitType;
  const TextById& text = m_parts.text;
  if (type == kUnitFull) At(bp::kMusic).visible = true;
  for (int row = 0; row < 4; ++row) {
    Fill(bp::kKind[row], {{text(kStrInput), 0}, {text(kStrOutput), 1}});
    At(bp::kKind[row]).selected = 0;
  }
  // Hiding the combo also keeps byte 4 as it is, since OnCommand stores only from visible
  // controls.
  if (type == 12 || type == 13 || type == 14) {
    At(bp::kCanLabel).struck = true;
    At(bp::kCanPower).visible = false;
  }
  // The hidden edits and combos stop storing too: ShowImage still sets their state, but their
  // handlers return at the Visible test.
  if (type == kUnitShort) {
    for (int id : {17190, 17312, 17193, 17195, 17197, 17199, 17203, 17206, 17207}) At(id).struck = true;
    for (int id : {17235, 17315, 17307, 17308, 17309, 17310, 17236, 17237, 17238, 17239, 17161, 17167, 17168,
                   17169, 17160, 17325, 17163, 17170, 17171, 17172, 17173, 17317, 17182, 17183})
      At(id).visible = false;
  }
  Fill(bp::kFloors, FloorsList(type, text));
  Fill(17243, {{text(17010), 0}, {text(17011), 1}});
  Fill(17250, {{text(17151), 0}, {text(17152), 1}});
  Fill(17245, {{text(17147), 0}, {text(17148), 1}});
  Fill(17246, {{text(17149), 0}, {text(17150), 1}});
  At(bp::kHorns).text = text(17062);
  At(bp::kCallTaken).text = text(17063);
  At(bp::kFloorCalls).text = text(17064);
  At(bp::kMusic).text = text(17065);
}

void BytePage::SetLabelTexts() {
  for (const auto& [id, textId] : LabelTexts()) At(id).text = m_parts.text(textId);
}

void BytePage::SetLegend(bool defaultsKnown) { At(bp::kLegend).visible = defaultsKnown; }

// Drops the old items, including decimal ones added by SelectByData, and the selection, so callers
// select again afterwards. Visibility, enabling and the sorted flag are kept.
void BytePage::Fill(int id, ItemList items) {
  Control& c = At(id);
  c.items = std::move(items);
  c.selected = -1;
}

int BytePage::GetSelData(int id) const {
  const Control& c = At(id);
  if (c.selected < 0 || c.selected >= static_cast<int>(c.items.size())) return -1;
  return c.items[static_cast<std::size_t>(c.selected)].datum;
}

void BytePage::SelectByData(int id, int value) {
  Control& c = At(id);
  for (std::size_t i = 0; i < c.items.size(); ++i)
    if (c.items[i].datum == value) {
      c.selected = static_cast<int>(i);
      return;
    }
  // A byte outside the list gets its own item, so showing it and reading it back gives the same
  // number.
  ListItem item{std::to_wstring(value), value};
  auto at = c.items.end();
  // Goes before the first item with a greater text, compared as strings: "90" sorts after "210".
  // An unsorted combo gets it at the end.
  if (c.sorted)
    at = std::find_if(c.items.begin(), c.items.end(), [&item](const ListItem& i) { return item.text < i.text; });
  // The insertion may move the items: the position is taken from what it returns.
  const auto inserted = c.items.insert(at, std::move(item));
  c.selected = static_cast<int>(inserted - c.items.begin());
}

bool BytePage::Highlighted(int id) const {
  if (id == bp::kLegend) return true;
  // Without defaults there is nothing to compare with. With them, only the masked bits count:
  // under mask 0x08, 0x18 against 0x10 differs, while 0x09 against 0x08 does not.
  if (!m_parts.model.m_bDefaultsValid) return false;
  for (const Highlight& h : kHighlights)
    if (h.id == id)
      return (m_parts.model.m_image[h.byte] & h.mask) != (m_parts.model.m_imageDefault[h.byte] & h.mask);
  return false;
}

// Keeps the low eight bits, so -1 would be stored as 255.
void BytePage::Store(std::size_t index, int value) {
  m_parts.model.SetByte(index, static_cast<std::uint8_t>(value & 0xFF));
}

void BytePage::StoreBit(std::size_t index, int bit, bool on) {
  NvramModel::SetBit(m_parts.model.m_image[index], bit, on);
  m_parts.model.SetByte(index, m_parts.model.m_image[index]);
}

// Joins list and box into one byte value: state 5 with the inverse box checked gives 105. For an
// output kind the box is ignored, and -1 for no selection passes through.
int BytePage::ReadUserValue(int row) const {
  const int v = GetSelData(bp::kUserValue[row]);
  if (GetSelData(bp::kKind[row]) == 0 && Normal(v) && At(bp::kUserInverse[row]).checked) return v + 100;
  return v;
}

int BytePage::ReadDisplayValue() const {
  const int v = GetSelData(bp::kAbl);
  return Normal(v) && At(bp::kAblInverse).checked ? v + 100 : v;
}

// Splits a value over the row's controls, the reverse of ReadUserValue. 105 gives kind 0, the
// state list at item 5 and a checked inverse box; 212 gives kind 1, the dispatcher list at its
// third item and a greyed, unchecked box. Stores nothing.
void BytePage::SetOutputControls(int row, int value) {
  const bool output = IsDispatcherValue(value);
  SelectByData(bp::kKind[row], output ? 1 : 0);
  Fill(bp::kUserValue[row], output ? DispatcherList(m_parts.text) : UserDisplayList(m_parts.text));
  SelectByData(bp::kUserValue[row], Inverted(value) && !output ? value - 100 : value);
  Control& inverse = At(bp::kUserInverse[row]);
  inverse.enabled = !output && IsInvertible(value);
  inverse.checked = !output && Inverted(value);
}

void BytePage::SetDisplayControls(int value) {
  Fill(bp::kAbl, AblDisplayList(m_parts.text));
  SelectByData(bp::kAbl, Inverted(value) ? value - 100 : value);
  Control& inverse = At(bp::kAblInverse);
  inverse.enabled = IsInvertible(value);
  inverse.checked = Inverted(value);
}

// Refilling also removes the item that OnUksl puts at the top of this list.
void BytePage::ShowOut1(int value) {
  Fill(bp::kOut1, Out1ModeList(m_parts.unitType, m_parts.text));
  SelectByData(bp::kOut1, value);
}

void BytePage::ShowImage(const NvramImage& image, std::optional<std::uint16_t> word0) {
  At(bp::kVersion).text = FirmwareText(word0);
  ShowOut1(image[2]);
  Fill(bp::kReversals, NumberList(1, 15));
  SelectByData(bp::kReversals, image[3]);
  Fill(bp::kCanPower, CanPowerList(m_parts.text));
  SelectByData(bp::kCanPower, image[4]);
  for (int row = 0; row < 4; ++row) {
    const int value = image[5 + static_cast<std::size_t>(row)];
    SetOutputControls(row, value);
    // Until the user has switched kinds, the other kind starts at its first real value: state 1 or
    // dispatcher value 210.
    m_otherKind[row] = IsDispatcherValue(value) ? 1 : 210;
  }
  SetDisplayControls(image[11]);
  Fill(bp::kFloors, FloorsList(m_parts.unitType, m_parts.text));
  SelectByData(bp::kFloors, image[9]);
  if (image[10] != 0) {
    At(bp::kSpeakerTest).checked = true;
  } else {
    At(bp::kSpeakerEdit).enabled = false;
    At(bp::kSpeakerTest).checked = false;
  }
  // The update handler stores byte 10 back while the edit is visible. The decimal text of a byte
  // reads back as the same number, so the model takes on the shown image's value.
  SetEditText(bp::kSpeakerEdit, std::to_wstring(image[10]));
  // Both 0 and 255 mean automatic, and OnGroupAuto treats both as no number worth remembering.
  const bool automatic = image[12] == 0 || image[12] == 255;
  At(bp::kGroupAuto).checked = automatic;
  At(bp::kGroupEdit).enabled = !automatic;
  SetEditText(bp::kGroupEdit, std::to_wstring(image[12]));
  for (int bit = 0; bit < 4; ++bit) At(kByte13Boxes[bit]).checked = (image[13] >> bit) & 1;
  SetEditText(bp::kReserve14, std::to_wstring(image[14]));
  SetEditText(bp::kReserve15, std::to_wstring(image[15]));
  SetEditText(bp::kReserve16, std::to_wstring(image[16]));
  // A value other than kTableOn shows as unchecked.
  At(bp::kTable).checked = image[NvramModel::kTableByte] == NvramModel::kTableOn;
  for (const BitControl& b : kBits) {
    const bool set = (image[b.byte] >> b.bit) & 1;
    if (b.combo)
      At(b.id).selected = set ? 1 : 0;
    else
      At(b.id).checked = set != b.inverted;
  }
}

void BytePage::Enable(std::initializer_list<int> ids, bool on) {
  for (int id : ids) At(id).enabled = on;
}

void BytePage::EnableTable(bool on) {
  // Switching on stores bytes 5 to 8 again from what the visible rows show.
  if (on)
    for (int row = 0; row < 4; ++row) OnUserValue(row);
  Enable({17235, 17240, 17236, 17237, 17238, 17239, 17241}, on);
  // A value the inverse box cannot change leaves it greyed.
  for (int row = 0; row < 4; ++row) At(bp::kUserInverse[row]).enabled = on && IsInvertible(ReadUserValue(row));
  At(bp::kGroupEdit).enabled = on && !At(bp::kGroupAuto).checked;
  At(bp::kGroupAuto).enabled = on;
  Enable({17171, 17172, 17173, 17317, 17164, 17165, 17166}, on);
  for (const BitControl& b : kBits) At(b.id).enabled = on;
  At(bp::kSpeakerTest).enabled = on;
  if (!on)
    At(bp::kSpeakerEdit).enabled = false;
  else if (At(bp::kSpeakerEdit).text != L"0")
    At(bp::kSpeakerEdit).enabled = true;
  At(bp::kAbl).enabled = on;
  At(bp::kAblInverse).enabled = on && IsInvertible(ReadDisplayValue());
  // For other unit types the kind combos stay greyed even with the table on, and the box in OnUksl
  // has no further effect on the page.
  if (m_parts.unitType != kUnitFull) {
    for (int row = 0; row < 4; ++row) At(bp::kKind[row]).enabled = false;
    return;
  }
  At(bp::kCanPower).enabled = on;
  for (int row = 0; row < 4; ++row) {
    At(bp::kKind[row]).enabled = on;
    if (GetSelData(bp::kKind[row]) == 1) At(bp::kUserInverse[row]).enabled = false;
  }
  // Has to be last: with its box checked it greys row 4 and the output combo, which the lines
  // above have just enabled.
  if (on) OnUksl();
}

void BytePage::SetEditText(int id, const std::wstring& text) {
  At(id).text = text;
  OnEditUpdate(id);
}

void BytePage::OnEditUpdate(int id) {
  if (!Visible(id)) return;
  for (const auto& [edit, byte] : kEdits) {
    if (edit != id) continue;
    Control& c = At(id);
    const int value = ReadEditNumber(c.text);
    // Assigned directly, because SetEditText would call this handler again without end.
    if (value == 255) c.text = L"255";  // a number above 255 is cut, in the edit too
    Store(byte, value);
  }
}

// Serves the value combo and the inverse box alike, as both make up the one byte 5 + row.
void BytePage::OnUserValue(int row) {
  if (!Visible(bp::kUserValue[row])) return;
  const int v = ReadUserValue(row);
  At(bp::kUserInverse[row]).enabled = IsInvertible(v);
  Store(5 + static_cast<std::size_t>(row), v);
}

// The combo already shows the new kind while the value list still belongs to the old one. Example:
// a row at 105 switched to output keeps 105 in m_otherKind, shows 210 and stores 210; switching
// back brings 105 again.
void BytePage::OnKindSwitch(int row) {
  if (!Visible(bp::kUserValue[row])) return;
  const int kind = GetSelData(bp::kKind[row]);
  const std::size_t count = At(bp::kUserValue[row]).items.size();
  // The list already fits the chosen kind, so the same item was picked again; going on would swap
  // the values wrongly.
  if ((kind == 1 && count <= 15) || (kind == 0 && count > 15)) return;
  const int remembered = m_otherKind[row];
  // The old kind is put back for a moment because ReadUserValue adds the 100 for an inverse only
  // under kind 0.
  SelectByData(bp::kKind[row], kind == 1 ? 0 : 1);
  m_otherKind[row] = ReadUserValue(row);
  SelectByData(bp::kKind[row], kind);
  SetOutputControls(row, remembered);
  OnUserValue(row);
}

void BytePage::OnAblValue() {
  if (!Visible(bp::kAbl)) return;
  const int v = ReadDisplayValue();
  At(bp::kAblInverse).enabled = IsInvertible(v);
  Store(11, v);
}

void BytePage::OnByte13() {
  if (!Visible(bp::kHorns)) return;
  // The upper four bits come from the image as read, the lower four from the boxes: 0xA0 read,
  // with the first and third box checked, gives 0xA5.
  int value = m_parts.model.m_imageRead[13] & 0xF0;
  for (int bit = 0; bit < 4; ++bit)
    if (At(kByte13Boxes[bit]).checked) value |= 1 << bit;
  Store(13, value);
}

void BytePage::OnGroupAuto() {
  if (!Visible(bp::kGroupEdit)) return;
  Control& edit = At(bp::kGroupEdit);
  if (At(bp::kGroupAuto).checked) {
    edit.enabled = false;
    Store(12, 0);
    // Must happen before the edit is overwritten below. 0 and 255 are not kept, so an earlier
    // number survives.
    if (const int n = ReadEditNumber(edit.text); n != 0 && n != 255) m_groupRemembered = n;
    // The update handler stores 255 over the 0 written above, so byte 12 ends at 255.
    SetEditText(bp::kGroupEdit, L"255");
    return;
  }
  // Setting the remembered number stores it as well. If none was ever remembered, the edit keeps
  // its text and is only enabled.
  if (const int n = ReadEditNumber(edit.text); (n == 0 || n == 255) && m_groupRemembered != -1)
    SetEditText(bp::kGroupEdit, std::to_wstring(m_groupRemembered));
  At(bp::kGroupEdit).enabled = true;
}

void BytePage::OnSpeakerTest() {
  Control& edit = At(bp::kSpeakerEdit);
  if (At(bp::kSpeakerTest).checked) {
    edit.enabled = true;
    return;
  }
  Store(10, ReadEditNumber(edit.text));
  // Setting "0" makes the update handler store 0 when the edit is visible, so 40 ends as 0, while
  // 255 stays in both edit and byte.
  if (edit.text != L"255") SetEditText(bp::kSpeakerEdit, L"0");
  At(bp::kSpeakerEdit).enabled = false;
}

// While the box is checked on type 16, row 4 and the output combo are greyed and show a fixed
// text; bytes 2 and 8 are not written here. Unchecking rebuilds both from byte 8 and the
// remembered mode.
void BytePage::OnUksl() {
  if (!Visible(bp::kUksl)) return;
  const bool on = At(bp::kUksl).checked;
  StoreBit(27, 3, on);
  if (m_parts.unitType != kUnitFull) return;
  constexpr int kKind4 = 17310, kValue4 = 17239, kInverse4 = 17169;
  if (on) {
    // Read before the held item is put in and selected below.
    m_out1Remembered = GetSelData(bp::kOut1);
    Enable({kKind4, kValue4, bp::kOut1, kInverse4}, false);
    At(kKind4).selected = 0;
    // The inserted items carry the bytes as they stand, so that a handler reading them while the
    // display is applied stores bytes 2 and 8 unchanged.
    // A table switched on again finds the held items already at the top.
    const auto hold = [](Control& c, ListItem item) {
      if (c.items.empty() || c.items.front().text != item.text) c.items.insert(c.items.begin(), std::move(item));
      c.selected = 0;
    };
    hold(At(kValue4), {m_parts.text(kStrUkslInput), m_parts.model.m_image[8]});
    hold(At(bp::kOut1), {m_parts.text(kStrUkslPower), m_parts.model.m_image[2]});
    At(kInverse4).checked = false;
    return;
  }
  Enable({kKind4, kValue4, bp::kOut1, kInverse4}, true);
  // Follows Enable, since it greys the inverse box again where byte 8 has no inverse.
  SetOutputControls(3, m_parts.model.m_image[8]);
  ShowOut1(m_out1Remembered);
}

void BytePage::OnCommand(int id, bp::Note note) {
  using bp::Note;
  if (id == bp::kTable && note == Note::kClicked) {
    Store(NvramModel::kTableByte, At(id).checked ? NvramModel::kTableOn : 0);
    return;
  }
  if (id == bp::kSpeakerTest && note == Note::kClicked) return OnSpeakerTest();
  if (id == bp::kGroupAuto && note == Note::kClicked) return OnGroupAuto();
  // Comes before the lookups by control, so an update note never reaches a click handler;
  // OnEditUpdate stores nothing for a control missing from kEdits.
  if (note == Note::kUpdate) return OnEditUpdate(id);
  for (const auto& [combo, byte] : kByteCombos)
    if (combo == id && note == Note::kSelChange) {
      // Without a selection GetSelData gives -1, which must not be stored as a byte.
      if (Visible(id) && GetSelData(id) >= 0) Store(byte, GetSelData(id));
      return;
    }
  if (std::find(std::begin(kByte13Boxes), std::end(kByte13Boxes), id) != std::end(kByte13Boxes)) return OnByte13();
  // This control is also in kBits, so the test must precede that loop; otherwise only the bit
  // would be stored and the dependent controls left as they were.
  if (id == bp::kUksl) return OnUksl();
  for (const BitControl& b : kBits)
    if (b.id == id) {
      // The same rule as in ShowImage, turned round: a checked inverted box stores 0. A combo
      // without a selection stores 0 too.
      if (Visible(id)) StoreBit(b.byte, b.bit, b.combo ? At(id).selected == 1 : At(id).checked != b.inverted);
      return;
    }
  for (int row = 0; row < 4; ++row) {
    if (id == bp::kUserValue[row] || id == bp::kUserInverse[row]) return OnUserValue(row);
    if (id == bp::kKind[row] && note == Note::kSelChange) return OnKindSwitch(row);
  }
  if (id == bp::kAbl || id == bp::kAblInverse) return OnAblValue();
}

}  // namespace vexo::nvram
