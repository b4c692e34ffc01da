// Melvik's main dialog against the simulated unit's NVRAM model in this process: each request
// goes to the model as a link would carry it and its answer comes back through the received-packet
// queue and a posted 0x806F. Every window leaves its picture in the build folder.
#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "common/link/lu/DevValues.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "nvram/MelvikApp.h"
#include "nvram/app/ByteAreaPage.h"
#include "nvram/MelvikRoads.h"
#include "nvram/app/MelvikDlg.h"
#include "nvram/app/SpecialBitsPage.h"
#include "nvram/tests/NvramDoubles.h"
#include "nvram/tests/ToolConsole.h"
#include "platform/text/Format.h"
#include "platform/time/LinkClock.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::nvram::test {
namespace {

using namespace std::chrono_literals;

// "melvik_tabs" becomes melvik_tabs.png in the build folder; a later run overwrites the picture.
std::string Shot(const char* name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }
std::wstring W(const QString& s) { return s.toStdWString(); }
// Expected texts are fetched by their resource id, so that a case can name the id instead of
// repeating the wording.
std::wstring Res(std::uint32_t id) { return GetResString(id, nullptr); }

// A write request's byte address, none for other requests.
std::optional<std::uint32_t> WriteAddress(std::uint32_t subkind, std::span<const std::uint8_t> data) {
  // The first data byte is the address and bit 2 of the second marks a write: {5, 2} gives 5, {5,
  // 0} gives none. The size check comes before both bytes are read.
  if (subkind != NvramRequest::kSubkind || data.size() < 2 || (data[1] & 2) == 0) return std::nullopt;
  return data[0];
}

// A link that is its own sender. Send lets the model answer within the call, puts the answer into
// the application's queue and posts the packet message to the dialog, so the dialog handles it
// later, from its event loop. The model, the queue and the sink are references and must outlive
// the link.
class InProcessLink final : public IMelvikLink, public INvramSend {
 public:
  InProcessLink(peers::UnitModel& model, CLockedQueue<CPackLU>& queue, IMessageSink& dialog)
      : m_model(model), m_queue(queue), m_dialog(dialog) {}
  INvramSend& Sender() override { return *this; }
  CDev& Device() override { return m_device; }
  CDevValues& Values() override { return m_values; }
  void Stop() override {
    // One lock covers the stop count, the recorded writes and the model's answer, so a stop and a
    // send on different threads cannot overlap.
    std::lock_guard lock(m_mutex);
    ++stops;
  }
  void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(m_mutex);
    // Once stopped, the link neither records nor answers anything.
    if (stops > 0) return;
    // Recorded before `drop` is asked, so Writes() also lists the writes that the unit never gets.
    if (const auto at = WriteAddress(subkind, data)) writes.push_back(*at);
    if (drop && drop(subkind, data)) return;
    CMesLU mes;
    if (!mes.Make(1, 2, 3, 4, 1, NvramRequest::kKind, subkind, data)) return;
    auto answer = m_model.Answer(mes);
    // A request the model has no answer for is met with silence: nothing is queued and nothing
    // posted.
    if (!answer) return;
    CPackLU pack;
    if (!pack.Append(answer->Raw())) return;
    // Queued before the message is posted; the other way round the dialog could handle the message
    // and find the queue empty.
    m_queue.Put(pack);
    m_dialog.Post(NvramProcedure::kMsgPacket, 0, 0);
  }
  int Stops() {
    std::lock_guard lock(m_mutex);
    return stops;
  }
  std::vector<std::uint32_t> Writes() {
    std::lock_guard lock(m_mutex);
    // Returned as a copy made under the lock, as Send may be appending at the same time.
    return writes;
  }
  // Requests the unit does not get (set before the read starts).
  std::function<bool(std::uint32_t, std::span<const std::uint8_t>)> drop;

 private:
  std::mutex m_mutex;
  // A count rather than a flag, so that a test can tell one stop from two.
  int stops = 0;
  std::vector<std::uint32_t> writes;
  peers::UnitModel& m_model;
  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
  CDev m_device;
  CDevValues m_values;
};

// Stands in for the user: each box is recorded and answered at once from the fields below, so no
// modal loop holds up a test. The defaults say Yes to questions, type an empty password and cancel
// both file dialogs.
class RecordingUi final : public IMelvikUi {
 public:
  void Message(const std::wstring& text, Icon icon) override { messages.push_back({text, icon}); }
  bool Ask(const std::wstring& text, const std::wstring& caption, bool questionIcon) override {
    asked.push_back({text, caption});
    icons.push_back(questionIcon);
    return yes;
  }
  bool CheckPassword(const std::wstring& expected) override {
    // Counted whether or not the password is right, so that a test sees how often it was asked
    // for.
    ++passwords;
    return typed == expected;
  }
  std::optional<std::filesystem::path> SaveFileName(const std::wstring& o) override {
    offered = o;
    return saveAs;
  }
  std::optional<std::filesystem::path> OpenFileName() override { return open; }

  struct Shown {
    std::wstring text;
    Icon icon;
  };
  std::vector<Shown> messages;
  std::vector<std::pair<std::wstring, std::wstring>> asked;
  std::vector<bool> icons;  // the question icon of each question
  bool yes = true;
  int passwords = 0;
  std::wstring typed;
  std::wstring offered;
  // Empty means that the user cancelled the file dialog.
  std::optional<std::filesystem::path> saveAs, open;
};

// The system's clock with the answer waits cut short, so that a silent unit ends its waits soon.
class ShortWaits final : public LinkClock {
 public:
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    // The shorter of the two waits counts: 2000 ms become 30 ms, 10 ms stay 10 ms. An event that
    // is set still ends the wait early with its own result.
    return event.Wait(std::min<std::chrono::milliseconds>(timeout, 30ms));
  }
};

