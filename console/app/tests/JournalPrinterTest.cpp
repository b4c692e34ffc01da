// The journal's print, preview and exports over a recorded server selection: what the operator is
// told, what is written (a PDF, a workbook read back, a text file), and that every way out of
// them closes the server's selection.
#include "console/app/JournalPrinter.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ExcelCom.h"
#include "console/config/tests/WorkbookReader.h"
#include "console/model/JourRecord.h"
#include "console/views/tests/ViewsFixture.h"
#include "platform/process/PipedChild.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using vexo::journal::LogSelection;

// The server's selection: records by number (a missing one cannot be read), every read and close.
class RecordingRecords : public vexo::journal::ISelectionRecords {
 public:
  // Writes to the fixture's own log, so a close lands in order among the dialogs and messages.
  explicit RecordingRecords(std::vector<std::string>& log) : m_log(log) {}
  bool Read(std::uint32_t n, CJourRecord& r) override {
    // The default 0 matches none of the records, which are numbered from 1.
    if (n == throwAt) throw std::runtime_error("the link went down");
    auto it = records.find(n);
    if (it == records.end()) return false;
    r = it->second;
    return true;
  }
  // Only notes the call: the records stay readable, so one fixture can run several exports in a
  // row.
  void Close() override { m_log.push_back("close"); }
  std::map<std::uint32_t, CJourRecord> records;
  std::uint32_t throwAt = 0;

 private:
  std::vector<std::string>& m_log;
};

CJourRecord Record(std::uint32_t flags, std::uint32_t cls, const std::wstring& text, CLift* lift) {
  CJourRecord r;
  r.Key = 500;
  r.Time = vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7);
  r.Flags = flags;
  r.Class = cls;
  r.Status = 0x91;
  r.Text = text;
  r.Lift = lift;
  r.IdLift = lift ? static_cast<std::uint32_t>(lift->IdDB) : 0;
  r.DecodeStatus();
  return r;
}

// Reads until the child has no more output and only then ends it, so output larger than the pipe
// does not block the child.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  vexo::PipedChild child(program, args);
  std::string out;
  char buffer[4096];
  while (const std::size_t n = child.Read(buffer, sizeof buffer)) out.append(buffer, n);
  child.End();
  return out;
}

// A file that does not exist reads as an empty string; the cancelled text exports rely on that to
// count 0 lines.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a JournalPrinter over recorded records, with its dialogs, messages and selection replaced
// by lambdas that write to one log, so a test can compare the exact order of events. The lambdas
// read confirm, answer, found, cancelAt and the rest when they are called, so a test can set them
// before or after Printer().
class JournalPrinterTest : public ::testing::Test {
 public:
  void SetUp() override {
    park.Load(viewstest::ParkText(1, 3));
    CLift* lift = &park.Lift(2);
    // Every kind: set, set with the key, reset, set of class 11, an operator's; 4 cannot be read.
    records.records[1] = Record(kJourHasState, 1, L"Разрыв цепи; ЦБ", lift);
    records.records[2] = Record(kJourHasState | kJourState, 1, L"Ключ вставлен", lift);
    records.records[3] = Record(0, 1, L"Цепь восстановлена", lift);
    records.records[5] = Record(kJourHasState, 11, L"Вызов диспетчера", lift);
    // The leading '=' would make a spreadsheet take the text for a formula; the workbook and text
    // file tests check that it stays text.
    records.records[6] = Record(kJourByOperator, 0, L"=Оператор вошёл", nullptr);
  }

