// The journal's print and exports over a made-up server selection: the page plan, the paper's
// prefixes and columns (read back from PDF), the sheet's rows and colours and the text lines.
#include "console/views/JournalPrint.h"

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <QPainter>
#include <QPrinter>

#include "console/model/JourRecord.h"
#include "console/views/tests/ViewsFixture.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo::journal;

// Gathers the command's standard output until its end and returns an empty string when the pipe
// cannot be opened. The exit status is not passed on, so callers judge by the text alone.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Records by number; a missing number cannot be read.
class FakeSelection : public ISelectionRecords {
 public:
  // Logs the number before looking it up, so failed requests are recorded too. On failure r is
  // left untouched and still holds whatever the caller had in it.
  bool Read(std::uint32_t n, CJourRecord& r) override {
    reads.push_back(n);
    auto it = records.find(n);
    if (it == records.end()) return false;
    r = it->second;
    return true;
  }
  void Close() override { ++closes; }
  std::map<std::uint32_t, CJourRecord> records;
  std::vector<std::uint32_t> reads;
  int closes = 0;
};

// The time and the numeric fields are fixed so that the expectations can spell them out; the key
// follows the state word, giving 100, 101 or 102.
CJourRecord LiftRecord(std::uint32_t stateA, std::uint32_t cls, const std::wstring& text) {
  CJourRecord r;
  r.Key = 100 + stateA;
  r.Time = vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7);
  r.StateA = stateA;
  r.Class = cls;
  // Shows up in the text export as decimal 145.
  r.Status = 0x91;
  r.Code = 1;
  r.AuxByte = 2;
  r.AuxNumber = 3;
  r.Flags = kJourHasState;
  r.Text = text;
  return r;
}

CJourRecord OperatorRecord(const std::wstring& text) {
  CJourRecord r = LiftRecord(0, 0, text);
  // Replaces the flags instead of adding to them, so kJourHasState is gone as well. The state word
  // stays 0, which on a lift record would mean "set".
  r.Flags = kJourByOperator;
  return r;
}

