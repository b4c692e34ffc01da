#pragma once
// The items of the fault and event-kind choice lists: their texts and the codes they carry, and
// the idle report's first choice. Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "console/model/EventTexts.h"
#include "reports/app/ReportFrame.h"

namespace vexo::tavrin {

struct ChoiceItem {
  std::wstring text;
  std::int32_t data = 0;
};

// Fault bit 0 as "Вставлен сервисный ключ/Сообщение ZAD", then every fault bit 1..42 that has a
// text; the data is the bit.
std::vector<ChoiceItem> FaultItems();
// The journal's event kinds: the fault bits the journal stores, each as its packed state byte,
// then the console's event types 1..46 by their number (83 items).
std::vector<ChoiceItem> MessageItems(const EventTextTable& eventTexts);
// The idle report's first choice in a run: bits 7, 18, 19, 20, 40, and 16 unless the park's
// lock name is "Пожарная опасность".
FaultChoice FirstIdleChoice(const std::wstring& parkNameLock);

}  // namespace vexo::tavrin
