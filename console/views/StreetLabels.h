#pragma once
// The street view's texts without drawing: the heights of its four fonts from the cell height,
// and the fitting of a house's name into its label area on one, two or three lines. Widths come
// from a measurer, so tests use a fixed-pitch one and the view its fonts' metrics.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::views {

// The cell heights of fonts 1 to 4 (index 0 to 3) for a cell height in pixels.
std::array<std::int32_t, 4> StreetFontHeights(std::int32_t cellHeight);

// The width of a text in one of the fonts 1 to 4.
class TextMeasure {
 public:
  virtual int Width(int font, std::wstring_view text) const = 0;

 protected:
  ~TextMeasure() = default;
};

std::wstring_view TrimSpace(std::wstring_view text);

struct TextSplit {
  std::wstring head, tail;
  bool operator==(const TextSplit&) const = default;
};
// Cuts the text after the longest head that fits the width in the font (at least two characters
// stay in the head), leaving a word's first letter or digit for the tail.
TextSplit SplitText(std::wstring_view text, int width, int font, const TextMeasure& measure);

// The label cache of a house: lines and flags as the view draws them.
struct HouseLabel {
  std::array<std::wstring, 3> lines;
  std::array<bool, 3> flags{};
  int LineCount() const { return !lines[2].empty() ? 3 : !lines[1].empty() ? 2 : 1; }
  bool operator==(const HouseLabel&) const = default;
};
// Font 4 is tried only when font 3 is taller than 20 pixels.
HouseLabel FitHouseLabel(std::wstring_view name, int width, const TextMeasure& measure,
                         std::int32_t font3Height);

// How one line of a label is placed in the label area.
enum class LineAlign { Right, Left };
enum class LineRow { Top, Middle, Bottom };
struct LabelLine {
  int font = 2;  // 1 to 4
  LineRow row = LineRow::Middle;
  LineAlign align = LineAlign::Right;
  bool operator==(const LabelLine&) const = default;
};
// The placement of each line of the label (LineCount entries are used).
std::array<LabelLine, 3> PlaceHouseLabel(const HouseLabel& label);

}  // namespace vexo::views
