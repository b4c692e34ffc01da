/*
 * Runs the terminal device list dialog offscreen against a simulated unit in another process, or
 * against a bound socket that never answers. Answers reach the dialog through its frame queue
 * followed by a posted message, so a test has to run the event loop before it looks at the list.
 * Time is driven by a test clock: the waiting seconds pass only when a test ticks it. Closing,
 * whether by the user, a refusal, a timeout or a lost link, must also stop the link's threads.
 */
#include "console/config/widgets/DialListTerm.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTableWidgetItem>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "common/link/netdoc/DevTypes.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "console/config/tests/ListTermTestSupport.h"
#include "console/config/widgets/ListTerm.h"
#include "platform/net/Socket.h"

namespace {

using listterm::Answer;
using listterm::DrivenListClock;
using listterm::Refusal;
using logtest::ShownErrors;
using vexo::test::Line;
using vexo::test::UnitSimProcess;

// The bare title, as it stands before the unit answers; waiting adds a dot for each second, an
// answer the unit's type and version.
const QString kTitle = QStringLiteral("Оконечные устройста ЛБ 4321");

// Runs the GUI thread's events until the condition holds (states that the link threads reach).
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The deadline uses the real clock, not the driven one, because it bounds the work of real
  // threads and of the simulator process.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Reached only after the condition has just failed, so a state that arrives in the last round
    // still counts as success.
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
void Pump() { QApplication::processEvents(); }

// The frame of an answer as the simulator's send command takes it: frame bytes 13 to 28.
std::string AnswerHex(int type, int major, int minor, int build) {
  char buf[64];
  // Sixteen bytes in all: two zeros, the type, ten zeros, then major, minor and build. Type 15
  // with version 2.0.11 gives 00000F, ten zero bytes and 02000B. Each value must fit one byte, or
  // the later fields shift.
  std::snprintf(buf, sizeof buf, "0000%02X00000000000000000000%02X%02X%02X", type, major, minor, build);
  return buf;
}

std::vector<QStringList> Rows(const CListTerm& list) {
  std::vector<QStringList> rows;
  for (int r = 0; r < list.rowCount(); ++r) {
    QStringList row;
    // A cell without an item reads as an empty text, so each row has as many entries as the table
    // has columns.
    for (int c = 0; c < list.columnCount(); ++c)
      row << (list.item(r, c) ? list.item(r, c)->text() : QString());
    rows.push_back(row);
  }
  return rows;
}

// The client area under a strip with the window title, which offscreen windows have no frame for.
void SaveScreenshot(QWidget& window, const std::string& name) {
  const QPixmap client = window.grab();
  // The strip is as high as one line of text plus 10 pixels; the client picture is drawn below it,
  // so the image is higher than the window by that much.
  const int strip = window.fontMetrics().height() + 10;
  QImage image(client.width(), client.height() + strip, QImage::Format_RGB32);
  image.fill(QColor(0xD8, 0xE4, 0xF0));
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(6, 0, client.width() - 12, strip), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, strip, client);
  // The painter has to let go of the image before it is saved.
  painter.end();
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(image.save(QString::fromStdString((dir / name).string())));
}

class DialListTermTest : public logtest::LogFolder {
 protected:
  void SetUp() override {
    logtest::LogFolder::SetUp();
    m_log = std::make_unique<LogFile>(m_dir);
  }
  void TearDown() override {
    // The dialog works with the log it was given by reference, so it goes first, and the log goes
    // before the base class ends the folder.
    m_dialog.reset();
    m_log.reset();
    logtest::LogFolder::TearDown();
  }
  CDialListTerm& Open(const ListTermParams& params) {
    // The dialog gets the fixture's clock, so its pauses and ticks show up in m_clock.m_events and
    // no test waits for real seconds.
    m_dialog = std::make_unique<CDialListTerm>(params, *m_log, nullptr, &m_clock);
    m_dialog->show();
    Pump();
    return *m_dialog;
  }
  // Frames handed over as the receiver hands them: into the queue, then the message.
  void Deliver(std::initializer_list<CPackV7> frames) {
    // All frames are queued before the single message, so one message has to be enough for the
    // dialog to take several frames.
    for (const auto& f : frames) m_dialog->Session().Frames().Put(f);
    m_dialog->Post(vexo::kMsgFramesV7, 0, 0);
    Pump();
  }
  bool Closed() {
    return PumpUntil([&] { return !m_dialog->isVisible(); }) && m_dialog->result() == QDialog::Rejected;
  }
  // A unit that hears the requests and never answers.
  ListTermParams Silent() {
    EXPECT_FALSE(m_silent.Open().Failed());
    // Port 0 lets the system choose a free port, which is then read back for the lift's
    // parameters. The socket is a member so that the port stays taken while the dialog sends to
    // it.
    EXPECT_FALSE(m_silent.Bind(vexo::SockAddrV4::Loopback(0)).Failed());
    return listterm::LiftAt(m_silent.LocalAddress()->Port());
  }

