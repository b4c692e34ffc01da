#include "console/model/EventTexts.h"

#include "common/link/errors/ErrorXML.h"

namespace {

// String number of each code's text; 0 where the text is not in the string table.
constexpr std::array<std::uint32_t, kEventTextCount> kEventTextIds = {
    0,     42015, 42016, 42017, 42018, 42019, 42020, 0,     42021, 42022, 42023, 42024,
    42025, 42026, 42027, 42028, 42029, 42030, 42031, 42032, 42033, 42036, 42039, 42040,
    42041, 42042, 42043, 42044, 42045, 42046, 42047, 42048, 42050, 42051, 42053, 42055,
    42057, 42061, 42062, 42063, 42064, 42066, 42067, 42069, 42071, 42096, 42097,
};

}  // namespace

void FillEventTexts(EventTextTable& table) {
  for (std::size_t code = 0; code < kEventTextCount; ++code)
    table[code] = kEventTextIds[code] ? StrFromRes(kEventTextIds[code]) : std::wstring();
  table[7] = L"- - -";
}
