/*
 * Tests the dialog that shows a unit's quality criterion and attempts, measures the channel and
 * writes changed settings to NVRAM. Reads and writes leave through separate hooks, but both end in
 * ToUnit, which has the model answer and dispatches the answers before it returns. A save's
 * outcome arrives as a text in the info or error box, and Saved waits for that. For a unit that
 * falls silent after opening, both the model and the clock must be told, or the waits run to their
 * full length.
 */
#include "console/lifttools/widgets/SonvelDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

// The writes' waits end when their answer is in; a silent unit's at once, each a lost try.
class AnswerClock : public LinkClock {
 public:
  bool Wait(Event& event, std::chrono::milliseconds) override {
    return silent ? event.IsSet() : event.Wait(std::chrono::seconds(10));
  }
  // Atomic, so a test may set it even while Wait is being called on another thread.
  std::atomic<bool> silent{false};
};

// A sixth-generation unit behind the lift's slot: its answers go back through the registry, as
// the link threads hand them on, and reach the dialog on the GUI thread.
class SonvelDlgTest : public ::testing::Test {
 protected:
  ~SonvelDlgTest() override { delete m_dialog.data(); }
  bool ToUnit(std::uint8_t header, const UnitRequest& r) {
    if (!SendToUnit(m_unit.lift, header, std::span(&r, 1))) return false;
    // Counted before the model is asked, so a request that a silent unit ignores still counts as a
    // try.
    if (r.kind == 58 && r.subkind == 15) ++m_nvramSends;
    std::size_t at = 1;
    CMesLU mes;
    while (m_unit.net.sent.back().MesAt(at, mes))
      if (auto answer = m_model.Answer(mes)) m_registry.DispatchPacket(40, Packet({Block(*answer)}));
    return true;
  }
  CSonvelDlg& Open() {
    CSonvelDlg::Parts parts;
    parts.timers = &m_timers;
    parts.clock = &m_clock;
    parts.send = [this](std::uint8_t header, const UnitRequest& r) { return ToUnit(header, r); };
    // Writes go out under one fixed header, while the reads above carry the header passed with
    // each request.
    parts.writeSend = [this](const UnitRequest& r) { return ToUnit(RamzelLogic::kHeader, r); };
    parts.mayTune = [] { return true; };
    parts.ask = [this](const std::wstring& q) {
      m_questions.push_back(q);
      return m_yes;
    };
    parts.errorBox = [this](const std::wstring& text) { m_errors.push_back(text); };
    parts.infoBox = [this](const std::wstring& text) { m_infos.push_back(text); };
    parts.log = [this](const std::wstring& line) { m_log.push_back(line); };
    m_dialog = new CSonvelDlg(m_unit.lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  bool Ready() {
    // An enabled Read button is taken as the sign that the opening exchange is over; clicks on the
    // other controls come after it.
    return WaitFor([this] { return m_dialog && m_dialog->Button(SonvelLogic::kReadButton)->isEnabled(); }, 10000);
  }
  bool Saved() {
    // Not saving is also true before a save begins, so a recorded text is required as well. The
    // texts are not cleared, so this can tell only the first outcome in a test.
    return WaitFor([this] { return m_dialog && !m_dialog->Saving() && (!m_infos.empty() || !m_errors.empty()); },
                   10000);
  }

  UnitLift m_unit;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  peers::UnitModel m_model{peers::UnitIdentity{.type = 12, .capabilities = 0x0C}};
  FakeTimers m_timers;
  AnswerClock m_clock;
  QPointer<CSonvelDlg> m_dialog;
  bool m_yes = true;
  int m_nvramSends = 0;
  std::vector<std::wstring> m_questions, m_errors, m_infos, m_log;
};

// Leaves a picture for a person to look at; no check depends on it, and a failed save of the
// picture goes unnoticed.
void Shot(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

TEST_F(SonvelDlgTest, ReadsMeasuresAndSwitchesTheTestOffInTheUnitsNvram) {
  CSonvelDlg& dlg = Open();
  ASSERT_TRUE(Ready());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Sonvel (3:2:1:5) "));
  EXPECT_EQ(dlg.EditText(SonvelLogic::kCriterionEdit), QStringLiteral("50"));
  EXPECT_EQ(dlg.EditText(SonvelLogic::kAttemptsEdit), QStringLiteral("3"));
  EXPECT_TRUE(dlg.EnabledBox()->isChecked());
  EXPECT_TRUE(dlg.Button(SonvelLogic::kMeasureButton)->isEnabled());
  // Nothing has been changed yet, so there is nothing to save. The button comes on with the first
  // change and goes off again after a successful save.
  EXPECT_FALSE(dlg.Button(SonvelLogic::kSaveButton)->isEnabled());

  // Must be set before the click, since the model answers while the request is being sent. With a
  // single measurement of 64 the average is 64 too.
  m_model.quality.channel = 64;
  QTest::mouseClick(dlg.Button(SonvelLogic::kMeasureButton), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return dlg.EditText(SonvelLogic::kMeasuredEdit) == QStringLiteral("64"); }, 10000));
  EXPECT_EQ(dlg.EditText(SonvelLogic::kAverageEdit), QStringLiteral("64"));
  Shot(dlg, "sonvel");

  // Off: byte 10 becomes 0 once the unit acknowledged it, and only then the result shows.
  QTest::mouseClick(dlg.EnabledBox(), Qt::LeftButton);
  // Clearing the box puts 0 into the criterion field, and that same 0 is what byte 10 holds after
  // the save.
  EXPECT_EQ(dlg.EditText(SonvelLogic::kCriterionEdit), QStringLiteral("0"));
  ASSERT_TRUE(dlg.Button(SonvelLogic::kSaveButton)->isEnabled());
  QTest::mouseClick(dlg.Button(SonvelLogic::kSaveButton), Qt::LeftButton);
  ASSERT_TRUE(Saved());
  EXPECT_EQ(m_model.nvram[10], 0);
  EXPECT_EQ(m_infos, std::vector<std::wstring>{L"Измерения качества канал ГГС запрещены"});
  EXPECT_TRUE(m_questions.empty());
  EXPECT_FALSE(dlg.Button(SonvelLogic::kSaveButton)->isEnabled());
}

TEST_F(SonvelDlgTest, AnInactiveTableIsSwitchedOnFirstWhenTheOperatorAgrees) {
  // Set before Open so that the dialog's first read already finds the table inactive.
  m_model.Set("nvram-active", "0");
  CSonvelDlg& dlg = Open();
  ASSERT_TRUE(Ready());
  EXPECT_FALSE(dlg.EnabledBox()->isChecked()) << "the table is off";
  QTest::mouseClick(dlg.EnabledBox(), Qt::LeftButton);
  m_yes = false;
  // The baseline is taken after opening, so the comparison sees only what the save click itself
  // sends.
  const int before = m_nvramSends;
  QTest::mouseClick(dlg.Button(SonvelLogic::kSaveButton), Qt::LeftButton);
  // Checked straight after the click: the question is asked inside the handler, and a No leaves
  // the change pending with Save still enabled.
  EXPECT_EQ(m_questions.size(), 1u);
  EXPECT_EQ(m_nvramSends, before) << "No writes nothing";
  EXPECT_TRUE(dlg.Button(SonvelLogic::kSaveButton)->isEnabled());

  m_yes = true;
  QTest::mouseClick(dlg.Button(SonvelLogic::kSaveButton), Qt::LeftButton);
  ASSERT_TRUE(Saved());
  // Agreeing leads to two results: byte 17 gets the mark 0x55 that makes the table active, and
  // byte 10 gets the criterion 50.
  EXPECT_EQ(m_model.nvram[17], 0x55);
  EXPECT_EQ(m_model.nvram[10], 50);
  EXPECT_EQ(m_infos,
            std::vector<std::wstring>{L"Разрешены измерения качества канал ГГС и сохранена граница принятия решения"});
}

// The save's writes are waited for: a unit that stops answering gets its five tries, then the
// operator hears so, and may save again.
TEST_F(SonvelDlgTest, AnUnansweredWriteIsReportedAndTheSaveStaysOpen) {
  CSonvelDlg& dlg = Open();
  ASSERT_TRUE(Ready());
  QTest::mouseClick(dlg.EnabledBox(), Qt::LeftButton);
  m_model.Set("silent", "1");
  // With the model alone silent, each of the five tries would wait ten seconds, 50 in all, far
  // beyond the ten that Saved allows.
  m_clock.silent = true;
  const int before = m_nvramSends;
  QTest::mouseClick(dlg.Button(SonvelLogic::kSaveButton), Qt::LeftButton);
  ASSERT_TRUE(Saved());
  // Five sends in total means that the save gives up at the first byte that gets no answer and
  // does not go on to others.
  EXPECT_EQ(m_nvramSends - before, 5);
  EXPECT_EQ(m_errors, std::vector<std::wstring>{L"Нет ответа на запись байта 10"});
  EXPECT_TRUE(m_infos.empty());
  EXPECT_TRUE(dlg.Button(SonvelLogic::kSaveButton)->isEnabled());
}

TEST_F(SonvelDlgTest, ASilentUnitClosesTheWindowAfterItsSpinner) {
  m_model.Set("silent", "1");
  CSonvelDlg& dlg = Open();
  // The spinner's ticks are fed by hand, so the timeout passes without real time. The error is
  // there right after the last tick, while the window's deletion is waited for.
  for (int tick = 0; tick < SonvelLogic::kSpinTicks; ++tick) dlg.Logic().OnTimer(SonvelLogic::kTimerSpin);
  EXPECT_EQ(m_errors, std::vector<std::wstring>{L"Устройство не отвечает"});
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }, 10000)) << "the window is gone";
}

}  // namespace
}  // namespace vexo::tooldlg::test
