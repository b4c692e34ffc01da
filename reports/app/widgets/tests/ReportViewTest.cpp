// Tavrin's report documents offscreen: a real Kolum run from a data file to an opened document,
// a stored report opened and saved in its encoding, the page set-up, the generator run given up,
// the embedded object's double click, and printing into PDF files read back with pdfinfo and
// pdftotext (header from the second sheet, footer to the last but one, the selection alone).
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <fstream>
#include <regex>
#include <sstream>

#include "console/config/ReportData.h"
#include "console/config/StatLiftReport.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/text/Text.h"
#include "printforms/text/Units.h"
#include "printforms/text/widgets/QtStyled.h"
#include "reports/app/TavrinApp.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "reports/app/widgets/MainFrame.h"
#include "reports/app/widgets/ReportDocuments.h"

using namespace vexo::tavrin;
namespace fs = std::filesystem;

namespace {



// The frame and its documents over a program tree whose paths hold blanks, with the installed
// Kolum and forms in its Common folder when the install laid them out.
class ReportDocs : public ::testing::Test {
 protected:
  // Builds from the ground up: folders first, then the app on them, the frame, and last the
  // documents, which get raw pointers to both. Every box the documents would show lands in m_boxes
  // instead, so no test waits for an operator's answer.
  void SetUp() override {
    m_tree = m_dir.Path() / "Program Files" / "VEXO";
    fs::create_directories(m_tree / "Zarvo" / "BLANK");
    fs::create_directories(m_tree / "Common");
    fs::create_directories(m_dir.Path() / "run time");
    // The old value is kept because TearDown has to put it back: the variable belongs to the whole
    // process and would otherwise point the next test at a deleted folder.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) m_oldRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", (m_dir.Path() / "run time").c_str(), 1);
    AppEnv env;
    env.moduleFolder = m_tree / "Zarvo";
    env.dataFolder = m_dir.Path() / "data";
    fs::create_directories(env.dataFolder / "LogTavrinBad");
    m_app = std::make_unique<CTavrinApp>(std::move(env));
    m_app->m_formPath = FormPath(m_tree / "Zarvo");
    m_app->m_log.Start();
    m_frame = std::make_unique<CMainFrame>(tavrin_test::IdleKeepAlive(), [] {});
    ASSERT_TRUE(m_frame->OnCreate());
    m_frame->resize(1000, 700);
    m_docs = std::make_unique<ReportDocuments>(ReportDocuments::Env{
        m_frame.get(), m_app.get(), [this](const std::wstring& t) { m_boxes.push_back(L"plain: " + t); },
        [this](const std::wstring& t) { m_boxes.push_back(L"error: " + t); }});
    m_docs->Install();
    m_frame->show();
  }
  // The documents go before the frame and the app, since their Env holds raw pointers to both. An
  // empty m_oldRuntime stands for a variable that was not set, so one that was set but empty ends
  // up unset as well.
  void TearDown() override {
    m_docs.reset();
    m_frame.reset();
    m_app.reset();
    if (m_oldRuntime.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
  }
  fs::path Installed() const { return fs::path(TAVRIN_TREE) / "Common"; }
  // Not part of SetUp, so a test can put its own Kolum in the same place. A symbolic link among
  // the four is copied as a link, not as the file it points to.
  void LayInstalledKolum() {
    for (const char* name : {"Kolum", "StatLift.1", "StatLift.2", "StatLift.3"})
      fs::copy_file(Installed() / name, m_tree / "Common" / name, fs::copy_options::copy_symlinks);
  }
  // The stream is a temporary, closed at the end of its statement, so the bytes are on disk before
  // the path is returned. Binary mode keeps \r\n and the UTF-16 zero bytes as given.
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path file = m_dir.Path() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  tavrin_test::TempDir m_dir;
  fs::path m_tree;
  std::string m_oldRuntime;
  std::unique_ptr<CTavrinApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<ReportDocuments> m_docs;
  // Texts in the order they were shown, each with "plain: " or "error: " in front to tell which of
  // the two callbacks was used.
  std::vector<std::wstring> m_boxes;
};

std::wstring Text(CTavrinView* view) { return view->document()->toPlainText().toStdWString(); }

// Runs the real generator over one lift with one measured row, then follows the two files on disk:
// the data file must outlive the object that made it and go with the document's window.
TEST_F(ReportDocs, KolumFormsTheDriveStatisticsIntoAnOpenedDocumentWhoseFilesGoWithIt) {
  LayInstalledKolum();
  auto data = std::make_unique<CReportData>();
  {
    // The writer lives in its own block, so it is destroyed before the data is handed to RunKolum.
    vexo::statlift::DataFileOutput out(*data);
    out.WriteDocument(vexo::OleDate::FromParts(2024, 3, 1, 0, 0, 0), vexo::OleDate::FromParts(2024, 3, 31, 0, 0, 0),
                      L"Парк Северный");
    out.Head(1, L"Ленина,12,2");
    vexo::statlift::Row row;
    row.time = vexo::OleDate::FromParts(2024, 3, 2, 10, 0, 0);
    row.seconds = 3600;
    row.increments = {12, 300, 24, 96};
    out.Measured(row);
    // With a single row the totals equal that row: 3600 seconds and 12, 300, 24, 96.
    out.Total(vexo::statlift::Totals{3600, {12, 300, 24, 96}}, true);
  }
  // Copied now because data is destroyed further down, while the file's existence is still checked
  // after that.
  const fs::path dataFile = data->Path();
  ASSERT_TRUE(m_docs->Formed().RunKolum(*data, L"StatLift", ResText(kStrStatLiftTitle)));
  EXPECT_TRUE(m_boxes.empty()) << vexo::ToUtf8(m_boxes.empty() ? L"" : m_boxes[0]);
  const auto views = m_docs->Views();
  ASSERT_EQ(views.size(), 1u);
  CTavrinView* view = views[0];
  EXPECT_TRUE(view->Doc().Generated());
  EXPECT_EQ(view->Doc().Formed().form, L"StatLift");
  EXPECT_EQ(m_frame->Area()->subWindowList()[0]->windowTitle(), QStringLiteral("Статистика работы приводов лифтов"));
  const std::wstring text = Text(view);
  EXPECT_NE(text.find(L"Статистика работы приводов лифтов"), std::wstring::npos);
  EXPECT_NE(text.find(L"Парк Северный"), std::wstring::npos);
  EXPECT_NE(text.find(L"Ленина,12,2"), std::wstring::npos);
  // The form's first line is 12-point bold.
  const QTextCharFormat head = view->document()->begin().begin().fragment().charFormat();
  // Twenty twips make a point, so 12 points are 240.
  EXPECT_EQ(FromQt(head).sizeTwips, 240);
  EXPECT_EQ(FromQt(head).effects, static_cast<std::uint32_t>(kBold));
  m_frame->Area()->subWindowList()[0]->showMaximized();
  QApplication::processEvents();
  EXPECT_TRUE(m_frame->grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/tavrin_report_view.png")));

  // A copy and not a reference: the view that owns the document is deleted before the last check
  // of this path.
  const fs::path output = view->Doc().Formed().output;
  EXPECT_TRUE(fs::exists(output));
  data.reset();  // the dialog goes; the document keeps the files
  EXPECT_TRUE(fs::exists(dataFile));
  // Deleting the subwindow deletes the view inside it, so view dangles from here on and only the
  // copied paths may be used.
  delete m_frame->Area()->subWindowList()[0];
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(dataFile));
}

// A stub stands in for Kolum, so the test sees which runs were asked for and not how a form is
// filled. The last two numbers of the page code, 10 and 10, are the header and footer heights that
// call for the two extra runs.
TEST_F(ReportDocs, AFormedReportWithHeaderAndFooterHeightsHasThemFormedFromTheirForms) {
  const fs::path kolum = m_tree / "Common" / "Kolum";
  fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", kolum);
  // The first line of the reply does not reach the output; the text after it does, as the
  // comparison of the side files below shows.
  std::ofstream(kolum.string() + ".reply", std::ios::binary) << "0\n" << "{{*0;15;10;20;20;10;10}}Тело\r\n";
  // One byte is enough for a form here, because the stub answers from its reply file.
  for (const char* form : {"Pril1_top.1", "Pril1_bottom.1"}) std::ofstream(m_tree / "Common" / form) << "x";
  CReportData data;
  ASSERT_TRUE(m_docs->Formed().RunKolum(data, L"Pril1", L"Отчет"));
  EXPECT_TRUE(m_boxes.empty());
  const auto views = m_docs->Views();
  ASSERT_EQ(views.size(), 1u);
  const fs::path output = views[0]->Doc().Formed().output;
  // Both side files hold the same text as the body, since the one stub gives the same reply to
  // each run.
  for (const fs::path& side : {TopFile(output), BottomFile(output)}) {
    SCOPED_TRACE(side.string());
    EXPECT_EQ(tavrin_test::ReadFile(side), "{{*0;15;10;20;20;10;10}}Тело\r\n");
  }
  const std::string record = tavrin_test::ReadFile(kolum.string() + ".record");
  // The line breaks on both sides make the match cover a whole argument, so a longer path that
  // merely contains this one does not pass.
  EXPECT_NE(record.find("\n-o" + BottomFile(output).string() + "\n"), std::string::npos) << record;
  EXPECT_NE(record.find("\n-bPril1_bottom\n"), std::string::npos);
  delete m_frame->Area()->subWindowList()[0];
  EXPECT_FALSE(fs::exists(TopFile(output)));
  EXPECT_FALSE(fs::exists(BottomFile(output)));
}

// Kolum is replaced by a script that would run for a minute, and the run is given up from inside
// RunKolum's own event loop.
TEST_F(ReportDocs, AGeneratorRunGivenUpLeavesTheFrameAsItWas) {
  const fs::path kolum = m_tree / "Common" / "Kolum";
  // With exec the sleep takes over the shell's process, so ending that one process leaves no child
  // running.
  std::ofstream(kolum) << "#!/bin/sh\nexec sleep 60\n";
  // A file made by ofstream has no execute permission, and without it the script could not be
  // started.
  fs::permissions(kolum, fs::perms::owner_all);
  bool disabledMeanwhile = false;
  // Queued before RunKolum is called, so it fires once that call processes events. An ASSERT in
  // here leaves only the lambda, not the test.
  QTimer::singleShot(0, [&] {
    disabledMeanwhile = !m_frame->isEnabled();
    ASSERT_NE(m_docs->Progress(), nullptr);
    // The operator's "Прервать".
    m_docs->Progress()->findChild<QPushButton*>()->click();
  });
  CReportData data;
  EXPECT_FALSE(m_docs->Formed().RunKolum(data, L"Pril1", L"Отчет"));
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(m_frame->isEnabled());
  // Comparing the whole vector also proves that the failure is told once and through the error
  // box.
  EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"error: " + ResText(kStrFormFailed)});
  EXPECT_TRUE(m_docs->Views().empty());
}

