/*
 * Keeps the latest record per number behind one mutex and turns a map of records into text rows.
 * Snapshot hands out a copy, so rows can be built from it without holding the lock.
 */
#include "console/config/TermRecords.h"

#include "common/link/netdoc/DevTypes.h"
#include "platform/text/Format.h"

void TermRecords::Clear() {
  std::lock_guard lock(m_lock);
  m_records.clear();
}

bool TermRecords::Update(std::uint32_t sub, const TermRecord& record) {
  std::lock_guard lock(m_lock);
  // An existing record is left in place by try_emplace, so it can still be compared; an equal one
  // reports no change.
  const auto [it, inserted] = m_records.try_emplace(sub, record);
  if (inserted) return true;
  if (it->second == record) return false;
  it->second = record;
  return true;
}

std::map<std::uint32_t, TermRecord> TermRecords::Snapshot() const {
  std::lock_guard lock(m_lock);
  return m_records;
}

std::wstring TermVersionText(std::uint32_t version) {
  // 0x051F has 31 in its low byte and 5 in the next, giving "3.1.5"; higher bits are ignored.
  const std::uint32_t low = version & 0xFF;
  return vexo::Format(L"%d.%d.%d", low / 10, low % 10, (version >> 8) & 0xFF);
}

std::vector<TermRow> TermRows(const std::map<std::uint32_t, TermRecord>& records) {
  std::vector<TermRow> rows;
  rows.reserve(records.size());
  for (const auto& [sub, record] : records) {
    bool found = false;
    rows.push_back({vexo::Format(L"%d", sub), TermDevName(static_cast<int>(record.type), found),
                    TermVersionText(record.version)});
  }
  return rows;
}
