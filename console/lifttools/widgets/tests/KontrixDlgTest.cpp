/*
 * Checks a dialog that shows a unit's inputs as labelled indicators, and the way tool dialogs
 * treat keys and let go of their lift. Answers are built by hand and dispatched through the
 * registry; the dialog queues them and takes them up once events are processed. The first answer
 * tells the kind of unit and decides whether the dialog stays open, and the later ones carry the
 * inputs. Console, timers and host are doubles, so a test can read from them which lift was
 * claimed and released.
 */
#include "console/lifttools/widgets/KontrixDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"
#include "console/model/Struct.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

class Host : public IToolDialogHost {
 public:
  void ToolDialogGone() override { ++gone; }
  int gone = 0;
};

void Save(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// The inputs answer: record bit 33 (D26) from flag byte 5 bit 3, the rest as given.
std::vector<std::uint8_t> Inputs(bool d26) {
  // 0x0B and 0x03 differ only in 0x08, bit 3, so two calls with different arguments change D26 and
  // no other input.
  return {0x20, 0x07, 0x15, 0x2A, 0x00, static_cast<std::uint8_t>(d26 ? 0x0B : 0x03), 0x09, 0, 0, 0};
}

class KontrixDlgTest : public ::testing::Test {
 protected:
  ~KontrixDlgTest() override { delete m_dialog.data(); }
  CKontrixDlg& Open() {
    CKontrixDlg::Parts parts;
    parts.host = &m_host;
    parts.timers = &m_timers;
    parts.now = [] { return std::wstring(L"08:15.42"); };
    parts.errorBox = [this](const std::wstring& text) { m_boxes.push_back(text); };
    m_dialog = new CKontrixDlg(m_lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  // Through the registry, as a link thread hands it on; true once the dialog has taken it.
  bool Deliver(const CMesLU& answer) {
    // The queue length is compared right after dispatching, before events are processed, so a rise
    // of one proves that the dialog accepted the answer. One it ignores gives false at once
    // instead of a wait.
    const std::size_t before = m_dialog ? m_dialog->Core().Queued() : 0;
    m_registry.DispatchPacket(40, Packet({Block(answer)}));
    if (!m_dialog || m_dialog->Core().Queued() != before + 1) return false;
    // A vanished dialog counts as success too, since an answer may be the one that closes it.
    return WaitFor([this] { return !m_dialog || m_dialog->Core().Queued() == 0; });
  }
  QString Text(int control) { return m_dialog->Indicator(control)->text(); }

  UnitLift m_unit;
  // Bound to a part of m_unit, which must therefore stay declared above it.
  CLift& m_lift = m_unit.lift;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  FakeTimers m_timers;
  Host m_host;
  std::vector<std::wstring> m_boxes;
  QPointer<CKontrixDlg> m_dialog;
};

TEST_F(KontrixDlgTest, ShowsTheInputsAndSwitchesTheLabelsByD26) {
  CKontrixDlg& dialog = Open();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kontrix - Ленина,5,Подъезд 1 (3:2:1:5)"));
  // Opening claims lift 40 at the console once and sends a single packet.
  EXPECT_EQ(m_console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}}));
  EXPECT_EQ(m_unit.net.sent.size(), 1u);
  // The label before the first answer has one letter more than the one D26 brings later on, so the
  // two expected strings are not interchangeable.
  EXPECT_EQ(Text(1203), QStringLiteral("Д25 - Пересброс Б.Л."));

  // A first byte of 6 is accepted as the right kind of unit; the next test sends 14 and is
  // refused.
  ASSERT_TRUE(Deliver(Answer(26, 0, {6, 0, 0, 0, 0, 0})));
  ASSERT_TRUE(Deliver(Answer(28, 2, Inputs(false))));
  // Control numbers run with the inputs, as 1178 plus the input's number: 1179 is D1, 1203 is D25
  // and 1211 is D33.
  EXPECT_EQ(Text(1179), QStringLiteral("Фаза 1 (После главного автомата) - D1"));
  EXPECT_EQ(Text(1203), QStringLiteral("D25"));
  EXPECT_EQ(Text(1211), QStringLiteral("Д33 - Лифт неисправен"));
  EXPECT_EQ(dialog.TimeText(), QStringLiteral("08:15.42"));
  // Byte 0 bit 5 is D33, byte 1 bits 0 to 2 are D34, D35 and D1; byte 2 bit 0 is D5.
  EXPECT_TRUE(dialog.Indicator(1211)->isChecked());
  EXPECT_TRUE(dialog.Indicator(1213)->isChecked());
  EXPECT_TRUE(dialog.Indicator(1179)->isChecked());
  // 1182 is D4. It follows D1 to D3 in byte 1, so it sits at bit 5, which 0x07 leaves clear.
  EXPECT_FALSE(dialog.Indicator(1182)->isChecked());
  EXPECT_TRUE(dialog.Indicator(1183)->isChecked());
  Save(dialog, "kontrix-d-labels");

  ASSERT_TRUE(Deliver(Answer(28, 2, Inputs(true))));
  EXPECT_EQ(Text(1179), QStringLiteral("Фаза1 Г.П - Д1"));
  EXPECT_EQ(Text(1203), QStringLiteral("Д25 - Переброс Б.Л."));
  EXPECT_TRUE(dialog.Indicator(1204)->isChecked());
  Save(dialog, "kontrix-cyrillic-labels");

  // The operator's click is not the unit's word.
  drivlift::CFlagOutDWT* flag = dialog.Indicator(1180);
  const bool was = flag->isChecked();
  // The click lands inside the widget, 5 pixels from its right edge at half height.
  QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(flag->width() - 5, flag->height() / 2));
  EXPECT_EQ(flag->isChecked(), was);
}