// Holds what a dialog needs, with the dialog itself last. It refers to the application, the link,
// the boxes and perhaps the clock, so it has to be destroyed before them.
class MelvikDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields are filled by hand where a start would take them from its command line: lift 12
    // over a console port, with access 2, under which writing needs no password.
    app.m_line.lift = 12;
    app.m_line.consolePort = 50123;
    app.m_line.password = L"Секрет1";
    app.m_start.mode = MelvikMode::Console;
    app.m_access = 2;
    // The log goes into this test's own temporary folder, so each test starts with a first log
    // file.
    ASSERT_TRUE(app.m_log.Open(dir.Path() / "MelvikLogs"));
  }
  // The dialog goes here, while the members it refers to are all still there.
  void TearDown() override { dlg.reset(); }
  // A unit as made, and a link to it, for the next dialog.
  void Fresh() {
    // The dialog goes first, since the boxes and the link it refers to are replaced below.
    dlg.reset();
    // Assigned in place: the link holds a reference to this member, so a test may replace the
    // model again later without making a new link.
    model = peers::UnitModel{};
    ui = RecordingUi{};
    link = std::make_unique<InProcessLink>(model, app.m_queue, app.m_dialog);
  }
  void Open(LinkClock* clock = nullptr) {
    // The clock is handed on as a pointer, null unless a test wants the short waits.
    dlg = std::make_unique<CMelvikDlg>(app, *link, ui, false, clock);
    dlg->show();
  }
  // Opens the dialog and waits for its pages.
  void Read(LinkClock* clock = nullptr) {
    Open(clock);
    // The error page is a tab too, so this also ends for units whose NVRAM cannot be used. A
    // failed assertion leaves only this helper; the test itself goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Tabs().count() > 0; }, 20000));
  }
  // Changes the edited image directly, without a page's controls; the unit sees nothing of it
  // before a SAVE.
  void Edit(std::size_t byte, std::uint8_t value) { dlg->Model().SetByte(byte, value); }
  bool WaitWritten() {
    // The write runs on while events are handled, so its end is waited for by turning the event
    // loop, for 20 s at most.
    return QTest::qWaitFor([&] { return !dlg->Writing(); }, 20000);
  }
  std::string LogText() {
    // The first log of a fresh folder has number 1. Binary mode keeps the line ends as written,
    // which the searches for "\n" depend on.
    std::ifstream in(dir.Path() / "MelvikLogs" / "Melvik_0000001.Log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::wstring> MessageTexts() const {
    std::vector<std::wstring> out;
    for (const auto& m : ui.messages) out.push_back(m.text);
    return out;
  }
  bool Enabled(int id) { return dlg->Button(id)->isEnabled(); }

  vexo::test::TempDir dir;
  CMelvikApp app;
  peers::UnitModel model;
  std::unique_ptr<InProcessLink> link = std::make_unique<InProcessLink>(model, app.m_queue, app.m_dialog);
  RecordingUi ui;
  ShortWaits shortWaits;  // outlives the dialog that may use it
  std::unique_ptr<CMelvikDlg> dlg;
};

TEST_F(MelvikDlgTest, TheReadEndsOnTwoTabsWithTheUnitsNvram) {
  Read();
  EXPECT_EQ(dlg->Tabs().count(), 2);
  EXPECT_EQ(W(dlg->Tabs().tabText(0)), L"Служебные значения");
  EXPECT_EQ(W(dlg->Tabs().tabText(1)), L"Таблица параметров лифтового блока");
  EXPECT_TRUE(dlg->ByteAreaSelected());
  ASSERT_NE(dlg->LoadTab(), nullptr);  // the progress page was there, now hidden
  EXPECT_FALSE(dlg->LoadTab()->isVisible());
  // After a read both images equal the unit's bytes: m_imageRead is what the unit holds, m_image
  // what the user edits. Their difference is what SAVE has to write.
  EXPECT_EQ(dlg->Model().m_imageRead, model.nvram);
  EXPECT_EQ(dlg->Model().m_image, model.nvram);
  EXPECT_TRUE(W(dlg->windowTitle()).starts_with(L"Melvik(Zarvo:50123 LU:12) - ")) << W(dlg->windowTitle());
  EXPECT_NE(W(dlg->windowTitle()).find(L"v1.2.3"), std::wstring::npos);
  EXPECT_EQ(W(dlg->Button(CMelvikDlg::kSave)->text()), L"Записать в NVRAM");
  EXPECT_FALSE(Enabled(CMelvikDlg::kSave));
  EXPECT_FALSE(Enabled(CMelvikDlg::kDefault));
  EXPECT_TRUE(Enabled(CMelvikDlg::kReboot));
  EXPECT_TRUE(dlg->Button(CMelvikDlg::kToDefault)->isVisible());  // the defaults are valid
  EXPECT_TRUE(dlg->MenuItem(CMelvikDlg::kFileSave)->isEnabled());
  EXPECT_TRUE(dlg->MenuItem(CMelvikDlg::kFileLoad)->isEnabled());
  // Byte 17 is the switch of the table: 0x55 means on.
  EXPECT_EQ(dlg->TableOn(), model.nvram[17] == 0x55);
  EXPECT_TRUE(ui.messages.empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("Start, connecting to Zarvo:50123 LU:12"), std::string::npos);
  EXPECT_NE(log.find("Read NVRam: "), std::string::npos);
  EXPECT_TRUE(dlg->grab().save(QString::fromStdString(Shot("melvik_tabs"))));

  // A progress page asked for after the pages makes none.
  dlg->Post(NvramProcedure::kMsgCommand, NvramProcedure::kCmdProgressPage, 0);
  // Delivers the posted message at once, without waiting for the event loop to turn.
  QCoreApplication::sendPostedEvents(dlg.get());
  EXPECT_FALSE(dlg->LoadTab()->isVisible());

  // The reboot button reaches the unit.
  QTest::mouseClick(dlg->Button(CMelvikDlg::kReboot), Qt::LeftButton);
  // The request takes its way through the link, so the model's counter is waited for rather than
  // read right after the click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.nvramTool.reboots == 1; }, 5000));
}

TEST_F(MelvikDlgTest, BothPagesShowTheUnitAndAToggledBitReachesItWithSave) {
  for (int type : {16, 10}) {
    SCOPED_TRACE(type);
    Fresh();
    peers::UnitIdentity identity;
    identity.type = static_cast<std::uint8_t>(type);
    // Replaces the model that Fresh made, before the dialog reads it. The link follows, as it
    // refers to the same object.
    model = peers::UnitModel(identity);
    model.nvramTool.unitType = static_cast<std::uint8_t>(type);
    // Kept as made, because the SAVE at the end changes the model's own bytes.
    const std::array<std::uint8_t, 64> made = model.nvram;
    Read();
    auto* bytes = dynamic_cast<CByteAreaStructure*>(dlg->BytePage());
    ASSERT_NE(bytes, nullptr);
    const auto combo = [&](int id) { return qobject_cast<QComboBox*>(bytes->Control(id)); };
    EXPECT_EQ(combo(bp::kFloors)->currentData().toInt(), made[9]);
    EXPECT_EQ(combo(bp::kFloors)->isEnabled(), made[17] == 0x55);
    // Type 10 does not show this control, so its value is compared only for type 16.
    EXPECT_EQ(combo(bp::kOut1)->isVisible(), type != 10);
    if (type == 16) EXPECT_EQ(combo(bp::kOut1)->currentData().toInt(), made[2]);
    auto* table = dynamic_cast<SpecialBitVariablesCustom*>(dlg->SpecialBitsPage());
    ASSERT_NE(table, nullptr);
    dlg->Tabs().setCurrentIndex(1);
    QTableWidget& list = *table->List();
    EXPECT_EQ(list.rowCount(), type == 10 ? 32 : 48);
    // The unit's defaults differ from its bytes in the timers: those cells are highlighted.
    bool highlighted = false;
    // One lit cell in column 4 from row 8 on is enough; the result is gathered over the rows
    // instead of naming one.
    for (int row = 8; row < list.rowCount(); ++row)
      highlighted |= table->Table().TextColour(row, 4) == SpecialBitTable::Colour::kHighlight;
    EXPECT_TRUE(highlighted);
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString(Shot(type == 10 ? "melvik_dialog_table_type10" : "melvik_dialog_table_type16"))));
    // A real click in the middle of row 2, column 2, so the way from the list's signal to the
    // model is covered as well. It flips bit 2 (0x04) of byte 28; the exclusive or holds whichever
    // value the bit had.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 2)).center());
    EXPECT_EQ(dlg->Model().m_image[28], made[28] ^ 0x04);
    ASSERT_TRUE(Enabled(CMelvikDlg::kSave));
    dlg->OnSave();
    ASSERT_TRUE(WaitWritten());
    // The unit's own byte is checked, not just the dialog's image, which held the new value before
    // the SAVE.
    EXPECT_EQ(model.nvram[28], made[28] ^ 0x04);
    EXPECT_TRUE(ui.messages.empty());
  }
}

