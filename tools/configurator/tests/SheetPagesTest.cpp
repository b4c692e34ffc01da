// The sheet's pages per unit: their order and the three conditions.
#include <gtest/gtest.h>

#include "tools/configurator/SheetPages.h"

namespace {

using P = SetranoPage;

// The plain unit's six pages appear in the same order in the other cases, with the conditional
// pages slipped in between. Types 12 and 14 both have MQTT on, which shows that WiFi and Rin hang
// on the type and not on that flag.
TEST(SheetPages, OrderAndConditions) {
  struct Case {
    const char* name;
    std::uint32_t type;
    bool mqtt, openLink;
    std::vector<P> pages;
  };
  const Case cases[] = {
      {"plain unit", 6, false, false, {P::System, P::Voice, P::Own, P::Direct, P::Statistic, P::Descriptor}},
      {"OpenLink: link timing between voice and own network",
       6,
       false,
       true,
       {P::System, P::Voice, P::Link, P::Own, P::Direct, P::Statistic, P::Descriptor}},
      {"type 14: WiFi and announcer before MQTT and directions",
       14,
       true,
       false,
       {P::System, P::Voice, P::Own, P::WiFi, P::Rin, P::Mqtt, P::Direct, P::Statistic, P::Descriptor}},
      {"type 12 has no WiFi",
       12,
       true,
       true,
       {P::System, P::Voice, P::Link, P::Own, P::Mqtt, P::Direct, P::Statistic, P::Descriptor}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors catches a missing page, an extra one and a wrong order alike.
    EXPECT_EQ(SheetPages(c.type, c.mqtt, c.openLink), c.pages);
  }
}

}  // namespace
