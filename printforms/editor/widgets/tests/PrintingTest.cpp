// Printing into PDF files read back with pdfinfo and pdftotext: no printer is needed.
#include "printforms/text/widgets/Printing.h"
#include "printforms/editor/FormexRun.h"

#include <QPrinter>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "printforms/text/CodedText.h"

namespace {

// Keeps only the document; the empty object finder will do because these lines name no objects.
StyledDoc Lines(const std::vector<std::wstring>& lines) { return ReadCodedText(lines, PageLayout{}, {}).doc; }

// Prints into one PDF in the temporary folder and reads it back with outside tools, so the checks
// see what really reached the sheets.
struct PrintPdf : vexo::test::TempDirTest {
  int Print(const PrintJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf()));
    return PrintSheets(printer, job);
  }
  std::string Pdf() { return (temp / "out.pdf").string(); }
  // Gives -1 when pdfinfo reports no page count, which can match no number of sheets.
  int Pages() {
    const auto info = vexo::test::RunProgram("/usr/bin/pdfinfo", {Pdf()});
    std::smatch m;
    return std::regex_search(info.out, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
  }
  // The same number as first and last page limits the text to one sheet, and "-" sends it to
  // standard output.
  std::string PageText(int page) {
    return vexo::test::RunProgram("/usr/bin/pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), Pdf(), "-"}).out;
  }
};

TEST_F(PrintPdf, PagesBreakAtFormFeedsWithTheHeaderFromTheSecondAndTheFooterToTheLastButOne) {
  PrintJob job;
  // Lengths are in hundredths of a millimetre: 10 mm for the header and the footer, 25 mm for the
  // top margin.
  job.layout.header = 1000;
  job.layout.footer = 1000;
  job.layout.top = 2500;
  // Each form feed is a line of its own between the texts; the first line is 14 points and bold.
  job.body = Lines({L"{{;14;1}}Лист первый", L"\f", L"Лист второй", L"\f", L"Лист третий"});
  job.header = Lines({L"ШАПКА ОТЧЁТА"});
  job.footer = Lines({L"ПОДВАЛ ОТЧЁТА"});
  EXPECT_EQ(Print(job), 3);
  ASSERT_EQ(Pages(), 3);
  struct Want {
    const char* body;
    bool header, footer;
  };
  // Three sheets are the fewest that show every case: footer alone, both, header alone.
  const Want want[] = {{"Лист первый", false, true}, {"Лист второй", true, true}, {"Лист третий", true, false}};
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    const std::string text = PageText(p);
    EXPECT_NE(text.find(want[p - 1].body), std::string::npos) << text;
    // Comparing the search result with the flag also fails when a header stands on a sheet that
    // should have none.
    EXPECT_EQ(text.find("ШАПКА ОТЧЁТА") != std::string::npos, want[p - 1].header) << text;
    EXPECT_EQ(text.find("ПОДВАЛ ОТЧЁТА") != std::string::npos, want[p - 1].footer) << text;
  }
  // The second sheet carries both header and footer; its picture is left in the build folder to be
  // looked at.
  const auto png = vexo::test::RunProgram(
      "/usr/bin/pdftoppm", {"-png", "-r", "40", "-f", "2", "-l", "2", "-singlefile", Pdf(), std::string(VEXO_BINARY_DIR) + "/Formex-print-page2"});
  EXPECT_EQ(png.exitCode, 0);
}

TEST_F(PrintPdf, TextWithoutFormFeedsFlowsOverTheSheetsItNeeds) {
  std::vector<std::wstring> lines;
  for (int i = 1; i <= 150; ++i) lines.push_back(L"Строка " + std::to_wstring(i));
  PrintJob job;
  job.body = Lines(lines);
  job.layout.header = 1000;
  job.header = Lines({L"ШАПКА"});
  const int sheets = Print(job);
  // The exact count depends on the height of the lines, so the test asks only for more than one
  // sheet and for a PDF that agrees with the returned number.
  EXPECT_GE(sheets, 2);
  ASSERT_EQ(Pages(), sheets);
  // No line is cut or lost between the sheets.
  std::string all;
  for (int p = 1; p <= sheets; ++p) all += PageText(p);
  // The line end in the searched text keeps "Строка 1" from being found inside "Строка 10" or
  // "Строка 150".
  for (int i : {1, 60, 61, 62, 149, 150}) EXPECT_NE(all.find("Строка " + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_EQ(PageText(1).find("ШАПКА"), std::string::npos);
  EXPECT_NE(PageText(2).find("ШАПКА"), std::string::npos);
}

TEST_F(PrintPdf, AHeaderFileThatCannotBeReadIsReportedAndLeftOut) {
  std::vector<std::wstring> reported;
  const auto missing = ReadSideFile(temp / "none_top.tbl", true, [&](const std::wstring& t) { reported.push_back(t); });
  EXPECT_FALSE(missing);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], L"Ошибка при открытии файла " + (temp / "none_top.tbl").wstring());
  // The file begins with a page setup code and a picture code; neither may show up in the text
  // that comes back.
  std::ofstream(temp / "top.tbl", std::ios::binary) << EncodeTextFile(L"{{*0;1;1;1;1;50;50}}{{+pic.png}}Шапка\r\n", true, true);
  // No report function is needed here, since this file can be read.
  const auto side = ReadSideFile(temp / "top.tbl", true, {});
  ASSERT_TRUE(side);
  // The plain text ends its paragraph with a carriage return.
  EXPECT_EQ(side->PlainText(), L"Шапка\r");
}

}  // namespace