// Counts the wheel notifications that reach a widget.
class WheelSpy final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Wheel) ++wheels;
    // False lets the event go on to the widget, so counting does not change what happens to it.
    return false;
  }
  int wheels = 0;
};

TEST_F(MelvikDlgTest, TheWheelGoesToTheBytePageOnlyWhileItsTabIsSelected) {
  Read();
  WheelSpy spy;
  dlg->Status().installEventFilter(&spy);
  const auto turn = [&] {
    // Built anew for each turn, because an event keeps its accepted state from one delivery to the
    // next. The delta of -120 is one notch down.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dlg->Status(), &wheel);
  };
  ASSERT_TRUE(dlg->ByteAreaSelected());
  turn();
  EXPECT_EQ(spy.wheels, 0);  // taken for the byte page
  // A drop-down list of the page is open: it keeps the wheel.
  auto* bytes = dynamic_cast<CByteAreaStructure*>(dlg->BytePage());
  ASSERT_NE(bytes, nullptr);
  auto* floors = qobject_cast<QComboBox*>(bytes->Control(bp::kFloors));
  floors->showPopup();
  EXPECT_TRUE(app.m_bComboListOpen);
  floors->hidePopup();
  EXPECT_FALSE(app.m_bComboListOpen);
  // The flag is set by hand with the list closed, so that the flag alone decides and no open
  // pop-up takes the wheel itself.
  app.m_bComboListOpen = true;
  turn();
  EXPECT_EQ(spy.wheels, 1);
  app.m_bComboListOpen = false;
  dlg->Tabs().setCurrentIndex(1);
  EXPECT_FALSE(dlg->ByteAreaSelected());
  // With the second tab selected the wheel reaches the status line again, which brings the count
  // from 1 to 2.
  turn();
  EXPECT_EQ(spy.wheels, 2);
}

TEST_F(MelvikDlgTest, TheProgressPageCountsTheWordsIn) {
  // Words from 6 on stay unanswered: the read stands on its progress page.
  link->drop = [](std::uint32_t subkind, std::span<const std::uint8_t> d) {
    // The size is checked before the first byte is read. Requests for 0 to 5 pass, so the bar
    // comes to stand at 6.
    return subkind == NvramRequest::kSubkind && !d.empty() && d[0] >= 6;
  };
  Open();
  // The page is made only during the read, so its pointer is tested before its bar is asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LoadTab() && dlg->LoadTab()->Bar()->value() == 6; }, 10000));
  EXPECT_EQ(dlg->LoadTab()->Bar()->minimum(), 0);
  EXPECT_EQ(dlg->LoadTab()->Bar()->maximum(), 31);
  EXPECT_TRUE(dlg->LoadTab()->isVisible());
  // The setting pages come only after a complete read; until then there are no tabs and nothing
  // that could be saved to a file.
  EXPECT_EQ(dlg->Tabs().count(), 0);
  EXPECT_FALSE(dlg->MenuItem(CMelvikDlg::kFileSave)->isEnabled());
  EXPECT_TRUE(dlg->grab().save(QString::fromStdString(Shot("melvik_progress"))));
}

// Runs one edit, two SAVEs and an exit under each access: 1 shows no buttons and writes nothing, 0
// asks for the password, 2 writes without asking.
TEST_F(MelvikDlgTest, AccessDecidesButtonsPasswordAndTheExitQuestion) {
  struct Case {
    const char* name;
    std::int32_t access;
    std::wstring typed;
    bool buttons, asksPassword, writes;
  } cases[] = {
      {"view only", 1, L"", false, false, false},
      {"password, wrong", 0, L"секрет1", true, true, false},
      {"password, right", 0, L"Секрет1", true, true, true},
      {"writing", 2, L"", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Set after Fresh, which renews the boxes and with them the typed password, and before Read,
    // which makes the dialog that looks at the access.
    app.m_access = c.access;
    ui.typed = c.typed;
    Read();
    EXPECT_EQ(dlg->Button(CMelvikDlg::kSave)->isVisible(), c.buttons);
    EXPECT_EQ(dlg->Button(CMelvikDlg::kReboot)->isVisible(), c.buttons);
    EXPECT_EQ(dlg->Button(CMelvikDlg::kDefault)->isVisible(), c.buttons);
    EXPECT_EQ(dlg->Button(CMelvikDlg::kToDefault)->isVisible(), c.buttons);
    // In view only the file entries do not exist at all, so the pointer is compared and not the
    // enabled state.
    EXPECT_EQ(dlg->MenuItem(CMelvikDlg::kFileSave) != nullptr, c.buttons);
    EXPECT_EQ(dlg->MenuItem(CMelvikDlg::kFileLoad) != nullptr, c.buttons);
    const std::uint8_t was = model.nvram[5];
    Edit(5, static_cast<std::uint8_t>(was + 1));
    // Taken just before the SAVEs, so that only what they send is compared.
    const std::size_t writesBefore = link->Writes().size();
    // Saved twice, so that a password remembered from the first round would show up as a count of
    // 1 instead of 2.
    for (int round = 0; round < 2; ++round) {
      dlg->OnSave();
      ASSERT_TRUE(WaitWritten());
    }
    EXPECT_EQ(ui.passwords, c.asksPassword ? 2 : 0);  // asked at every SAVE
    if (c.writes) {
      EXPECT_EQ(model.nvram[5], was + 1);
      EXPECT_EQ(W(dlg->Status().text()), L"NVRAM успешно сохранён");
      EXPECT_FALSE(Enabled(CMelvikDlg::kSave));
      EXPECT_TRUE(ui.messages.empty());
    } else {
      EXPECT_EQ(link->Writes().size(), writesBefore);
      EXPECT_EQ(model.nvram[5], was);
      // A SAVE that was refused leaves the status line empty: no write was tried, so there is no
      // result to tell.
      EXPECT_TRUE(dlg->Status().text().isEmpty());
      if (c.asksPassword) {
        // The vector holds the same text twice, one box for each round.
        EXPECT_EQ(MessageTexts(), (std::vector<std::wstring>(
                                      2, L"Пароль доступа не верен, Вы не можете произвести данную операцию")));
        EXPECT_TRUE(Enabled(CMelvikDlg::kSave));
      }
    }
    // Leaving after unsent edits asks, except in view only.
    const bool unsent = dlg->Model().m_image != dlg->Model().m_imageRead;
    dlg->OnExit();
    EXPECT_EQ(ui.asked.size(), unsent && c.access != 1 ? 1u : 0u);
    EXPECT_FALSE(dlg->isVisible());
  }
}

TEST_F(MelvikDlgTest, TheExitAsksAfterEditsAndNoKeepsTheWindow) {
  Read();
  dlg->OnExit();  // nothing edited: no question
  EXPECT_TRUE(ui.asked.empty());
  // Leaving without a question hides the dialog and stops the link, once.
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(link->Stops(), 1);

  Fresh();
  Read();
  Edit(9, 3);
  ui.yes = false;
  // The close box takes the same way as the exit button: the same question, and No leaves the
  // window open with the link still running.
  dlg->close();
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].first, L"Есть несохранённые изменения. Выйти без сохранения?");
  EXPECT_EQ(ui.asked[0].second, L"Выход");
  EXPECT_TRUE(ui.icons[0]);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(link->Stops(), 0);
  // Escape closes nothing.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
  // The same dialog is closed again, now with Yes, which shows that the earlier No left it in
  // working order.
  ui.yes = true;
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(link->Stops(), 1);
}