// Opens and stores each file without an edit and expects the same bytes back, with the codes, the
// line ends and, for UTF-16, the byte order mark.
TEST_F(ReportDocs, AStoredReportOpensAndIsSavedInItsEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string utf16 = "\xFF\xFE";
  // Low byte first, to match the FF FE mark: the letter О, U+041E, becomes 1E 04. The braces
  // append exactly two chars, so a zero high byte, as in 7B 00 for "{", is kept.
  for (char16_t u : vexo::ToUtf16(L"{{*0;15;10;10;15;0;0}}{{Courier New;10;;;;1}}Отчёт €\r\n>{{x}}\r\n"))
    utf16 += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  const Case cases[] = {
      {"ANSI", vexo::ToAnsi(L"{{*0;15;10;10;15;0;0}}{{Courier New;10;;;;1}}Отчёт {{;12;1}}$1?\r\n>{{x}}\r\n")},
      {"UTF-16", utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Write(std::string(c.name) + ".txt", c.bytes);
    CTavrinView* view = m_docs->OpenFile(file);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Doc().Unicode(), std::string(c.name) == "UTF-16");
    const fs::path copy = m_dir.Path() / (std::string(c.name) + "-copy.txt");
    ASSERT_TRUE(view->Doc().Store(copy));
    EXPECT_EQ(tavrin_test::ReadFile(copy), c.bytes);
  }
  // The newest file stands first, and UTF-16 was the last case opened.
  EXPECT_EQ(m_app->m_recentFiles.Files().front(), (m_dir.Path() / "UTF-16.txt").wstring());
  EXPECT_EQ(m_docs->OpenFile(m_dir.Path() / "none.txt"), nullptr);
  // A code that is not well formed opens as text, and the log names it.
  CTavrinView* bad = m_docs->OpenFile(Write("bad.txt", "a{{;zz}}b"));
  ASSERT_NE(bad, nullptr);
  // The file has no line end of its own, yet the document's text ends with one.
  EXPECT_EQ(Text(bad), L"a{{;zz}}b\n");
  // The log has to be drained before its file is read, or the line looked for might not be there
  // yet.
  ASSERT_TRUE(m_app->m_log.WaitDrained(std::chrono::seconds(30)));
  EXPECT_NE(tavrin_test::LogText(m_dir.Path() / "data").find("a code with a field that is no number"), std::string::npos);
  // Looking at the last box also shows that bad.txt, opened after the missing file, brought up
  // none of its own.
  EXPECT_EQ(m_boxes.back(), L"plain: Ошибка при открытии файла " + (m_dir.Path() / "none.txt").wstring());
}

