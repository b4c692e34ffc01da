#pragma once
// The terminal devices that one lift unit reported, by sub-number, and the rows the terminal list
// shows for them. The records are the terminal list dialog's result: the dialog's link answers
// write them on the GUI thread, the list's refresh empties them, and the caller reads them after
// the dialog has closed; every member takes the lock, so any thread may call.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One terminal device: its type code and its firmware version, the low byte ten times the major
// plus the minor number, bits 8 to 15 the build.
struct TermRecord {
  std::uint32_t type = 0;
  std::uint32_t version = 0;
  bool operator==(const TermRecord&) const = default;
};

class TermRecords {
 public:
  void Clear();
  // Inserts a new sub-number or updates one whose type or version differ; true when anything
  // changed.
  bool Update(std::uint32_t sub, const TermRecord& record);
  // A copy in ascending order of sub-number.
  std::map<std::uint32_t, TermRecord> Snapshot() const;

 private:
  mutable std::mutex m_lock;
  std::map<std::uint32_t, TermRecord> m_records;
};

// One row of the terminal list: address, type name, version.
struct TermRow {
  std::wstring address;
  std::wstring type;
  std::wstring version;
  bool operator==(const TermRow&) const = default;
};

// "%d.%d.%d" of the version: (low byte) / 10, (low byte) mod 10, bits 8 to 15.
std::wstring TermVersionText(std::uint32_t version);
// The rows in ascending order of sub-number, types named by TermDevName.
std::vector<TermRow> TermRows(const std::map<std::uint32_t, TermRecord>& records);
