// The dialog offscreen, against the update service's bus object played by the fake.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "update/language/glossan/GlossanDlg.h"
#include "update/language/tests/FakeRenovo.h"
#include "update/service/lib/Language.h"

namespace vexo::glossan {
namespace {

namespace fs = std::filesystem;
using renovo::E_FAIL;
using renovo::S_OK;

// Gives each test a bus of its own, the fake service on it, a temporary machine setting and a
// program folder holding the real document. Error boxes are collected as text, since a modal box
// would stop the test until someone closed it.
class GlossanDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here skips the test body, so no dialog is opened without a bus or a
    // service.
    ASSERT_TRUE(m_bus.Running());
    ASSERT_TRUE(m_service.Running());
    ::setenv("VEXO_MACHINE", (m_temp / "machine").c_str(), 1);
    fs::create_directories(m_folder);
    fs::copy_file(GLOSSAN_XML, m_folder / "Glossan.XML");
  }
  void TearDown() override { ::unsetenv("VEXO_MACHINE"); }
  std::unique_ptr<CGlossanDlg> Dialog() {
    auto dlg = std::make_unique<CGlossanDlg>(m_folder, BusConnector(m_bus.Address()), m_log,
                                             [this](QWidget*, const QString& text) { m_boxes.push_back(text); });
    dlg->show();
    return dlg;
  }
  // Column 0 holds the times, column 1 the texts.
  static std::vector<QString> Rows(const QTreeWidget* list, int column = 1) {
    std::vector<QString> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i)->text(column));
    return rows;
  }

  // The order matters: the folder and the log lie under m_temp, and the fake needs the address of
  // a bus already made. Destruction runs the other way, so the fake goes before its bus.
  test::TempDir m_temp;
  fs::path m_folder = m_temp / "Zarvo";
  test::SessionBus m_bus;
  test::FakeRenovo m_service{m_bus.Address()};
  renovo::CBadLog m_log{m_temp / "log"};
  std::vector<QString> m_boxes;
};

