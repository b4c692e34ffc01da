#pragma once
// The main frame's clock text: "%02d:%02d:%02d <day of the week> <day> <month> <year>", with the
// names of the week's days (Sunday first) and of the months in the genitive.
#include <array>
#include <optional>
#include <string>

#include "platform/time/OleDate.h"

namespace vexo {

// Nothing for a time that does not convert.
std::optional<std::wstring> ClockText(const OleDate& now, const std::array<std::wstring, 7>& days,
                                      const std::array<std::wstring, 12>& months);

}  // namespace vexo