// The code's fields are orientation, left, right, top, bottom, header and footer. Margins are in
// millimetres and the layout keeps hundredths, so 20 becomes 2000.
TEST_F(ReportDocs, APageSetUpCodeLaysOutALandscapePageAndObjectsIgnoreDoubleClicks) {
  // The bytes are no image on purpose: the object must still take its place in the text, as the
  // ObjectAt check below expects.
  std::ofstream(m_tree / "Common" / "logo.png") << "not a picture";
  CTavrinView* view = m_docs->OpenFile(Write("land.txt", "{{*1;20;10;15;15;0;0}}ab{{+logo.png}}cd word\r\n"));
  ASSERT_NE(view, nullptr);
  const PageLayout& l = view->Doc().Layout();
  EXPECT_TRUE(l.landscape);
  EXPECT_EQ(l.PaperWidth(), 29700);
  EXPECT_EQ(l.PaperHeight(), 21000);
  EXPECT_EQ((std::vector<int>{l.left, l.right, l.top, l.bottom, l.header, l.footer}),
            (std::vector<int>{2000, 1000, 1500, 1500, 0, 0}));
  // The text wraps at the paper less its side margins, 29700 - 2000 - 1000 = 26700, or 267 mm.
  // Each length is turned into twips on its own, since rounding the difference once could give
  // another pixel count.
  EXPECT_EQ(view->lineWrapColumnOrWidth(),
            static_cast<int>(TwipsToPixels(HmmToTwips(29700) - HmmToTwips(2000) - HmmToTwips(1000))));

  // The page set-up dialog shows the document's page and gives it back unchanged on OK.
  QTimer::singleShot(0, [] {
    // Runs inside the modal dialog's event loop, since nothing processes events between queuing it
    // and OnPageSetup. The cast relies on the active modal widget being a QDialog.
    if (QWidget* dialog = QApplication::activeModalWidget()) static_cast<QDialog*>(dialog)->accept();
  });
  // l is a reference into the document, so without this copy the check after the dialog would
  // compare the layout with itself.
  const PageLayout before = l;
  view->OnPageSetup();
  EXPECT_EQ(view->Doc().Layout(), before);

  m_frame->Area()->subWindowList().back()->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  QTextCursor at(view->document());
  // "a" and "b" take positions 0 and 1, so the object is the character at 2. cursorRect gives the
  // caret at its left edge, and three pixels to the right lies within the object.
  at.setPosition(2);
  const QPoint object = view->cursorRect(at).center() + QPoint(3, 0);
  ASSERT_TRUE(view->ObjectAt(object));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, object);
  EXPECT_FALSE(view->textCursor().hasSelection());
  // After the object at 2 come "cd" at 3 and 4, a blank at 5 and "word" from 6, so 7 is inside a
  // word, which a double click selects. This proves that the first click was ignored because of
  // the object and not because clicks failed to arrive.
  at.setPosition(7);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(at).center() + QPoint(3, 0));
  EXPECT_TRUE(view->textCursor().hasSelection());
}

