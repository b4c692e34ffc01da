// The workbook of the reports written and read back as the spreadsheet program reads it: widths,
// texts kept as texts, times as date cells, the fills of column A, the active cell, and a
// workbook that cannot be made or written.
#include "console/config/ExcelCom.h"

#include <fstream>

#include <gtest/gtest.h>

#include "console/config/tests/WorkbookReader.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct ExcelComTest : vexo::test::TempDirTest {
  // The workbook's file as the desktop's program would get it.
  ExcelCom Book() {
    return ExcelCom(temp / "Reports", [this](const fs::path& p) {
      shown.push_back(p);
      return true;
    });
  }
  std::vector<fs::path> shown;
};

TEST_F(ExcelComTest, CellNamesOfColumnsAndRows) {
  struct Row {
    int row, column;
    const wchar_t* name;
  } rows[] = {{5, 1, L"A5"},   {5, 26, L"Z5"},  {5, 27, L"AA5"},
              {7, 52, L"AZ7"}, {7, 53, L"BA7"}, {1, 702, L"ZZ1"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row * 1000 + r.column);
    EXPECT_EQ(ExcelCom::CellName(r.row, r.column), r.name);
  }
}

TEST_F(ExcelComTest, TheWrittenSheetReadsBackWithItsWidthsTextsTimesAndFills) {
  ExcelCom book = Book();
  ASSERT_TRUE(book.Open());
  EXPECT_TRUE(book.SetColumnWidth(1, 3));
  EXPECT_TRUE(book.SetColumnWidth(5, 50));
  EXPECT_TRUE(book.SetCellText(1, 2, L"Дата"));
  EXPECT_TRUE(book.SetCellText(3, 5, L"=SUM(A1:A2)"));
  EXPECT_TRUE(book.SetCellText(4, 5, L"0042"));
  EXPECT_TRUE(book.SetCellVariant(3, 2, vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7)));
  EXPECT_TRUE(book.FillRange(3, 0, 3));
  EXPECT_TRUE(book.FillRange(4, 0, 5));
  EXPECT_TRUE(book.FillRange(5, 0, 6));
  EXPECT_FALSE(book.FillRange(6, 0, 4)) << "only red, blue and yellow are known";
  EXPECT_FALSE(book.SetCellText(0, 1, L"x")) << "rows count from 1";
  EXPECT_TRUE(book.Exec(L"Range(\"C4\").Select"));
  EXPECT_FALSE(book.Exec(L"Selection.Interior.ColorIndex = 3"));
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(book.Show());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], book.Path());
  EXPECT_EQ(book.Path().parent_path(), temp / "Reports");
  EXPECT_EQ(book.Path().extension(), ".xlsx");

  const auto read = configtest::ReadWorkbook(book.Path());
  ASSERT_TRUE(read);
  // The stored width carries the program's padding on top of the characters asked for.
  EXPECT_GT(read->widths.at(1), 3);
  EXPECT_LT(read->widths.at(1), 4);
  EXPECT_GT(read->widths.at(5), 50);
  EXPECT_LT(read->widths.at(5), 51);
  EXPECT_FALSE(read->widths.count(4));
  EXPECT_EQ(read->At("B1").type, "s");
  EXPECT_EQ(read->At("B1").value, "Дата");
  EXPECT_EQ(read->At("E3").type, "s") << "a text that looks like a formula stays a text";
  EXPECT_EQ(read->At("E3").value, "=SUM(A1:A2)");
  EXPECT_EQ(read->At("E4").value, "0042");
  const configtest::Cell& time = read->At("B3");
  EXPECT_EQ(time.type, "") << "a number";
  EXPECT_NEAR(std::stod(time.value), vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7).Value(), 1e-6);
  EXPECT_EQ(time.format, "dd.mm.yyyy hh:mm:ss");
  EXPECT_EQ(read->At("A3").fill, "FFFF0000");
  EXPECT_EQ(read->At("A4").fill, "FF0000FF");
  EXPECT_EQ(read->At("A5").fill, "FFFFFF00");
  EXPECT_FALSE(read->Has("A6"));
  EXPECT_EQ(read->activeCell, "C4");
}

TEST_F(ExcelComTest, AWorkbookThatCannotBeMadeOrWrittenSaysSo) {
  {
    std::ofstream(temp / "Reports") << "a file where the folder would be";
    ExcelCom book = Book();
    EXPECT_FALSE(book.Open());
    EXPECT_FALSE(book.SetCellText(1, 1, L"x")) << "nothing to write into";
    EXPECT_FALSE(book.Show());
    EXPECT_TRUE(shown.empty());
    fs::remove(temp / "Reports");
  }
  ExcelCom book = Book();
  ASSERT_TRUE(book.Open());
  EXPECT_TRUE(book.SetCellText(1, 1, L"x"));
  fs::remove_all(temp / "Reports");  // the folder goes while the report is made
  EXPECT_FALSE(book.Show());
  EXPECT_TRUE(shown.empty()) << "nothing to open";
}

}  // namespace