TEST_F(MelvikDlgTest, AWriteTheUnitDoesNotConfirmLeavesSaveEnabledForItsBytes) {
  // Byte 5's write is lost; the read-back finds the old value.
  link->drop = [](std::uint32_t subkind, std::span<const std::uint8_t> d) { return WriteAddress(subkind, d) == 5u; };
  Read();
  // Two bytes are edited and one of them is lost, so that the confirmed and the unconfirmed byte
  // can be told apart after a single SAVE.
  Edit(5, static_cast<std::uint8_t>(model.nvram[5] + 1));
  Edit(9, static_cast<std::uint8_t>(model.nvram[9] + 1));
  dlg->OnSave();
  ASSERT_TRUE(WaitWritten());
  // The text names byte 5 alone; byte 9 arrived and is not listed.
  EXPECT_EQ(W(dlg->Status().text()), L"NVRAM не сохранён: ЛБ не подтвердил байты 5");
  EXPECT_TRUE(Enabled(CMelvikDlg::kSave));
  EXPECT_EQ(dlg->Model().m_imageRead[9], model.nvram[9]);  // the confirmed byte counts as read
  // Byte 5 still differs between the images, which keeps SAVE enabled, so the next SAVE can try it
  // again.
  EXPECT_NE(dlg->Model().m_imageRead[5], dlg->Model().m_image[5]);
}

TEST_F(MelvikDlgTest, ASilentUnitDuringTheWriteHoldsTheCloseBoxUntilItGivesUp) {
  // Atomic, because the link asks `drop` on whichever thread sends.
  std::atomic<bool> silent{false};
  link->drop = [&](std::uint32_t, std::span<const std::uint8_t>) { return silent.load(); };
  // The short waits are needed here: the write waits for answers that never come, and each wait
  // would otherwise last its full time.
  Read(&shortWaits);
  Edit(9, static_cast<std::uint8_t>(model.nvram[9] + 1));
  // The unit falls silent only after the read, which needs its answers.
  silent = true;
  dlg->OnSave();
  EXPECT_TRUE(dlg->Writing());
  EXPECT_FALSE(Enabled(CMelvikDlg::kSave));
  // While a write is running the close box does nothing and asks nothing, even though the edit is
  // not yet in the unit.
  dlg->close();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(ui.asked.empty());
  ASSERT_TRUE(WaitWritten());
  // Giving up ends the write like any other failure: the byte is named and SAVE is enabled again.
  EXPECT_EQ(W(dlg->Status().text()), L"NVRAM не сохранён: ЛБ не подтвердил байты 9");
  EXPECT_TRUE(Enabled(CMelvikDlg::kSave));
}

TEST_F(MelvikDlgTest, DefaultAndToDefaultValueLogWhatTheyChanged) {
  // The defaults have the table switched off and the unit has it on, so taking the defaults over
  // would change byte 17 if it were not left out. Byte 20 gives a known default of 0x42. All of it
  // is set before the read fetches it.
  model.nvramTool.defaults[17] = 0x00;
  model.nvram[17] = 0x55;
  model.nvramTool.defaults[20] = 0x42;
  Read();
  Edit(9, static_cast<std::uint8_t>(model.nvram[9] + 1));
  EXPECT_TRUE(Enabled(CMelvikDlg::kDefault));
  dlg->OnDefault();
  // This button goes back to the values as read and not to the unit's defaults, so nothing is left
  // to save.
  EXPECT_EQ(dlg->Model().m_image, dlg->Model().m_imageRead);
  EXPECT_FALSE(Enabled(CMelvikDlg::kSave));
  dlg->OnToDefaultValue();
  // What is expected are the defaults with one exception, byte 17, which keeps the unit's 0x55.
  NvramImage expected = model.nvramTool.defaults;
  expected[17] = 0x55;  // the table switch stays
  EXPECT_EQ(dlg->Model().m_image, expected);
  EXPECT_TRUE(dlg->TableOn());
  EXPECT_TRUE(Enabled(CMelvikDlg::kSave));
  const std::string log = LogText();
  EXPECT_NE(log.find("Reset Zarvo:50123 LU:12\n"), std::string::npos);
  EXPECT_NE(log.find("Set From Default Zarvo:50123 LU:12\n"), std::string::npos);
  // Each byte as read, marked where the image now differs.
  const NvramImage& read = dlg->Model().m_imageRead;
  // The bytes are logged in hexadecimal with a star before a changed one: if byte 20 was read as
  // 1F and byte 21 as 00, the log has "*1F  00". The values are those read, not the new ones.
  EXPECT_NE(log.find(ToUtf8(Format(L"*%02X  %02X", read[20], read[21]))), std::string::npos) << log;
}

TEST_F(MelvikDlgTest, TheLinkAndTheProcedureMessages) {
  Read();
  Edit(9, 1);
  dlg->Post(NvramProcedure::kMsgCommand, NvramProcedure::kCmdNoLink, 0);
  // The box comes before the window is minimized, so the two are waited for one after the other.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty(); }, 5000));
  EXPECT_EQ(ui.messages[0].text, L"Нет связи");
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->isMinimized(); }, 5000));
  dlg->showNormal();

  // Three refusals, with 0, 0 and 1, bring one box between them: a unit that refuses each byte
  // must not raise a box for each. The table's switch goes off and stays disabled.
  for (std::uintptr_t w : {0u, 0u, 1u}) dlg->Post(CMelvikDlg::kMsgWriteRefused, w, 0);
  QCoreApplication::sendPostedEvents(dlg.get());
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::wstring>{L"Нет связи", L"В Вашей версии ЛБ с загруженной в Ваш ЛБ прошивкой запись в "
                                                     L"NVRAM не доступна."}));
  EXPECT_FALSE(dlg->TableOn());
  EXPECT_FALSE(dlg->TableSwitchEnabled());

  // Unlike the message before, this one ends the dialog: an error box, the link stopped, and the
  // result of a normal end.
  dlg->Post(CMelvikDlg::kMsgLinkLost, 0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 5000));
  EXPECT_EQ(ui.messages.back().text, L"Нет связи с устройством");
  EXPECT_EQ(ui.messages.back().icon, IMelvikUi::Icon::kError);
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_TRUE(ui.asked.empty());  // the edit is lost unasked
  EXPECT_EQ(link->Stops(), 1);
}

