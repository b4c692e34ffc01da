/*
 * Keeps the waiting starts and the connected senders under one lock. AddStart queues a start, and
 * Register trades it for a sender under the tool's port. The sender then receives ForwardToLU's
 * messages until RemoveStopped or Clear takes it out.
 */
#include "common/link/dsp/UtilLinkTab.h"

#include "common/link/dsp/SendUtil.h"

UtilLinkTab::~UtilLinkTab() { Clear(); }

std::optional<vexo::ToolKey> UtilLinkTab::AddStart(std::uint32_t unit) {
  const auto key = vexo::NewToolKey();
  if (!key) return std::nullopt;
  Start start;
  start.unit = unit;
  IdeaSetKey(start.schedule, key->data());
  std::lock_guard lock(m_mutex);
  // Ids are not reused, so a start that was dropped cannot be mistaken for a newer one.
  start.id = m_nextStart++;
  if (m_starts.size() >= kMaxTools) m_starts.pop_front();  // a tool that never came
  m_starts.push_back(start);
  return key;
}

std::vector<UtilLinkTab::Start> UtilLinkTab::WaitingStarts() {
  std::lock_guard lock(m_mutex);
  // A copy lets the caller try keys without holding the lock; Register later finds out by id
  // whether the start still exists.
  return {m_starts.begin(), m_starts.end()};
}

bool UtilLinkTab::Register(std::uint64_t start, std::uint32_t port, std::shared_ptr<CSendUtil> sender) {
  std::lock_guard lock(m_mutex);
  // Checked before the start is erased, so a refusal leaves it waiting.
  if (m_senders.size() >= kMaxTools || m_senders.count(port)) return false;
  for (auto it = m_starts.begin(); it != m_starts.end(); ++it) {
    if (it->id != start) continue;
    m_starts.erase(it);
    m_senders.emplace(port, std::move(sender));
    return true;
  }
  return false;
}

std::shared_ptr<CSendUtil> UtilLinkTab::Find(std::uint32_t port) {
  std::lock_guard lock(m_mutex);
  const auto it = m_senders.find(port);
  return it == m_senders.end() ? nullptr : it->second;
}

void UtilLinkTab::ForwardToLU(std::uint32_t unit, const CPackLU& packet) {
  // The message is built once, before the lock is taken, and put to every matching sender.
  const auto raw = packet.Raw();
  CDispMsg mes;
  mes.Begin(CSendUtil::kTypeFromLU);
  mes.PutU32(unit);
  mes.PutU8(static_cast<std::uint8_t>(raw.size()));
  mes.PutBytes(raw);
  std::lock_guard lock(m_mutex);
  for (auto& [port, sender] : m_senders) {
    if (sender->Unit() == unit) sender->Put(mes);
  }
}

void UtilLinkTab::RemoveStopped() {
  std::vector<std::shared_ptr<CSendUtil>> gone;  // deleted outside the lock: they call the server
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_senders.begin(); it != m_senders.end();) {
      if (it->second->Running()) {
        ++it;
      } else {
        gone.push_back(std::move(it->second));
        it = m_senders.erase(it);
      }
    }
  }
}

void UtilLinkTab::Clear() {
  std::map<std::uint32_t, std::shared_ptr<CSendUtil>> gone;
  {
    std::lock_guard lock(m_mutex);
    // Swapping empties the table at once, so the senders are stopped and released without the
    // lock.
    gone.swap(m_senders);
    m_starts.clear();
  }
  for (auto& [port, sender] : gone) sender->Stop();
}

std::size_t UtilLinkTab::Count() {
  std::lock_guard lock(m_mutex);
  return m_senders.size();
}
