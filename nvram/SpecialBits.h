#pragma once
// The parameter table of the NVRAM tool's second tab without its window: per unit state the
// algorithm, trigger and power bits and the time interval, kept as the cell texts the list shows.
// A cell carries its field's id in its text, and values are found only through it, so the window
// and this model cannot disagree about what a cell means. Writes go into the model's image
// through its setters and SetByte, which keeps the buttons true. GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nvram/NvramModel.h"

namespace vexo::nvram {

inline constexpr int kTableColumns = 5;
inline constexpr std::array<int, kTableColumns> kTableColumnWidths{257, 92, 85, 176, 143};
inline constexpr std::uint32_t kStrTableCaptionFirst = 17055;  // columns 0 to 4
inline constexpr std::uint32_t kStrSeconds = 17153, kStrUserBitOff = 17002, kStrBlockingOff = 17003;
// The first interval row: states 1 to 8 have no interval.
inline constexpr int kFirstIntervalState = 9;
// The chooser opens this far left of and above the pointer.
inline constexpr int kChooserLeft = 70, kChooserUp = 124;

// 48 states, 32 on a unit of type 10.
int TableStates(int unitType);
// The text id of state n's name (1 to 48).
std::uint32_t StateNameId(int state);
// The id that column 1 to 4 carries in state n's row; 0 where the cell carries none.
int TableCellId(int column, int state);

// The mark of a set bit: U+2714, or "X" where the system cannot draw it.
std::wstring CheckMarkText(bool plainMark);
// The id in a cell's text: from the third character on for 4 or 5 characters, else the last four.
std::optional<int> CellId(std::wstring_view text);

enum class IntervalList { kSeconds, kTens, kHundreds };
IntervalList ValueListKind(int id);
// Entry v of a list as the number, a blank and `seconds` ("сек."); "err" outside 0 to 15.
std::wstring IntervalText(int v, const std::wstring& seconds);
std::wstring IntervalText10(int v, const std::wstring& seconds);
std::wstring IntervalText100(int v, const std::wstring& seconds);
std::wstring ListEntryText(IntervalList list, int v, const std::wstring& seconds);
// The entry whose number equals the text's part before its first blank; -1 when none does.
int IntervalIndex(std::wstring_view text);
int IntervalIndex10(std::wstring_view text);
int IntervalIndex100(std::wstring_view text);

class SpecialBitTable {
 public:
  struct Parts {
    NvramModel& model;
    std::function<std::wstring(std::uint32_t)> text;  // the tool's string table
    std::function<void(std::uint32_t)> message;       // a box with OK for one of the texts
  };
  // What a click on an interval cell opens.
  struct Chooser {
    int id = 0;
    int current = 0;  // the line shown selected, the cell's value
    std::vector<std::wstring> lines;
  };
  enum class Colour { kText, kHighlight };

  SpecialBitTable(Parts parts, int unitType, bool plainMark);

  int Rows() const { return static_cast<int>(m_cells.size()); }
  // Row 0 is state 1.
  const std::wstring& Cell(int row, int column) const { return m_cells.at(row).at(column); }

  // Shows a value in the cell carrying the id; the algorithm bits of states 21 and 29 exclude
  // each other unless a refresh is running.
  void ApplyValue(int id, int value);
  // What the table shows for the id; none for an id no cell carries or a number in no list.
  std::optional<int> GetValue(int id) const;
  // The whole table into the image, byte by byte in the unit's order.
  void WriteToImage();
  // Every cell from the image: the bits with m_bRefreshing set, then the intervals.
  void Refresh();

  // A click: a bit cell toggles and the table is written; an interval cell gives its chooser.
  std::optional<Chooser> OnClick(int row, int column);
  // The chooser's selected lines after a click in it; true when a value was applied (a line other
  // than the current one). The chooser closes either way.
  bool OnChooserSelection(const Chooser& chooser, std::span<const int> selected);

  // Even rows (states 1, 3, …) are tinted; a value differing from the defaults is highlighted.
  static bool Tinted(int row) { return row % 2 == 0; }
  Colour TextColour(int row, int column) const;

  bool m_bTableEnabled = false;
  bool m_bRefreshing = false;

 private:
  struct Found {
    int row = -1, column = -1;
  };
  std::optional<Found> Find(int id) const;
  std::optional<int> ValueOfCell(int row, int column) const;
  std::wstring BitText(int id, bool set) const;
  std::wstring IntervalCellText(int id, int value) const;
  void WriteBits(int byte);
  void WriteNibbles(int byte, int idBase);

  Parts m_parts;
  int m_unitType;
  std::wstring m_mark;
  std::wstring m_seconds;
  std::vector<std::array<std::wstring, kTableColumns>> m_cells;
};

}  // namespace vexo::nvram
