#pragma once
// The journal's print and exports over a selection of the dispatch server's journal: the page
// plan and header, one page painted, the rows written to a sheet and the lines of the text
// export. The records are read one by one by their number; GUI thread.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/views/JournalLogic.h"
#include "platform/time/OleDate.h"

class CJourRecord;
class CRoot;
class QPainter;
class QRect;

namespace vexo {
class IStatePictures;
}

namespace vexo::journal {

// The records of the server's open selection.
class ISelectionRecords {
 public:
  virtual ~ISelectionRecords() = default;
  // Record `number` (1 to the count found); false when it cannot be read.
  virtual bool Read(std::uint32_t number, CJourRecord& record) = 0;
  virtual void Close() = 0;
};

class RootSelection : public ISelectionRecords {
 public:
  explicit RootSelection(CRoot& root) : m_root(root) {}
  bool Read(std::uint32_t number, CJourRecord& record) override;
  void Close() override;

 private:
  CRoot& m_root;
};

// ---- pages

inline constexpr int kLinesPortrait = 63;
inline constexpr int kLinesLandscape = 43;

struct PagePlan {
  bool landscape = false;
  int linesPerPage = kLinesPortrait;
  std::uint32_t found = 0;
  std::vector<std::uint32_t> firstRecord;  // of pages 1, 2, …
  std::wstring header;
  int Pages() const { return static_cast<int>(firstRecord.size()); }
};
PagePlan PlanPages(std::uint32_t found, bool landscape);
// "Даты событий: от … до …  Идентификатор лифта: …       <now>".
std::wstring PrintHeader(const LogSelection& selection, const DateTimeParts& now);

// What paper puts before a lift record's message: "+" set, "+#" set with the service key, "-"
// reset; nothing for an operator's record or an unknown state.
std::wstring PaperPrefix(const CJourRecord& record);

struct PrintCells {
  std::wstring time, lift, source, message;
};
// The texts of a record on a page; the message carries the paper prefix when `paper`.
PrintCells PrintRow(const CJourRecord& record, bool adrLift, bool paper);

// Draws page `page` (from 1) into the painter at the device's resolution: header, page number,
// column titles and the page's records, each with its picture.
void PaintPage(QPainter& painter, int resolution, const PagePlan& plan, int page, ISelectionRecords& records,
               bool adrLift, bool paper, const IStatePictures* pictures);

// ---- exports

enum class ExportEnd { Done, Cancelled, Failed };
// Asked before each written row: true when the operator chose to stop.
using CancelCheck = std::function<bool()>;

// The sheet the spreadsheet export writes into (rows and columns from 1).
class ISheet {
 public:
  virtual ~ISheet() = default;
  virtual bool SetColumnWidth(int column, double width) = 0;
  virtual bool SetCellText(int row, int column, const std::wstring& text) = 0;
  virtual bool SetCellTime(int row, int column, const OleDate& time) = 0;
  // Fills column A of the row with a colour index (3 red, 5 blue, 6 yellow).
  virtual bool FillRange(int row, int colour) = 0;
};

// Colour index of column A for a record: 3 for a set state (5 when its class is 11), 6 for set
// with the service key, 0 (none) for a reset and for an operator's record.
int FillColour(const CJourRecord& record);
// Widths, titles in row 1, records from row 3; unreadable records are skipped.
ExportEnd WriteSheet(ISheet& sheet, ISelectionRecords& records, std::uint32_t found, bool adrLift,
                     const CancelCheck& cancel);

// One field of the text export: a field holding ";", a quote or a line break goes in double
// quotes with inner quotes doubled; a text that a spreadsheet would take for a formula ("=",
// "+", "-", "@" first) gets a leading apostrophe.
std::wstring CsvField(std::wstring_view text);
// The twelve ";"-separated fields of a record, without the line end.
std::wstring CsvLine(const CJourRecord& record);
// The lines of the readable records in Windows-1251, each ending in CR LF.
ExportEnd WriteCsv(std::ostream& out, ISelectionRecords& records, std::uint32_t found,
                   const CancelCheck& cancel);

}  // namespace vexo::journal
