/*
 * Tests two keypad dialogs, one with a chart display and one with a text display, through a shared
 * fixture. No model answers here: a test builds each answer itself, Deliver dispatches it and
 * waits until the dialog has worked it off, and SentRequests shows what the dialog asked. A test
 * first delivers the answer that tells the unit's protocol, then ticks the timer by hand and
 * clears the sent packets, so that later comparisons see only its own clicks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <set>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/SentRequests.h"
#include "console/lifttools/widgets/ServikDlg.h"
#include "console/lifttools/widgets/SvetraDlg.h"
#include "console/lifttools/widgets/tests/WaitFor.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

void Save(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

class Rights : public views::IKeyOwner {
 public:
  // The set starts empty, so a right is refused until a test adds it.
  bool HasLiftRight(int right) const override { return held.count(right) != 0; }
  std::set<int> held;
};

// Values of 6 bits from bytes, three into four, low bits first.
std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& bytes, std::size_t values) {
  std::vector<std::uint8_t> c;
  // Example: 'L', 14, 201 is 76, 14, 201 and gives 76 & 63 = 12, then 1 | 14 << 2 = 57, then 0 | 1
  // << 4 = 16, then 201 >> 2 = 50.
  for (std::size_t g = 0; 4 * g < values; ++g) {
    const auto b = [&](std::size_t i) {
      // Bytes past the end read as 0, so a short input still fills its last group of four.
      return 3 * g + i < bytes.size() ? bytes[3 * g + i] : std::uint8_t{0};
    };
    c.push_back(b(0) & 63);
    c.push_back(static_cast<std::uint8_t>((b(0) >> 6) | ((b(1) & 15) << 2)));
    c.push_back(static_cast<std::uint8_t>((b(1) >> 4) | ((b(2) & 3) << 4)));
    c.push_back(static_cast<std::uint8_t>(b(2) >> 2));
  }
  c.resize(values + 2);  // and the two values the tools do not read
  return c;
}

// Works for a dialog that takes the lift, registry and parts and offers Core and Key, so both
// tools run under the same conditions.
template <class Dialog>
class UnitTool : public ::testing::Test {
 protected:
  ~UnitTool() override { delete m_dialog.data(); }
  Dialog& Open() {
    UnitToolParts parts;
    parts.timers = &m_timers;
    // The deleter does nothing because the rights are a member of the fixture; the shared pointer
    // must not free them.
    parts.rights = std::shared_ptr<const views::IKeyOwner>(&m_rights, [](const views::IKeyOwner*) {});
    parts.errorBox = [this](const std::wstring& text) { m_boxes.push_back(text); };
    m_dialog = new Dialog(m_unit.lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  bool Deliver(const CMesLU& answer) {
    m_registry.DispatchPacket(40, Packet({Block(answer)}));
    // An answer may close the window, so a vanished dialog also ends the wait; it is tested first
    // because Core cannot be reached through a null pointer.
    return WaitFor([this] { return !m_dialog || m_dialog->Core().Queued() == 0; });
  }
  void Click(int key) { QTest::mouseClick(m_dialog->Key(key), Qt::LeftButton); }

  UnitLift m_unit;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  FakeTimers m_timers;
  Rights m_rights;
  std::vector<std::wstring> m_boxes;
  QPointer<Dialog> m_dialog;
};

using Keypad = UnitTool<CServikDlg>;
using Terminal = UnitTool<CSvetraDlg>;

TEST_F(Keypad, ClicksAskTheUnitAndItsAnswersShowOnTheDisplay) {
  CServikDlg& dialog = Open();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tulvix (3:2:1:5) "));
  // Opening the dialog takes link 40, the link Deliver dispatches on; the check at the end sees it
  // given back exactly once.
  EXPECT_EQ(m_console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}}));
  // The 0x08 in the second byte is what this keypad accepts; the next test sends 0x04 there and is
  // refused.
  ASSERT_TRUE(Deliver(Answer(26, 0, {6, 0x08, 0, 1, 0, 0})));
  dialog.Logic().OnTimer(ServikLogic::kTimerTick);
  m_unit.net.sent.clear();

  // Keys of the PC keyboard do nothing, a click asks.
  dialog.Key(2005)->setFocus();
  // Space would normally press a focused Qt button, so the empty list shows that the dialog keeps
  // the keyboard away from its keys.
  QTest::keyClick(dialog.Key(2005), Qt::Key_Space);
  QTest::keyClick(dialog.Key(2005), Qt::Key_7);
  EXPECT_TRUE(m_unit.net.sent.empty());
  Click(2004);
  Click(2005);
  // Two clicks, one request: the pair of keys goes out together.
  EXPECT_EQ(SentRequests(m_unit.net),
            (std::vector<SentRequest>{{8, 58, 14, Tail({0x2D, 0x23, 0x0F, 0x3E}, kTrailer65)}}));

  ASSERT_TRUE(Deliver(Answer(26, 14, Pack({'L', 14, 201, 4, 250, 0}, 8))));
  EXPECT_EQ(dialog.Display()->Text1(), L"L: 7");
  EXPECT_FALSE(dialog.Display()->m_graphic);
  Save(dialog, "servik-display-line");

  // The first byte carries the letter with its top bit set; the display turns graphic and shows a
  // plain D.
  ASSERT_TRUE(Deliver(Answer(26, 14, Pack({0x80 | 'D', 0x0F, 0xF0, 0x55, 0x81, 0}, 8))));
  for (int t = 0; t < 5; ++t) dialog.Logic().OnTimer(ServikLogic::kTimerChart);
  Click(2012);  // bit 12 chosen, nothing asked
  EXPECT_TRUE(dialog.Display()->m_graphic);
  EXPECT_EQ(dialog.Display()->m_letter, L'D');
  EXPECT_EQ(dialog.Display()->m_value, 12);
  // The four bytes after the letter form the row low byte first: 0F F0 55 81 becomes 0x8155F00F.
  EXPECT_EQ(dialog.Display()->m_rows[0], 0x8155F00Fu);
  Save(dialog, "servik-chart");

  // Cleared so that the request sent on closing stands alone in the comparison.
  m_unit.net.sent.clear();
  dialog.close();
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }));
  EXPECT_EQ(SentRequests(m_unit.net),
            (std::vector<SentRequest>{{8, 58, 14, Tail({0x2F, 0x03, 0, 0}, kTrailer0)}}));
  EXPECT_EQ(m_console.calls, (std::vector<std::pair<std::uint32_t, bool>>{{40, true}, {40, false}}));
}

TEST_F(Keypad, AUnitWithoutRmemClosesTheKeypad) {
  Open();
  ASSERT_TRUE(Deliver(Answer(26, 0, {6, 0x04, 0, 1, 0, 0})));
  EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"Протокол RMEM не поддерживается"});
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }));
  // The opening question is the only request: a session that was never accepted is not ended
  // either.
  EXPECT_EQ(SentRequests(m_unit.net), (std::vector<SentRequest>{{8, 58, 0, {}}})) << "no session end";
}

TEST_F(Terminal, ShiftedKeysAndTheDisplay) {
  CSvetraDlg& dialog = Open();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Удаленный терминал (3:2:1:5) "));
  EXPECT_EQ(dialog.Display()->font().pixelSize(), 32);
  EXPECT_EQ(dialog.Key(1005)->font().pixelSize(), 17);
  ASSERT_TRUE(Deliver(Answer(26, 0, {6, 0x04, 0, 1, 0, 0})));
  EXPECT_EQ(dialog.Display()->toPlainText(), QStringLiteral("Подключено\nПротокол MECS"));
  dialog.Logic().OnTimer(SvetraLogic::kTimerTick);
  m_unit.net.sent.clear();

  QTest::keyClick(dialog.Key(1005), Qt::Key_Space);
  EXPECT_TRUE(m_unit.net.sent.empty());
  // The same pair is clicked twice but the requests differ, so 1004 is a toggle: the first 1005
  // goes out shifted, the second plain.
  Click(1004);
  Click(1005);
  Click(1004);
  Click(1005);
  const std::vector<SentRequest> keys{{8, 58, 14, Tail({0x18, 0x01, 0, 0}, kTrailer65)},
                                      {8, 58, 14, Tail({0x37, 0x00, 0, 0}, kTrailer65)}};
  EXPECT_EQ(SentRequests(m_unit.net), keys);

  // 32 characters make two lines of 16, and the control character 0x07 is shown as a dot. Packed,
  // they need 11 groups of three bytes, hence 44 values, with the last byte filled with 0.
  const std::string text = "LIFT 3 STOP\x07   1ENTER CODE:  42 ";
  ASSERT_TRUE(Deliver(Answer(26, 14, Pack({text.begin(), text.end()}, 44))));
  EXPECT_EQ(dialog.Display()->toPlainText(), QStringLiteral("LIFT 3 STOP.   1\nENTER CODE:  42 "));
  Click(1004);
  Save(dialog, "svetra-display");

  m_unit.net.sent.clear();
  dialog.close();
  ASSERT_TRUE(WaitFor([this] { return m_dialog.isNull(); }));
  EXPECT_EQ(SentRequests(m_unit.net),
            (std::vector<SentRequest>{{8, 58, 14, Tail({0x2F, 0x03, 0, 0}, kTrailer0)}}));
}

}  // namespace
}  // namespace vexo::tooldlg::test