TEST_F(MelvikDlgTest, UnitsWithoutUsableNvramGetTheErrorPage) {
  struct Case {
    const char* name;
    std::function<void(peers::UnitModel&)> unit;
    std::wstring text;
    const char* shot;
  } cases[] = {
      {"no NVRAM", [](peers::UnitModel& u) { u.identity.capabilities = 0; },
       L"Это устройство не поддерживает работу с NVRAM или оно не опознано.", nullptr},
      {"blank timers without defaults",
       [](peers::UnitModel& u) {
         // The defaults are withheld, so the dialog has nothing to replace these four bytes with
         // and must show the error page.
         u.nvramTool.withDefaults = false;
         u.nvram[56] = 10, u.nvram[57] = u.nvram[58] = u.nvram[59] = 0;
       },
       L"В системных значениях NVRAM ЛБ обнаружена ошибка.\r\nОбновите прошивку ЛБ и повторно запустите Melvik.",
       "melvik_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Changed between Fresh and Read: later the dialog would already have read the unit.
    c.unit(model);
    Read();
    // The error page stands alone in a tab without a caption, and the byte page is not made at
    // all.
    EXPECT_EQ(dlg->Tabs().count(), 1);
    EXPECT_TRUE(dlg->Tabs().tabText(0).isEmpty());
    ASSERT_NE(dlg->ErrorPage(), nullptr);
    EXPECT_EQ(W(dlg->ErrorPage()->Text()), c.text);
    EXPECT_EQ(dlg->BytePage(), nullptr);
    for (int id : {CMelvikDlg::kSave, CMelvikDlg::kDefault, CMelvikDlg::kToDefault, CMelvikDlg::kReboot})
      EXPECT_FALSE(Enabled(id));
    EXPECT_FALSE(dlg->MenuItem(CMelvikDlg::kFileSave)->isEnabled());
    // The key goes to the page itself, as a page that handled Escape like a dialog would hide and
    // leave the tab empty.
    QTest::keyClick(dlg->ErrorPage(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->ErrorPage()->isVisible());
    if (c.shot) {
      EXPECT_TRUE(dlg->grab().save(QString::fromStdString(Shot(c.shot))));
    }
  }
}

TEST_F(MelvikDlgTest, FilesKeepTheUnitsValuesAndLoadIntoTheEditedImage) {
  Read();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The expected name is built from today's local date by the same function; tm_year counts from
  // 1900 and tm_mon from 0, hence the two additions.
  const std::wstring offered = OfferedNvramFileName(app.m_line, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_TRUE(offered.starts_with(L"12_"));

  // Saved after an edit not written: the unit's values.
  Edit(9, static_cast<std::uint8_t>(model.nvram[9] + 1));
  const auto abc = dir.Path() / "abc.046";
  // Given without the extension: the file appears as abc.046.
  ui.saveAs = dir.Path() / "abc";
  dlg->OnFileSave();
  EXPECT_EQ(ui.offered, offered);
  EXPECT_TRUE(ui.asked.empty());
  NvramImage saved{};
  ASSERT_EQ(LoadNvramFile(abc, saved).status, NvramFileLoad::Status::kLoaded);
  // The first two bytes are taken out of the comparison by copying the unit's; the other 62 must
  // match the unit and not the edited image.
  saved[0] = model.nvram[0], saved[1] = model.nvram[1];
  EXPECT_EQ(saved, model.nvram);
  EXPECT_NE(LogText().find("Saving to file Zarvo:50123 LU:12"), std::string::npos);

  // "abc" again: the real file exists, so the question comes; No leaves it.
  std::filesystem::resize_file(abc, 3);
  ui.yes = false;
  dlg->OnFileSave();
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].first, L"Такой файл уже существует, перезаписать файл?");
  EXPECT_FALSE(ui.icons[0]);
  EXPECT_EQ(std::filesystem::file_size(abc), 3u);

  // A folder that is not there: the system's text, the images as they were.
  const NvramImage read = dlg->Model().m_imageRead, image = dlg->Model().m_image;
  // The folder "none" does not exist, so the write fails in the file system and the box carries
  // the system's own message.
  ui.saveAs = dir.Path() / "none" / "x.046";
  dlg->OnFileSave();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find(L"No such file or directory"), std::wstring::npos);
  EXPECT_EQ(ui.messages[0].icon, IMelvikUi::Icon::kError);
  EXPECT_EQ(dlg->Model().m_imageRead, read);
  EXPECT_EQ(dlg->Model().m_image, image);

  // A file with the table switched on, and another unit's firmware version.
  dlg->OnDefault();
  NvramImage file = model.nvram;
  // Four bytes differ from the unit: 0 and 1 must not be taken over, 17 switches the table on and
  // 30 is an ordinary value that must arrive.
  file[0] = 99, file[1] = 98, file[17] = 0x55, file[30] = static_cast<std::uint8_t>(file[30] + 1);
  // The function returns an error, so false means that the file was written.
  ASSERT_FALSE(SaveNvramFile(dir.Path() / "other.046", file));
  model.nvram[17] = 0;
  ui.open = dir.Path() / "other.046";
  dlg->OnFileLoad();
  EXPECT_TRUE(dlg->TableOn());
  EXPECT_EQ(dlg->Model().m_image[17], 0x55);
  // Bytes 0 and 1 describe the unit, so the unit's own values stay and the file's 99 and 98 are
  // ignored.
  EXPECT_EQ(dlg->Model().m_image[0], model.nvram[0]);
  EXPECT_EQ(dlg->Model().m_image[1], model.nvram[1]);
  EXPECT_EQ(dlg->Model().m_image[30], file[30]);
  EXPECT_TRUE(Enabled(CMelvikDlg::kSave));
  EXPECT_NE(LogText().find("Load from file Zarvo:50123 LU:12"), std::string::npos);
  ui.open = dir.Path() / "missing.046";
  // A path that does not exist ends in a box.
  dlg->OnFileLoad();
  EXPECT_EQ(ui.messages.back().text, L"Файла не существует.");
}

// Melvik started with the direct road's switches against the simulated unit, its dialog reading.
class DirectMelvik {
 public:
  DirectMelvik(const vexo::test::TempDir& dir, std::uint16_t port) {
    // The key is read from the input stream as a line of its own and does not stand among the
    // switches.
    std::istringstream in(std::string(kUnitKey) + "\n");
    const auto none = [](const std::wstring&) {};
    CMelvikApp::Setup setup{dir.Path(), dir / "MelvikLogs", {3, 2, 0, 0}, none, none};
    const bool started =
        app.InitInstance({L"-d77", L"-r127.0.0.1", Format(L"-o%d", port), L"-h", L"-m1"}, in, setup);
    CMelvikApp::Roads env;
    // The boxes are collected, so that a failed start can print its reason. The callbacks hold
    // `this`, so the object must stay where it was built.
    env.box = env.stopBox = [this](const std::wstring& t) { boxes.push_back(t); };
    // Each step needs the one before it. After a failure `dlg` stays null and Read returns false,
    // so the test stops there instead of crashing.
    if (started) link = CMelvikRoads(env).Open(app);
    if (link) dlg = std::make_unique<CMelvikDlg>(app, *link, ui);
    if (dlg) dlg->show();
  }
  bool Read() { return dlg && QTest::qWaitFor([&] { return dlg->Tabs().count() > 0; }, 20000); }