TEST(JournalPages, LinesPerPageAndFirstRecords) {
  struct Row {
    const char* name;
    std::uint32_t found;
    bool landscape;
    // Page p starts at record 1 + (p - 1) * lines per page. With 43 lines in landscape, 86 records
    // fill two pages exactly and open no third, while record 87 starts one. Nothing found means no
    // pages at all, not one empty page.
    std::vector<std::uint32_t> first;
  } rows[] = {
      {"nothing", 0, false, {}},
      {"one", 1, false, {1}},
      {"63 in portrait", 63, false, {1}},
      {"64 in portrait", 64, false, {1, 64}},
      {"63 in landscape", 63, true, {1, 44}},
      {"86 in landscape", 86, true, {1, 44}},
      {"87 in landscape", 87, true, {1, 44, 87}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PagePlan plan = PlanPages(row.found, row.landscape);
    EXPECT_EQ(plan.linesPerPage, row.landscape ? 43 : 63);
    EXPECT_EQ(plan.firstRecord, row.first);
  }
}

TEST(JournalPages, HeaderNamesPeriodLiftAndNow) {
  viewstest::ParkRoot park;
  park.Load(viewstest::ParkText(1, 2));
  LogSelection s;
  s.start = vexo::OleDate::FromParts(2026, 3, 1);
  s.end = vexo::OleDate::FromParts(2026, 3, 9);
  const vexo::DateTimeParts now{2026, 3, 10, 8, 7, 0};
  // A selection without a lift prints the word for "all" in the lift's place. The dates of the
  // period carry no time of day, while the print time at the end has hours and minutes.
  EXPECT_EQ(PrintHeader(s, now),
            L"Даты событий: от 01.03.2026 до 09.03.2026  Идентификатор лифта: все       10.03.2026 08:07");
  s.lift = &park.Lift(2);
  // The blank after the name in the searched text makes sure that the name ends there and is not
  // the beginning of a longer one.
  EXPECT_NE(PrintHeader(s, now).find(L"Идентификатор лифта: Л-2 "), std::wstring::npos);
}

TEST(JournalPages, PaperPrefixByStateWord) {
  struct Row {
    const char* name;
    CJourRecord record;
    const wchar_t* paper;
  } rows[] = {
      {"set", LiftRecord(0, 1, L"x"), L"+x"},
      {"set with key", LiftRecord(1, 1, L"x"), L"+#x"},
      {"reset", LiftRecord(2, 1, L"x"), L"-x"},
      {"operator", OperatorRecord(L"x"), L"x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the last argument differs between the two calls: with true the state word puts +, +# or
    // - before the message, with false the message stays bare. The operator record has state word
    // 0 and still gets no +, so the prefix depends on the flags as well.
    EXPECT_EQ(PrintRow(row.record, false, true).message, row.paper);
    EXPECT_EQ(PrintRow(row.record, false, false).message, L"x");
  }
}

class RecordingPictures : public vexo::IStatePictures {
 public:
  // Returns a plain red pixmap of the requested size, so painting needs no picture resources, and
  // logs each request. The interface makes the method const, hence the mutable lists.
  QPixmap Picture(std::int32_t icon, QSize size) const override {
    sizes.push_back(size);
    icons.push_back(icon);
    QPixmap p(size);
    p.fill(Qt::red);
    return p;
  }
  mutable std::vector<QSize> sizes;
  mutable std::vector<std::int32_t> icons;
};

class JournalPdf : public ::testing::Test {
 protected:
  // Paints all pages of the plan into a PDF among the test artifacts and returns its path. Format,
  // orientation and file name are set before the painter is constructed, because constructing it
  // on the printer starts the print job.
  std::string Print(const std::string& name, const PagePlan& plan, bool paper, bool adrLift = false) {
    const fs::path pdf = viewstest::ArtifactDir() / name;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    QPainter painter(&printer);
    for (int page = 1; page <= plan.Pages(); ++page) {
      // The painter already stands on the first page when it is opened. Calling newPage for page 1
      // too would put a blank sheet in front and shift the page numbers that Text asks for.
      if (page > 1) printer.newPage();
      PaintPage(painter, printer.resolution(), plan, page, records, adrLift, paper, &pictures);
    }
    // Closes the print job, which completes the file before its path goes to the command line
    // tools.
    painter.end();
    return pdf.string();
  }
  std::string Text(const std::string& pdf, int page) {
    // The same number as first and last page limits the output to that page, and the closing dash
    // sends it to standard output. The -layout option keeps the columns apart by blanks, which the
    // column test measures.
    return Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                 "' -");
  }
  FakeSelection records;
  RecordingPictures pictures;
};

TEST_F(JournalPdf, PaperShowsPrefixesAndOperatorRowsHaveNoPicture) {
  records.records[1] = LiftRecord(0, 1, L"Разрыв цепи");
  records.records[2] = LiftRecord(1, 1, L"Ключ вставлен");
  records.records[3] = LiftRecord(2, 1, L"Цепь восстановлена");
  records.records[5] = OperatorRecord(L"Оператор вошёл");  // 4 cannot be read
  // The plan counts five records although only four exist, so painting meets the gap at number 4
  // and has to go on to number 5.
  PagePlan plan = PlanPages(5, false);
  plan.header = L"Шапка страницы";
  const std::string paper = Text(Print("journal-paper.pdf", plan, true), 1);
  EXPECT_NE(paper.find("Шапка страницы"), std::string::npos);
  EXPECT_NE(paper.find("Страница 1"), std::string::npos);
  EXPECT_NE(paper.find("+Разрыв цепи"), std::string::npos);
  EXPECT_NE(paper.find("+#Ключ вставлен"), std::string::npos);
  EXPECT_NE(paper.find("-Цепь восстановлена"), std::string::npos);
  EXPECT_NE(paper.find("09.03.2026 14:05.07"), std::string::npos);
  // Has to be checked before the second Print, which uses the same recorder and would add to its
  // list.
  EXPECT_EQ(pictures.icons.size(), 3u) << "the operator record and the unreadable one have no picture";
  const std::string preview = Text(Print("journal-preview.pdf", plan, false), 1);
  EXPECT_NE(preview.find("Разрыв цепи"), std::string::npos);
  // Without the paper setting the message itself is still printed, and only the signs before it
  // are missing.
  EXPECT_EQ(preview.find("+Разрыв цепи"), std::string::npos);
  EXPECT_EQ(preview.find("-Цепь"), std::string::npos);
}

TEST_F(JournalPdf, LandscapeSplits63RecordsOver2Pages) {
  for (std::uint32_t n = 1; n <= 63; ++n)
    records.records[n] = LiftRecord(0, 1, L"запись " + std::to_wstring(n));
  const PagePlan plan = PlanPages(63, true);
  const std::string pdf = Print("journal-landscape.pdf", plan, false);
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // Skips the six characters of "Pages:"; stoi then passes over the blanks before the number.
  EXPECT_EQ(std::stoi(info.substr(at + 6)), 2);
  const std::string first = Text(pdf, 1), second = Text(pdf, 2);
  // A landscape page holds 43 lines, so record 43 closes the first page and record 44 opens the
  // second.
  EXPECT_NE(first.find("запись 43"), std::string::npos);
  EXPECT_EQ(first.find("запись 44"), std::string::npos);
  EXPECT_NE(second.find("запись 44"), std::string::npos);
  EXPECT_NE(second.find("Страница 2"), std::string::npos);
}

// Read back as the page lays its text out, every column stands apart from the next by two blanks
// at least: no time runs into the address, no address into the source, no header into the page.
TEST_F(JournalPdf, NoColumnsTextRunsIntoTheNext) {
  viewstest::ParkRoot park;
  park.Load(viewstest::ParkText(1, 2));
  CLift& lift = park.Lift(2);
  lift.Typ = 2;  // "Траволатор", the widest kind word
  CJourRecord r = LiftRecord(0, 1, L"Разрыв цепи безопасности");
  r.IdLift = static_cast<std::uint32_t>(lift.IdDB);
  r.Lift = &lift;
  records.records[1] = r;
  records.records[2] = OperatorRecord(L"Оператор вошёл");
  LogSelection selection;
  selection.start = vexo::OleDate::FromParts(2026, 12, 1);
  selection.end = vexo::OleDate::FromParts(2026, 12, 10);
  selection.lift = &lift;
  // Puts a backslash before every character with a special meaning in a regular expression, so
  // that the dots in dates, for instance, match only dots. In the replacement, $& stands for the
  // character found.
  const auto escaped = [](const std::wstring& text) {
    return std::regex_replace(vexo::ToUtf8(text), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  // A single blank is not enough to tell columns apart, since the date and time or the words of a
  // message are separated by one as well.
  const std::string apart = R"( {2,})";
  const std::string time = escaped(L"09.03.2026 14:05.07");
  // Each expected line is the column texts in order, joined by the gap. The operator record has
  // one text fewer, because no kind word stands between its source and its message.
  const struct {
    const char* name;
    std::string line;
  } lines[] = {
      {"titles", escaped(vexo::LoadResString(33120).value_or(L"?")) + apart +
                     escaped(vexo::LoadResString(33132).value_or(L"?")) + apart +
                     escaped(vexo::LoadResString(33123).value_or(L"?")) + apart +
                     escaped(vexo::LoadResString(33124).value_or(L"?"))},
      {"lift record", time + apart + escaped(lift.GetDisplayName()) + apart + escaped(L"Траволатор") + apart +
                          escaped(L"Разрыв цепи безопасности")},
      {"operator record", time + apart + escaped(L"Оператор") + apart + escaped(L"Оператор вошёл")},
  };
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    // Both orientations are tried because the columns have different room on each; the two records
    // fit on one page either way, so page 1 is enough to read.
    PagePlan plan = PlanPages(2, landscape);
    plan.header = PrintHeader(selection, vexo::DateTimeParts{2026, 12, 10, 8, 7, 0});
    const std::string text =
        Text(Print(landscape ? "journal-columns-landscape.pdf" : "journal-columns.pdf", plan, false, true), 1);
    for (const auto& l : lines) {
      SCOPED_TRACE(l.name);
      EXPECT_TRUE(std::regex_search(text, std::regex(l.line))) << text;
    }
    // The header whole, and the page number apart from it on its line or on the next.
    EXPECT_TRUE(std::regex_search(text, std::regex(std::regex_replace(escaped(plan.header), std::regex(" +"), " +") + R"(( {2,}|\s*\n\s*)Страница 1)")))
        << text;
  }
}

// Stands in for a spreadsheet by storing each write under its row and column, so a test can also
// prove that a cell was not written.
class RecordingSheet : public ISheet {
 public:
  bool SetColumnWidth(int c, double w) override {
    widths[c] = w;
    return true;
  }
  bool SetCellText(int r, int c, const std::wstring& t) override {
    // Only text writes can fail. The default of -1 matches no row, so a sheet works until a test
    // names a row.
    if (r == failRow) return false;
    texts[{r, c}] = t;
    return true;
  }
  bool SetCellTime(int r, int c, const vexo::OleDate& t) override {
    times[{r, c}] = t;
    return true;
  }
  bool FillRange(int r, int colour) override {
    fills[r] = colour;
    return true;
  }
  std::map<int, double> widths;
  std::map<std::pair<int, int>, std::wstring> texts;
  std::map<std::pair<int, int>, vexo::OleDate> times;
  std::map<int, int> fills;
  int failRow = -1;
};

TEST(JournalSheet, WidthsTitlesRowsAndColours) {
  FakeSelection records;
  records.records[1] = LiftRecord(0, 1, L"красный");
  records.records[2] = LiftRecord(0, 11, L"синий");
  records.records[3] = LiftRecord(1, 1, L"жёлтый");
  records.records[5] = LiftRecord(2, 1, L"без цвета");  // 4 cannot be read: no row
  records.records[6] = OperatorRecord(L"=оператор");
  RecordingSheet sheet;
  // The titles are in row 1 and the first record goes to row 3. The unreadable record 4 leaves no
  // gap: record 5 moves up into row 6 and record 6 into row 7.
  EXPECT_EQ(WriteSheet(sheet, records, 6, false, nullptr), ExportEnd::Done);
  EXPECT_EQ(sheet.widths, (std::map<int, double>{{1, 3}, {2, 15}, {3, 30}, {5, 50}}));
  EXPECT_EQ((sheet.texts[{1, 2}]), L"Дата");
  EXPECT_EQ((sheet.texts[{1, 3}]), L"Лифт");
  EXPECT_EQ((sheet.texts[{1, 5}]), L"Сообщение");
  EXPECT_EQ((sheet.texts[{3, 5}]), L"красный");
  EXPECT_EQ((sheet.texts[{6, 5}]), L"без цвета");
  // A leading equals sign reaches the sheet unchanged, whereas the text export puts an apostrophe
  // before it.
  EXPECT_EQ((sheet.texts[{7, 5}]), L"=оператор");
  // Asks with count because operator[] on a map would create the missing cell and so make it
  // exist.
  EXPECT_FALSE(sheet.texts.count({8, 5}));
  EXPECT_EQ((sheet.times[{3, 2}]), vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7));
  // Set records get colour 3 for class 1 and 5 for class 11, and the one set with the key gets 6.
  // The map is compared whole, which also proves that the reset row 6 and the operator row 7
  // receive no fill.
  EXPECT_EQ(sheet.fills, (std::map<int, int>{{3, 3}, {4, 5}, {5, 6}}));
}

TEST(JournalSheet, CancelKeepsWrittenRowsAndFailureStops) {
  FakeSelection records;
  for (std::uint32_t n = 1; n <= 5; ++n) records.records[n] = LiftRecord(2, 1, L"r" + std::to_wstring(n));
  RecordingSheet sheet;
  int asked = 0;
  // The question is asked once before each record. The third answer is yes, so records 1 and 2 are
  // in rows 3 and 4 and row 5 stays unwritten.
  EXPECT_EQ(WriteSheet(sheet, records, 5, false, [&] { return ++asked == 3; }), ExportEnd::Cancelled);
  EXPECT_EQ((sheet.texts[{4, 5}]), L"r2");
  EXPECT_FALSE(sheet.texts.count({5, 5}));
  RecordingSheet failing;
  // Row 3 is written first, then the text for row 4 is refused and the export ends without trying
  // row 5.
  failing.failRow = 4;
  EXPECT_EQ(WriteSheet(failing, records, 5, false, nullptr), ExportEnd::Failed);
  EXPECT_FALSE(failing.texts.count({5, 5}));
}

TEST(JournalCsv, FieldsAreQuotedAndGuarded) {
  struct Row {
    const char* name;
    const wchar_t* text;
    const wchar_t* field;
  } rows[] = {
      {"plain", L"Нет связи", L"Нет связи"},
      {"semicolon", L"a;b", L"\"a;b\""},
      {"quote", L"say \"hi\"", L"\"say \"\"hi\"\"\""},
      {"line break", L"a\r\nb", L"\"a\r\nb\""},
      {"formula", L"=SUM(A1)", L"'=SUM(A1)"},
      {"plus", L"+7", L"'+7"},
      {"minus", L"-1", L"'-1"},
      {"at", L"@x", L"'@x"},
      {"formula with semicolon", L"=a;b", L"\"'=a;b\""},
      {"empty", L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The apostrophe is added before the quoting, so "=a;b" ends up with it inside the quotes.
    // Quotes in the text are doubled, and a field without a separator, quote or line break is not
    // quoted.
    EXPECT_EQ(CsvField(row.text), row.field);
  }
}

TEST(JournalCsv, TwelveFieldsInWindows1251WithCrLf) {
  viewstest::ParkRoot park;
  park.Load(viewstest::ParkText(1, 1));
  FakeSelection records;
  CJourRecord r = LiftRecord(0, 1, L"Разрыв; цепи");
  r.Lift = &park.Lift(1);
  records.records[1] = r;
  records.records[3] = OperatorRecord(L"вход");  // 2 cannot be read: no line
  std::ostringstream out;
  EXPECT_EQ(WriteCsv(out, records, 3, nullptr), ExportEnd::Done);
  // The output is bytes in the ANSI code page, so it is turned back into wide characters before
  // the comparison.
  const std::wstring text = vexo::FromAnsi(out.str());
  const std::wstring guid = L"{00000000-0000-0000-0000-000000000001}";
  const std::wstring first = L"100;09.03.2026;14:05:07;145;\"Разрыв; цепи\";2;" + guid + L";" +
                             r.FaultBits.Format() + L";1;2;3;Л-1\r\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  // A record without a lift leaves the seventh and twelfth fields empty but keeps their
  // semicolons, so each line still has twelve fields. The sixth field is 1 here and 2 for the lift
  // record.
  EXPECT_EQ(text.substr(first.size()),
            L"100;09.03.2026;14:05:07;145;вход;1;;" + r.FaultBits.Format() + L";1;2;3;\r\n");
}

TEST(JournalCsv, CancelledExportKeepsItsLines) {
  FakeSelection records;
  for (std::uint32_t n = 1; n <= 4; ++n) records.records[n] = OperatorRecord(L"r" + std::to_wstring(n));
  std::ostringstream out;
  int asked = 0;
  EXPECT_EQ(WriteCsv(out, records, 4, [&] { return ++asked == 3; }), ExportEnd::Cancelled);
  const std::string lines = out.str();
  // Two line ends stand for records 1 and 2, which also shows that no title line is written.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

}  // namespace
