#pragma once
// Melvik's user texts by number: the language library's table first, then the program's own. A
// missing number is logged once per call as "No find resource <id>" and shown as
// "String<id>"; number 0 is the empty text. Any thread; the log may be null.
#include <cstdint>
#include <string>

#include "nvram/NvramSeams.h"

namespace vexo::nvram {

std::wstring GetResString(std::uint32_t id, INvramLog* log);

// "Неверный идентификатор ЛБ"
inline constexpr std::uint32_t kStrWrongIdent = 17165;

}  // namespace vexo::nvram
