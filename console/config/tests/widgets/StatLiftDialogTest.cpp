// The drive statistics dialog offscreen over a small park and a fake server: the list and filter
// boxes it starts with, the ways it stays idle, the print form's hand-over without Formex, the
// spreadsheet, and an abort from the keyboard while the worker waits on the server; screenshots
// under the build folder.
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/tests/ReportReader.h"
#include "console/config/tests/WorkbookReader.h"
#include "console/config/widgets/StatLift.h"
#include "console/shell/FormPath.h"
#include "platform/sync/Event.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vexo::statlift::Reading;

// Creates the folder before saving, since the save itself would fail without it; a folder left by
// an earlier test is accepted.
void Shot(QWidget& window, const char* name) {
  const auto dir = fs::path(VEXO_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

// Finds a control by its numeric id, which the dialog sets as the object name in decimal.
template <typename T>
T* Child(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}

// Three readings a day for every lift; the second read can be held until the test lets it go.
struct HeldReadings : vexo::statlift::IReadings {
  // A null reached switches the hold off. Read tests only this pointer before it waits on go, so
  // go must be set whenever reached is.
  vexo::Event* reached = nullptr;
  vexo::Event* go = nullptr;
  bool fail = false;  // the third read raises the server's error
  // Open keeps the start of the period here, and Read builds its times from it, so Open has to
  // come first.
  vexo::OleDate day;
  bool Open(std::int32_t, const vexo::OleDate& from, const vexo::OleDate&, std::uint32_t& count) override {
    day = from;
    count = 3;
    return true;
  }
  // Index 3 is the special one: it throws when fail is set, otherwise it signals reached and
  // blocks until go is set. The lower indexes return at once.
  bool Read(std::uint32_t index, Reading& r) override {
    if (index == 3 && fail) throw ErrorXML(L"m_pIVEXODsp->GetStatDriv", 0x80010108);
    if (index == 3 && reached) {
      reached->Set();
      go->Wait();
    }
    // The value counts days, so index 1 falls seven days after the start plus 0.1 day, that is 2 h
    // 24 min, and index 3 at 7 h 12 min of the same day. The counters grow with the index: index 2
    // gives 20, 200, 2 and 120.
    r.time = vexo::OleDate(day.Value() + 7 + index / 10.0);
    r.counters = {index * 10, index * 100, index, index * 60};
    return true;
  }
};

// Builds a park of three lifts and hands the dialog fakes for the boxes, the server and the
// spreadsheet viewer. The runtime folder is pointed into the temporary one for the length of a
// test and put back by the destructor.
class StatLiftDialog : public ::testing::Test {
 protected:
  StatLiftDialog() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied before setenv runs, because the pointer from getenv may not survive a
    // change to the variable.
    if (old) m_oldRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    g_strFormPath.clear();  // no Formex anywhere
    // The lifts are chosen for the filters: the owners of the first two differ only in case, the
    // third repeats the first, and the second has no Mehan at all.
    park.Load(
        L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
        L"<LIFT Name=\"п. 1\" IdDB=\"11\" Owner=\"ЖЭК\" Mehan=\"Иванов\"/>"
        L"<LIFT Name=\"п. 2\" IdDB=\"12\" Owner=\"жэк\"/>"
        L"<LIFT Name=\"п. 3\" IdDB=\"13\" Owner=\"ЖЭК\" Mehan=\"Иванов\"/>"
        L"</HOME></STREET></DISP></PULT>");
  }
  ~StatLiftDialog() override {
    // An empty saved text means the variable was unset or empty before, and it is then removed
    // instead of being set.
    m_oldRuntime.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
  }
  CLift& Lift(std::size_t i) { return park.Lift(park.Home(0, 0, 0), i); }
  // The environment points into the fixture, so the dialog must not outlive it. The flags held and
  // failing are read when the readings are made, not here, so a test may set them at any time
  // before the run starts.
  StatLiftEnv Env() {
    StatLiftEnv env;
    env.root = &park.root;
    env.boxes = &boxes;
    env.readings = [this] {
      auto r = std::make_unique<HeldReadings>();
      r->reached = held ? &reached : nullptr;
      r->go = &go;
      r->fail = failing;
      return r;
    };
    env.workbook = [this] {
      // The callback receives the finished workbook's path and only records it, so no spreadsheet
      // program is started.
      return std::make_unique<ExcelCom>(m_dir / "Reports", [this](const fs::path& p) {
        shown.push_back(p);
        return true;
      });
    };
    return env;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(vexo::ToUtf8(b.text));
    return out;
  }
  static std::vector<std::string> Items(QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
  }

  vexo::test::TempDir m_dir;
  std::string m_oldRuntime;
  vexo::test::EntryTestPark park;
  vexo::testing::FakeBoxes boxes;
  std::vector<fs::path> shown;
  bool held = false, failing = false;
  // Manual events stay set once signalled, so a Set that comes before the matching Wait is not
  // lost.
  vexo::Event reached{vexo::Event::Mode::Manual}, go{vexo::Event::Mode::Manual};
};

const std::string kNoFormex =
    "Ошибка при формировании печатной формы. Возможно не установлен генератор печатных форм Formex.Exe";

TEST_F(StatLiftDialog, OpensWithTheParksLiftsAndFiltersAndStaysIdleWithoutAChoiceOrASpreadsheet) {
  CStatLift dialog(Env());
  auto* list = Child<CListLiftStat>(dialog, CStatLift::kList);
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(list->Chosen().empty());
  // Owners are told apart by case, so both spellings appear, while the third lift's repeat adds
  // nothing. The leading empty entry is there in both boxes, and the lift without a Mehan adds no
  // second one.
  EXPECT_EQ(Items(*Child<QComboBox>(dialog, CStatLift::kOwner)), (std::vector<std::string>{"", "ЖЭК", "жэк"}));
  EXPECT_EQ(Items(*Child<QComboBox>(dialog, CStatLift::kMehan)), (std::vector<std::string>{"", "Иванов"}));
  EXPECT_FALSE(Child<QPushButton>(dialog, CStatLift::kAbort)->isEnabled());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // A click toggles the item under it alone.
  const QRect second = list->visualItemRect(list->item(1));
  // Clicked in the order second, first, second: the last click takes the second lift out again and
  // leaves "п. 1" alone chosen.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_EQ(list->Chosen().size(), 1u);
  EXPECT_EQ(list->Chosen()[0]->Name, L"п. 1");
  Shot(dialog, "StatLift.png");
  // With the selection emptied, Run must stop at the first message. All then picks the three
  // lifts, so the next Run gets past that check.
  list->clearSelection();
  Child<QPushButton>(dialog, CStatLift::kRun)->click();
  Child<QPushButton>(dialog, CStatLift::kAll)->click();
  EXPECT_EQ(list->Chosen().size(), 3u);
  // A plain file now holds the name of the reports folder, so the folder cannot be made and the
  // spreadsheet route fails.
  std::ofstream(m_dir / "Reports") << "a file where the folder would be";
  Child<QCheckBox>(dialog, CStatLift::kExcel)->setChecked(true);
  Child<QPushButton>(dialog, CStatLift::kRun)->click();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Не выбран ни один лифт", "Не удалось соединиться с Excel"}));
  EXPECT_FALSE(dialog.Running());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(Child<QPushButton>(dialog, CStatLift::kRun)->isEnabled());
}

TEST_F(StatLiftDialog, OneLiftToThePrintFormWithoutFormexAndToTheSpreadsheet) {
  for (bool excel : {false, true}) {
    SCOPED_TRACE(excel ? "spreadsheet" : "print form");
    boxes.shown.clear();
    // A lift passed to the constructor is the only one listed and is already chosen, so Run needs
    // no click in the list.
    CStatLift dialog(Env(), &Lift(2));
    auto* list = Child<CListLiftStat>(dialog, CStatLift::kList);
    ASSERT_EQ(list->count(), 1);
    ASSERT_EQ(list->Chosen().size(), 1u);
    Child<QCheckBox>(dialog, CStatLift::kExcel)->setChecked(excel);
    // exec blocks in its own event loop, so the click is queued to run inside it. The dialog
    // closes itself with Accepted when the run ends.
    QTimer::singleShot(0, [&] { Child<QPushButton>(dialog, CStatLift::kRun)->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(Child<QProgressBar>(dialog, CStatLift::kProgress)->value(), 1);
    if (!excel) {
      // The form path is empty, so the hand-over ends in this message, yet the data file is
      // written and can be read back.
      EXPECT_EQ(Boxes(), std::vector<std::string>{kNoFormex});
      std::ifstream in(dialog.DataFile().Path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const auto report = configtest::ReadReport(bytes.str());
      EXPECT_EQ(report.document.at(3), std::vector<std::wstring>{L"Парк"});
      ASSERT_EQ(report.items.size(), 4u);
      EXPECT_EQ(report.items[0].fields.at(2), std::vector<std::wstring>{L"Ленина,1,п. 3"});
      EXPECT_EQ(report.items[3].fields.at(13), std::vector<std::wstring>{L"20"});
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      // The list of shown workbooks is not emptied between the passes, so a size of one also
      // proves that the print form pass produced none.
      ASSERT_EQ(shown.size(), 1u);
      const auto book = configtest::ReadWorkbook(shown[0]);
      ASSERT_TRUE(book);
      EXPECT_EQ(book->At("B7").value, "Ленина,1,п. 3");
      EXPECT_EQ(book->At("E9").value, "20");
    }
  }
}

TEST_F(StatLiftDialog, TheReportClientFormsThePrintFormItselfInsteadOfStartingFormex) {
  StatLiftEnv env = Env();
  std::vector<fs::path> formed;
  // With this callback set, the report goes to it and Formex is not tried: the form path is still
  // empty, but its message must not appear.
  env.formReport = [&](CReportData& data) { formed.push_back(data.Path()); };
  CStatLift dialog(std::move(env), &Lift(2));
  QTimer::singleShot(0, [&] { Child<QPushButton>(dialog, CStatLift::kRun)->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(formed.size(), 1u);
  EXPECT_EQ(formed[0], dialog.DataFile().Path());
}

TEST_F(StatLiftDialog, EscapeWhileTheWorkerWaitsAbortsAndTheDialogClosesOnlyAtItsEnd) {
  // Must be set before Run, since the readings take the hold from it when they are made.
  held = true;
  CStatLift dialog(Env(), &Lift(0));
  bool closedEarly = false;
  QTimer::singleShot(0, [&] {
    Child<QPushButton>(dialog, CStatLift::kRun)->click();
    // Blocks the window's thread until the worker sits inside the read, so that Escape surely
    // arrives in the middle of a run. The limit keeps a worker that never gets there from hanging
    // the test.
    ASSERT_TRUE(reached.Wait(std::chrono::seconds(10)));
    EXPECT_TRUE(dialog.Running());
    EXPECT_FALSE(Child<QPushButton>(dialog, CStatLift::kCancel)->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, CStatLift::kAbort)->isEnabled());
    Shot(dialog, "StatLiftRunning.png");
    // During a run Escape counts as an abort, not as a way out: the abort button goes grey and the
    // window has to stay.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Taken while the worker is still held, the only moment at which an early close could be told
    // from the proper one.
    closedEarly = !dialog.isVisible();
    EXPECT_FALSE(Child<QPushButton>(dialog, CStatLift::kAbort)->isEnabled());
    // Lets the worker out of its read; only then can it see the abort, finish and let exec return.
    go.Set();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_FALSE(closedEarly);
  // An aborted report is still handed on, so the message about Formex appears as after a full run.
  EXPECT_EQ(Boxes(), std::vector<std::string>{kNoFormex});
  std::ifstream in(dialog.DataFile().Path(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto report = configtest::ReadReport(bytes.str());
  // The head with its one row; neither the break mark nor the total.
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].fields.at(1), std::vector<std::wstring>{L"1"});
  EXPECT_EQ(report.items[0].fields.count(18), 0u);
}

// A failed server call no longer ends the console: the operator reads its text, and the report
// is handed on with what it holds.
TEST_F(StatLiftDialog, AFailedServerCallIsShownAndTheReportHandedOnAsItStands) {
  // Makes the read at index 3 throw, after earlier readings have already been delivered.
  failing = true;
  // Declared before the dialog, so the log is still alive when the dialog is destroyed.
  LogFile log(m_dir.Path());
  StatLiftEnv env = Env();
  env.log = &log;
  CStatLift dialog(std::move(env), &Lift(0));
  QTimer::singleShot(0, [&] { Child<QPushButton>(dialog, CStatLift::kRun)->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // The server's error comes first and the hand-over second, which shows that the run went on to
  // its normal end.
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[0].find("m_pIVEXODsp->GetStatDriv"), std::string::npos) << Boxes()[0];
  EXPECT_EQ(Boxes()[1], kNoFormex);
}

}  // namespace
