#pragma once
// The drive statistics chart's parameters: the period, what the chart shows and the time
// division of its axis, with the texts of the two lists in index order. Any thread.
#include <array>

#include "platform/time/OleDate.h"

namespace vexo::paramgraf {

struct Values {
  OleDate start, end;
  int kind = 0;      // 0..3: main drive time, main drive starts, door drive time, door drive starts
  int division = 0;  // 0..10, see kDivisionMinutes
};

inline constexpr std::array<const wchar_t*, 4> kKinds = {L"Время работы ГП", L"Число включений ГП",
                                                         L"Время работы пр.дверей", L"Число включений пр.дверей"};
inline constexpr std::array<const wchar_t*, 11> kDivisions = {
    L"1 час", L"2 часа", L"3 часа", L"4 часа", L"6 часов", L"12 часов",
    L"24 часа", L"30минут", L"20минут", L"15минут", L"10минут"};
// The hour steps first, then the minute steps.
inline constexpr std::array<int, 11> kDivisionMinutes = {60, 120, 180, 240, 360, 720, 1440, 30, 20, 15, 10};

// A picked calendar day with the time of day that the value had before, so that a date left
// alone comes back exactly as it went in.
OleDate WithDay(const OleDate& before, int year, int month, int day);

}  // namespace vexo::paramgraf
