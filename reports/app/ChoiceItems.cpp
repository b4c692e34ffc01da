/*
 * Pairs each text of the choice lists with the number that a selection carries. The fault list
 * carries bare bit numbers, while the event list mixes packed state codes with plain event
 * numbers, so a value means something only within its own list.
 */
#include "reports/app/ChoiceItems.h"

#include "common/link/lu/FaultBits.h"
#include "reports/app/TavrinRules.h"
#include "reports/data/DbState.h"

namespace vexo::tavrin {

namespace {
constexpr std::uint32_t kStrKeyOrZad = 33001;
}  // namespace

std::vector<ChoiceItem> FaultItems() {
  std::vector<ChoiceItem> items{{ResText(kStrKeyOrZad), 0}};
  for (int bit = 1; bit < kReportFaults; ++bit)
    if (std::wstring text = CFaultBits::GetText(bit); !text.empty()) items.push_back({std::move(text), bit});
  return items;
}

std::vector<ChoiceItem> MessageItems(const EventTextTable& eventTexts) {
  // Bits 25 and 27 to 31 carry no event of their own in the journal.
  std::vector<int> bits;
  for (int bit = 1; bit <= 24; ++bit) bits.push_back(bit);
  // Each bit gathered here needs a packed form, as the optional is dereferenced unchecked below.
  for (int bit : {26, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42}) bits.push_back(bit);
  std::vector<ChoiceItem> items{{ResText(kStrKeyOrZad), *PackEventState(0)}};
  for (int bit : bits)
    items.push_back({CFaultBits::GetText(bit), *PackEventState(static_cast<std::uint32_t>(bit))});
  // Entry 0 is skipped; the index itself becomes the code.
  for (std::size_t i = 1; i < eventTexts.size(); ++i)
    items.push_back({eventTexts[i], static_cast<std::int32_t>(i)});
  return items;
}

FaultChoice FirstIdleChoice(const std::wstring& parkNameLock) {
  FaultChoice choice{};
  for (int bit : {7, 18, 19, 20, 40}) choice[bit] = true;
  choice[16] = parkNameLock != L"Пожарная опасность";
  return choice;
}

}  // namespace vexo::tavrin
