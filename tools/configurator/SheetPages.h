#pragma once
// Which parameter pages Setrano's sheet shows for a unit, in the sheet's order: the link timing
// page only with "Param"/"OpenLink" set, WiFi and the speech announcer only on type 14, MQTT only
// when the unit has it. Plain function.
#include <cstdint>
#include <vector>

enum class SetranoPage { System, Voice, Link, Own, WiFi, Rin, Mqtt, Direct, Statistic, Descriptor };

std::vector<SetranoPage> SheetPages(std::uint32_t unitType, bool mqtt, bool openLink);
