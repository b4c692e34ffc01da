/*
 * Clicks through the NVRAM dialog against a simulated unit and checks the files, the unit's bytes
 * and the operator's texts. What the dialog sends is put on the fake net, read back from there
 * message by message, answered by the model and dispatched into the registry before the send
 * returns. The hooks in Open stand in for message boxes, file choosers and the log by recording
 * their texts. After a click that starts a transfer a test must wait with Idle, which runs the Qt
 * event loop, before it looks at results.
 */
#include "console/lifttools/widgets/RamzelDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "platform/files/AtomicFile.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

// Each wait ends when its event is set; the simulated unit answers every request at once.
class EventClock : public LinkClock {
 public:
  // The interval asked for is ignored. Ten seconds is only a cap, so a lost answer fails a test
  // instead of hanging it.
  bool Wait(Event& event, std::chrono::milliseconds) override { return event.Wait(std::chrono::seconds(10)); }
};

// The unit's answers go back through the registry, as the link threads hand them on, and reach
// the dialog on the GUI thread.
class RamzelDlgTest : public ::testing::Test {
 protected:
  // Each test gets a directory with its own name, emptied first, so a file left by an earlier run
  // cannot decide the checks for a file's existence.
  RamzelDlgTest() {
    m_dir = std::filesystem::path(VEXO_BINARY_DIR) / "ramzel-dlg" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(m_dir);
  }
  // Runs before the members are destroyed, so the dialog goes while the registry, clock and unit
  // it was given still exist. If the window has already deleted itself the pointer is null and
  // delete does nothing.
  ~RamzelDlgTest() override { delete m_dialog.data(); }
  CRamzelDlg& Open() {
    CRamzelDlg::Parts parts;
    parts.clock = &m_clock;
    parts.send = [this](const UnitRequest& r) {
      if (!SendToUnit(m_unit.lift, RamzelLogic::kHeader, std::span(&r, 1))) return false;
      // The count is raised before the comparison, so the default -1 never matches. The cancel
      // comes after the request went out but before its answer is dispatched.
      if (r.kind == 58 && r.subkind == 15 && ++m_nvramSends == m_cancelAt) m_dialog->Logic().Cancel();
      std::size_t at = 1;
      CMesLU mes;
      // MesAt moves the position on, so each message of the packet just sent gets its turn; one
      // the model leaves unanswered dispatches nothing.
      while (m_unit.net.sent.back().MesAt(at, mes))
        if (auto answer = m_model.Answer(mes)) m_registry.DispatchPacket(40, Packet({Block(*answer)}));
      return true;
    };
    parts.mayLoad = [] { return true; };
    parts.ask = [this](const std::wstring& q) {
      m_questions.push_back(q);
      return m_yes;
    };
    parts.errorBox = [this](const std::wstring& text) { m_boxes.push_back(text); };
    parts.log = [this](const std::wstring& line) { m_log.push_back(line); };
    parts.choose = [this](const std::wstring& title, const std::filesystem::path& start, const std::wstring&,
                          bool save) -> std::optional<std::filesystem::path> {
      m_chosen.push_back(title);
      // A save accepts the proposed path; a load gets whatever the test put in m_loadFrom before
      // the click.
      return save ? start : m_loadFrom;
    };
    parts.folder = m_dir;
    m_dialog = new CRamzelDlg(m_unit.lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  bool Idle() {
    return WaitFor(
        [this] {
          // The caption is checked too, so Idle holds only when the save button is both enabled
          // and back to its resting text. The null check comes first because the window may delete
          // itself during the wait.
          return m_dialog && !m_dialog->Logic().Running() && m_dialog->SaveButton()->isEnabled() &&
                 m_dialog->SaveButton()->text() == QStringLiteral("Сохранить NVRAM в файл");
        },
        10000);
  }
  std::string Image() const { return {m_model.nvram.begin(), m_model.nvram.end()}; }

  UnitLift m_unit;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  peers::UnitModel m_model{peers::UnitIdentity{.type = 2, .variant = 14}};
  EventClock m_clock;
  // Becomes null when the dialog is deleted, which is how a test sees that the window has gone.
  QPointer<CRamzelDlg> m_dialog;
  std::filesystem::path m_dir, m_loadFrom;
  bool m_yes = true;
  int m_nvramSends = 0, m_cancelAt = -1;  // the worker cancels as this request goes
  std::vector<std::wstring> m_questions, m_boxes, m_log, m_chosen;
};

void Shot(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

TEST_F(RamzelDlgTest, SavesTheUnitsNvramAndLoadsItBack) {
  CRamzelDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(dlg.windowTitle().toStdWString(), dlg.Logic().Title());
  EXPECT_NE(dlg.windowTitle().indexOf(QStringLiteral("1.2.3")), -1);
  EXPECT_TRUE(dlg.LoadButton()->isEnabled());
  Shot(dlg, "ramzel");

  QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
  ASSERT_TRUE(Idle());
  // The digits agree with the unit: 02 and 14 with the model's type and variant, 123 with the
  // 1.2.3 in the title.
  const auto saved = m_dir / "00003_002_01_005.N0214123";
  EXPECT_EQ(ReadWholeFile(saved), Image());
  EXPECT_TRUE(m_questions.empty());

  const std::string before = Image();
  // Wipes bytes 2 to 63 so that the comparison below can hold only if the load really wrote them
  // back.
  for (std::size_t i = 2; i < 64; ++i) m_model.nvram[i] = 0;
  m_loadFrom = saved;
  QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(dlg.LoadButton()->text(), QStringLiteral("Загрузить NVRAM из файла"));
  EXPECT_EQ(m_chosen, (std::vector<std::wstring>{L"Выбор файла для сохранения прочитанной NVRAM",
                                                 L"Выбор файла для загрузки NVRAM"}));
  // Save and load together leave four lines. This is an ASSERT because the next line indexes the
  // fourth.
  ASSERT_EQ(m_log.size(), 4u);
  EXPECT_TRUE(m_log[3].ends_with(L" КОНЕЦ"));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RamzelDlgTest, AnInactiveTableAsksBeforeASaveAndNoSavesNothing) {
  // A zero in byte 17 makes the table inactive; it is set before Open so that it holds from the
  // first request.
  m_model.nvram[17] = 0;
  m_yes = false;
  CRamzelDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
  // There is no wait after the click, so the question must be asked inside the click handler. The
  // refusal ends the save before a file is even chosen.
  EXPECT_EQ(m_questions, std::vector<std::wstring>{L"NVRAM блока не активна, все равно выгружать ?"});
  EXPECT_TRUE(m_chosen.empty());
  EXPECT_FALSE(dlg.Logic().Running());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "00003_002_01_005.N0214123"));
}

// The operator's cancel ends the transfer; the buttons are his again.
TEST_F(RamzelDlgTest, ACancelledSaveGivesTheButtonsBack) {
  CRamzelDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  // Counted from the requests already sent, so the cancel falls on the third NVRAM request of this
  // save however many the opening needed.
  m_cancelAt = m_nvramSends + 3;
  QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(dlg.LoadButton()->isEnabled());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "00003_002_01_005.N0214123"));
  ASSERT_FALSE(m_log.empty());
  EXPECT_TRUE(m_log.back().ends_with(L" ОТМЕНА"));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RamzelDlgTest, AUnitWithoutNvramWordsIsRefusedAndTheWindowCloses) {
  m_model.identity.capabilities = 0;
  Open();
  // The window deletes itself after the refusal, so the reference from Open is not kept. The
  // registry's zero count then shows that the dialog also signed off.
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }, 10000));
  EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"Устройство не отвечает"});
  EXPECT_EQ(m_registry.Count(), 0u);
}

}  // namespace
}  // namespace vexo::tooldlg::test
