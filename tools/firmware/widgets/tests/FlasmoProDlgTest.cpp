// Flasmo's main window in this process against the simulated unit (peer_UnitSim) and its IAP
// module: the rows after the refresh, a load chosen by hand, a page another process holds, an
// activation while a page loads. The boxes are answered by the test; each state leaves its
// picture in the build folder.
#include "tools/firmware/widgets/FlasmoProDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/IapModule.h"
#include "tools/firmware/tests/FlasmoTestSupport.h"

namespace {

using namespace std::chrono_literals;
using flasmo::Field;
using vexo::test::Line;

// Answers the window's questions at once from preset members and records what was asked, so no
// modal box blocks the test. The window keeps a reference to it, so a test can change answer or
// file between two button presses.
struct TestBoxes final : IFlasmoBoxes {
  void Info(QWidget*, const std::wstring& text) override { infos.push_back(text); }
  void Error(QWidget*, const std::wstring& text) override { errors.push_back(text); }
  bool Ask(QWidget*, const std::wstring& question) override {
    asked.push_back(question);
    return answer;
  }
  // An empty file, the preset, means that the user chose none.
  std::optional<std::filesystem::path> ChooseFile(QWidget*, const QString& f, const QString&,
                                                  const QString& folder) override {
    filter = f.toStdString();
    start = folder.toStdString();
    return file;
  }
  int PageMenu(QWidget*) override { return menu; }
  std::vector<std::wstring> infos, errors, asked;
  bool answer = true;
  std::optional<std::filesystem::path> file;
  std::string filter, start;
  int menu = 0;
};

std::string Shot(const char* name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }

// Runs the event loop in the test's own thread, in turns of up to 20 ms, until the condition holds
// or the time is over. Workers only post their texts to the controls, so a plain sleep would never
// let a row change.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met in the last turn still counts.
  return done();
}

// Each test has its own simulator, application object and boxes. Members are destroyed in reverse
// order, so the application goes before the simulator it was linked to.
class FlasmoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string());
    flasmo::test::SetGuestKeyStart();
    std::istringstream in;
    m_app.InitInstance({m_dir.Path(), m_dir.Path(), {}, &in, {1, 0, 0, 0}});
    m_app.m_typConnect = kTypIp;
    m_target.kind = kTypIp;
    m_target.address = 0x7F000001;
    m_target.port = m_unit.Port();
    m_target.ident = 4321;
    m_unit.Command("iap iap-k 1");
    // The knob has to be in place before Open lets the window read the pages.
    ASSERT_TRUE(m_unit.WaitLines(Line("IAP"), 1));
  }
  // Runs after the test body, when the dialog, a local of the body that uses m_app, is already
  // gone.
  void TearDown() override { m_app.ExitInstance(); }

  // The window once its rows show the device.
  std::unique_ptr<CFlasmoProDlg> Open() {
    auto dlg = std::make_unique<CFlasmoProDlg>(m_app, m_target, std::nullopt, m_boxes);
    bool refreshed = false;
    dlg->onRefreshed = [&] { refreshed = true; };
    dlg->show();
    EXPECT_TRUE(RunUntil([&] { return refreshed; }));
    // The handler refers to a local variable of this function, so a later refresh must not find
    // it.
    dlg->onRefreshed = nullptr;
    // onRefreshed can come while texts are still queued for the controls. Page 3 is awaited as a
    // sign that they were applied; the result is not checked here, since the tests compare the
    // rows themselves.
    RunUntil([&] { return dlg->Field(3, Field::kState)->text() == "Мусор"; }, 5s);  // the last posted texts
    return dlg;
  }
  std::filesystem::path WriteImage(const std::vector<std::uint8_t>& bytes, const char* name = "Sim.B2A") {
    const auto path = m_dir.Path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Counts the load requests received so far, whatever their page; it can be polled while a load
  // runs.
  std::size_t Fragments() const {
    return m_unit
        .Matching([](const std::string& l) {
          return Line("RX", {{"kind", 4}, {"sub", 3}})(l) &&
                 vexo::test::FieldText(l, "data").rfind("8384", 0) == 0;
        })
        .size();
  }

  vexo::test::TempDir m_dir;
  vexo::test::UnitSimProcess m_unit{{"--identify"}};
  CToolApp m_app{ToolKind::Flasmo};
  LinkTarget m_target;
  TestBoxes m_boxes;
};

