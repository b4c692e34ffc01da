/*
 * Lays out, paints and exports the records of an open selection, reading them one at a time by
 * number from 1. For paper, PlanPages splits the count into pages, the caller puts the header text
 * into the plan, and PaintPage draws one page per call. WriteSheet and WriteCsv walk the whole
 * selection instead, skip records that cannot be read and report whether they finished, were
 * cancelled or failed. PrintRow supplies the cell texts for both paper and sheet, while CsvLine
 * builds its own fields. None of these closes the selection; that is left to the caller.
 */
#include "console/views/JournalPrint.h"

#include <algorithm>
#include <initializer_list>

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Guid.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/shell/JourFile.h"
#include "console/views/ViewHost.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::journal {

namespace {

// This string is itself a format. PrintHeader fills it with four texts in the order start date,
// end date, lift, print time, so a changed wording has to keep that order.
constexpr std::uint32_t kStrHeader = 33129;
constexpr std::uint32_t kStrAll = 33130;
// Also a format, taking the page number as an integer.
constexpr std::uint32_t kStrPage = 33131;
constexpr std::uint32_t kStrDate = 33120;
constexpr std::uint32_t kStrAddress = 33132;
constexpr std::uint32_t kStrIdent = 33133;
constexpr std::uint32_t kStrSource = 33123;
constexpr std::uint32_t kStrMessage = 33124;
constexpr std::uint32_t kStrLift = 42000;  // and the other kinds after it
constexpr std::uint32_t kStrOperator = 33122;
constexpr std::uint32_t kClassBlue = 11;

std::wstring DateText(const OleDate& date) {
  const auto t = date.ToParts();
  if (!t) return {};
  return Format(L"%02d.%02d.%04d", t->day, t->month, t->year);
}

std::wstring LiftDisplayName(const CLiftB& lift) {
  if (const auto* l = dynamic_cast<const CLift*>(&lift)) return l->GetDisplayName();
  return lift.ID;
}

// Wraps a plain record in a JourEntry so that GetLiftAddress and GetSourceText can be called on
// it. The base part is assigned as a whole and the lift pointer is then set explicitly.
JourEntry EntryOf(const CJourRecord& record) {
  JourEntry entry;
  static_cast<CJourRecord&>(entry) = record;
  entry.Lift = record.Lift;
  return entry;
}

// Adding 0.5 before the cut rounds to the nearest pixel for lengths that are not negative: 5 mm at
// 300 dpi is 59.06, giving 59.
int Mm(double mm, int resolution) { return static_cast<int>(mm * resolution / 25.4 + 0.5); }

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

bool RootSelection::Read(std::uint32_t number, CJourRecord& record) {
  return m_root.EventLog(number, record);
}

void RootSelection::Close() { m_root.CloseLog(); }

PagePlan PlanPages(std::uint32_t found, bool landscape) {
  PagePlan plan;
  plan.landscape = landscape;
  plan.linesPerPage = landscape ? kLinesLandscape : kLinesPortrait;
  plan.found = found;
  const auto lines = static_cast<std::uint32_t>(plan.linesPerPage);
  // Rounds up, so a part-filled last page counts: 130 records in portrait give (130 + 62) / 63 = 3
  // pages, starting at records 1, 64 and 127. Nothing found gives no pages.
  const std::uint32_t pages = (found + lines - 1) / lines;
  for (std::uint32_t p = 1; p <= pages; ++p) plan.firstRecord.push_back(1 + (p - 1) * lines);
  return plan;
}

std::wstring PrintHeader(const LogSelection& selection, const DateTimeParts& now) {
  const std::wstring lift = selection.lift ? selection.lift->ID : StrFromRes(kStrAll);
  const std::wstring time =
      Format(L"%02d.%02d.%04d %02d:%02d", now.day, now.month, now.year, now.hour, now.minute);
  return Format(StrFromRes(kStrHeader), DateText(selection.start), DateText(selection.end), lift, time);
}

std::wstring PaperPrefix(const CJourRecord& record) {
  if (record.Flags & kJourByOperator) return {};
  switch (record.StateA) {
    case 0:
      return L"+";
    case 1:
      return L"+#";
    case 2:
      return L"-";
    default:
      return {};
  }
}

PrintCells PrintRow(const CJourRecord& record, bool adrLift, bool paper) {
  const JourEntry entry = EntryOf(record);
  PrintCells cells;
  cells.time = TimeText(record.Time);
  cells.lift = entry.GetLiftAddress(adrLift, LiftDisplayName);
  cells.source = entry.GetSourceText();
  // The message is not cut to the list's cell limit here; PaintPage shortens it to the room on the
  // page.
  cells.message = (paper ? PaperPrefix(record) : std::wstring()) + record.Text;
  return cells;
}

namespace {

// Where the page's columns start, in device pixels: at their places on paper, each moved right as
// far as the widest text of the column before it needs, so that no text runs into its neighbour.
struct PageColumns {
  int time, lift, source, message, right;
};

// Works from left to right, since each start depends on the one before. At 10 pixels per mm, a
// time text 350 wide ends at 100 + 350, and the 50 gap moves the lift column from its usual 450 to
// 500.
PageColumns LayOutColumns(const QFontMetrics& fm, int res, int pageWidth, bool landscape, bool adrLift) {
  const int gap = Mm(5, res);
  const auto widest = [&fm](std::initializer_list<std::wstring> texts) {
    int w = 0;
    for (const std::wstring& t : texts) w = std::max(w, fm.horizontalAdvance(Q(t)));
    return w;
  };
  PageColumns c;
  c.time = Mm(10, res);
  // The time column holds one format: its digits at their widest, and its title 5 mm in.
  const int timeWidth = std::max(widest({L"00.00.0000 00:00.00"}),
                                 Mm(5, res) + widest({StrFromRes(kStrDate)}));
  c.lift = std::max(Mm(45, res), c.time + timeWidth + gap);
  c.source = std::max(Mm(landscape ? 140 : 100, res),
                      c.lift + Mm(5, res) + widest({StrFromRes(adrLift ? kStrAddress : kStrIdent)}) + gap);
  // Measures the texts the source column is expected to hold, including the four kind names,
  // because the records are not read before the layout is fixed.
  int sourceWidth = widest({StrFromRes(kStrSource), StrFromRes(kStrOperator), L"????"});
  for (std::uint32_t kind = 0; kind < 4; ++kind) sourceWidth = std::max(sourceWidth, widest({StrFromRes(kStrLift + kind)}));
  c.message = std::max(Mm(landscape ? 160 : 120, res), c.source + sourceWidth + gap);
  // When the device is too narrow, or its width is unknown and taken as 0, the message column gets
  // 300 mm so that its room stays positive.
  c.right = pageWidth > c.message ? pageWidth - Mm(5, res) : c.message + Mm(300, res);
  return c;
}

}  // namespace

void PaintPage(QPainter& painter, int resolution, const PagePlan& plan, int page, ISelectionRecords& records,
               bool adrLift, bool paper, const IStatePictures* pictures) {
  const int res = resolution;
  const int h = Mm(4.0, res);
  QFont font(QStringLiteral("Arial"));
  // The font size equals the row height of 4 mm, so text and rows scale together at any
  // resolution. The maximum keeps the size valid when that rounds to 0.
  font.setPixelSize(std::max(1, h));
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferOutline);
  painter.setFont(font);
  // Has to follow setFont, as the whole layout is measured with these metrics.
  const QFontMetrics fm = painter.fontMetrics();
  const int pageWidth = painter.device() ? painter.device()->width() : 0;
  const PageColumns c = LayOutColumns(fm, res, pageWidth, plan.landscape, adrLift);
  // A text that still does not fit its column (a long address or message) is cut short.
  const auto text = [&](int x, int row, int end, const std::wstring& s) {
    // At least one pixel, so that a column squeezed to nothing still gives a valid width.
    const int room = std::max(1, end - x);
    const QString full = Q(s);
    // Eliding rounds the measured width up: a text that fits by measure is written whole.
    const QString shown = fm.horizontalAdvance(full) <= room ? full : fm.elidedText(full, Qt::ElideRight, room);
    // Rows are counted in text heights from the top. Letters can reach a little past a row as tall
    // as the font size, so clipping is turned off.
    painter.drawText(QRect(x, row * h, room, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
  };
  const int gap = Mm(5, res);
  const std::wstring pageText = Format(StrFromRes(kStrPage), page);
  // Normally 170 mm in, but moved left when the text would otherwise pass the right edge.
  const int pageX = std::min(Mm(170, res), c.right - fm.horizontalAdvance(Q(pageText)));
  // The page number goes on the header's row when the header leaves it room, else below it.
  const bool pageBeside = c.time + fm.horizontalAdvance(Q(plan.header)) + gap <= pageX;
  text(c.time, 2, pageBeside ? pageX - gap : c.right, plan.header);
  text(pageX, pageBeside ? 2 : 3, c.right, pageText);
  text(c.time + Mm(5, res), 4, c.lift - gap, StrFromRes(kStrDate));
  text(c.lift + Mm(5, res), 4, c.source - gap, StrFromRes(adrLift ? kStrAddress : kStrIdent));
  text(c.source, 4, c.message - gap, StrFromRes(kStrSource));
  text(c.message, 4, c.right, StrFromRes(kStrMessage));
  // A page number outside the plan still gets its header and titles, and the lookup of its first
  // record below stays in range. An empty selection ends here too.
  if (page < 1 || page > plan.Pages()) return;
  // Drawn from 6 mm and 4 mm wide, the picture ends where the time column starts at 10 mm.
  const QSize pictureSize(Mm(4.0, res), Mm(3.7, res));
  const std::uint32_t first = plan.firstRecord[static_cast<std::size_t>(page - 1)];
  for (int line = 0; line < plan.linesPerPage; ++line) {
    const std::uint32_t number = first + static_cast<std::uint32_t>(line);
    // The last page may be part-filled. In portrait, page 2 holds records 64 to 126, and with 130
    // found page 3 stops after four lines.
    if (number > plan.found) break;
    CJourRecord record;
    if (!records.Read(number, record)) continue;  // its row stays empty
    // Row 5 stays blank below the titles. The last line ends at 69 rows or 276 mm in portrait, and
    // at 49 rows or 196 mm in landscape.
    const int row = 6 + line;
    if (!(record.Flags & kJourByOperator) && pictures)
      painter.drawPixmap(QPoint(Mm(6, res), row * h + h / 6),
                         pictures->Picture(PictureIcon(record), pictureSize));
    const PrintCells cells = PrintRow(record, adrLift, paper);
    text(c.time, row, c.lift - gap, cells.time);
    text(c.lift, row, c.source - gap, cells.lift);
    text(c.source, row, c.message - gap, cells.source);
    text(c.message, row, c.right, cells.message);
  }
}

int FillColour(const CJourRecord& record) {
  if (record.Flags & kJourByOperator) return 0;
  switch (record.StateA) {
    case 0:
      // The class matters only for this state; a record set with the service key is 6 whatever its
      // class.
      return record.Class == kClassBlue ? 5 : 3;
    case 1:
      return 6;
    default:
      return 0;
  }
}

ExportEnd WriteSheet(ISheet& sheet, ISelectionRecords& records, std::uint32_t found, bool adrLift,
                     const CancelCheck& cancel) {
  // The chain stops at the first call that fails. Column 4 is given no width and keeps the sheet's
  // own.
  const bool made =
      sheet.SetColumnWidth(1, 3) && sheet.SetColumnWidth(2, 15) && sheet.SetColumnWidth(3, 30) &&
      sheet.SetColumnWidth(5, 50) && sheet.SetCellText(1, 2, StrFromRes(kStrDate)) &&
      sheet.SetCellText(1, 3, StrFromRes(kStrLift)) && sheet.SetCellText(1, 4, StrFromRes(kStrSource)) &&
      sheet.SetCellText(1, 5, StrFromRes(kStrMessage));
  if (!made) return ExportEnd::Failed;
  // Row 2 stays empty between the titles and the records. The row advances only after a record is
  // written, so unreadable ones leave no gap.
  int row = 3;
  for (std::uint32_t n = 1; n <= found; ++n) {
    CJourRecord record;
    if (!records.Read(n, record)) continue;
    // Asked after a successful read, so skipped records do not ask. Rows written before the stop
    // remain in the sheet.
    if (cancel && cancel()) return ExportEnd::Cancelled;
    const PrintCells cells = PrintRow(record, adrLift, false);
    const int colour = FillColour(record);
    // Colour 0 skips the fill without counting as a failure. The time goes in as a time value, not
    // as text.
    if ((colour && !sheet.FillRange(row, colour)) || !sheet.SetCellTime(row, 2, record.Time) ||
        !sheet.SetCellText(row, 3, cells.lift) || !sheet.SetCellText(row, 4, cells.source) ||
        !sheet.SetCellText(row, 5, cells.message))
      return ExportEnd::Failed;
    ++row;
  }
  return ExportEnd::Done;
}

std::wstring CsvField(std::wstring_view text) {
  std::wstring field;
  // Done before quoting so that the apostrophe lands inside the quotes: =A;B becomes "'=A;B". The
  // test for empty text must come first, as front() needs a character.
  if (!text.empty() && std::wstring_view(L"=+-@").find(text.front()) != std::wstring_view::npos) field = L"'";
  field += text;
  if (field.find_first_of(L";\"\r\n") == std::wstring::npos) return field;
  std::wstring quoted = L"\"";
  for (wchar_t c : field) {
    // An inner quote is written twice, so a"b becomes "a""b".
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  return quoted + L"\"";
}

std::wstring CsvLine(const CJourRecord& record) {
  const auto t = record.Time.ToParts();
  // A record without a valid time leaves this field and the next empty, but their separators are
  // still written, so later fields keep their positions.
  const std::wstring date = t ? Format(L"%02d.%02d.%04d", t->day, t->month, t->year) : std::wstring();
  const std::wstring time = t ? Format(L"%02d:%02d:%02d", t->hour, t->minute, t->second) : std::wstring();
  std::wstring guid, id;
  if (record.Lift) {
    const std::wstring g = GuidToText(record.Lift->GUID);
    // Cuts the text into groups of 8, 4, 4, 4 and the rest, which relies on GuidToText giving
    // digits without dashes. A text shorter than 20 characters would make substr throw.
    guid = L"{" + g.substr(0, 8) + L"-" + g.substr(8, 4) + L"-" + g.substr(12, 4) + L"-" + g.substr(16, 4) +
           L"-" + g.substr(20) + L"}";
    id = record.Lift->ID;
  }
  // Values go through a signed 32-bit number, so an unsigned 4294967295 is written as -1. These
  // fields skip CsvField, and a minus sign here gets no apostrophe.
  const auto num = [](auto v) { return Format(L"%d", static_cast<std::int32_t>(v)); };
  return Format(L"%lld", static_cast<long long>(record.Key)) + L";" + date + L";" + time + L";" +
         num(record.Status) + L";" + CsvField(record.Text) + L";" + num(record.Flags) + L";" + guid + L";" +
         CsvField(record.FaultBits.Format()) + L";" + num(record.Code) + L";" + num(record.AuxByte) + L";" +
         num(record.AuxNumber) + L";" + CsvField(id);
}

ExportEnd WriteCsv(std::ostream& out, ISelectionRecords& records, std::uint32_t found,
                   const CancelCheck& cancel) {
  for (std::uint32_t n = 1; n <= found; ++n) {
    CJourRecord record;
    if (!records.Read(n, record)) continue;
    if (cancel && cancel()) return ExportEnd::Cancelled;
    // The line end is written out in full, so the stream should be in binary mode; text mode on
    // Windows would turn it into CR CR LF.
    out << ToAnsi(CsvLine(record)) << "\r\n";
    if (!out) return ExportEnd::Failed;
  }
  // Buffered data may fail only when it is pushed out, so the stream is flushed before its state
  // decides the result.
  out.flush();
  return out ? ExportEnd::Done : ExportEnd::Failed;
}

}  // namespace vexo::journal
