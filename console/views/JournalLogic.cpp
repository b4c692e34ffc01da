/*
 * Turns journal records into what a list shows: column widths, icons, cell texts, sort keys and
 * the choice of rows. The formatting functions keep no state between calls, while JournalRows
 * stores indexes into an IJournalSource instead of the entries themselves. AppendNew grows the
 * rows with the journal, ShowLift replaces them with a filtered choice, and Sort rearranges the
 * indexes already held. Filtered indexes go stale once the journal drops old entries, which is why
 * RefillIfMoved and IndexNow compare drop counts.
 */
#include "console/views/JournalLogic.h"

#include <algorithm>

#include "console/model/Lift.h"
#include "console/shell/JourFile.h"
#include "console/views/ViewText.h"
#include "platform/text/Format.h"
#include "platform/text/Scan.h"

namespace vexo::journal {

namespace {

// Picture rows from this number on form a second family whose kinds start again at 0, so row
// kRowsPerFamily + 2 is kind 2 of that family.
constexpr std::int32_t kRowsPerFamily = CLift::kKindCount;
// The picture phase of each state word A: set, set with the service key, reset.
constexpr std::int32_t kPhaseOfStateA[3] = {1, 2, 0};

std::wstring LiftDisplayName(const CLiftB& lift) {
  if (const auto* l = dynamic_cast<const CLift*>(&lift)) return l->GetDisplayName();
  return lift.ID;
}

}  // namespace

std::array<std::int32_t, kColumns> ReadColLog(std::wstring_view text) {
  // The defaults go in first so that places the scan does not fill keep them: "200,90" gives 200,
  // 90, 75, 340. The fifth slot gives a fifth number somewhere to go.
  std::array<std::int32_t, 5> read{kDefaultWidths[0], kDefaultWidths[1], kDefaultWidths[2], kDefaultWidths[3],
                                   0};
  ScanInts(text, L',', read);
  return {read[0], read[1], read[2], read[3]};
}

std::wstring FormatColLog(const std::vector<std::int32_t>& widths) {
  std::array<std::int32_t, 5> w{};
  // Both bounds are needed: four widths leave the last number 0, as in "150,130,75,340,0", and
  // widths past the fifth are not read.
  for (std::size_t i = 0; i < w.size() && i < widths.size(); ++i) w[i] = widths[i];
  return Format(L"%d,%d,%d,%d,%d", w[0], w[1], w[2], w[3], w[4]);
}

std::array<std::int32_t, kPictureCount> PictureTable() {
  std::array<std::int32_t, kPictureCount> table{};
  for (int row = 0; row < kPictureRows; ++row)
    for (int a = 0; a < 3; ++a)
      table[static_cast<std::size_t>(row * 3 + a)] =
          CLift::StateIconResource(row >= kRowsPerFamily, row % kRowsPerFamily, kPhaseOfStateA[a]);
  return table;
}

std::optional<int> PictureEntry(const CJourRecord& record) {
  if (record.Flags & kJourByOperator) return 0;
  // Class is unsigned, so one comparison covers its range. The largest entry let through is 25 * 3
  // + 2 = 77, the last of the table's 78.
  if (record.Class >= static_cast<std::uint32_t>(kPictureRows) || record.StateA > 2) return std::nullopt;
  return static_cast<int>(record.Class * 3 + record.StateA);
}

std::int32_t PictureIcon(const CJourRecord& record) {
  // Built on the first call and kept, so the icon lookups for the whole table run once.
  static const auto table = PictureTable();
  const auto entry = PictureEntry(record);
  return entry ? table[static_cast<std::size_t>(*entry)] : CLift::kDefaultIcon;
}

std::wstring TimeText(const OleDate& time) {
  const auto t = time.ToParts();
  if (!t) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d.%02d", t->day, t->month, t->year, t->hour, t->minute, t->second);
}

std::wstring TimeKey(const OleDate& time) {
  const auto t = time.ToParts();
  if (!t) return {};
  // Zero padding gives each part a fixed width; without it month 10 would sort before month 9. A
  // time without a date has an empty key and sorts first.
  return Format(L"%04d%02d%02d%02d%02d%02d", t->year, t->month, t->day, t->hour, t->minute, t->second);
}

std::wstring CutCell(std::wstring text) {
  if (text.size() > kMaxCellChars) text.resize(kMaxCellChars);
  return text;
}

RowTexts TextsOf(const JourEntry& entry, bool adrLift) {
  RowTexts t;
  t.cells[0] = CutCell(TimeText(entry.Time));
  t.cells[1] = CutCell(entry.GetLiftAddress(adrLift, LiftDisplayName));
  t.cells[2] = CutCell(entry.GetSourceText());
  t.cells[3] = CutCell(entry.Text);
  return t;
}

std::wstring SortKey(int column, const JourEntry& entry, bool adrLift) {
  // The time breaks ties between equal texts. The texts are taken uncut, so rows that look alike
  // in the list can still differ in their keys.
  const std::wstring time = TimeKey(entry.Time);
  switch (column) {
    case 0:
      return time;
    case 1:
      return entry.GetLiftAddress(adrLift, LiftDisplayName) + time;
    case 2:
      return entry.GetSourceText() + time;
    case 3:
      return entry.Text + time;
    default:
      return {};
  }
}

LogSelection InitialSelection(const DateTimeParts& today) {
  LogSelection s;
  s.end = OleDate::FromParts(today.year, today.month, today.day);
  // OleDate counts in days, so for 15 March this gives 8 March 00:00 to 15 March 00:00.
  s.start = OleDate(s.end.Value() - 7.0);
  return s;
}

std::size_t JourFileSource::Count() { return m_journal.GetCount(); }

const JourEntry* JourFileSource::Read(std::size_t n) {
  // The pointer refers to the journal's current entry, so a caller should take what it needs
  // before reading another one.
  return m_journal.GetAt(n) ? &m_journal.Current() : nullptr;
}

std::uint64_t JourFileSource::Dropped() const { return m_journal.GetDropped(); }

JournalRows::Change JournalRows::AppendNew(IJournalSource& source) {
  Change change;
  const std::size_t n = source.Count();
  // Appending relies on the rows covering the journal from index 0, so that their number is the
  // next index to read. A filtered choice breaks that and has to start over; sorting does not,
  // since it only rearranges the same indexes.
  if (n < m_rows.size() || m_narrowed) {
    m_rows.clear();
    m_narrowed = false;
    change.rebuilt = true;
  }
  change.from = m_rows.size();
  for (std::size_t i = m_rows.size(); i < n; ++i)
    if (source.Read(i)) m_rows.push_back(i);  // one that vanished meanwhile gets no row
  change.to = m_rows.size();
  return change;
}

JournalRows::Change JournalRows::ShowLift(IJournalSource& source, std::uint32_t liftId,
                                          InStructure inStructure) {
  m_rows.clear();
  m_narrowed = true;
  m_liftId = liftId;
  m_inStructure = std::move(inStructure);
  // Taken before the count and the scan: if entries are dropped meanwhile, the stored number is
  // already behind and RefillIfMoved chooses again.
  m_droppedAtFill = source.Dropped();
  const std::size_t n = source.Count();
  for (std::size_t i = 0; i < n; ++i) {
    const JourEntry* e = source.Read(i);
    if (!e) continue;
    // For lift 0 without a predicate, each readable record is taken.
    const bool take = liftId != 0 ? e->IdLift == liftId : !(m_inStructure && m_inStructure(e->IdLift));
    if (take) m_rows.push_back(i);
  }
  return {true, 0, m_rows.size()};
}

std::optional<JournalRows::Change> JournalRows::RefillIfMoved(IJournalSource& source) {
  if (!m_narrowed || source.Dropped() == m_droppedAtFill) return std::nullopt;
  // ShowLift takes the predicate by value, so handing it the member it is about to overwrite works
  // on a copy.
  return ShowLift(source, m_liftId, m_inStructure);
}

std::optional<std::size_t> JournalRows::IndexNow(std::size_t row, std::uint64_t droppedNow) const {
  if (row >= m_rows.size()) return std::nullopt;
  // Rows chosen at 100 drops and asked about at 103 have moved by 3: index 7 is now 4, and index 2
  // is gone. The comparison here keeps the unsigned subtraction below from wrapping.
  if (!m_narrowed || droppedNow <= m_droppedAtFill) return m_rows[row];
  const std::uint64_t moved = droppedNow - m_droppedAtFill;
  if (m_rows[row] < moved) return std::nullopt;
  return m_rows[row] - static_cast<std::size_t>(moved);
}

void JournalRows::Clear() {
  m_rows.clear();
  m_narrowed = false;
}

void JournalRows::Sort(IJournalSource& source, int column, bool adrLift) {
  struct Keyed {
    std::wstring key;
    std::size_t index;
  };
  // A record that cannot be read compares equal to every other; keeping its place is the one
  // order that agrees with that and stays a strict ordering for the others.
  std::vector<std::size_t> places;
  // Each key is built once per row instead of in each comparison. With rows 4, 9, 2 and record 9
  // unreadable, places holds 0 and 2, so only 4 and 2 can swap and 9 stays in the middle.
  std::vector<Keyed> keyed;
  for (std::size_t r = 0; r < m_rows.size(); ++r)
    if (const JourEntry* e = source.Read(m_rows[r])) {
      places.push_back(r);
      keyed.push_back({SortKey(column, *e, adrLift), m_rows[r]});
    }
  // Stable, so rows with equal keys keep the order they had before.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return views::CompareNoCase(a.key, b.key) < 0; });
  for (std::size_t i = 0; i < places.size(); ++i) m_rows[places[i]] = keyed[i].index;
}

}  // namespace vexo::journal