  static constexpr char kUnitKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
  CMelvikApp app;
  std::vector<std::wstring> boxes;
  // Declared before the dialog that refers to it, so the dialog is destroyed first, then the link,
  // and the application last.
  std::unique_ptr<IMelvikLink> link;
  RecordingUi ui;
  std::unique_ptr<CMelvikDlg> dlg;
};

TEST(MelvikDirectRoad, SaveWritesTheEditedByteToTheUnitAndAFreshReadFindsIt) {
  vexo::test::TempDir dir;
  // A unit in a process of its own, reached over a real port. It gets the same identifier and key
  // as the tool's start; a port of 0 means that it did not come up.
  vexo::test::UnitSimProcess unit({"--ident", "77", "--key", DirectMelvik::kUnitKey});
  ASSERT_NE(unit.Port(), 0);
  // A model made with its defaults serves as the expected content; the first read below confirms
  // that the process holds the same bytes.
  const NvramImage made = peers::UnitModel().nvram;
  const auto value = static_cast<std::uint8_t>(made[9] + 1);
  {
    DirectMelvik melvik(dir, unit.Port());
    ASSERT_TRUE(melvik.Read()) << (melvik.boxes.empty() ? std::string() : ToUtf8(melvik.boxes[0]));
    // A search from the end limited to position 0 finds only a title that begins with the text.
    EXPECT_EQ(W(melvik.dlg->windowTitle()).rfind(Format(L"Melvik(77 127.0.0.1:%d) - ", unit.Port()), 0), 0u);
    ASSERT_EQ(melvik.dlg->Model().m_imageRead, made);
    melvik.dlg->Model().SetByte(9, value);
    ASSERT_TRUE(melvik.dlg->Button(CMelvikDlg::kSave)->isEnabled());
    melvik.dlg->OnSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !melvik.dlg->Writing(); }, 20000));
    EXPECT_EQ(W(melvik.dlg->Status().text()), L"NVRAM успешно сохранён");
    EXPECT_EQ(melvik.dlg->Model().m_imageRead[9], value);
    EXPECT_FALSE(melvik.dlg->Button(CMelvikDlg::kSave)->isEnabled());
    // The unit's output must hold this line once and no other write: SAVE sends the changed byte
    // and leaves the rest alone.
    const std::string written = "NVWRITE a=9 v=" + std::to_string(value);
    EXPECT_EQ(unit.Matching([&](const std::string& l) { return l == written; }).size(), 1u);
    EXPECT_EQ(unit.Matching([](const std::string& l) { return l.rfind("NVWRITE", 0) == 0; }).size(), 1u);
    melvik.dlg->OnExit();
    // Leaving the dialog must also have ended the sender of the direct road.
    EXPECT_FALSE(melvik.app.m_v7->Sender().IsRunning());
  }
  // Another start reads the unit afresh.
  DirectMelvik again(dir, unit.Port());
  ASSERT_TRUE(again.Read());
  NvramImage expected = made;
  expected[9] = value;
  EXPECT_EQ(again.dlg->Model().m_imageRead, expected);
  again.dlg->OnExit();
}

// The console's start of Melvik: the lift, the console's tool port and this start's key.
using vexo::nvram::test::Console;
using vexo::nvram::test::UnitNvram;

TEST(MelvikConsoleRoad, TheDialogReadsAndWritesThroughTheConsoleAndEndsOnItsGoodbye) {
  vexo::test::TempDir dir;
  Console console;
  // The console notes the start of a tool for lift 12 and gives the key that this tool must
  // present.
  const auto key = console.table.AddStart(12);
  ASSERT_TRUE(key);
  CMelvikApp app;
  std::istringstream in(ToolKeyText(*key) + "\r\n");
  std::vector<std::wstring> boxes;
  // One list takes the boxes of the start and of the road alike, so the check at the end that it
  // is empty covers the whole run.
  const auto box = [&boxes](const std::wstring& t) { boxes.push_back(t); };
  CMelvikApp::Setup setup{dir.Path(), dir / "MelvikLogs", {3, 2, 0, 0}, box, box};
  ASSERT_TRUE(app.InitInstance({L"-i12", Format(L"-k%d", console.Port()), L"-m1"}, in, setup));
  CMelvikApp::Roads env;
  env.box = env.stopBox = env.report = box;
  const auto link = CMelvikRoads(env).Open(app);
  ASSERT_TRUE(link);
  RecordingUi ui;
  CMelvikDlg dlg(app, *link, ui);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Tabs().count() > 0; }, 20000));
  const NvramImage made = UnitNvram(console);
  EXPECT_EQ(dlg.Model().m_imageRead, made);
  const auto value = static_cast<std::uint8_t>(made[14] + 1);
  dlg.Model().SetByte(14, value);
  dlg.OnSave();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Writing(); }, 20000));
  EXPECT_EQ(W(dlg.Status().text()), L"NVRAM успешно сохранён");
  // Asked from the console's side, so the byte has gone the whole way and is not just the tool's
  // own image.
  EXPECT_EQ(UnitNvram(console)[14], value);

  // The console's goodbye ends the dialog unasked, even after an edit, and the tool link with it.
  dlg.Model().SetByte(15, static_cast<std::uint8_t>(made[15] + 1));
  // The console keeps its tool links by port; the port this tool's receiver is bound to finds the
  // one that leads here.
  const auto toTool = console.table.Find(app.m_pult->ToolLink()->Receiver().BoundPort());
  ASSERT_TRUE(toTool);
  CDispMsg bye;
  bye.MakeClose();
  toTool->Put(bye);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 20000));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(ui.asked.empty());
  // The receiver must have ended with the dialog, or it would go on listening after the tool's
  // window is gone.
  EXPECT_FALSE(app.m_pult->ToolLink()->Receiver().Running());
  EXPECT_TRUE(boxes.empty());
}

TEST(MelvikPages, TheTabControlIsErasedInOneColourBeforeAnyTab) {
  // No tab is added, so neither a page nor a header covers the background, and each pixel of the
  // picture must have the one colour.
  CSTTabCtrl tab;
  tab.resize(300, 200);
  const QImage image = tab.grab().toImage();
  int other = 0;
  // Differing pixels are counted and checked once, so a failure gives one number instead of a
  // message for each pixel.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != CSTTabCtrl::kBackground) ++other;
  EXPECT_EQ(other, 0);
}