  // Each call destroys the printer made before it, so an earlier reference must not be used again.
  // The log, the files and the key counter carry over, and a test that loops over rows resets them
  // itself.
  JournalPrinter& Printer() {
    JournalPrinter::Env env;
    env.root = &park.root;
    env.host = &host;
    env.pictures = &pictures;
    env.records = &records;
    env.select = [this](LogSelection& s, std::uint32_t& f) {
      log.push_back("select");
      // A cancelled selection returns before it touches the caller's selection or count.
      if (!confirm) return false;
      s.code = 0x91;
      f = found;
      // Runs while the export is waiting for its selection, which lets a test change the disk
      // between the start of a workbook and its writing.
      if (duringSelect) duringSelect();
      return true;
    };
    env.info = [this](const std::wstring& t) { log.push_back("info " + vexo::ToUtf8(t)); };
    env.stop = [this](const std::wstring& t) { log.push_back("stop " + vexo::ToUtf8(t)); };
    env.note = [this](const std::wstring& t) { log.push_back("note " + vexo::ToUtf8(t)); };
    env.ask = [this](const std::wstring& t) {
      log.push_back("ask " + vexo::ToUtf8(t));
      return answer;
    };
    env.landscape = [this] { return landscape; };
    env.printer = [this](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(QString::fromStdString(pdf.string()));
    };
    env.workbook = [this] {
      // Instead of starting a spreadsheet program, the opener records the path and reports
      // success.
      return std::make_unique<ExcelCom>(reports, [this](const fs::path& p) {
        shown.push_back(p);
        return true;
      });
    };
    env.saveFile = [this]() -> std::optional<fs::path> {
      log.push_back("save dialog");
      // An empty queue stands for a cancelled dialog; otherwise each call takes the next path.
      if (files.empty()) return std::nullopt;
      fs::path p = files.front();
      files.pop_front();
      return p;
    };
    // True at exactly one check. With cancelAt = 3 the first two checks pass, the third reports
    // the keys and later ones no longer match; with 0 it never fires, as the first check already
    // counts 1.
    env.cancelKeys = [this] { return ++keyChecks == cancelAt; };
    m_printer = std::make_unique<JournalPrinter>(std::move(env));
    return *m_printer;
  }
  // The log from its first entry: the selection's way out.
  using Log = std::vector<std::string>;

  vexo::test::TempDir temp;
  viewstest::ParkRoot park;
  viewstest::RecordingHost host;
  viewstest::RecordingPictures pictures;
  std::vector<std::string> log;
  // Must be declared after log, to which it keeps a reference.
  RecordingRecords records{log};
  bool confirm = true, answer = true, landscape = false;
  // Six are announced but only five are stored, so reading number 4 fails in every full run.
  std::uint32_t found = 6;
  std::function<void()> duringSelect;
  fs::path pdf = temp / "journal.pdf";
  fs::path reports = temp / "Reports";
  std::vector<fs::path> shown;
  std::deque<fs::path> files;
  int keyChecks = 0, cancelAt = 0;
  // Declared last so that it is destroyed first, while the members its environment points to still
  // exist.
  std::unique_ptr<JournalPrinter> m_printer;
};

const std::string kNothing = "info Нет событий, удовлетворяющих указанным условиям";