  std::unique_ptr<LogFile> m_log;
  DrivenListClock m_clock;
  ShownErrors m_shown;
  vexo::UdpSocket m_silent;
  // Declared last and therefore destroyed first, before the clock, the log and the socket it works
  // with.
  std::unique_ptr<CDialListTerm> m_dialog;
};

TEST_F(DialListTermTest, ListsTheUnitsDevicesFromItsAnswers) {
  UnitSimProcess sim(listterm::UnitArgs("0"));
  ASSERT_NE(sim.Port(), 0);
  CDialListTerm& dlg = Open(listterm::LiftAt(sim.Port()));
  // The request goes out three times with a pause of 200 ms between, then the one-second tick
  // starts. The simulator must see the same three requests below.
  EXPECT_EQ(m_clock.m_events, (std::vector<std::string>{"pause 200", "pause 200", "start 1000"}));
  const auto request = Line("RX", {{"kind", 4}, {"sub", 3}, {"len", 14}});
  ASSERT_TRUE(sim.WaitLines(request, 3));
  for (const auto& line : sim.Matching(request)) EXPECT_EQ(vexo::test::FieldText(line, "data"), "80");

  // Devices answer for themselves; one answers too short to be read.
  sim.Command("send 4 3 0 0 " + AnswerHex(2, 1, 4, 2) + " 1");
  sim.Command("send 4 3 0 0 " + AnswerHex(15, 2, 0, 11) + " 3");
  sim.Command("send 4 3 0 0 " + AnswerHex(24, 1, 1, 0) + " 2");
  // 30 of the 32 digits are 15 bytes, which cuts off the build; address 6 must therefore be
  // missing from the rows.
  sim.Command("send 4 3 0 0 " + AnswerHex(5, 1, 0, 0).substr(0, 30) + " 6");
  sim.Command("send 4 3 0 0 " + AnswerHex(40, 3, 2, 1) + " 7");
  ASSERT_TRUE(PumpUntil([&] { return dlg.List().rowCount() == 4; }));
  // Eight frames are the unit's answers to the three requests and the five sent above, the short
  // one included. Waiting for them makes sure that nothing is still to be sent when the rows are
  // compared.
  ASSERT_TRUE(PumpUntil([&] { return sim.Matching(Line("TX", {{"kind", 4}, {"sub", 3}})).size() == 8; }));
  // The unit's own answer may still be on its way to the dialog when the simulator has sent it.
  const QString unit = QString::fromStdWString(StrFromRes(41001));
  EXPECT_TRUE(PumpUntil([&] { return dlg.windowTitle() == kTitle + " " + unit + " 1.2.3"; }));
  EXPECT_EQ(dlg.windowTitle(), kTitle + " " + unit + " 1.2.3");
  EXPECT_FALSE(m_clock.Ticking());
  auto name = [](int code) {
    bool found = false;
    return QString::fromStdWString(TermDevName(code, found));
  };
  // The devices answered in the order 1, 3, 2, 7, but the rows run by address. Type 40 has no name
  // and shows its number.
  const std::vector<QStringList> want = {
      {"1", name(2), "1.4.2"}, {"2", name(24), "1.1.0"}, {"3", name(15), "2.0.11"}, {"7", " (40)", "3.2.1"}};
  EXPECT_EQ(Rows(dlg.List()), want);
  EXPECT_EQ(dlg.List().horizontalHeaderItem(0)->text(), QStringLiteral("Адрес"));
  EXPECT_EQ(dlg.List().horizontalHeaderItem(1)->text(), QStringLiteral("Тип"));
  EXPECT_EQ(dlg.List().horizontalHeaderItem(2)->text(), QStringLiteral("Версия м/п"));
  EXPECT_TRUE(m_shown.Texts().empty());
  SaveScreenshot(dlg, "DialListTerm.png");

  dlg.close();
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(dlg.Session().Sender().IsRunning());
  EXPECT_FALSE(dlg.Session().Receiver().IsRunning());
  EXPECT_TRUE(sim.WaitLines(Line("BYE"), 1));
  EXPECT_EQ(dlg.Records().Snapshot().size(), 4u);
  // The records outlive the closing. Version 2.0.11 is kept as 2 * 10 + 0 = 20 in the low byte and
  // 11 in the high byte.
  EXPECT_EQ(dlg.Records().Snapshot().at(3), (TermRecord{15, 20 | (11u << 8)}));
}

