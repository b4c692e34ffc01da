/*
 * Builds the list by appending in display order, so the place of each push_back decides where its
 * page stands; the last three pages are added for any unit.
 */
#include "tools/configurator/SheetPages.h"

std::vector<SetranoPage> SheetPages(std::uint32_t unitType, bool mqtt, bool openLink) {
  std::vector<SetranoPage> pages{SetranoPage::System, SetranoPage::Voice};
  if (openLink) pages.push_back(SetranoPage::Link);
  pages.push_back(SetranoPage::Own);
  if (unitType == 14) {
    pages.push_back(SetranoPage::WiFi);
    pages.push_back(SetranoPage::Rin);
  }
  if (mqtt) pages.push_back(SetranoPage::Mqtt);
  for (const auto p : {SetranoPage::Direct, SetranoPage::Statistic, SetranoPage::Descriptor})
    pages.push_back(p);
  return pages;
}