TEST_F(JournalPrinterTest, NothingFoundOrACancelledSelectionPrintsNothingAndClosesTheSelection) {
  // A cancelled selection is closed just like an empty one, and the close comes before the
  // operator is told that nothing was found.
  struct Row {
    const char* name;
    bool confirm;
    std::uint32_t found;
    Log log;
  } rows[] = {
      {"nothing found", true, 0, {"select", "close", kNothing}},
      {"cancelled", false, 6, {"select", "close"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    confirm = row.confirm;
    found = row.found;
    JournalPrinter& printer = Printer();
    LogSelection s;
    printer.Print(s);
    EXPECT_EQ(log, row.log);
    EXPECT_FALSE(fs::exists(pdf));
    log.clear();
    // SelectPrintRange, the first step of the preview, must leave the same log as Print.
    EXPECT_FALSE(printer.SelectPrintRange(s));
    EXPECT_EQ(log, row.log);
  }
}

TEST_F(JournalPrinterTest, PaperCarriesThePrefixesAndTheSelectionClosesAtOnce) {
  landscape = true;
  JournalPrinter& printer = Printer();
  LogSelection s;
  s.start = vexo::OleDate::FromParts(2026, 3, 1);
  s.end = vexo::OleDate::FromParts(2026, 3, 9);
  printer.Print(s);
  EXPECT_EQ(log, (Log{"select", "close"}));
  EXPECT_EQ(s.code, 0x91) << "the confirmed selection is the view's";
  EXPECT_TRUE(printer.Plan().landscape);
  // The final "-" sends the text to standard output, where Output collects it.
  const std::string text = Output("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
  EXPECT_NE(text.find("Даты событий: от 01.03.2026 до 09.03.2026"), std::string::npos) << text;
  // The prefix follows the flags: kJourHasState gives "+", kJourState adds "#", and a lift's
  // record with neither gets "-".
  EXPECT_NE(text.find("+Разрыв цепи; ЦБ"), std::string::npos) << text;
  EXPECT_NE(text.find("+#Ключ вставлен"), std::string::npos);
  EXPECT_NE(text.find("-Цепь восстановлена"), std::string::npos);
  EXPECT_NE(text.find("=Оператор вошёл"), std::string::npos);
  // Numbers 1, 2, 3 and 5 ask for a picture; 4 cannot be read and 6 has no lift.
  EXPECT_EQ(pictures.asked.size(), 4u) << "the operator's record and the unreadable one get none";
  const std::string info = Output("/usr/bin/pdfinfo", {pdf.string()});
  double width = 0, height = 0;
  const auto at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  // A blank in the format matches any run of spaces, so the column alignment of pdfinfo does not
  // matter. Both numbers must be read for the result to be 2.
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height), 2) << info;
  EXPECT_GT(width, height) << "landscape, as the default printer is";
}

TEST_F(JournalPrinterTest, ThePreviewHidesTheFrameAroundItAndClosesTheSelectionFiveSecondsLater) {
  JournalPrinter& printer = Printer();
  LogSelection s;
  ASSERT_TRUE(printer.SelectPrintRange(s));
  // Starts at -1 so that a callback that never ran cannot pass for a real count.
  int previewsDuring = -1;
  bool painted = false;
  // OpenPreview blocks in its modal loop, so the checks are queued first and run inside it; the
  // reject at their end lets the call return.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    previewsDuring = host.previews;
    dialog->resize(900, 700);
    QApplication::processEvents();
    painted = !pictures.asked.empty();
    viewstest::Screenshot(*dialog, "journal-print-preview.png");
    dialog->reject();
  });
  printer.OpenPreview(s);
  EXPECT_EQ(previewsDuring, 1) << "the frame's menu and bar are hidden while it is open";
  EXPECT_TRUE(painted);
  EXPECT_EQ(host.previews, 0);
  EXPECT_EQ(log, (Log{"select"})) << "the preview's pages stay readable for a while";
  ASSERT_TRUE(printer.CloseTimer().isActive());
  EXPECT_EQ(printer.CloseTimer().interval(), 5000);

  // A new selection before the five seconds are up is not closed by them.
  ASSERT_TRUE(printer.SelectPrintRange(s));
  EXPECT_FALSE(printer.CloseTimer().isActive());
  EXPECT_EQ(log, (Log{"select", "select"}));

  // Let the time run out at once: the selection closes.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  printer.OpenPreview(s);
  // Restarting with 0 replaces the five-second wait, so the close comes as soon as events are
  // processed.
  printer.CloseTimer().start(0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for the third log entry in steps of up to 50 ms; the ten-second limit turns a close that
  // never comes into a failed comparison instead of a hang.
  while (log.size() < 3 && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(log, (Log{"select", "select", "close"}));
}

TEST_F(JournalPrinterTest, TheWorkbookHoldsTheRowsAndColoursAndOpensInTheSpreadsheetProgram) {
  JournalPrinter& printer = Printer();
  LogSelection s;
  printer.ExportExcel(s);
  ASSERT_EQ(shown.size(), 1u);
  // The operator is told where the file is, besides seeing it open.
  EXPECT_EQ(log, (Log{"select", "close", "note Журнал выгружен в файл " + shown[0].string()}));
  EXPECT_EQ(s.code, 0x91);
  const auto book = configtest::ReadWorkbook(shown[0]);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->At("B1").value, "Дата");
  EXPECT_EQ(book->At("C1").value, "Лифт");
  EXPECT_EQ(book->At("D1").value, "Источник");
  EXPECT_EQ(book->At("E1").value, "Сообщение");
  EXPECT_FALSE(book->Has("B2")) << "row 2 stays empty";
  // Data starts in row 3 and the unreadable record leaves no gap: records 1, 2, 3, 5 and 6 land in
  // rows 3 to 7. The fills are ARGB: red for a set event, yellow for one with the key, blue for
  // class 11.
  struct Row {
    const char* row;
    const char* message;
    const char* fill;
  } rows[] = {
      {"3", "Разрыв цепи; ЦБ", "FFFF0000"}, {"4", "Ключ вставлен", "FFFFFF00"},
      {"5", "Цепь восстановлена", ""},      {"6", "Вызов диспетчера", "FF0000FF"},
      {"7", "=Оператор вошёл", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const std::string n = r.row;
    // Type "s" is a shared string, so even "=Оператор вошёл" is stored as text and not as a
    // formula.
    EXPECT_EQ(book->At("E" + n).type, "s");
    EXPECT_EQ(book->At("E" + n).value, r.message);
    EXPECT_EQ(book->At("A" + n).fill, r.fill);
    EXPECT_EQ(book->At("B" + n).format, "dd.mm.yyyy hh:mm:ss");
  }
  EXPECT_FALSE(book->Has("E8")) << "the unreadable record has no row";
  EXPECT_TRUE(book->activeCell.empty() || book->activeCell == "A1") << book->activeCell;
}

TEST_F(JournalPrinterTest, TheWorkbooksWaysOut) {
  const std::string noExcel = "stop Не удалось соединиться с Excel";
  const std::string failed = "stop Ошибка при выводе в Excel";
  const std::string ask = "ask Отменить формирование отчета ?";
  // The logs show the order of work: the workbook is started before the selection, so a failure
  // there never reaches "select", while a failed write comes after the selection has closed. A
  // cancelled selection still shows its workbook, but no note names it.
  struct Row {
    const char* name;
    std::function<void(JournalPrinterTest&)> setUp;
    Log log;
    std::size_t shown;
    const char* lastMessage;  // of the workbook left in the folder, "" for none
    std::size_t noted = 0;    // notes naming the written workbook
  } rows[] = {
      {"no workbook",
       [](JournalPrinterTest& t) { std::ofstream(t.reports) << "a file, not a folder"; },
       {noExcel},
       0,
       ""},
      {"selection cancelled", [](JournalPrinterTest& t) { t.confirm = false; }, {"select", "close"}, 1, ""},
      {"the file cannot be written",
       [](JournalPrinterTest& t) { t.duringSelect = [&t] { fs::remove_all(t.reports); }; },
       {"select", "close", failed},
       0,
       ""},
      {"Ctrl+C, yes",
       [](JournalPrinterTest& t) { t.cancelAt = 3; },
       {"select", ask, "close"},
       0,
       "Ключ вставлен"},
      {"Ctrl+C, no",
       [](JournalPrinterTest& t) {
         // The third check comes before the third row is written: stopping there leaves two rows,
         // while answering no asks just once and goes on to the last record.
         t.cancelAt = 3;
         t.answer = false;
       },
       {"select", ask, "close"},
       1,
       "=Оператор вошёл",
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    shown.clear();
    // Clears the previous row's workbook, or the plain file that blocked the folder, so that at
    // most one workbook is found afterwards.
    fs::remove_all(reports);
    confirm = true;
    answer = true;
    cancelAt = 0;
    keyChecks = 0;
    duringSelect = nullptr;
    row.setUp(*this);
    LogSelection s;
    Printer().ExportExcel(s);
    // A workbook written whole is also named in a note.
    Log notes;
    for (const std::string& line : log)
      if (line.rfind("note ", 0) == 0) notes.push_back(line);
    // Notes contain the generated file name, so they are counted separately and taken out before
    // the logs are compared.
    std::erase_if(log, [](const std::string& line) { return line.rfind("note ", 0) == 0; });
    EXPECT_EQ(log, row.log);
    EXPECT_EQ(shown.size(), row.shown);
    EXPECT_EQ(notes.size(), row.noted);
    if (*row.lastMessage) {
      ASSERT_TRUE(fs::is_directory(reports));
      const fs::path file = fs::directory_iterator(reports)->path();
      const auto book = configtest::ReadWorkbook(file);
      ASSERT_TRUE(book);
      std::string last;
      // Walks down column E from the first data row to the first missing cell, keeping the last
      // message it saw.
      for (int r = 3; book->Has("E" + std::to_string(r)); ++r) last = book->At("E" + std::to_string(r)).value;
      EXPECT_EQ(last, row.lastMessage) << "the rows written before the stop stay";
    }
  }
}

TEST_F(JournalPrinterTest, TheTextFileIsAskedAgainWhenItCannotBeOpenedAndHoldsTheReadableRecords) {
  // The first path lies in a folder that does not exist, so opening it fails and the dialog must
  // come up again.
  const fs::path bad = temp / "no folder" / "j.csv", good = temp / "j.csv";
  files = {bad, good};
  LogSelection s;
  Printer().ExportCsv(s);
  EXPECT_EQ(log, (Log{"select", "save dialog", "stop Не удалось открыть выходной файл " + bad.string(),
                      "save dialog", "close"}));
  const std::wstring text = vexo::FromAnsi(ReadAll(good));
  std::vector<std::wstring> lines;
  // Only text ended by CR LF counts as a line; an unfinished tail would be left out.
  for (std::size_t at = 0, next; (next = text.find(L"\r\n", at)) != std::wstring::npos; at = next + 2)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 5u) << "no line for the unreadable record";
  // A message containing the separator ';' is quoted, so it stays one field.
  EXPECT_NE(lines[0].find(L";\"Разрыв цепи; ЦБ\";"), std::wstring::npos) << vexo::ToUtf8(lines[0]);
  // The apostrophe in front keeps a spreadsheet from reading the text as a formula.
  EXPECT_NE(lines[4].find(L";'=Оператор вошёл;"), std::wstring::npos) << vexo::ToUtf8(lines[4]);
  // The last field, after the final ';', is the lift's ID.
  EXPECT_EQ(lines[0].substr(lines[0].rfind(L';') + 1), park.Lift(2).ID);
}

TEST_F(JournalPrinterTest, TheTextExportsWaysOutCloseTheSelection) {
  struct Row {
    const char* name;
    bool confirm;
    bool file;
    int cancelAt;
    Log log;
    std::size_t lines;
  } rows[] = {
      {"selection cancelled", false, false, 0, {"select", "close"}, 0},
      {"file dialog cancelled", true, false, 0, {"select", "save dialog", "close"}, 0},
      {"Ctrl+C, yes",
       true,
       true,
       3,
       {"select", "save dialog", "ask Отменить формирование отчета ?", "close"},
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    confirm = row.confirm;
    cancelAt = row.cancelAt;
    keyChecks = 0;
    // Each row has its own file, so lines written by one row cannot be counted in another.
    const fs::path out = temp / (std::string(row.name) + ".csv");
    files.clear();
    if (row.file) files.push_back(out);
    LogSelection s;
    Printer().ExportCsv(s);
    EXPECT_EQ(log, row.log);
    const std::string text = ReadAll(out);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), row.lines);
  }
}

TEST_F(JournalPrinterTest, AFailureWhileReadingClosesTheSelectionOnEveryRoad) {
  // Record 1 is read before the failure, so the link goes down in the middle of the work.
  records.throwAt = 2;
  files = {temp / "j.csv"};
  struct Row {
    const char* name;
    std::function<void(JournalPrinter&, LogSelection&)> run;
  } rows[] = {
      {"paper", [](JournalPrinter& p, LogSelection& s) { p.Print(s); }},
      {"workbook", [](JournalPrinter& p, LogSelection& s) { p.ExportExcel(s); }},
      {"text file", [](JournalPrinter& p, LogSelection& s) { p.ExportCsv(s); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    JournalPrinter& printer = Printer();
    LogSelection s;
    // The exception must reach the caller, and the selection must already be closed by then.
    EXPECT_THROW(row.run(printer, s), std::runtime_error);
    // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close");
  }
}

}  // namespace