TEST_F(FlasmoWindow, RowsShowThePagesTheDeviceHas) {
  auto dlg = Open();
  EXPECT_TRUE(dlg->windowTitle().contains(" Flasmo - Ident 4321.0 ")) << dlg->windowTitle().toStdString();
  EXPECT_TRUE(dlg->windowTitle().endsWith(" 1.2.3"));
  // Decimal on screen: 42 is 0x2A, the value the images below are made with.
  EXPECT_EQ(dlg->Field(0, Field::kHardware)->text(), "42");
  EXPECT_EQ(dlg->Field(0, Field::kSoftware)->text(), "7");
  EXPECT_FALSE(dlg->Box(0)->isChecked());
  EXPECT_TRUE(dlg->Button(0)->isEnabled());
  struct Case {
    int page;
    const char* state;
    const char* descriptor;
    const char* button;
    bool enabled, checked;
  };
  // The button's text follows from the page's state: the active page offers nothing, an empty one
  // a load, garbage a clearing. Pages 4 and 8 are not in the unit, so their rows stay empty and
  // their buttons disabled.
  const Case cases[] = {{1, "4096", "LIFT-1", "Нет действий", false, true},
                        {2, "Пусто", "", "Загрузить", true, false},
                        {3, "Мусор", "", "Очистить", true, false},
                        {4, "", "", "Отсутствует", false, false},
                        {8, "", "", "Отсутствует", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(dlg->Field(c.page, Field::kState)->text().toStdString(), c.state);
    EXPECT_EQ(dlg->Field(c.page, Field::kDescriptor)->text().toStdString(), c.descriptor);
    EXPECT_EQ(dlg->Button(c.page)->text().toStdString(), c.button);
    EXPECT_EQ(dlg->Button(c.page)->isEnabled(), c.enabled);
    EXPECT_EQ(dlg->Box(c.page)->isChecked(), c.checked);
  }
  ASSERT_TRUE(dlg->grab().save(QString::fromStdString(Shot("Flasmo-idle"))));
  // A disabled button takes no click, so the handler is called directly to show that it checks the
  // page itself.
  dlg->OnButton(5);  // as if its button were pressed
  EXPECT_EQ(m_boxes.infos, std::vector<std::wstring>{L"Страница отсутствует в устройстве"});
  // Enter and Escape close nothing.
  for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the window's visibility can be checked at
    // once. A plain QDialog would close on Escape.
    QApplication::sendEvent(dlg.get(), &press);
    EXPECT_TRUE(dlg->isVisible());
  }
  dlg->close();
  EXPECT_FALSE(dlg->LinkOpen());
  // Closing has to end the receiver as well as the link.
  EXPECT_FALSE(m_app.m_receiver.IsRunning());
}

TEST_F(FlasmoWindow, ARepeatedIdentificationStartsNothing) {
  auto dlg = Open();
  const QString title = dlg->windowTitle();
  m_unit.Command("send 4 3 0 0 00" + std::string(30, '6'));
  // Behind it, module parameters nobody asked for: the loader's row shows them once both came.
  m_unit.Command("send 4 3 0 0 03013307030101");
  // 51 is the byte 33 of the message above. Once it shows, the identification sent before it has
  // been handled too; without this wait the two checks below could pass merely because nothing had
  // arrived yet.
  ASSERT_TRUE(RunUntil([&] { return dlg->Field(0, Field::kHardware)->text() == "51"; }));
  EXPECT_FALSE(dlg->Engine().Page(0).Running());  // a refresh would wait for the GUI's answers
  EXPECT_EQ(dlg->windowTitle(), title);
}