TEST_F(KontrixDlgTest, AWrongUnitClosesTheDialogWhichLetsGoOfItsLift) {
  Open();
  ASSERT_TRUE(Deliver(Answer(26, 0, {14, 0, 0, 0, 0, 0})));
  EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"Лифтовой блок не ДВТ"});
  // The dialog deletes itself while events run, so its end is awaited before the release of the
  // lift is checked.
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }));
  EXPECT_EQ(m_console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}, {40, false}}));
  EXPECT_EQ(m_registry.Count(), 0u);
  EXPECT_EQ(m_host.gone, 1);
}

// A tool that filters keys: nothing typed reaches its controls and neither Enter nor Escape
// closes it; a dialog without the filter closes on Escape.
class KeyedTool : public CToolDialog {
 public:
  KeyedTool(ToolRegistry& registry, bool filter) : CToolDialog(registry, nullptr) {
    m_edit = new QLineEdit(this);
    if (filter) FilterAllKeys();
  }
  // Detaches while the object is still a whole KeyedTool, before the base destructor starts.
  ~KeyedTool() override { Detach(); }
  QLineEdit* m_edit;
};

TEST(ToolDialogKeys, TheFilterSwallowsEveryKey) {
  FakeConsole console;
  ToolRegistry registry(console);
  for (const bool filter : {true, false}) {
    SCOPED_TRACE(filter ? "filtered" : "plain");
    QPointer<KeyedTool> tool = new KeyedTool(registry, filter);
    tool->show();
    tool->m_edit->setFocus();
    QTest::keyClicks(tool->m_edit, QStringLiteral("ab"));
    QTest::keyClick(tool->m_edit, Qt::Key_Return);
    EXPECT_EQ(tool->m_edit->text(), filter ? QString() : QStringLiteral("ab"));
    // Return closes neither kind; only Escape tells them apart.
    EXPECT_TRUE(tool->isVisible());
    QTest::keyClick(tool->m_edit, Qt::Key_Escape);
    // The plain dialog is hidden by now but not yet deleted, so the pointer can still be used; the
    // deletion comes during the wait below.
    EXPECT_EQ(tool->isVisible(), filter);
    // With Escape swallowed, the filtered dialog has to be closed by a direct call, or the wait
    // for its end would fail.
    if (filter) tool->OnCancel();
    EXPECT_TRUE(WaitFor([&] { return tool.isNull(); }));
  }
}

}  // namespace
}  // namespace vexo::tooldlg::test
