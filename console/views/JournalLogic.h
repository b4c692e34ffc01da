#pragma once
// The journal view's rules without the list: column widths and their setting, the picture of a
// record, cell and sort texts, the print selection's start values and the rows the list shows
// (appended, narrowed to one lift, sorted). GUI thread, as the view is.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/OleDate.h"

class CJourFile;
class CJourRecord;
class CLift;
struct JourEntry;

namespace vexo::journal {

inline constexpr int kColumns = 4;
inline constexpr std::array<std::int32_t, kColumns> kDefaultWidths{150, 130, 75, 340};
// The list takes at most this many characters of a cell.
inline constexpr std::size_t kMaxCellChars = 255;

// The widths from the "ColLog" setting over the defaults: numbers it lacks (or cannot read) keep
// the default; a fifth number is ignored.
std::array<std::int32_t, kColumns> ReadColLog(std::wstring_view text);
// "%d,%d,%d,%d,%d" of the widths of columns 0 to 4; a column the list lacks counts 0.
std::wstring FormatColLog(const std::vector<std::int32_t>& widths);

// ---- pictures

inline constexpr int kPictureRows = 26;
inline constexpr int kPictureCount = kPictureRows * 3;
// The state pictures as the view's index table holds them: row by row (class 0 to 25), each
// row's set, set-with-service-key and reset picture, so that entry = row * 3 + state word A.
std::array<std::int32_t, kPictureCount> PictureTable();
// The entry of a record: row 0's second picture for an operator's record; class x 3 + state word
// A otherwise; none when the class or the state word (they come from outside) is out of range.
std::optional<int> PictureEntry(const CJourRecord& record);
// The icon resource the record shows: its table entry's, or the default picture.
std::int32_t PictureIcon(const CJourRecord& record);

// ---- texts

// "dd.mm.yyyy hh:mm.ss"; empty for a time that has no date.
std::wstring TimeText(const OleDate& time);
// "yyyymmddhhmmss", which sorts as the time does.
std::wstring TimeKey(const OleDate& time);
// A cell's text as the list takes it: cut to 255 characters.
std::wstring CutCell(std::wstring text);
// The texts of a record's four columns.
struct RowTexts {
  std::array<std::wstring, kColumns> cells;
};
RowTexts TextsOf(const JourEntry& entry, bool adrLift);
// What a column sorts by: the time key, or the column's text followed by the time key; empty for
// a column beyond the four.
std::wstring SortKey(int column, const JourEntry& entry, bool adrLift);

// ---- the print selection

struct LogSelection {
  CLift* lift = nullptr;  // none: all lifts
  OleDate start = OleDate::Invalid();
  OleDate end = OleDate::Invalid();
  std::int32_t code = 0;
  std::int32_t recordType = 0;
  std::int32_t stateKind = -1;  // all
  std::int32_t serviceKey = 0;
  std::wstring text;
  std::wstring owner;
  std::wstring mechanic;
  std::uint32_t mask1 = 0;
  std::uint32_t mask2 = 0;
};
// The first offer: the seven days before today, up to today at 00:00, all kinds.
LogSelection InitialSelection(const DateTimeParts& today);

// ---- the rows

// The journal as the rows read it; the view's is the console's journal, tests give their own.
class IJournalSource {
 public:
  virtual ~IJournalSource() = default;
  virtual std::size_t Count() = 0;
  // Entry n, or null when it is gone (or the journal's lock was not taken).
  virtual const JourEntry* Read(std::size_t n) = 0;
  // Entries dropped since the journal was made.
  virtual std::uint64_t Dropped() const = 0;
};

class JourFileSource : public IJournalSource {
 public:
  explicit JourFileSource(CJourFile& journal) : m_journal(journal) {}
  std::size_t Count() override;
  const JourEntry* Read(std::size_t n) override;
  std::uint64_t Dropped() const override;

 private:
  CJourFile& m_journal;
};

// The list's rows: each holds the index of a record in the journal. Unnarrowed, the rows follow
// the journal's count; narrowed to one lift, they were chosen once, and when the journal has
// dropped old entries since, they are chosen again (the indexes would name other records).
class JournalRows {
 public:
  struct Change {
    bool rebuilt = false;  // every row may differ
    std::size_t from = 0;  // otherwise rows [from, to) were appended
    std::size_t to = 0;
  };
  // Whether a record's lift is in the structure.
  using InStructure = std::function<bool(std::uint32_t idLift)>;

  // Appends the entries beyond the rows; a journal holding fewer than the rows empties them first.
  Change AppendNew(IJournalSource& source);
  // The records of one lift, or (for 0) those whose lift is not in the structure; narrowed.
  Change ShowLift(IJournalSource& source, std::uint32_t liftId, InStructure inStructure);
  // Narrowed and the journal has dropped entries since the rows were chosen: chooses them again.
  std::optional<Change> RefillIfMoved(IJournalSource& source);
  // Back to the unnarrowed list, empty.
  void Clear();
  // Sorts by the column's key, ascending; rows whose record is gone keep their places.
  void Sort(IJournalSource& source, int column, bool adrLift);

  std::size_t Size() const { return m_rows.size(); }
  std::size_t At(std::size_t row) const { return m_rows[row]; }
  // The journal index a row names now: a narrowed row's index moves down by what the journal
  // dropped since the rows were chosen; none when its record was dropped.
  std::optional<std::size_t> IndexNow(std::size_t row, std::uint64_t droppedNow) const;
  bool Narrowed() const { return m_narrowed; }
  std::uint32_t NarrowedLift() const { return m_liftId; }

 private:
  std::vector<std::size_t> m_rows;
  bool m_narrowed = false;
  std::uint32_t m_liftId = 0;
  InStructure m_inStructure;
  std::uint64_t m_droppedAtFill = 0;
};

}  // namespace vexo::journal
