/*
 * Runs a firmware page dialog against a modelled unit, from reading the pages to loading an image,
 * activating it and cancelling. A request leaves the dialog through Parts::send and reaches the
 * unit model, whose answer is dispatched through the registry and comes back to the dialog. The
 * questions, boxes, file choice and menu are lambdas that record what they were given or return a
 * value the test has set, so such values must be in place before the action that uses them.
 * Holding back one fragment's answer freezes a load midway, which lets a test look at the busy
 * state.
 */
#include "console/lifttools/widgets/FlasmoDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <fstream>
#include <mutex>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

// An answer's wait and the 2-s check end when their event is set; the sleeps and the cancel's
// steps do not wait.
class EventClock : public LinkClock {
 public:
  // The timeout only tells the waits apart. The 10 s and 3 s are upper limits, reached only when
  // the event is never set, so a passing test does not spend them.
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    if (timeout == CFlasmoPage::kAnswerMs) return event.Wait(std::chrono::seconds(10));
    if (timeout == CFlasmoPage::kCheckMs) return event.Wait(std::chrono::seconds(3));
    return event.IsSet();
  }
};

// The unit's answers go back through the registry, as the link threads hand them on, and reach
// the dialog on the GUI thread. A fragment's answer may be held back.
class FlasmoDlgTest : public ::testing::Test {
 protected:
  FlasmoDlgTest() {
    // A directory per test name keeps tests that run side by side apart, and clearing it removes
    // what an earlier run left.
    m_dir = std::filesystem::path(VEXO_BINARY_DIR) / "flasmo-dlg" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    setenv("VEXO_HOME", m_dir.c_str(), 1);
    // 0x18 sets bits 3 and 4. The test of a unit without IAP uses 0x08, so bit 4 (0x10) is the one
    // that makes the difference.
    m_model.identity.capabilities = 0x18;
    // The model counts pages from 0 and Controls() shows them from 1, so this is the page of
    // Controls(2). In this state it reads as empty and offers loading.
    m_model.iap.pages[1].state = 0x55;
  }
  ~FlasmoDlgTest() override {
    // The dialog uses the clock, the registry and lambdas that capture this fixture, so it has to
    // go before the members do. If it has already closed itself, the QPointer is null and the
    // delete does nothing.
    delete m_dialog.data();
    unsetenv("VEXO_HOME");
  }
  CFlasmoDlg& Open() {
    CFlasmoDlg::Parts parts;
    parts.clock = &m_clock;
    parts.send = [this](std::span<const UnitRequest> r) {
      if (!SendToUnit(m_unit.lift, FlasmoLogic::kHeader, r)) return false;
      std::lock_guard lock(m_mutex);
      std::size_t at = 1;
      CMesLU mes;
      // The loop has no step of its own: MesAt moves the position on and returns false after the
      // last message. One packet can thus give several codes and several answers.
      while (m_unit.net.sent.back().MesAt(at, mes)) {
        // The low five bits are recorded for subkind 17, so a fragment message, 0x24, counts as 4.
        // Other messages become -1, which keeps their place in the order.
        m_codes.push_back(mes.Subkind() == 17 ? mes.DataAt(0) & 0x1F : -1);
        auto answer = m_model.Answer(mes);
        if (!answer) continue;
        const CPackLU packet = Packet({Block(*answer)});
        if (mes.Subkind() == 17 && mes.DataAt(0) == 0x24 && mes.DataAt(2) == m_holdAt) {
          m_held = packet;
          // Set after the packet is stored, so a test that sees the flag can rely on m_held being
          // complete.
          m_holding = true;
          continue;
        }
        m_registry.DispatchPacket(40, packet);
      }
      return true;
    };
    parts.mayChange = [] { return true; };
    parts.log = [this](const std::wstring& line) { m_log.push_back(line); };
    parts.ask = [this](const std::wstring& q) {
      m_questions.push_back(q);
      return m_yes;
    };
    parts.info = [this](const std::wstring& text) { m_infos.push_back(text); };
    parts.errorBox = [this](const std::wstring& text) { m_boxes.push_back(text); };
    parts.choose = [this](const std::wstring& title, const std::filesystem::path& folder,
                          const std::wstring& filter) -> std::optional<std::filesystem::path> {
      m_chosen.push_back(title + L"|" + folder.wstring() + L"|" + filter);
      return m_image;
    };
    parts.menu = [this](int) { return m_menuCommand; };
    parts.folder = m_dir;
    m_dialog = new CFlasmoDlg(m_unit.lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  QString Text(QLineEdit* e) const { return e ? e->text() : QString(); }
  bool Idle() {
    return WaitFor([this] {
      // An idle engine alone could also mean that the answer is not on screen yet, hence the field
      // as well; 42 is the model's hardware number in decimal. The other pages may still be
      // loading, so tests wait for those separately.
      return m_dialog && !m_dialog->Logic().Engine(0).Busy() && Text(m_dialog->Controls(0).hardware) == "42";
    });
  }
  void Release() {
    m_holding = false;
    // The hold is lifted before the answer goes out, because that answer sets off further
    // fragments, which must pass through.
    m_holdAt = -1;
    m_registry.DispatchPacket(40, m_held);
  }
  std::filesystem::path Image(std::size_t bytes) {
    const auto path = m_dir / "new.B2A";
    const auto image = peers::IapImage(0x2A, 9, "NEW-2", bytes);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the dialog can open it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return path;
  }

  std::mutex m_mutex;
  UnitLift m_unit;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  peers::UnitModel m_model{peers::UnitIdentity{.type = 2, .variant = 14}};
  EventClock m_clock;
  QPointer<CFlasmoDlg> m_dialog;
  std::filesystem::path m_dir;
  std::optional<std::filesystem::path> m_image;
  bool m_yes = true;
  int m_menuCommand = 0;
  std::atomic<int> m_holdAt{-1};
  std::atomic<bool> m_holding{false};
  CPackLU m_held;
  std::vector<int> m_codes;
  std::vector<std::wstring> m_log, m_questions, m_infos, m_boxes, m_chosen;
};

void Shot(QWidget& window, const char* name) {
  const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
  QDir().mkpath(dir);
  window.grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

TEST_F(FlasmoDlgTest, ShowsThePagesAndLoadsAnImageFragmentByFragment) {
  CFlasmoDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(WaitFor([&] { return Text(dlg.Controls(2).length) == "Пусто"; }));
  EXPECT_EQ(dlg.windowTitle().toStdWString(), dlg.Logic().Caption());
  EXPECT_NE(dlg.windowTitle().indexOf(QStringLiteral("v1.2.3 User NVRAM")), -1);
  EXPECT_TRUE(dlg.Controls(1).flag->isChecked());
  EXPECT_EQ(Text(dlg.Controls(1).text), "LIFT-1");
  EXPECT_EQ(dlg.Controls(1).button->text(), "Нет действий");
  EXPECT_EQ(dlg.Controls(2).button->text(), "Загрузить");
  EXPECT_EQ(dlg.Controls(3).button->text(), "Очистить");
  EXPECT_EQ(Text(dlg.Controls(3).length), "Мусор");
  EXPECT_FALSE(dlg.Controls(4).button->isEnabled());
  EXPECT_EQ(dlg.Controls(4).button->text(), "Отсутствует");
  EXPECT_TRUE(dlg.Controls(0).button->isEnabled());
  EXPECT_TRUE(dlg.RefreshButton()->isEnabled());
  Shot(dlg, "flasmo-idle");

  m_image = Image(2048);
  // The 2048 bytes go out as 64 fragments of 32 bytes. Fragments count from 0, so holding number
  // 20 stops the display at the 21st of 64.
  m_holdAt = 20;
  QTest::mouseClick(dlg.Controls(2).button, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return m_holding && Text(dlg.Controls(2).length) == "фр. 21/64"; }));
  EXPECT_EQ(dlg.Controls(2).button->text(), "Отменить");
  EXPECT_TRUE(dlg.Controls(2).button->isEnabled());
  EXPECT_EQ(Text(dlg.Controls(2).hardware), "**************");
  Shot(dlg, "flasmo-loading");
  Release();
  ASSERT_TRUE(
      WaitFor([&] { return !dlg.Logic().Engine(2).Busy() && Text(dlg.Controls(2).text) == "NEW-2"; }));
  EXPECT_EQ(Text(dlg.Controls(2).length), "2048");
  EXPECT_EQ(dlg.Controls(2).button->text(), "Меню");
  EXPECT_EQ(m_model.iap.fragments, 64);
  EXPECT_EQ(m_chosen, std::vector<std::wstring>{L"Выбор файла образа загружаемой микропрограммы|" +
                                                m_dir.wstring() + L"|Образы микропрограмм (*.B2A)"});
  ASSERT_EQ(m_log.size(), 2u);
  EXPECT_TRUE(m_log[1].ends_with(L" КОНЕЦ"));
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(dlg.StatusBox()->toPlainText().isEmpty());

  // Escape leaves the window open.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(m_dialog.isNull());
}

TEST_F(FlasmoDlgTest, AUnitWithoutIapSaysSoAndKeepsEveryPageButtonDisabled) {
  // Changed before Open(), as the dialog questions the unit without further prompting from the
  // test.
  m_model.identity.capabilities = 0x08;
  CFlasmoDlg& dlg = Open();
  ASSERT_TRUE(WaitFor([&] { return !dlg.StatusBox()->toPlainText().isEmpty(); }));
  EXPECT_EQ(dlg.StatusBox()->toPlainText(), "Устройство не поддерживает IAP или не отвечает");
  for (int p = 0; p <= 8; ++p) EXPECT_FALSE(dlg.Controls(p).button->isEnabled()) << p;
  // Called directly, since a mouse click on a disabled button would not reach the handler.
  dlg.OnPageButton(1);
  EXPECT_EQ(m_infos, std::vector<std::wstring>{L"Страница отсутствует в устройстве"});
  EXPECT_TRUE(dlg.StatusBox()->toPlainText().isEmpty()) << "a page button clears the box";
}

TEST_F(FlasmoDlgTest, TheMenuActivatesAfterTheNvramQuestion) {
  // Page 2 becomes a copy of page 1, so it holds a firmware and its button offers the menu instead
  // of loading.
  m_model.iap.pages[1] = m_model.iap.pages[0];
  CFlasmoDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(WaitFor([&] { return dlg.Controls(2).button->text() == "Меню"; }));
  m_menuCommand = FlasmoLogic::kCmdActivate;
  m_yes = false;
  dlg.OnPageButton(2);
  ASSERT_EQ(m_questions.size(), 1u);
  EXPECT_NE(m_questions[0].find(L"продолжить активацию микропрограммы ?"), std::wstring::npos);
  EXPECT_FALSE(dlg.Logic().Engine(2).Busy()) << "No ends it";
  m_yes = true;
  dlg.OnPageButton(2);
  ASSERT_TRUE(WaitFor([&] { return !dlg.Logic().Engine(2).Busy() && dlg.Controls(2).flag->isChecked(); }));
  EXPECT_EQ(m_model.iap.active, 2);
  // Page 1 had no actions while it was the active page; now that page 2 is active, it gets the
  // menu.
  EXPECT_EQ(dlg.Controls(1).button->text(), "Меню");
}

TEST_F(FlasmoDlgTest, ClosingDuringALoadCancelsItAndAsksThePageState) {
  CFlasmoDlg& dlg = Open();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(WaitFor([&] { return dlg.Controls(2).button->text() == "Загрузить"; }));
  m_image = Image(2048);
  // This answer is never released, so the load cannot finish by itself and is still running when
  // the window closes.
  m_holdAt = 5;
  dlg.OnPageButton(2);
  ASSERT_TRUE(WaitFor([&] { return m_holding.load(); }));
  m_yes = false;
  dlg.OnPageButton(2);
  EXPECT_EQ(m_questions, std::vector<std::wstring>{L"Отменить операцию ?"});
  EXPECT_TRUE(dlg.Logic().Engine(2).Busy()) << "No leaves it running";
  {
    std::lock_guard lock(m_mutex);
    // Forgets the codes of the load so far, leaving only what closing sends. A fragment sent after
    // this would show up as a 4 in the list below.
    m_codes.clear();
  }
  // m_yes is still false here, yet the load is cancelled and the window goes.
  dlg.close();
  ASSERT_TRUE(WaitFor([&] { return m_dialog.isNull(); }));
  std::lock_guard lock(m_mutex);
  EXPECT_EQ(m_codes, (std::vector<int>{-1, -1, -1, 6, 2})) << "the prelude, the update, the descriptor";
  ASSERT_EQ(m_log.size(), 2u);
  EXPECT_TRUE(m_log[1].ends_with(L" ОТМЕНА"));
  EXPECT_EQ(m_registry.Count(), 0u);
}

}  // namespace
}  // namespace vexo::tooldlg::test