TEST_F(FlasmoWindow, AChosenImageIsCheckedThenLoadsFragmentByFragment) {
  auto dlg = Open();
  // An image without a descriptor, which makes the window ask before it loads.
  m_boxes.file = WriteImage(vexo::peers::IapImage(0x2A, 9, "BARE", 4096));
  m_boxes.answer = false;
  dlg->OnButton(2);
  EXPECT_EQ(m_boxes.filter, "Образы микропрограмм(*.B2A) (*.B2A)");
  // The file choice starts in the BIN folder of the home directory.
  EXPECT_EQ(m_boxes.start, (m_dir.Path() / "BIN").string());
  // Stops the test when nothing was asked, as the next check reads the first entry.
  ASSERT_EQ(m_boxes.asked.size(), 1u);
  EXPECT_TRUE(m_boxes.asked[0].starts_with(L"Микропрограмма не содержит описателя"))
      << vexo::ToUtf8(m_boxes.asked[0]);
  EXPECT_FALSE(dlg->Engine().Page(2).Running());  // refused: nothing loads

  vexo::peers::ImageDescriptor d;
  // 1024 * 32 = 32768 bytes of data give enough fragments to catch the load midway.
  const auto image = vexo::peers::IapImageFile(0x2A, 9, "SIM-FW", 1024 * 32, d);
  m_boxes.file = WriteImage(image);
  m_boxes.answer = true;
  dlg->OnButton(2);
  EXPECT_EQ(m_boxes.asked.size(), 1u);  // a sound image asks nothing
  // "ф.<fragment>/<count>": several texts may come in one turn of the loop.
  ASSERT_TRUE(RunUntil([&] {
    const QString state = dlg->Field(2, Field::kState)->text();
    // For "ф.5/1024" mid(2) leaves "5/1024", and its part before the slash gives 5. Asking for at
    // least 5 works even if the text of fragment 5 is replaced before the loop returns.
    return state.startsWith("ф.") && state.mid(2).section('/', 0, 0).toInt() >= 5;
  }));
  EXPECT_EQ(dlg->Button(2)->text(), "Отменить");
  ASSERT_TRUE(dlg->grab().save(QString::fromStdString(Shot("Flasmo-loading"))));
  ASSERT_TRUE(RunUntil([&] { return !dlg->Engine().Page(2).Running(); }));
  // The engine may be done while its last texts are still queued, so the row gets up to 5 s more.
  RunUntil([&] { return dlg->Field(2, Field::kDescriptor)->text() == "SIM-FW"; }, 5s);
  // After the load the state shows the length of the whole image file in bytes.
  EXPECT_EQ(dlg->Field(2, Field::kState)->text().toStdString(), std::to_string(image.size()));
  EXPECT_EQ(dlg->Field(2, Field::kDescriptor)->text(), "SIM-FW");
  EXPECT_EQ(dlg->Button(2)->text(), "Меню");
  // The unit's lines are read by a thread of their own: the last fragment's may still be on its way.
  RunUntil([&] { return Fragments() >= image.size() / 32 - 1; }, 5s);
  // A file of 32768 bytes would have 1024 blocks, of which 1023 are counted here.
  EXPECT_EQ(Fragments(), image.size() / 32 - 1);  // one block each, the last one marked 04
  EXPECT_TRUE(m_boxes.errors.empty());
  // Its lock went with the load.
  vexo::InstanceLock again;
  // Taking the lock works only when nobody holds it, even within this process.
  EXPECT_TRUE(flasmo::OpenUnitLock(again, L"4321.0", 2));
}

TEST_F(FlasmoWindow, APageAnotherLoaderHoldsIsRefusedUntilItDies) {
  auto dlg = Open();
  flasmo::test::LockHolder other(L"4321.0", 3);
  dlg->OnButton(3);  // "Мусор": clear
  // The window refuses a held page at once, where a batch run waits for it.
  EXPECT_EQ(m_boxes.infos, std::vector<std::wstring>{L"Страница занята"});
  EXPECT_FALSE(dlg->Engine().Page(3).Running());
  ASSERT_TRUE(dlg->grab().save(QString::fromStdString(Shot("Flasmo-refused"))));
  other.Kill();
  dlg->OnButton(3);
  // Still the one message from before: the second press was not refused.
  EXPECT_EQ(m_boxes.infos.size(), 1u);
  ASSERT_TRUE(RunUntil([&] { return !dlg->Engine().Page(3).Running(); }));
  RunUntil([&] { return dlg->Field(3, Field::kState)->text() == "Пусто"; }, 5s);
  EXPECT_EQ(dlg->Field(3, Field::kState)->text(), "Пусто");
}

TEST_F(FlasmoWindow, ActivationWhileAPageLoadsIsRefusedAndTheLoadKeepsItsLock) {
  auto dlg = Open();
  // 2048 * 32 = 65536 bytes of data, so that the load is still running for both the activation and
  // the cancel below.
  m_boxes.file = WriteImage(vexo::peers::IapImageFile(0x2A, 9, "SIM-FW", 2048 * 32, {}));
  dlg->OnButton(2);
  ASSERT_TRUE(RunUntil([&] { return dlg->Field(2, Field::kState)->text().startsWith("ф."); }));
  dlg->OnButton(0);  // the loader's "Активировать"
  EXPECT_EQ(m_boxes.infos,
            std::vector<std::wstring>{L"Активация не возможна - производятся действия с другими страницами"});
  EXPECT_FALSE(dlg->Engine().Page(0).Running());
  // Two locks, because the refused activation must give back what it took itself, page 1, and
  // leave page 2 to the running load.
  vexo::InstanceLock loading, loader;
  EXPECT_FALSE(flasmo::OpenUnitLock(loading, L"4321.0", 2));
  EXPECT_TRUE(flasmo::OpenUnitLock(loader, L"4321.0", 1));  // the activation let its locks go
  // The running load is the button's to cancel.
  m_boxes.answer = true;
  // While the page loads, the same button asks whether to cancel.
  dlg->OnButton(2);
  EXPECT_EQ(m_boxes.asked.back(), L"Отменить операцию ?");
  // Checked without another turn of the event loop: the load has to be over when OnButton returns.
  EXPECT_FALSE(dlg->Engine().Page(2).Running());
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Widgets need a QApplication, so it is built before the tests run. It reads the platform on
  // construction, which is why the variable is set first.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
