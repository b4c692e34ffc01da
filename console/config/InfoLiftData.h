#pragma once
// The lift's reference (passport) data as its read-only window shows it: eighteen texts copied
// from the lift, each with its control and label, and the enlarged interface's font size.
#include <array>
#include <string>

class CLiftB;

namespace vexo {

struct InfoLiftField {
  int control;
  enum Kind { Combo, Edit, Note } kind;
  const wchar_t* label;
};
inline constexpr std::size_t kInfoLiftFields = 18;
extern const std::array<InfoLiftField, kInfoLiftFields> kInfoLiftLayout;

// The texts in kInfoLiftLayout's order; a lift without reference data gives empty texts.
std::array<std::wstring, kInfoLiftFields> InfoLiftTexts(const CLiftB& lift);

// The enlarged interface's dialog font: half as large again, in whole points.
constexpr int EnlargedPoints(int points) { return points * 150 / 100; }

}  // namespace vexo
