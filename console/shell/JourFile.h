#pragma once
// The console's in-memory journal: the newest lift events since start-up, sorted by the server's
// record key (signed, keys unique), at most 5000 of them between two Puts. While the operator
// pauses the journal it keeps everything new, up to 50,000 entries; past that it drops its oldest
// as when not paused. Every dropped entry is counted, so that a view holding row indexes knows by
// how much they moved.
//
// Every access goes through the journal's named lock "CJourFile::Lock"; when the lock is not taken
// the step is skipped (Put and GetAt return false). In practice its callers run on the GUI thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/model/JourRecord.h"
#include "console/shell/LockService.h"
#include "platform/sync/Event.h"

class CLiftB;
class CLiftIndex;

// Copies every field of the record; fault bits of more than eight flag bytes (or two extra bytes)
// are no fault-bit record, and the destination keeps its own.
void AssignRecord(CJourRecord& to, const CJourRecord& from);

// A journal entry: the record and the lift its identifier named when it was put (null for
// identifier 0 or an unknown lift). The journal does not own the lift.
struct JourEntry : CJourRecord {
  // The journal's display name of a lift (address text and network address).
  using LiftName = std::function<std::wstring(const CLiftB&)>;

  // "Оператор" for an operator's event; else the kind word of the lift; "Лифт" without a lift.
  std::wstring GetSourceText() const;
  // Empty without a lift; else the lift's display name when the root's AdrLift is on (and a namer
  // is given), its ID otherwise.
  std::wstring GetLiftAddress(bool adrLift, const LiftName& displayName) const;

  CLiftB* Lift = nullptr;
};

class CJourFile {
 public:
  static constexpr std::size_t kMaxEntries = 5000;
  static constexpr std::size_t kMaxPaused = 50'000;

  // The lift index may be null (no lookups) and set later; the pause flag is the console's.
  CJourFile(vexo::LockService& locks, const CLiftIndex* lifts = nullptr,
            std::function<bool()> paused = nullptr);
  CJourFile(const CJourFile&) = delete;
  CJourFile& operator=(const CJourFile&) = delete;

  void SetLiftIndex(const CLiftIndex* lifts) { m_lifts = lifts; }

  // Trims to the bound, then inserts a copy of the record unless its key is already there (still
  // true). False only when the lock was not taken.
  bool Put(const CJourRecord& record);
  // Copies entry n into the current record and decodes its status; false when n is not below the
  // count (or the lock was not taken), the current record unchanged.
  bool GetAt(std::size_t n);
  // The number of entries; 0 when the lock was not taken.
  std::size_t GetCount();
  // Removes every entry (the structure reload); false when the lock was not taken.
  bool RemoveAll();
  // Entries dropped by trimming since the journal was made.
  std::uint64_t GetDropped() const { return m_dropped.load(); }

  // What GetAt filled. The GUI thread's, as GetAt is.
  const JourEntry& Current() const { return m_current; }

 private:
  vexo::LockService& m_locks;
  const CLiftIndex* m_lifts;
  std::function<bool()> m_paused;
  vexo::Event m_lock{vexo::Event::Mode::Auto, true};
  JourEntry m_current;
  // Ascending by key. Entries are held by pointer in a deque: trimming the front costs nothing,
  // an insertion moves pointers rather than records, and a trimmed entry is reused for the next.
  std::deque<std::unique_ptr<JourEntry>> m_entries;
  std::unique_ptr<JourEntry> m_spare;
  std::atomic<std::uint64_t> m_dropped{0};
};
