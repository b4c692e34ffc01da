// The journal export's sheet of 65,536 rows of five cells through ExcelCom (statements, the object
// model, the cells kept until the file is written), beside the same cells written straight with
// libxlsxwriter. Both write and close their .xlsx file.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <xlsxwriter.h>

#include "console/config/ExcelCom.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
// Two benchmarks produce the same table, one through ExcelCom and one through direct libxlsxwriter
// calls, and report rows per second. Both create, fill, close and delete a workbook inside the
// timed loop, so the file output counts as well as the cells. ExcelCom is given rows and columns
// one higher than the library, which counts from zero, so every index in the second loop is
// shifted by one.
constexpr int kRows = 65'536;

const vexo::OleDate kTime = vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7);
const std::wstring kLift = L"Лесная,12,Л2", kSource = L"ЛБ 17", kMessage = L"Разрыв цепи безопасности; ЦБ";

// The static local makes the folder on the first call, and later calls return the same path.
// mkdtemp replaces the XXXXXX in place, which is why the name is held in a writable string.
fs::path Folder() {
  static const fs::path folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "vexo-excel-bench-XXXXXX").string();
    return fs::path(::mkdtemp(tmpl.data()));
  }();
  return folder;
}

// Every third row coloured, as the journal's set states are.
int Colour(int row) { return row % 3 == 0 ? 3 : (row % 3 == 1 ? 0 : 6); }

void BM_ExcelCom(benchmark::State& state) {
  for (auto _ : state) {
    ExcelCom book(Folder(), [](const fs::path&) { return true; });
    book.Open();
    for (int c : {1, 2, 3, 5}) book.SetColumnWidth(c, 15);
    for (int row = 3; row < kRows + 3; ++row) {
      // Colour 0 means no fill, so of rows 3, 4 and 5 the first gets colour 3, the second none and
      // the third colour 6.
      if (const int colour = Colour(row)) book.FillRange(row, colour);
      book.SetCellVariant(row, 2, kTime);
      book.SetCellText(row, 3, kLift);
      book.SetCellText(row, 4, kSource);
      book.SetCellText(row, 5, kMessage);
    }
    if (!book.Close()) state.SkipWithError("not written");
    fs::remove(book.Path());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExcelCom)->Unit(benchmark::kMillisecond);

void BM_DirectWriter(benchmark::State& state) {
  const std::string lift = vexo::ToUtf8(kLift), source = vexo::ToUtf8(kSource), message = vexo::ToUtf8(kMessage);
  // The date and the UTF-8 texts are converted once, before the timed loop, so this side's time
  // leaves those conversions out.
  const auto parts = *kTime.ToParts();
  for (auto _ : state) {
    const fs::path file = Folder() / "direct.xlsx";
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
    // One format for each colour that Colour can return besides 0: the first for 3, the second for
    // 6.
    lxw_format* fills[2] = {workbook_add_format(book), workbook_add_format(book)};
    format_set_pattern(fills[0], LXW_PATTERN_SOLID);
    format_set_bg_color(fills[0], 0xFF0000);
    format_set_pattern(fills[1], LXW_PATTERN_SOLID);
    format_set_bg_color(fills[1], 0xFFFF00);
    for (lxw_col_t c : {0, 1, 2, 4}) worksheet_set_column(sheet, c, c, 15, nullptr);
    for (lxw_row_t row = 2; row < kRows + 2; ++row) {
      // Adding 1 gives the row number used by the other benchmark, so the same rows are coloured:
      // row 2 here is row 3 there, and Colour(3) is 3.
      if (const int colour = Colour(static_cast<int>(row) + 1))
        worksheet_write_blank(sheet, row, 0, fills[colour == 3 ? 0 : 1]);
      lxw_datetime d{parts.year, parts.month, parts.day, parts.hour, parts.minute, double(parts.second)};
      worksheet_write_datetime(sheet, row, 1, &d, date);
      worksheet_write_string(sheet, row, 2, lift.c_str(), nullptr);
      worksheet_write_string(sheet, row, 3, source.c_str(), nullptr);
      worksheet_write_string(sheet, row, 4, message.c_str(), nullptr);
    }
    // workbook_close writes the file and frees the workbook with its sheet and formats, so none of
    // these pointers may be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("not written");
    fs::remove(file);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DirectWriter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
