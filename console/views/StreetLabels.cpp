/*
 * Breaks a house name into at most three lines for a narrow cell and chooses font and alignment
 * for each. FitHouseLabel measures the name in ever smaller fonts, using SplitText to cut it, and
 * leaves its findings in the label's flags. PlaceHouseLabel reads those flags together with the
 * line count, so the two must agree on their meaning.
 */
#include "console/views/StreetLabels.h"

#include "console/views/LiftLooks.h"
#include "platform/geometry/MulDiv.h"

namespace vexo::views {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Latin and Cyrillic letters, which is what house names are written in.
bool IsLetter(wchar_t c) {
  // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the Latin letters.
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x400 && c <= 0x52F);
}

bool Fits(std::wstring_view text, int width, int font, const TextMeasure& m) {
  return m.Width(font, text) <= width;
}

}  // namespace

// Gives four heights from largest to smallest. For c = 26 the inner divisions truncate to 400,
// 305, 236 and 157 before scaling, and the first becomes 15.
std::array<std::int32_t, 4> StreetFontHeights(std::int32_t c) {
  return {MulDiv(c * 400 / 26, 96, 2540), MulDiv(c * 400 / 34, 96, 2540), MulDiv(c * 400 / 44, 96, 2540),
          MulDiv(c * 400 / 66, 96, 2540)};
}

std::wstring_view TrimSpace(std::wstring_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

TextSplit SplitText(std::wstring_view text, int width, int font, const TextMeasure& measure) {
  const std::size_t length = text.size();
  std::size_t n = 3;
  for (; n < length; ++n)
    if (!Fits(TrimSpace(text.substr(0, n)), width, font, measure)) break;
  std::size_t cut = n - 1;
  // A word's first character belongs with the rest of its word on the next line.
  if (n - 2 < length) {
    // c is the last character that would stay in the head. If seven characters of "Block 12" fit,
    // n ends at 8 and c is '1' after a space, so the cut moves from 7 to 6 and gives "Block" and
    // "12".
    const wchar_t c = text[n - 2], before = text[n - 3];
    if ((IsDigit(c) && !IsDigit(before)) || (IsLetter(c) && !IsLetter(before))) cut = n - 2;
  }
  // A text of no or one character leaves the cut at 2, and substr throws for a start past the end.
  cut = std::min(cut, length);
  return {std::wstring(TrimSpace(text.substr(0, cut))), std::wstring(TrimSpace(text.substr(cut)))};
}

HouseLabel FitHouseLabel(std::wstring_view name, int width, const TextMeasure& m, std::int32_t font3Height) {
  HouseLabel label;
  auto& [line1, line2, line3] = label.lines;
  if (Fits(name, width, 2, m)) {
    line1 = name;
    return label;
  }
  TextSplit s = SplitText(name, width, 2, m);
  line1 = s.head;
  line2 = s.tail;
  label.flags[0] = !Fits(line2, width, 2, m);
  if (!label.flags[0]) return label;

  label.flags[1] = true;
  s = SplitText(name, width, 3, m);
  line1 = s.head;
  line2 = s.tail;
  label.flags[0] = !Fits(line2, width, 3, m);
  if (!label.flags[0]) return label;

  s = SplitText(line2, width, 3, m);
  line2 = s.head;
  line3 = s.tail;
  // In two lines flags[1] meant font 3; from here on it says that the third line is too wide.
  label.flags[1] = !Fits(line3, width, 3, m);
  if (!label.flags[1] || font3Height <= 20) return label;

  label.flags[2] = true;
  s = SplitText(name, width, 4, m);
  line1 = s.head;
  const TextSplit rest = SplitText(s.tail, width, 4, m);
  line2 = rest.head.empty() ? L" " : rest.head;
  line3 = rest.tail.empty() ? L" " : rest.tail;
  label.flags[1] = !Fits(line3, width, 4, m);
  return label;
}

std::array<LabelLine, 3> PlaceHouseLabel(const HouseLabel& label) {
  std::array<LabelLine, 3> out{};
  switch (label.LineCount()) {
    case 1:
      out[0] = {label.lines[0].size() <= 3 ? 1 : 2, LineRow::Middle, LineAlign::Right};
      break;
    case 2: {
      const int font = label.flags[1] ? 3 : 2;
      out[0] = {font, LineRow::Top, LineAlign::Right};
      // A line that is too wide is aligned left, which keeps its beginning in place.
      out[1] = {font, LineRow::Bottom, label.flags[0] ? LineAlign::Left : LineAlign::Right};
      break;
    }
    default: {
      const int font = label.flags[2] ? 4 : 3;
      out[0] = {font, LineRow::Top, LineAlign::Right};
      out[1] = {font, LineRow::Middle, LineAlign::Right};
      out[2] = {font, LineRow::Bottom, label.flags[1] ? LineAlign::Left : LineAlign::Right};
      break;
    }
  }
  return out;
}

}  // namespace vexo::views