TEST(MelvikPages, TheProgressPageStartsAtOneOf31AndTheAboutBoxShowsTheVersion) {
  CLoadTab load;
  EXPECT_EQ(load.Bar()->minimum(), 0);
  EXPECT_EQ(load.Bar()->maximum(), 31);
  EXPECT_EQ(load.Bar()->value(), 1);
  CAboutDlg about(L"3.2.0.0");
  const auto fields = about.findChildren<QLineEdit*>();
  // Exactly one field is expected, the version; another line edit in the box would fail here
  // before the texts are compared.
  ASSERT_EQ(fields.size(), 1);
  EXPECT_EQ(fields[0]->text(), QStringLiteral("3.2.0.0"));
  EXPECT_TRUE(fields[0]->isReadOnly());
}

TEST(MelvikPages, APageScrollsByItsStepsByBarWheelAndDrag) {
  QWidget parent;
  // The contents are 400 high and the page shows 100, which leaves 300 to scroll: 300 / 20 = 15
  // for a line, 300 / 10 = 30 for a page.
  CDlgScrollable page(QSize(300, 400), nullptr, &parent);
  auto* near = new QLabel(QStringLiteral("x"), page.Contents());
  near->setGeometry(10, 20, 50, 20);
  page.resize(300, 100);  // max 300: lines of 15, pages of 30
  parent.show();
  EXPECT_TRUE(page.ScrollBar()->isEnabled());
  page.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(page.Position(), 15);
  // One page on from 15: 15 + 30 = 45. The bar's value follows the position.
  page.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page.Position(), 45);
  EXPECT_EQ(page.ScrollBar()->value(), 45);
  // Scrolling moves the contents up by the position, so the label at 20 now stands at -25, above
  // the visible part.
  EXPECT_EQ(near->mapTo(&page, QPoint(0, 0)).y(), 20 - 45);
  // 960 is eight notches in one event, yet the page goes back by a single line, from 45 to 30.
  QWheelEvent up(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, 960), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(&page, &up);
  EXPECT_EQ(page.Position(), 30);  // one line, whatever the delta
  // The drag starts at 90 and goes to 10. The contents follow the pointer 80 px up, so the
  // position grows from 30 to 110.
  QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(100, 90));
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 10), QPointF(100, 10), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&page, &move);
  EXPECT_EQ(page.Position(), 110);
  // From 10 to 900 is 890 px down, more than the 110 there are, so the position stops at 0.
  QMouseEvent far(QEvent::MouseMove, QPointF(100, 900), QPointF(100, 900), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&page, &far);
  EXPECT_EQ(page.Position(), 0);
  QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(100, 900));
  page.ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);  // no code of the page's
  EXPECT_EQ(page.Position(), 0);

  // Contents no taller than the page stay put.
  CDlgScrollable small(QSize(300, 100), nullptr, &parent);
  small.resize(300, 200);
  small.show();
  EXPECT_FALSE(small.ScrollBar()->isEnabled());
  // The page cannot move, so the notification counts as not used.
  EXPECT_FALSE(small.Wheel(-120));
}

TEST(MelvikPages, HighlightingPaintsDifferingControlsAndTheLegend) {
  RecordingView view;
  RecordingLog log;
  NvramModel model(view, log);
  // One byte is set apart from the defaults. Control 17172 is compared by it, 17171 is not, and
  // 17316 is the legend.
  model.m_image[13] = 0x02;
  CDlgScrollable page(QSize(300, 200), &model);
  auto* differing = new QLabel(page.Contents());
  differing->setProperty("controlId", 17172);
  auto* same = new QLabel(page.Contents());
  same->setProperty("controlId", 17171);
  auto* legend = new QLabel(page.Contents());
  legend->setProperty("controlId", 17316);
  const QColor lit(CDlgScrollable::kHighlight);
  // Without its own fill a label gives an invalid colour, so a highlight left in the palette but
  // not painted does not count as lit.
  const auto colour = [](QLabel* l) { return l->autoFillBackground() ? l->palette().color(QPalette::Window) : QColor(); };
  for (bool valid : {false, true}) {
    SCOPED_TRACE(valid);
    // While the defaults are not valid there is nothing to compare with, so only the legend may be
    // lit. The same page is refreshed for both values, so the highlight has to appear later as
    // well.
    model.m_bDefaultsValid = valid;
    page.RefreshHighlights();
    EXPECT_EQ(colour(differing) == lit, valid);
    EXPECT_NE(colour(same), lit);
    EXPECT_EQ(colour(legend), lit);
  }
  SetStrikeOutFont(same);
  EXPECT_TRUE(same->font().strikeOut());
}

// Records what the connection dialog asks for and opens nothing real. The links it returns refer
// to its model, queue and sink, so it has to outlive them.
class FakeRoads final : public IMelvikRoads {
 public:
  // The road of a start with switches. The dialog uses the other two, which take what was typed.
  std::unique_ptr<IMelvikLink> Open(CMelvikApp&) override { return nullptr; }
  std::unique_ptr<IMelvikLink> OpenCloud(CMelvikApp&, std::int64_t ident, const std::wstring& phrase) override {
    // The arguments are joined into one text, such as "cloud 77 abcd1234", so that a case can
    // state the whole call in one string.
    calls.push_back(Format(L"cloud %lld ", static_cast<long long>(ident)) + phrase);
    return Road();
  }
  std::unique_ptr<IMelvikLink> OpenDirect(CMelvikApp&, std::int64_t ident, const std::wstring& ip, int port,
                                          const std::wstring& phrase) override {
    calls.push_back(Format(L"direct %lld %s:%d ", static_cast<long long>(ident), ip.c_str(), port) + phrase);
    return Road();
  }
  std::unique_ptr<IMelvikLink> Road() {
    if (refuse) return nullptr;
    return std::make_unique<InProcessLink>(model, queue, sink);
  }
  std::vector<std::wstring> calls;
  bool refuse = false;  // the road said why in a box of its own
  peers::UnitModel model;
  CLockedQueue<CPackLU> queue;
  DialogPost sink;
};

// A connection dialog shown over its roads and boxes.
struct ConnectionRig {
  ConnectionRig() { dlg.show(); }
  CMelvikApp app;
  FakeRoads roads;
  RecordingUi ui;
  // Declared last, as it refers to the three members above and may still hold a link into the
  // roads when the rig is destroyed.
  ConnectionDialog dlg{app, roads, ui};
};