// Prints go to one file in the test's folder, so Pages and PageText tell about the latest Print.
class ReportPdf : public ReportDocs {
 protected:
  int Print(CTavrinView* view, bool selection) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf()));
    return view->Print(printer, selection);
  }
  std::string Pdf() { return (m_dir.Path() / "out.pdf").string(); }
  // Gives -1 when the output has no page count, so a failed print or a failed pdfinfo cannot pass
  // for a number of pages.
  int Pages() {
    const auto info = vexo::test::RunProgram("/usr/bin/pdfinfo", {Pdf()});
    std::smatch m;
    return std::regex_search(info.out, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
  }
  // First and last page are the same number, which confines the text to one page, and "-" sends it
  // to standard output. An empty result would satisfy a check that a word is absent, so the tests
  // also look for a word that must be there.
  std::string PageText(int page) {
    return vexo::test::RunProgram("/usr/bin/pdftotext",
                                  {"-f", std::to_string(page), "-l", std::to_string(page), Pdf(), "-"})
        .out;
  }
};

TEST_F(ReportPdf, HeaderFromTheSecondPageFooterToTheLastButOneAndNoEmptyPageAfterABreak) {
  // Each of the three texts is followed by a form feed, the last one too; that last break must not
  // add a fourth page.
  const std::string report = vexo::ToAnsi(L"{{*0;15;10;20;20;10;10}}Первая\r\n\f\r\nВторая\r\n\f\r\nТретья\r\n\f\r\n");
  CTavrinView* view = m_docs->OpenFile(Write("report.tbl", report));
  ASSERT_NE(view, nullptr);
  // The side files are found by the report's name, report.tbl giving report_top.tbl and
  // report_bottom.tbl. They are written after the report was opened, so printing has to pick them
  // up.
  Write("report_top.tbl", vexo::ToAnsi(L"{{;12;1}}ШАПКА\r\n"));
  Write("report_bottom.tbl", vexo::ToAnsi(L"ПОДВАЛ\r\n"));
  EXPECT_EQ(Print(view, false), 3);
  ASSERT_EQ(Pages(), 3);
  const char* bodies[] = {"Первая", "Вторая", "Третья"};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::string text = PageText(page);
    EXPECT_NE(text.find(bodies[page - 1]), std::string::npos);
    // Page 1 has the footer alone, page 2 both, and page 3 the header alone.
    EXPECT_EQ(text.find("ШАПКА") != std::string::npos, page >= 2);
    EXPECT_EQ(text.find("ПОДВАЛ") != std::string::npos, page <= 2);
  }
  EXPECT_TRUE(m_boxes.empty());

  // Without its header file the report prints, after saying so.
  fs::remove(m_dir.Path() / "report_top.tbl");
  EXPECT_EQ(Print(view, false), 3);
  // One message for the whole print, although two of its pages would have carried the header.
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], L"plain: Ошибка при открытии файла " + (m_dir.Path() / "report_top.tbl").wstring());
}

TEST_F(ReportPdf, ASelectionPrintsItsCharactersAlone) {
  CTavrinView* view = m_docs->OpenFile(Write("sel.txt", vexo::ToAnsi(L"первое второе третье\r\nдальше\r\n")));
  ASSERT_NE(view, nullptr);
  QTextCursor c(view->document());
  // "первое" takes 0 to 5 and the blank 6, so "второе" runs from 7 up to 13, the position after
  // its last letter.
  c.setPosition(7);
  c.setPosition(13, QTextCursor::KeepAnchor);
  view->setTextCursor(c);
  EXPECT_EQ(Print(view, true), 1);
  const std::string text = PageText(1);
  EXPECT_NE(text.find("второе"), std::string::npos);
  EXPECT_EQ(text.find("первое"), std::string::npos);
  EXPECT_EQ(text.find("дальше"), std::string::npos);
  // The selection is still set on the view, so this shows that the argument alone decides what is
  // printed.
  EXPECT_EQ(Print(view, false), 1);
  EXPECT_NE(PageText(1).find("дальше"), std::string::npos);
}

}  // namespace