TEST_F(DialListTermTest, TheRefreshCommandAsksTheUnitAgain) {
  UnitSimProcess sim(listterm::UnitArgs("0,4"));
  ASSERT_NE(sim.Port(), 0);
  CDialListTerm& dlg = Open(listterm::LiftAt(sim.Port()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.List().rowCount() == 1; }));
  // Dropping the events of the opening leaves just those of the refresh to compare.
  m_clock.m_events.clear();
  dlg.List().RefreshAction()->trigger();
  EXPECT_EQ(m_clock.m_events, (std::vector<std::string>{"pause 200", "pause 200", "start 1000"}));
  // Six counts from the simulator's start: three requests from the opening and three from the
  // refresh.
  ASSERT_TRUE(sim.WaitLines(Line("RX", {{"kind", 4}, {"sub", 3}, {"len", 14}}), 6));
  ASSERT_TRUE(PumpUntil([&] { return !m_clock.Ticking(); }));  // the unit answered again
  // Its device answers in a frame of its own, which may come after the unit's.
  EXPECT_TRUE(PumpUntil([&] { return dlg.Records().Snapshot().size() == 1u; }));
}

TEST_F(DialListTermTest, ARefusalClosesTheDialogAndStopsTheLink) {
  UnitSimProcess sim(listterm::UnitArgs("0,5"));
  ASSERT_NE(sim.Port(), 0);
  CDialListTerm& dlg = Open(listterm::LiftAt(sim.Port()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.List().rowCount() == 1; }));
  sim.Command("send 3 5 0 0 01");
  ASSERT_TRUE(PumpUntil([&] { return !dlg.isVisible(); }));
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"В ЛБ заняты все связи, подключение невозможно"});
  // By the time the dialog is hidden both threads must already have ended; no further waiting is
  // done here.
  EXPECT_FALSE(dlg.Session().Sender().IsRunning());
  EXPECT_FALSE(dlg.Session().Receiver().IsRunning());
}

TEST_F(DialListTermTest, TheSameAnswerAgainLeavesTheListAsItIs) {
  CDialListTerm& dlg = Open(Silent());
  Deliver({Answer(2, 0, 2, 1, 0, 0), Answer(4, 0, 3, 1, 0, 0)});
  ASSERT_EQ(dlg.List().rowCount(), 2);
  dlg.List().selectRow(1);
  Deliver({Answer(4, 0, 3, 1, 0, 0)});
  EXPECT_EQ(dlg.List().currentRow(), 1);  // not refilled: the selection stays
  // Only the build differs, 1.0.0 against 1.0.1, which is enough to refill the list and so to lose
  // the current row.
  Deliver({Answer(4, 0, 3, 1, 0, 1)});
  EXPECT_EQ(dlg.List().currentRow(), -1);
  EXPECT_EQ(dlg.List().item(1, 2)->text(), "1.0.1");
}

TEST_F(DialListTermTest, TwelveSecondsWithoutTheUnitCloseTheDialog) {
  CDialListTerm& dlg = Open(Silent());
  EXPECT_EQ(dlg.windowTitle(), kTitle);
  // Eleven ticks leave eleven dots and an open dialog; the twelfth is the one that gives up.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(m_clock.Tick());
  Pump();
  EXPECT_EQ(dlg.windowTitle(), kTitle + QString(" .").repeated(11));
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_TRUE(m_clock.Tick());
  EXPECT_TRUE(Closed());
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"ЛБ не поддерживает оконечные устройства"});
}

TEST_F(DialListTermTest, ALostLinkClosesTheDialogWithNoLink) {
  CDialListTerm& dlg = Open(Silent());
  dlg.Post(vexo::kMsgSendFailsV7, 0, 0);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(m_shown.Texts(), std::vector<std::wstring>{L"Нет связи"});
  EXPECT_FALSE(m_clock.Ticking());
  dlg.Post(vexo::kMsgSendFailsV7, 0, 0);  // after closing: nothing more
  Pump();
  EXPECT_EQ(m_shown.Texts().size(), 1u);
}

TEST_F(DialListTermTest, ResizingFollowsWithTheListOrSnapsBack) {
  CDialListTerm& dlg = Open(Silent());
  const QSize list = dlg.List().size();
  dlg.resize(dlg.width() + 120, dlg.height() + 60);
  Pump();
  EXPECT_EQ(dlg.List().size(), list + QSize(120, 60));
  EXPECT_EQ(dlg.List().pos(), QPoint(7, 7));
  // Too small a size brings back 400 by 200, and the list returns to the size it had at the
  // opening.
  dlg.resize(300, 100);
  Pump();
  EXPECT_EQ(dlg.size(), QSize(400, 200));
  EXPECT_EQ(dlg.List().size(), list);
}

}  // namespace
