/*
 * Keeps the table of special bits and intervals as cell texts and moves them to and from the NVRAM
 * image. The texts are the data: each ends in its field id, and Find, GetValue and ValueOfCell
 * parse id and value back out of them, so the formats written here and the parsers must change
 * together. Refresh fills the cells from the model and has to run before the first edit. A click
 * or a choice goes through ApplyValue, which may clear a conflicting bit, and then WriteToImage,
 * which stores the whole table through SetByte.
 */
#include "nvram/SpecialBits.h"

#include <charconv>
#include <string>

namespace vexo::nvram {

namespace {

constexpr int kStatesFull = 48, kStatesShort = 32;
constexpr int kShortUnitType = 10;

// The numbers of the three lists, as the chooser and the cells show them.
constexpr std::array<const wchar_t*, 16> kSeconds{L"0", L"0.3", L"0.4", L"0.5", L"0.6", L"1", L"1.5", L"2",
                                                  L"3", L"4",   L"6",   L"8",   L"10",  L"12", L"16", L"25"};
// The entries of kSeconds times ten, index by index (0.3 and 3, 25 and 250); the index is the
// nibble stored in the image, so both lists must keep their order.
constexpr std::array<int, 16> kTens{0, 3, 4, 5, 6, 10, 15, 20, 30, 40, 60, 80, 100, 120, 160, 250};

std::wstring EntryNumber(IntervalList list, int v) {
  if (v < 0 || v >= 16) return {};
  switch (list) {
    case IntervalList::kSeconds:
      return kSeconds[v];
    case IntervalList::kTens:
      return std::to_wstring(kTens[v]);
    case IntervalList::kHundreds:
      return std::to_wstring(kTens[v] * 10);
  }
  return {};
}

// The text's part before its first blank, as plain ASCII for the locale-free parsers; empty when
// it holds anything else, so that a placeholder such as "xx" matches no entry.
std::string NumberPart(std::wstring_view text) {
  const std::wstring_view part = text.substr(0, text.find(L' '));
  std::string narrow;
  for (wchar_t c : part) {
    if (c > 0x7f) return {};
    narrow += static_cast<char>(c);
  }
  return narrow;
}

// The number must take up the whole text: "12x" and an empty text give nothing.
template <class T>
std::optional<T> ParseWhole(const std::string& s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

int IndexIn(IntervalList list, std::wstring_view text) {
  const std::string part = NumberPart(text);
  if (list == IntervalList::kSeconds) {
    const auto value = ParseWhole<double>(part);
    if (!value) return -1;
    // Both sides go through the same parser, so equal texts give exactly equal doubles and the
    // comparison needs no tolerance.
    for (int v = 0; v < 16; ++v)
      if (ParseWhole<double>(NumberPart(kSeconds[v])) == value) return v;
    return -1;
  }
  const auto value = ParseWhole<int>(part);
  if (!value) return -1;
  for (int v = 0; v < 16; ++v)
    if ((list == IntervalList::kTens ? kTens[v] : kTens[v] * 10) == *value) return v;
  return -1;
}

// Bit ids end at 194 and interval ids begin at 208, so any limit in the gap separates them.
bool IsIntervalId(int id) { return id >= 200; }

}  // namespace

int TableStates(int unitType) { return unitType == kShortUnitType ? kStatesShort : kStatesFull; }

std::uint32_t StateNameId(int state) {
  return state <= 24 ? 17273u + static_cast<std::uint32_t>(state - 1) : 17095u + static_cast<std::uint32_t>(state - 25);
}

int TableCellId(int column, int state) {
  switch (column) {
    case 1:
      return 18 + state;
    case 2:
      return 98 + state;
    case 3:
      return 146 + state;
    case 4:
      if (state < kFirstIntervalState) return 0;
      // The jump by eight leaves out ids 232 to 239, the nibbles of the timer bytes 56 to 59:
      // state 32 has id 231 in byte 55, state 33 id 240 in byte 60.
      return state <= 32 ? 199 + state : 207 + state;
    default:
      return 0;
  }
}

std::wstring CheckMarkText(bool plainMark) { return plainMark ? L"X" : L"\u2714"; }

// Takes the id off the end of a cell text. Four or five characters are a bit cell, a mark and a
// blank before two or three digits: "X 47" gives 47. Longer ones are interval cells with
// three-digit ids: the last four characters of "xx xxx 240" are " 240", and the blank has to be
// trimmed because NumberPart stops at the first one.
std::optional<int> CellId(std::wstring_view text) {
  std::wstring_view digits;
  if (text.size() == 4 || text.size() == 5)
    digits = text.substr(2);
  else if (text.size() > 5)
    digits = text.substr(text.size() - 4);
  else
    return std::nullopt;
  while (!digits.empty() && digits.front() == L' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == L' ') digits.remove_suffix(1);
  return ParseWhole<int>(NumberPart(digits));
}

IntervalList ValueListKind(int id) {
  // Ids 210 and 211 are the interval cells of states 11 and 12.
  if (id == 210) return IntervalList::kTens;
  if (id == 211) return IntervalList::kHundreds;
  return IntervalList::kSeconds;
}

std::wstring ListEntryText(IntervalList list, int v, const std::wstring& seconds) {
  if (v < 0 || v >= 16) return L"err";
  return EntryNumber(list, v) + L" " + seconds;
}

std::wstring IntervalText(int v, const std::wstring& seconds) {
  return ListEntryText(IntervalList::kSeconds, v, seconds);
}
std::wstring IntervalText10(int v, const std::wstring& seconds) {
  return ListEntryText(IntervalList::kTens, v, seconds);
}
std::wstring IntervalText100(int v, const std::wstring& seconds) {
  return ListEntryText(IntervalList::kHundreds, v, seconds);
}

int IntervalIndex(std::wstring_view text) { return IndexIn(IntervalList::kSeconds, text); }
int IntervalIndex10(std::wstring_view text) { return IndexIn(IntervalList::kTens, text); }
int IntervalIndex100(std::wstring_view text) { return IndexIn(IntervalList::kHundreds, text); }

// Fills the cells with placeholders that already carry their ids, so that Find works at once.
// Until Refresh a bit cell reads as 0 and an interval cell as no value. The seconds text is
// fetched through m_parts because the parameter has been moved from, so m_parts must stay declared
// before m_seconds.
SpecialBitTable::SpecialBitTable(Parts parts, int unitType, bool plainMark)
    : m_parts(std::move(parts)),
      m_unitType(unitType),
      m_mark(CheckMarkText(plainMark)),
      m_seconds(m_parts.text ? m_parts.text(kStrSeconds) : std::wstring()) {
  const int states = TableStates(unitType);
  m_cells.resize(static_cast<std::size_t>(states));
  for (int n = 1; n <= states; ++n) {
    auto& row = m_cells[static_cast<std::size_t>(n - 1)];
    row[0] = m_parts.text ? m_parts.text(StateNameId(n)) : std::wstring();
    for (int column = 1; column <= 3; ++column) row[column] = L"  " + std::to_wstring(TableCellId(column, n));
    if (const int id = TableCellId(4, n)) row[4] = L"xx xxx " + std::to_wstring(id);
  }
}

std::wstring SpecialBitTable::BitText(int id, bool set) const {
  return (set ? m_mark : std::wstring(L" ")) + L" " + std::to_wstring(id);
}

std::wstring SpecialBitTable::IntervalCellText(int id, int value) const {
  return ListEntryText(ValueListKind(id), value, m_seconds) + L" " + std::to_wstring(id);
}

// Searches by the id in the text, not by position. A table of 32 states has no cell for the higher
// ids; they give nothing, which ApplyValue and GetValue pass on as "no such field".
std::optional<SpecialBitTable::Found> SpecialBitTable::Find(int id) const {
  for (int row = 0; row < Rows(); ++row)
    for (int column = 1; column <= (row + 1 >= kFirstIntervalState ? 4 : 3); ++column)
      if (CellId(Cell(row, column)) == id) return Found{row, column};
  return std::nullopt;
}

std::optional<int> SpecialBitTable::ValueOfCell(int row, int column) const {
  const std::wstring& text = Cell(row, column);
  // The mark is a single character, and a cleared bit has a blank in its place.
  if (column <= 3) return text.starts_with(m_mark) ? 1 : 0;
  const std::optional<int> id = CellId(text);
  if (!id) return std::nullopt;
  // "xx" and "err" match no entry, so such a cell has no value and WriteNibbles leaves its nibble
  // as it was.
  const int v = IndexIn(ValueListKind(*id), text);
  return v < 0 ? std::nullopt : std::optional<int>(v);
}

// Rewrites the cell's text, then settles the one conflict between bits. Switching on 47 (state 29)
// while 39 (state 21) is on clears 39 and reports it, and the other way round. The inner call
// passes 0 and so returns before this check; the recursion ends there.
void SpecialBitTable::ApplyValue(int id, int value) {
  const std::optional<Found> at = Find(id);
  if (!at) return;
  m_cells[static_cast<std::size_t>(at->row)][static_cast<std::size_t>(at->column)] =
      at->column <= 3 ? BitText(id, value != 0) : IntervalCellText(id, value);
  if (at->column != 1 || m_bRefreshing || value != 1) return;
  // The automatic blocking of state 21 and the user bit of state 29 cannot both run.
  const auto exclude = [this, id](int mine, int other, std::uint32_t text) {
    if (id != mine || GetValue(other) != 1) return;
    ApplyValue(other, 0);
    if (m_parts.message) m_parts.message(text);
  };
  exclude(47, 39, kStrBlockingOff);
  exclude(39, 47, kStrUserBitOff);
}

std::optional<int> SpecialBitTable::GetValue(int id) const {
  const std::optional<Found> at = Find(id);
  if (!at) return std::nullopt;
  return ValueOfCell(at->row, at->column);
}

void SpecialBitTable::WriteBits(int byte) {
  NvramImage& image = m_parts.model.m_image;
  for (int bit = 0; bit < 8; ++bit) {
    // The inverse of the model's field map: byte 18, bit 0 is id 8 * 18 - 125 = 19.
    if (const std::optional<int> value = GetValue(8 * byte - 125 + bit))
      NvramModel::SetBit(image[static_cast<std::size_t>(byte)], bit, *value != 0);
    // The bits are already changed in place; SetByte is called for the repaint and the buttons.
    m_parts.model.SetByte(static_cast<std::size_t>(byte), image[static_cast<std::size_t>(byte)]);
  }
}

void SpecialBitTable::WriteNibbles(int byte, int idBase) {
  NvramImage& image = m_parts.model.m_image;
  std::uint8_t& b = image[static_cast<std::size_t>(byte)];
  // Byte 44 with base 120 gives ids 208 and 209, byte 40 with base 168 gives 248 and 249.
  if (const std::optional<int> low = GetValue(2 * byte + idBase)) NvramModel::SetLowNibble(b, *low);
  if (const std::optional<int> high = GetValue(2 * byte + idBase + 1)) NvramModel::SetHighNibble(b, *high);
  m_parts.model.SetByte(static_cast<std::size_t>(byte), b);
}

void SpecialBitTable::WriteToImage() {
  const bool full = m_unitType != kShortUnitType;
  // Each bit column takes six bytes, one bit per state; the short table's 32 states fill the first
  // four.
  for (int first : {18, 28, 34}) {
    for (int byte = first; byte < first + 4; ++byte) WriteBits(byte);
    if (full)
      for (int byte = first + 4; byte < first + 6; ++byte) WriteBits(byte);
  }
  // Bytes 44 to 55 hold the intervals up to state 32, 60 to 63 those of states 33 to 40, and 40 to
  // 43 those of 41 to 48. Bytes 56 to 59 are passed over, as SetByte warns about them.
  for (int byte = 44; byte <= 55; ++byte) WriteNibbles(byte, 120);
  if (!full) return;
  for (int byte = 60; byte <= 63; ++byte) WriteNibbles(byte, 120);
  for (int byte = 40; byte <= 43; ++byte) WriteNibbles(byte, 168);
}

void SpecialBitTable::Refresh() {
  const auto each = [this](bool intervals) {
    for (int n = 1; n <= Rows(); ++n)
      for (int column = 1; column <= 4; ++column)
        if (const int id = TableCellId(column, n); id != 0 && IsIntervalId(id) == intervals)
          ApplyValue(id, m_parts.model.GetField(id));
  };
  // While the flag is set ApplyValue skips the exclusion, so an image with both bits on is shown
  // as it is, without a message.
  m_bRefreshing = true;
  each(false);
  m_bRefreshing = false;
  each(true);
}

std::optional<SpecialBitTable::Chooser> SpecialBitTable::OnClick(int row, int column) {
  if (!m_bTableEnabled || row < 0 || row >= Rows() || column < 1 || column > 4) return std::nullopt;
  // Rows count from 0 and states from 1, hence row + 1.
  if (column == 4 && row + 1 < kFirstIntervalState) return std::nullopt;
  const std::optional<int> id = CellId(Cell(row, column));
  if (!id) return std::nullopt;
  if (column <= 3) {
    ApplyValue(*id, Cell(row, column).starts_with(m_mark) ? 0 : 1);
    // The whole table is stored, since the exclusion may have changed a second cell.
    WriteToImage();
    return std::nullopt;
  }
  Chooser chooser;
  chooser.id = *id;
  chooser.current = GetValue(*id).value_or(-1);
  // This is -1 while the defaults are not valid, so no line is marked "default".
  const int def = m_parts.model.GetDefaultField(*id);
  for (int v = 0; v < 16; ++v)
    chooser.lines.push_back(ListEntryText(ValueListKind(*id), v, m_seconds) + L" " +
                            (v == def ? L"default" : L""));
  return chooser;
}

// Expects the old entry and the new one to be selected together and takes the one that is not
// current: with 5 current, {5, 9} gives 9 and {2, 5} gives 2. With fewer than two selected, last
// stays -1 and nothing changes.
bool SpecialBitTable::OnChooserSelection(const Chooser& chooser, std::span<const int> selected) {
  int first = -1, last = -1;
  for (std::size_t i = 0; i < selected.size() && i < 16; ++i) (i == 0 ? first : last) = selected[i];
  if (first < 0 || last < 0) return false;
  ApplyValue(chooser.id, first == chooser.current ? last : first);
  WriteToImage();
  return true;
}

SpecialBitTable::Colour SpecialBitTable::TextColour(int row, int column) const {
  if (!m_parts.model.m_bDefaultsValid || column < 1 || column > 4) return Colour::kText;
  const std::optional<int> id = CellId(Cell(row, column));
  if (!id || (column == 4 && row + 1 < kFirstIntervalState)) return Colour::kText;
  const std::optional<int> value = ValueOfCell(row, column);
  // A cell without a readable value keeps the normal colour.
  return value && *value != m_parts.model.GetDefaultField(*id) ? Colour::kHighlight : Colour::kText;
}

}  // namespace vexo::nvram
