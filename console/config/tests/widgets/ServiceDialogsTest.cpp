/*
 * Runs the two service dialogs, the request and the structure, against an HTTP test peer and
 * checks the bytes it received, the recorded shell events and boxes, and the enabled buttons. Send
 * starts a worker, and the dialog closes itself when that ends, so a test must keep running the
 * GUI thread's events while it waits. The order is fixed: start the peer, aim the settings at it,
 * build the dialog with Env(), show it, press Send and wait for it to vanish. The fixture's states
 * are shared by the requests, whose posted text depends on them.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "console/config/tests/ServiceTestSupport.h"
#include "console/config/widgets/ServiceRequest.h"
#include "console/config/widgets/ServiceStructure.h"

using namespace servicetest;
using porttest::HttpPeer;

namespace {

// Runs the GUI thread's events until the condition holds.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  // The condition is tested before the clock, so one that already holds succeeds at once. Running
  // out of time gives false instead of a hang, and callers assert on it.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents returns at once when nothing is pending; the pause keeps the loop from taking
    // a whole core from the worker.
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Sent straight to the window, so a focused combo or button cannot take the key first and the
// dialog's own handling is tested.
void Press(QWidget& window, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &press);
}

// Compared as a whole, so one check covers all three buttons at each stage.
struct Buttons {
  bool send, abort, cancel;
  bool operator==(const Buttons&) const = default;
};
Buttons Enabled(const vexo::ServiceDialog& d) {
  return {d.SendButton()->isEnabled(), d.AbortButton()->isEnabled(), d.CancelButton()->isEnabled()};
}
constexpr Buttons kIdle{true, false, true};
// While the worker runs, Abort is the one way out.
constexpr Buttons kWorking{false, true, false};
// Holds from the press of Abort until the worker closes the dialog, so a second abort or a new
// send cannot be started in between.
constexpr Buttons kAborted{false, false, false};

class ServiceDialogs : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    // Of these five, 25, 27 and 28 must not appear in a request; 5 and 24 stay in this order and
    // the car's state follows them.
    m_states.records = {
        {5, L"Авария"}, {25, L"Режим 25"}, {27, L"Режим 27"}, {28, L"Режим 28"}, {24, L"Двери"}};
    m_states.car = L"Кабина между этажами";
  }
};

}  // namespace

// The reason list must not be open right after show() but has to appear by itself, no sooner than
// 190 ms and within 5 s.
TEST_F(ServiceDialogs, RequestOpensIdleWithTheStandardReasonsAndOpensTheListByItself) {
  vexo::CServiceRequest dialog(m_root, *m_lift, Env());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Формирование заявки на"));
  EXPECT_EQ(dialog.SendButton()->text(), QStringLiteral("Послать заявку"));
  ASSERT_EQ(dialog.Reasons()->count(), 13);
  EXPECT_EQ(dialog.Reasons()->itemText(0),
            QStringLiteral("1.Освобождение пассажира, заблокированного в лифте"));
  EXPECT_EQ(dialog.Reasons()->itemText(12),
            QStringLiteral("13.Устранение мелких (незначительных) неисправностей"));
  EXPECT_EQ(dialog.FaultTexts(), (std::vector<std::wstring>{L"Авария", L"Двери", L"Кабина между этажами"}));
  EXPECT_EQ(Enabled(dialog), kIdle);
  EXPECT_EQ(dialog.Progress()->maximum(), 30);

  QElapsedTimer clock;
  clock.start();
  dialog.show();
  EXPECT_FALSE(dialog.Reasons()->view()->isVisible());
  ASSERT_TRUE(SpinUntil([&] { return dialog.Reasons()->view()->isVisible(); }, 5s));
  EXPECT_GE(clock.elapsed(), 190);
  Screenshot(dialog, "ServiceRequest.png");
  // The popup list is a window of its own, so a grab of the dialog does not contain it.
  Screenshot(*dialog.Reasons()->view()->window(), "ServiceRequestReasons.png");
  dialog.Reasons()->hidePopup();

  // Idle, the dialog ends as cancelled.
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A working peer is in place, so the lack of a send can only come from the empty reason.
TEST_F(ServiceDialogs, AnEmptyReasonIsRefusedAndNothingStarts) {
  HttpPeer peer({"--status", "HTTP/1.1 200 OK"});
  AimAt(peer);
  vexo::CServiceRequest dialog(m_root, *m_lift, Env());
  dialog.show();
  dialog.Reasons()->setEditText(QString());
  dialog.SendButton()->click();
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"Значение не задано"});
  EXPECT_FALSE(dialog.Working());
  EXPECT_EQ(Enabled(dialog), kIdle);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(Logged("Send:"));
}

// Repeats the post for each status the peer can answer with; the outcome shows in the journal
// event, not in the dialog's result.
TEST_F(ServiceDialogs, RequestIsPostedWithoutTheLeftOutStatesAndJournalled) {
  for (const auto& c : kOutcomes) {
    SCOPED_TRACE(c.name);
    HttpPeer peer({"--status", c.status});
    AimAt(peer);
    vexo::CServiceRequest dialog(m_root, *m_lift, Env());
    dialog.show();
    dialog.Reasons()->setCurrentIndex(1);
    dialog.SendButton()->click();
    // Already true when click() returns, before any event has run, so a second click could not
    // start another worker.
    EXPECT_TRUE(dialog.Working());
    EXPECT_EQ(Enabled(dialog), kWorking);
    ASSERT_TRUE(SpinUntil([&] { return !dialog.isVisible(); }));
    // The dialog ends as rejected after a successful post too; a caller cannot tell the outcome
    // from it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    const std::string posted = Received(peer);
    // One unbroken string, which checks the order of the three states and that nothing stands
    // between them.
    EXPECT_NE(posted.find(vexo::ToUtf8(L"<Status Name=\"Авария\"/><Status Name=\"Двери\"/>"
                                       L"<Status Name=\"Кабина между этажами\"/>")),
              std::string::npos);
    EXPECT_EQ(posted.find("Режим"), std::string::npos);
    ASSERT_FALSE(m_shell.Events().empty());
    // The shell keeps the events of earlier rounds, so the last one belongs to this case. Index 1
    // in the combo is the reason numbered 2.
    EXPECT_EQ(m_shell.Events().back(),
              (RecordingShell::Event{3, c.code, 40, 44, c.text + L" - 2.Устранение неисправностей лифта"}));
  }
}

// The peer takes the request and never answers, which holds the worker in its wait until Abort.
TEST_F(ServiceDialogs, AbortDisablesEveryButtonAndTheWorkerClosesTheDialog) {
  HttpPeer silent({"--silent"});
  AimAt(silent);
  vexo::CServiceRequest dialog(m_root, *m_lift, Env());
  dialog.show();
  dialog.SendButton()->click();
  // Once the peer has the request, the worker is past sending, and the abort meets it while it
  // waits for the reply.
  ASSERT_FALSE(Received(silent).empty());
  // The bar counts the seconds of the wait.
  ASSERT_TRUE(SpinUntil([&] { return dialog.Progress()->value() >= 1; }, 5s));

  // While the worker runs, neither closing nor the keys end the dialog.
  dialog.reject();
  Press(dialog, Qt::Key_Escape);
  Press(dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Enabled(dialog), kWorking);

  dialog.AbortButton()->click();
  EXPECT_EQ(Enabled(dialog), kAborted);
  Screenshot(dialog, "ServiceRequestAborted.png");
  ASSERT_TRUE(SpinUntil([&] { return !dialog.isVisible(); }));
  // The whole list is compared: an aborted request leaves exactly one event, with the refusal text
  // and the reason that was current.
  EXPECT_EQ(m_shell.Events(),
            (std::vector<RecordingShell::Event>{
                {3, 10, 40, 44, kRefused + L" - " + dialog.Reasons()->itemText(0).toStdWString()}}));
}

// Unlike a request, the structure reports its outcome in a message box, with an icon that differs
// between success and failure.
TEST_F(ServiceDialogs, StructureIsPostedAndItsOutcomeShown) {
  struct Case {
    const char* name;
    const char* status;
    RecordingShell::Box box;
  };
  const Case cases[] = {
      {"sent", "HTTP/1.1 200 OK", {L"Структура послана успешно", vexo::ServiceBoxIcon::Information}},
      {"refused",
       "HTTP/1.1 500 Internal Server Error",
       {L"Структура послать не удалось", vexo::ServiceBoxIcon::Exclamation}}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpPeer peer({"--status", c.status});
    AimAt(peer);
    vexo::CServiceStructure dialog(m_root, Env());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Послать структуру в службу обслуживания"));
    EXPECT_EQ(dialog.SendButton()->text(), QStringLiteral("Послать"));
    dialog.show();
    EXPECT_EQ(Enabled(dialog), kIdle);
    if (first) Screenshot(dialog, "ServiceStructure.png");
    first = false;
    dialog.SendButton()->click();
    EXPECT_EQ(Enabled(dialog), kWorking);
    ASSERT_TRUE(SpinUntil([&] { return !dialog.isVisible(); }));
    EXPECT_NE(Received(peer).find("ContentType=\"structure\""), std::string::npos);
    ASSERT_FALSE(m_shell.Boxes().empty());
    // Boxes pile up over the cases, so the last one is this case's.
    EXPECT_EQ(m_shell.Boxes().back(), c.box);
  }
}
