/*
 * Thins out repeated error lines by keeping, for each kind and sender, the start of a period and a
 * count of the lines held back in it. Admit decides on a line as it comes, while Due and Drain
 * turn the counts into summary lines; all of them work on the same map and ready list under one
 * mutex.
 */
#include "common/link/errors/RepeatLines.h"

#include "platform/text/Format.h"

namespace vexo {

std::wstring RepeatLines::Summary(std::wstring_view text, std::uint32_t count) {
  return std::wstring(text) + Format(L" (повторов: %u)", count);
}

bool RepeatLines::Admit(std::uint32_t kind, std::uint64_t sender, std::wstring_view text,
                        std::uint32_t nowMs) {
  std::lock_guard lock(m_mutex);
  Key key{kind, sender};
  auto it = m_entries.find(key);
  // A sender that already has an entry keeps it when the map is full. The shared entry is added on
  // top of the limit, so the map can hold 256 entries and one more per kind.
  if (it == m_entries.end() && m_entries.size() >= kMaxSenders) {
    key.second = kAnySender;
    it = m_entries.find(key);
  }
  if (it != m_entries.end()) {
    Entry& e = it->second;
    // Unsigned subtraction stays right across the clock's wrap: start 0xFFFFFF00 and now 0x2E8
    // give 1000, so the period has ended.
    if (nowMs - e.start < kPeriodMs) {
      ++e.count;
      e.text = text;
      return false;
    }
    if (e.count > 0) m_ready.push_back(Summary(e.text, e.count));
    m_entries.erase(it);
  }
  // The count starts at 0 because this line is written itself.
  m_entries.emplace(key, Entry{nowMs, 0, {}});
  return true;
}

std::vector<std::wstring> RepeatLines::Due(std::uint32_t nowMs) {
  std::lock_guard lock(m_mutex);
  std::vector<std::wstring> out = std::move(m_ready);
  m_ready.clear();
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    Entry& e = it->second;
    if (nowMs - e.start < kPeriodMs) {
      ++it;
    } else if (e.count > 0) {
      // Still coming: one line for this second, and the next second counts afresh.
      out.push_back(Summary(e.text, e.count));
      e = Entry{nowMs, 0, {}};
      ++it;
    } else {
      // Nothing was held back, so the entry goes and makes room for another sender.
      it = m_entries.erase(it);
    }
  }
  return out;
}

std::optional<std::chrono::milliseconds> RepeatLines::NextDue(std::uint32_t nowMs) const {
  std::lock_guard lock(m_mutex);
  if (!m_ready.empty()) return std::chrono::milliseconds(0);
  std::optional<std::chrono::milliseconds> next;
  for (const auto& [key, e] : m_entries) {
    if (e.count == 0) continue;
    const std::uint32_t passed = nowMs - e.start;
    // The test keeps the unsigned subtraction from wrapping once the period is over.
    const auto left = std::chrono::milliseconds(passed >= kPeriodMs ? 0 : kPeriodMs - passed);
    if (!next || left < *next) next = left;
  }
  return next;
}

std::vector<std::wstring> RepeatLines::Drain() {
  std::lock_guard lock(m_mutex);
  std::vector<std::wstring> out = std::move(m_ready);
  m_ready.clear();
  for (const auto& [key, e] : m_entries)
    if (e.count > 0) out.push_back(Summary(e.text, e.count));
  m_entries.clear();
  return out;
}

}  // namespace vexo
