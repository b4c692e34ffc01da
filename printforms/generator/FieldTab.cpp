/*
 * Keeps numbered text fields sorted by number, with one of them current. Select or a macro
 * character chooses the current field; the writing and reading methods then work on it and do
 * nothing when there is none. A value is a row of segments parted by kSegmentMark, and readPos
 * tells how much of it has been consumed. Entries are held by pointer, so the current field and
 * the macro fields stay valid when an insertion moves the list.
 */
#include "printforms/generator/FieldTab.h"

#include <algorithm>

namespace {

bool IsTrimmed(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

void TrimRight(std::wstring& text) {
  std::size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  text.resize(n);
}

// Must follow whatever shortens or replaces a value: a position past the end would make the
// remaining length negative.
void ClampReadPos(FieldEntry& e) {
  e.readPos = std::min(e.readPos, static_cast<int>(e.value.size()));
  e.mark = std::min(e.mark, static_cast<int>(e.value.size()));
}

}  // namespace

FieldEntry* FieldTab::Find(int n) const {
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), n,
                             [](const std::unique_ptr<FieldEntry>& e, int k) { return e->number < k; });
  return at != m_entries.end() && (*at)->number == n ? at->get() : nullptr;
}

// A miss leaves no current field instead of the previous one, so text meant for an unknown number
// cannot land in another field.
bool FieldTab::Select(int n) {
  m_current = Find(n);
  return m_current != nullptr;
}

// Does not select the new field. The capacity grows in steps up to kLimit, and only then is a new
// number refused; an existing number is still found when the table is full.
FieldTab::Created FieldTab::Create(int n) {
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), n,
                             [](const std::unique_ptr<FieldEntry>& e, int k) { return e->number < k; });
  if (at != m_entries.end() && (*at)->number == n) return Created::kExisting;
  if (m_entries.size() == m_capacity) {
    if (m_capacity >= kLimit) return Created::kFull;
    m_capacity = std::min(m_capacity + kGrowBy, kLimit);
  }
  auto entry = std::make_unique<FieldEntry>();
  entry->number = n;
  m_entries.insert(at, std::move(entry));
  return Created::kInserted;
}

void FieldTab::Mark() {
  if (m_current) m_current->mark = static_cast<int>(m_current->value.size());
}

// Takes back what was added since Mark. With "ab" marked at 2 and the tag "&12" appended after it,
// the value is cut to "ab" again.
void FieldTab::CutToMark() {
  if (m_current && m_current->mark < static_cast<int>(m_current->value.size())) {
    m_current->value.resize(m_current->mark);
    ClampReadPos(*m_current);
  }
}

void FieldTab::Trim() {
  if (!m_current) return;
  TrimRight(m_current->value);
  ClampReadPos(*m_current);
}

void FieldTab::TrimAll() {
  for (auto& e : m_entries) {
    TrimRight(e->value);
    ClampReadPos(*e);
  }
}

// An empty value gets no mark, so the first segment does not start with one. Blanks before the
// mark are dropped.
void FieldTab::Separate() {
  if (!m_current || m_current->value.empty()) return;
  Trim();
  m_current->value += kSegmentMark;
}

// The read position is kept and only clamped to the new length; reading from the start again takes
// a Rewind.
void FieldTab::SetValue(std::wstring text) {
  if (!m_current) return;
  m_current->value = std::move(text);
  ClampReadPos(*m_current);
}

// Counts from the read position to the next mark or the end. With "ab", a mark and "cde", position
// 1 gives 1 and position 2, on the mark itself, gives 0 until SkipSeparator steps over it.
int FieldTab::SegmentLength() const {
  if (!m_current) return 0;
  const auto& v = m_current->value;
  const auto end = v.find(kSegmentMark, m_current->readPos);
  return static_cast<int>((end == std::wstring::npos ? v.size() : end) - m_current->readPos);
}

void FieldTab::Unread() {
  if (m_current && m_current->readPos > 0) --m_current->readPos;
}

void FieldTab::SkipSeparator() {
  if (m_current && m_current->readPos < static_cast<int>(m_current->value.size()) &&
      m_current->value[m_current->readPos] == kSegmentMark)
    ++m_current->readPos;
}

void FieldTab::ClearCurrent() {
  if (!m_current) return;
  m_current->value.clear();
  m_current->readPos = 0;
  m_current->mark = 0;
}

bool FieldTab::HasText(int n) const {
  const FieldEntry* e = Find(n);
  return e && e->readPos < static_cast<int>(e->value.size());
}

std::int64_t FieldTab::TotalRemaining() const {
  std::int64_t sum = 0;
  for (const auto& e : m_entries) sum += static_cast<std::int64_t>(e->value.size()) - e->readPos;
  return sum;
}

bool FieldTab::AnyRemaining() const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [](const auto& e) { return e->readPos < static_cast<int>(e->value.size()); });
}

void FieldTab::Rewind(int n) {
  if (FieldEntry* e = Find(n)) e->readPos = 0;
}

void FieldTab::RewindAll() {
  for (auto& e : m_entries) e->readPos = 0;
}

void FieldTab::ClearAll() {
  for (auto& e : m_entries) {
    e->value.clear();
    e->readPos = 0;
    e->mark = 0;
  }
}

// Starts at the beginning whatever has been read already; without a mark the whole value is
// returned.
std::wstring FieldTab::FirstSegment(int n) const {
  const FieldEntry* e = Find(n);
  if (!e) return {};
  return e->value.substr(0, e->value.find(kSegmentMark));
}

// m_macros and m_macroFields run in parallel, so the character's index is also its field's. A hit
// makes that field current, a miss leaves the current one alone.
bool FieldTab::IsMacroSlow(wchar_t c) {
  const auto at = m_macros.find(c);
  if (at == std::wstring::npos) return false;
  m_current = m_macroFields[at];
  return true;
}

// Binds one character to one field in both directions. Repeating the same pair succeeds, while a
// character or a field already bound otherwise is refused; the field created on the way stays in
// the table even then.
bool FieldTab::DefineMacro(int n, wchar_t c) {
  if (Create(n) == Created::kFull) return false;
  FieldEntry* e = Find(n);
  const auto at = m_macros.find(c);
  if (at != std::wstring::npos) return m_macroFields[at] == e;
  if (e->macro != 0) return false;
  e->macro = c;
  m_macros += c;
  m_macroFields.push_back(e);
  return true;
}
