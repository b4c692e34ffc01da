#pragma once
// The form generator's field tables: the document fields (tagged "&" in the data) and the record
// fields ("$"), kept sorted by number. A field that appeared several times holds one segment per
// appearance, separated by kSegmentMark; the form consumes a value character by character from
// its read position, so a long value flows on into the next slot that names the field. One thread
// (the run's); bad numbers only miss, they never crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr wchar_t kSegmentMark = 0x0001;

struct FieldEntry {
  std::wstring value;
  int readPos = 0;
  int mark = 0;
  int number = 0;
  wchar_t macro = 0;
};

class FieldTab {
 public:
  // The room of the original table, which grew by steps and then refused: kept as the limit.
  static constexpr std::size_t kFirstCapacity = 100;
  static constexpr std::size_t kGrowBy = 50;
  static constexpr std::size_t kLimit = 65535;

  enum class Created { kInserted, kExisting, kFull };

  bool Select(int n);
  Created Create(int n);
  FieldEntry* Current() { return m_current; }

  void Mark();
  void CutToMark();
  void Trim();
  void TrimAll();
  void Separate();
  void Append(wchar_t c) {
    if (m_current) m_current->value += c;
  }
  void SetValue(std::wstring text);
  int SegmentLength() const;
  // 0 at the end of the value (or without a current field).
  wchar_t NextChar() {
    if (!m_current || m_current->readPos >= static_cast<int>(m_current->value.size())) return 0;
    return m_current->value[m_current->readPos++];
  }
  void Unread();
  void SkipSeparator();
  void ClearCurrent();

  bool HasText(int n) const;
  std::int64_t TotalRemaining() const;
  bool AnyRemaining() const;
  void Rewind(int n);
  void RewindAll();
  void ClearAll();
  std::wstring FirstSegment(int n) const;

  bool IsMacro(wchar_t c) {
    if (m_macros.empty()) return false;
    return IsMacroSlow(c);
  }
  bool DefineMacro(int n, wchar_t c);
  // Whether c is a macro character of this table, without touching the current field.
  bool HasMacro(wchar_t c) const { return m_macros.find(c) != std::wstring::npos; }

  bool HasMacros() const { return !m_macros.empty(); }
  std::size_t Count() const { return m_entries.size(); }
  std::size_t Capacity() const { return m_capacity; }

 private:
  FieldEntry* Find(int n) const;
  bool IsMacroSlow(wchar_t c);

  std::vector<std::unique_ptr<FieldEntry>> m_entries;  // by number
  FieldEntry* m_current = nullptr;
  std::wstring m_macros;
  std::vector<FieldEntry*> m_macroFields;  // the field of each character of m_macros
  std::size_t m_capacity = kFirstCapacity;
};
