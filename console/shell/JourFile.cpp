/*
 * Keeps the journal's entries in ascending key order and serves them by index. Put trims the
 * front, finds the place by binary search and ties the entry to its lift; GetAt copies one entry
 * into m_current, so its caller reads the copy without holding the lock. The status is decoded in
 * that copy, not in the stored entry. Records are copied through AssignRecord, which the input
 * queue uses as well.
 */
#include "console/shell/JourFile.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "console/model/LiftB.h"
#include "console/model/LiftIndex.h"

namespace {

constexpr std::uint32_t kResOperator = 33122;  // "Оператор"
constexpr std::uint32_t kResLift = 42000;      // "Лифт"
constexpr const wchar_t* kLockName = L"CJourFile::Lock";

bool IsFaultRecord(const CFaultBits& bits) {
  return bits.m_count <= CFaultBits::kMaxFlags && bits.m_extraCount <= CFaultBits::kMaxExtra;
}

}  // namespace

void AssignRecord(CJourRecord& to, const CJourRecord& from) {
  if (&to == &from) return;
  // The whole-record assignment overwrites the bits too, so the destination's own are saved first
  // and put back when the source's counts are out of range.
  const CFaultBits kept = to.FaultBits;
  to = from;
  if (!IsFaultRecord(from.FaultBits)) to.FaultBits = kept;
}

std::wstring JourEntry::GetSourceText() const {
  if (Flags & kJourByOperator) return StrFromRes(kResOperator);
  if (!Lift) return StrFromRes(kResLift);
  return Lift->GetTypeName();
}

std::wstring JourEntry::GetLiftAddress(bool adrLift, const LiftName& displayName) const {
  if (!Lift) return {};
  if (adrLift && displayName) return displayName(*Lift);
  return Lift->ID;
}

CJourFile::CJourFile(vexo::LockService& locks, const CLiftIndex* lifts, std::function<bool()> paused)
    : m_locks(locks), m_lifts(lifts), m_paused(std::move(paused)) {}

bool CJourFile::Put(const CJourRecord& record) {
  const auto hold = m_locks.Hold(m_lock, kLockName);
  if (!hold) return false;
  // Paused, the operator reads rows by index: keep them, up to a bound that no pause may pass.
  const bool paused = m_paused && m_paused();
  // The insertion below adds one, so the paused limit is one less: at 50,000 entries one goes and
  // the new one makes 50,000 again. The first Put after such a pause drops 45,000 at once.
  const std::size_t keep = paused ? kMaxPaused - 1 : kMaxEntries;
  if (m_entries.size() > keep) {
    const std::size_t excess = m_entries.size() - keep;
    m_spare = std::move(m_entries.front());
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(excess));
    m_dropped += excess;
  }
  const auto at =
      std::lower_bound(m_entries.begin(), m_entries.end(), record.Key,
                       [](const std::unique_ptr<JourEntry>& e, std::int64_t key) { return e->Key < key; });
  if (at != m_entries.end() && (*at)->Key == record.Key) return true;
  auto entry = m_spare ? std::move(m_spare) : std::make_unique<JourEntry>();
  entry->FaultBits = {};  // a reused entry must not lend its bits to an oversized record
  AssignRecord(*entry, record);
  entry->Lift =
      record.IdLift != 0 && m_lifts ? m_lifts->Find(static_cast<std::int32_t>(record.IdLift)) : nullptr;
  m_entries.insert(at, std::move(entry));
  return true;
}

bool CJourFile::GetAt(std::size_t n) {
  const auto hold = m_locks.Hold(m_lock, kLockName);
  if (!hold || n >= m_entries.size()) return false;
  AssignRecord(m_current, *m_entries[n]);
  // AssignRecord copies only the CJourRecord part, so the lift pointer needs its own assignment.
  m_current.Lift = m_entries[n]->Lift;
  m_current.DecodeStatus();
  return true;
}

std::size_t CJourFile::GetCount() {
  const auto hold = m_locks.Hold(m_lock, kLockName);
  return hold ? m_entries.size() : 0;
}

bool CJourFile::RemoveAll() {
  const auto hold = m_locks.Hold(m_lock, kLockName);
  if (!hold) return false;
  m_entries.clear();
  return true;
}
