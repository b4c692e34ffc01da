#pragma once
// The link timing page's nine bytes (1152..1160): each shown in its own unit and stored as the
// shown value times `mul` divided by `div` (integer division, low 8 bits), read back the other
// way. An erased byte shows its row's "erased" value and marks the page changed. Plain functions.
#include <array>
#include <cstddef>
#include <optional>

#include "tools/configurator/PageFields.h"

struct LinkTimingRow {
  std::size_t address;
  int mul, div;
  int lo, hi;
  int erased, standard;
  const wchar_t* label;
  const wchar_t* unit;
};
inline constexpr std::size_t kLinkTimingRows = 9;
extern const std::array<LinkTimingRow, kLinkTimingRows> kLinkTiming;

using LinkTimingValues = std::array<int, kLinkTimingRows>;
struct LinkTimingFields {
  LinkTimingValues values{};
  bool changed = false;  // an erased byte was read
};

LinkTimingFields ReadLinkTiming(const CParamImage& image);
// "Штатные значения".
LinkTimingValues StandardLinkTiming();
// The first value out of its row's range (the field is the row).
std::optional<PageError> CheckLinkTiming(const LinkTimingValues& values);
void WriteLinkTiming(CParamImage& image, const LinkTimingValues& values);