TEST(MelvikConnection, TheDialogChecksItsFieldsAndOpensTheRoad) {
  // Each case fills one side of the dialog and expects either a box, by its resource id, or a
  // road. The limits are met from both sides: 16711678 is accepted as an identifier, 16711679 and
  // 0 are not. The key rules differ: "x" is enough for the direct road, where the cloud refuses
  // even "abcdefgh".
  struct Case {
    const char* name;
    bool cloud;
    const char *ident, *ip, *port, *key;
    std::uint32_t box;  // 0: the road is opened
    const wchar_t* call;
  } cases[] = {
      {"cloud", true, "77", "", "", "abcd1234", 0, L"cloud 77 abcd1234"},
      {"cloud, weak key", true, "77", "", "", "abcdefgh", 17164, nullptr},
      {"cloud, triple", true, "77", "", "", "aaa12345", 17164, nullptr},
      {"cloud, identifier too high", true, "16711679", "", "", "abcd1234", 17165, nullptr},
      {"cloud, no identifier", true, "", "", "", "abcd1234", 17165, nullptr},
      {"direct", false, "16711678", "10.0.0.5", "4001", "x", 0, L"direct 16711678 10.0.0.5:4001 x"},
      {"direct, no key", false, "5", "10.0.0.5", "4001", "", 17164, nullptr},
      {"direct, identifier 0", false, "0", "10.0.0.5", "4001", "x", 17165, nullptr},
      {"direct, port 0", false, "5", "10.0.0.5", "0", "x", 17332, nullptr},
      {"direct, short address", false, "5", "10.0.5", "4001", "x", 17333, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionRig rig;
    auto& [app, roads, ui, dlg] = rig;
    // Typed key by key and not set as text, so the fields' own input rules apply as they do for a
    // user.
    QTest::keyClicks(c.cloud ? dlg.cloudIdent : dlg.directIdent, QString::fromUtf8(c.ident));
    QTest::keyClicks(c.cloud ? dlg.cloudKey : dlg.directKey, QString::fromUtf8(c.key));
    QTest::keyClicks(dlg.directIp, QString::fromUtf8(c.ip));
    QTest::keyClicks(dlg.directPort, QString::fromUtf8(c.port));
    c.cloud ? dlg.ConnectCloud() : dlg.ConnectDirect();
    if (c.box) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, Res(c.box));
      EXPECT_EQ(ui.messages[0].icon, IMelvikUi::Icon::kExclamation);
      // The fields are checked before the road is tried: after a box no road was asked for and the
      // dialog is still open.
      EXPECT_TRUE(roads.calls.empty());
      EXPECT_TRUE(dlg.isVisible());
    } else {
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(roads.calls, (std::vector<std::wstring>{c.call}));
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      // The link is moved out to the caller, so it can be taken once.
      EXPECT_NE(dlg.TakeLink(), nullptr);
      // A road opened by hand gives access 2, under which writing needs no password.
      EXPECT_EQ(app.m_access, 2);
      EXPECT_EQ(app.GetTitleText(), c.cloud ? L"Cloud 77" : L"16711678 10.0.0.5:4001");
    }
  }
  // Letters do not enter the identifier, nor a sixth digit the port.
  ConnectionRig rig;
  auto& [app, roads, ui, dlg] = rig;
  // The letter is refused as it is typed and the digits around it stay: "1a2" leaves "12".
  QTest::keyClicks(dlg.directIdent, QStringLiteral("1a2"));
  EXPECT_EQ(dlg.directIdent->text(), QStringLiteral("12"));
  QTest::keyClicks(dlg.directPort, QStringLiteral("655351"));
  EXPECT_EQ(dlg.directPort->text(), QStringLiteral("65535"));
  EXPECT_EQ(dlg.directKey->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(Shot("melvik_connection"))));

  // A road that failed (a cloud lookup) keeps the dialog open; closing it ends the start.
  roads.refuse = true;
  QTest::keyClicks(dlg.cloudIdent, QStringLiteral("77"));
  QTest::keyClicks(dlg.cloudKey, QStringLiteral("abcd1234"));
  dlg.ConnectCloud();
  EXPECT_EQ(roads.calls.size(), 1u);
  // The dialog adds no box of its own when a road fails, as the road has already given the reason.
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(dlg.isVisible());
  // The access is granted only with an open road; a failed one leaves it at 0.
  EXPECT_EQ(app.m_access, 0);
  dlg.close();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// A start without switches: the connection dialog opens the direct road under the typed pass
// phrase, and the main dialog's burst reads the unit.
TEST(MelvikConnection, TheDirectRoadOpenedByHandReadsTheUnit) {
  const std::wstring phrase = L"abcd1234";
  // The unit is given the key in hexadecimal that the typed phrase turns into, so both sides agree
  // although only the phrase is entered in the dialog.
  vexo::test::UnitSimProcess unit({"--ident", "77", "--key", ToUtf8(CLinkKey::FromPhrase(phrase).ToHex())});
  ASSERT_NE(unit.Port(), 0);
  CMelvikApp app;
  std::vector<std::wstring> boxes;
  CMelvikApp::Roads env;
  env.box = env.stopBox = [&boxes](const std::wstring& t) { boxes.push_back(t); };
  CMelvikRoads roads(env);
  RecordingUi ui;
  ConnectionDialog connection(app, roads, ui);
  connection.show();
  QTest::keyClicks(connection.directIdent, QStringLiteral("77"));
  QTest::keyClicks(connection.directIp, QStringLiteral("127.0.0.1"));
  QTest::keyClicks(connection.directPort, QString::number(unit.Port()));
  QTest::keyClicks(connection.directKey, QString::fromStdWString(phrase));
  connection.ConnectDirect();
  ASSERT_EQ(connection.result(), QDialog::Accepted) << (boxes.empty() ? std::string() : ToUtf8(boxes[0]));
  // Taken before the main dialog is made and declared before it, so that it outlives the dialog
  // that reads through it.
  const auto link = connection.TakeLink();
  ASSERT_TRUE(link);
  CMelvikDlg dlg(app, *link, ui, true);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Tabs().count() > 0; }, 20000));
  EXPECT_EQ(dlg.Model().m_imageRead, peers::UnitModel().nvram);
  EXPECT_TRUE(W(dlg.windowTitle()).starts_with(Format(L"Melvik(77 127.0.0.1:%d) - ", unit.Port())));
  dlg.OnExit();
  EXPECT_FALSE(app.m_v7->Sender().IsRunning());
}

// The password counts only together with OK: the right one followed by Cancel gives false. Case
// matters, and an empty expected password is confirmed by an empty field.
TEST(MelvikPassword, OnlyTheGivenPasswordConfirms) {
  struct Case {
    const char* name;
    const wchar_t* expected;
    const char* typed;
    bool ok, result;
  } cases[] = {
      {"right", L"Секрет1", "Секрет1", true, true},
      {"case differs", L"Секрет1", "секрет1", true, false},
      {"cancelled", L"Секрет1", "Секрет1", false, false},
      {"none given, empty typed", L"", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCheckPassword dlg(c.expected);
    dlg.show();
    dlg.Edit()->insert(QString::fromUtf8(c.typed));
    if (std::string(c.name) == "right") {
      EXPECT_TRUE(dlg.grab().save(QString::fromStdString(Shot("melvik_password"))));
    }
    // Found in the order they were made, OK first and Cancel second; the count of two makes sure
    // that no other button shifts them.
    const auto buttons = dlg.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(c.ok ? buttons[0] : buttons[1], Qt::LeftButton);
    EXPECT_EQ(dlg.Result(), c.result);
    EXPECT_FALSE(dlg.isVisible());
  }
}

}  // namespace
}  // namespace vexo::nvram::test

int main(int argc, char** argv) {
  // Set before QApplication is made, which picks its platform in the constructor. The tests then
  // run without a display, and a platform chosen from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until the tests have returned, as widgets cannot exist without it. It takes Qt's own
  // switches out of the arguments before GoogleTest reads the rest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