TEST_F(GlossanDialog, ShowsTheStoredLanguageOrEnglishAndSwitchesTextsWithTheChoice) {
  // DEU has no item in the document, so Open falls back to ENU and selects that item's own name.
  ASSERT_TRUE(renovo::WriteLanguage(L"DEU"));
  auto dlg = Dialog();
  EXPECT_EQ(dlg->windowTitle(), "Interface language") << "no DEU item: the English one";
  EXPECT_EQ(dlg->Languages()->currentText(), "English");
  EXPECT_EQ(dlg->Languages()->count(), 2);

  // Setting the index signals as a user's pick does, so this runs OnSelChange, Choose and
  // ShowCurrent before it returns.
  dlg->Languages()->setCurrentIndex(1);  // "Russian"
  EXPECT_EQ(dlg->windowTitle(), "Язык интерфейса");
  EXPECT_EQ(dlg->Label()->text(), "Язык");
  EXPECT_EQ(dlg->StartButton()->text(), "Пуск");
  EXPECT_EQ(dlg->CancelButton()->text(), "Отмена");
  EXPECT_EQ(dlg->Languages()->currentText(), "Русский");
  // The box was refilled too: its first entry is still English, now named in Russian.
  EXPECT_EQ(dlg->Languages()->itemText(0), "Английский");
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(GlossanDialog, StartListsTheNoticesAndCompletionLetsTheConnectionGo) {
  ASSERT_TRUE(renovo::WriteLanguage(L"RUS"));
  auto dlg = Dialog();
  EXPECT_EQ(dlg->Languages()->currentText(), "Русский");

  // Shutdown is kept, but shows only with the next notice.
  m_service.SetScript({S_OK, S_OK, {{2, L"Служба остановлена"}}});
  QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
  // Counts the stored notices, not the rows, because a shutdown notice posts no message that would
  // add a row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->NoticesHeld() == 1; }, 30000));
  // Delivers whatever was posted, so that an unwanted refill would show in the next check.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(dlg->List()->topLevelItemCount(), 0);
  EXPECT_TRUE(dlg->Connected());

  m_service.SetScript(
      {S_OK, S_OK, {{3, L"Копирование bin/rus/Zarvo.rc"}, {4, L"Замена bin/rus/Zarvo.rc"}, {1, L"Язык переключён"}}});
  QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
  // Four rows: the shutdown notice kept from the first Start and the three of this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->List()->topLevelItemCount() == 4 && !dlg->Connected(); }, 30000));
  EXPECT_EQ(Rows(dlg->List()), (std::vector<QString>{"Служба остановлена", "Копирование bin/rus/Zarvo.rc",
                                                     "Замена bin/rus/Zarvo.rc", "Язык переключён"}));
  EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\.\\d\\d$").match(Rows(dlg->List(), 0)[0]).hasMatch());
  // Each Start makes four calls in the end: CreateInstance, Application, Glossan and Release.
  // Indexes 0 to 3 therefore belong to instance 1 and 4 to 7 to instance 2.
  ASSERT_TRUE(m_service.WaitForCalls(8));
  const auto calls = m_service.Calls();
  EXPECT_EQ(calls[3], "Release " + std::string(renovo::bus::kInstancePathPrefix) + "1") << "the second Start replaced it";
  EXPECT_EQ(calls[6], "Glossan " + std::string(renovo::bus::kInstancePathPrefix) + "2 RUS " + m_folder.string() + "/..\\");
  EXPECT_EQ(calls[7], "Release " + std::string(renovo::bus::kInstancePathPrefix) + "2") << "completion let it go";

  // The picture is saved for people to look at; only the saving is checked.
  const fs::path shot = fs::path(VEXO_BINARY_DIR) / "glossan-dialog.png";
  EXPECT_TRUE(dlg->grab().save(QString::fromStdString(shot.string())));
}

TEST_F(GlossanDialog, KeepsTheNewest401NoticesAndReportsARefusedSwitch) {
  ASSERT_TRUE(renovo::WriteLanguage(L"ENU"));
  auto dlg = Dialog();
  test::FakeRenovo::Script many;
  // n1 to n401 are all kept, as only 400 are held when n401 arrives. At n402 the store holds 401,
  // so n1 is dropped and n2 becomes the first row.
  for (int i = 1; i <= 402; ++i) many.notices.emplace_back(3, L"n" + std::to_wstring(i));
  m_service.SetScript(many);
  QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
  // Waits for the last text, not for a count, because 401 rows are already there before n402
  // arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return dlg->List()->topLevelItemCount() > 0 &&
           dlg->List()->topLevelItem(dlg->List()->topLevelItemCount() - 1)->text(1) == "n402";
  }, 30000));
  EXPECT_EQ(dlg->List()->topLevelItemCount(), 401);
  EXPECT_EQ(dlg->List()->topLevelItem(0)->text(1), "n2");

  // The service's language worker refuses today: the step is reported, the dialog stays.
  m_service.SetScript({S_OK, E_FAIL, {}});
  QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
  // No waiting is needed: the click runs OnStart to its end, and the refusal is returned by the
  // call itself.
  ASSERT_EQ(m_boxes.size(), 1u);
  // Only the beginning is compared; the words after the dash describe the code and are left open.
  EXPECT_TRUE(m_boxes[0].startsWith("theApp.m_pIRenovo->Glossan: -2147467259 (0x80004005) - ")) << m_boxes[0].toStdString();
  EXPECT_FALSE(dlg->Connected());
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(GlossanDialog, WithoutItsDocumentItReportsTheFileAndCloses) {
  fs::remove(m_folder / "Glossan.XML");
  auto dlg = Dialog();
  // The constructor reports the failed load, so the box is there as soon as Dialog returns.
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].startsWith(QString::fromStdString((m_folder / "Glossan.XML").string()) +
                                    " Error m_XMLDOM->load: "))
      << m_boxes[0].toStdString();
  EXPECT_EQ(dlg->windowTitle(), "Glossan") << "its own texts";
  EXPECT_EQ(dlg->Languages()->count(), 0);
  QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
  EXPECT_TRUE(m_service.Calls().empty()) << "no item: Start does nothing";
  // The closing was queued with a zero timer and happens once events are processed, which this
  // wait does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 30000));
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vexo::glossan

// Has its own main because widgets need a QApplication before any test makes a dialog.
int main(int argc, char** argv) {
  // Set before the QApplication is built, which reads it then, and only when empty, so that a
  // platform chosen from outside is respected.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
