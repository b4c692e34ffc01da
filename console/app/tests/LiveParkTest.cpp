// The program against the dispatch-server simulator over real sockets, as scripts/run.sh starts
// it: the park lives (every lift the server answers shows its state, an alarm stays until its
// unit clears it, events name their lift) and a silent server is noticed and reconnected to.
// Every wait is on the program's own state or log, with a deadline; nothing is timed.
#include <stdlib.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/disp/DispMsg.h"
#include "console/shell/OperMsg.h"
#include "console/app/ZarvoProgram.h"
#include "console/app/dialogs/DialReconnect.h"
#include "console/config/widgets/GrafStatictic.h"
#include "console/app/dialogs/JurnikDlg.h"
#include "console/app/dialogs/NewError.h"
#include "console/app/tests/ProgramFixture.h"
#include "console/config/EditLift.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/widgets/EditorDialog.h"
#include "console/config/widgets/ParamLiftSheet.h"
#include "console/config/widgets/RootDialogs.h"
#include "console/config/widgets/SaveProfile.h"
#include "platform/profile/AppProfile.h"
#include "console/users/widgets/InpPassw.h"
#include "console/users/LocalPassw.h"
#include "console/config/widgets/ServiceRequest.h"
#include "console/config/widgets/ServiceStructure.h"
#include "console/lifttools/menu/LiftMenus.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/DrivLiftDialog.h"
#include "console/lifttools/widgets/KontrixDlg.h"
#include "console/lifttools/widgets/FlasmoDlg.h"
#include "console/lifttools/widgets/RamzelDlg.h"
#include "console/lifttools/widgets/ServikDlg.h"
#include "console/lifttools/widgets/SonvelDlg.h"
#include "console/lifttools/widgets/SvetraDlg.h"
#include "console/lifttools/drivlift/DrivRules.h"
#include "console/lifttools/menu/LiftMenus.h"
#include <QPlainTextEdit>
#include "console/model/Lift.h"
#include "console/model/ParPultC.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"
#include "console/shell/FrameModes.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/ChangeUser.h"
#include "console/users/widgets/TreeUsers.h"
#include "console/views/RecordsList.h"
#include "console/views/StreetView.h"
#include "console/views/ViewTree.h"
#include "platform/environment/Environment.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/Socket.h"
#include "tests/peers/ParkSim.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vexo::sim::LiftRole;

const std::string kParkSim = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim";
const std::string kScript = std::string(VEXO_SOURCE_DIR) + "/scripts/park-sim.sh";
constexpr int kLifts = 60;

class LivePark : public apptest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Keep("VEXO_MACHINE", (m_dir / "machine").string());
    Keep("VEXO_BUILD", VEXO_BINARY_DIR);
    Keep("VEXO_SIM_LIFTS", std::to_string(kLifts));
    Keep("VEXO_SIM_STREETS", "2");
    m_run = m_dir / "sim";
    for (const std::string& line : Script("start")) {
      const auto blank = line.find(' ');
      if (blank != std::string::npos) m_sim[line.substr(0, blank)] = line.substr(blank + 1);
    }
    ASSERT_FALSE(m_sim["PORT"].empty()) << "the simulator did not start";
    ASSERT_FALSE(m_sim["TOOLS"].empty()) << "the park's units did not start";
    std::ifstream(m_sim["PASSWORD_FILE"]) >> m_password;
    vexo::test::PeerProcess connect(
        kParkSim, {"connect", "--data", m_dir.Path().string(), "--port", m_sim["PORT"], "--data-port",
                   m_sim["DATA"], "--user", m_sim["USER"], "--reconnect", "1"});
    ASSERT_EQ(connect.NextLine(20s).value_or(""), "CONNECTION ParkSim");
  }
  void TearDown() override {
    m_program.reset();
    Script("stop");
    for (const auto& [name, value] : m_oldEnv) {
      if (value)
        vexo::SetEnvironmentValue(name, *value);
      else
        vexo::RemoveEnvironmentValue(name);
    }
    ProgramTest::TearDown();
  }

  void Keep(const std::string& name, const std::string& value) {
    m_oldEnv.emplace(name, vexo::EnvironmentValue(name));
    vexo::SetEnvironmentValue(name, value);
  }
  // park-sim.sh's lines; the servers it starts outlive it, so its output goes through a file.
  std::vector<std::string> Script(const std::string& command) {
    const fs::path out = m_dir / ("sim-" + command + ".out");
    const std::string line = std::string("/bin/bash '") + kScript + "' " + command + " '" + m_run.string() +
                             "' >'" + out.string() + "' 2>&1 </dev/null";
    EXPECT_EQ(std::system(line.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // The program with its own root, logging on by itself as run.sh starts it.
  ZarvoProgram& StartConsole() { return StartConsole(m_sim["USER"], m_password); }
  ZarvoProgram& StartConsole(const std::string& user, const std::string& password) {
    m_program.reset();
    auto options =
        Options("Zarvo", {L"-rParkSim", L"-u" + vexo::FromUtf8(user), L"-w" + vexo::FromUtf8(password)});
    options.root = nullptr;
    if (m_tune) m_tune(options);
    options.runCommonParameters = m_runCommonParameters;
    options.dialogBoxes = &m_boxes;
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    const bool started = m_program->InitInstance();
    std::string errors;
    for (const auto& e : m_ui.errors) errors += vexo::ToUtf8(e) + "\n";
    EXPECT_TRUE(started) << errors << (started ? std::string() : Log());
    return *m_program;
  }

  // Runs the program's event loop (its frame timers included) until the condition holds.
  static bool RunUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
  }

  CLift* Lift(int id) { return dynamic_cast<CLift*>(m_program->WorkRoot().LiftIndex.Find(id)); }
  // The tool dialog that a lift menu's command opens on the park's first active lift; null when
  // none opened.
  template <class Dialog>
  QPointer<Dialog> OpenOnActiveLift(int command) {
    CLift* lift = nullptr;
    for (int id = 1; id <= kLifts && !lift; ++id)
      if (vexo::sim::ParkLiftRole(id) == LiftRole::Active) lift = Lift(id);
    QPointer<Dialog> dialog;
    if (!lift || !m_program->Views().Opener().CanOpen(command)) return dialog;
    m_program->Views().Opener().Open(command, lift);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<Dialog*>(w)) dialog = d;
    return dialog;
  }
  bool Listed(CLift& lift) { return m_program->Views().AlarmList().Find(lift) != CAlarmList::kNotFound; }
  // The lifts the server answers for but whose state the console does not know.
  std::vector<int> UnknownLifts() {
    std::vector<int> out;
    for (int id = 1; id <= kLifts; ++id) {
      const LiftRole role = vexo::sim::ParkLiftRole(id);
      if (role == LiftRole::Unmonitored || role == LiftRole::Late) continue;
      const CLift* lift = Lift(id);
      if (!lift || (lift->m_subState == 6 && lift->GetAlarmKind() == 0)) out.push_back(id);
    }
    return out;
  }
  std::string Log() { return MainLog(); }
  static bool PortTaken(std::uint16_t port) {
    vexo::UdpSocket probe;
    EXPECT_FALSE(probe.Open().Failed());
    return probe.Bind(vexo::SockAddrV4::Loopback(port)).Failed();
  }

  fs::path m_run;
  std::map<std::string, std::string> m_sim;
  std::string m_password;
  std::map<std::string, std::optional<std::string>> m_oldEnv;
  std::function<void(ZarvoProgram::Options&)> m_tune;  // before the program is made
  std::function<bool(QDialog&)> m_runCommonParameters;
  vexo::testing::FakeBoxes m_boxes;  // answers Yes
};

// One run of the park, as long as an alarm lasts, then a lost server and the way back.
TEST_F(LivePark, TheParkLivesAnAlarmStaysUntilItsUnitClearsItAndASilentServerIsNoticed) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  EXPECT_EQ(program.Mode(), 2);
  // A slot fault lasts 20 to 40 s of the simulator's own; under a slow sanitizer run it can come
  // and go while the test waits on something else, so it is watched from the start.
  bool slotFaultListed = false;
  QTimer slotWatch;
  QObject::connect(&slotWatch, &QTimer::timeout, [&] {
    for (CLift* l : program.Views().AlarmList().Lifts())
      if (l->GetAlarmKind() == 12) slotFaultListed = true;
  });
  slotWatch.start(100);
  EXPECT_TRUE(RunUntil([&] { return UnknownLifts().empty(); }, 20s))
      << UnknownLifts().size() << " lifts still unknown, the first " << UnknownLifts().front();
  // The remote link's frames go into the packet log while it runs.
  const fs::path packets = m_dir / "LogZarvoRmt" / "R0000001.Log";
  EXPECT_TRUE(RunUntil(
      [&] {
        std::error_code ec;
        return fs::file_size(packets, ec) > 0 && !ec;
      },
      10s));

  // An alarm: its lift is listed, keeps its kind and blinks in the street view.
  CLift* alarmed = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (CLift* l : program.Views().AlarmList().Lifts())
          if (l->GetAlarmKind() != 0 && l->GetAlarmKind() != vexo::sim::kAlarmNoLink &&
              l->GetAlarmKind() != 12)
            alarmed = l;
        return alarmed != nullptr;
      },
      40s));
  const std::int32_t kind = alarmed->GetAlarmKind();
  vexo::views::CStreetView& street = *program.Views().Street();
  const QImage before = street.Image().copy();
  EXPECT_TRUE(RunUntil([&] { return street.Image() != before; }, 15s)) << "the alarm lift blinks";
  EXPECT_TRUE(Listed(*alarmed));
  EXPECT_EQ(alarmed->GetAlarmKind(), kind);

  // A line controller's slot fault: the slot's intercom-only device is listed and the event is
  // journalled with the slot in its text.
  EXPECT_TRUE(RunUntil([&] { return slotFaultListed; }, 90s));
  slotWatch.stop();
  bool slotJournalled = false;
  for (std::size_t n = 0; n < program.App().m_jourFile.GetCount() && !slotJournalled; ++n)
    slotJournalled = program.App().m_jourFile.GetAt(n) &&
                     program.App().m_jourFile.Current().Text.find(L" в слоте ") != std::wstring::npos;
  EXPECT_TRUE(slotJournalled);

  // The journal names the lift of each event it took.
  bool named = false;
  CJourFile& journal = program.App().m_jourFile;
  for (std::size_t n = journal.GetCount(); n-- > 0 && !named;)
    named = journal.GetAt(n) && journal.Current().Lift != nullptr;
  EXPECT_TRUE(named);

  // The simulated unit clears it after 20 to 60 s of its own; a call stays listed for the operator.
  EXPECT_TRUE(RunUntil([&] { return alarmed->GetAlarmKind() == 0; }, 120s))
      << "kind " << alarmed->GetAlarmKind();
  if (kind != 1) {
    EXPECT_TRUE(RunUntil([&] { return !Listed(*alarmed); }, 5s));
  }
  SaveScreenshot(*program.Frame(), "LivePark.png");

  // The server falls silent: the keep-alive notices it and the reconnect dialog restarts the
  // console once the server is back.
  const std::size_t lifts = program.WorkRoot().LiftIndex.size();
  const std::string log = Log();
  const auto at = log.find("UtilPort=");
  ASSERT_NE(at, std::string::npos);
  const auto toolPort = static_cast<std::uint16_t>(std::stoi(log.substr(at + 9)));
  EXPECT_TRUE(PortTaken(toolPort));

  Script("pause");
  bool dialogSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (qobject_cast<CDialReconnect*>(QApplication::activeModalWidget()) && !dialogSeen) {
      dialogSeen = true;
      Script("resume");  // the dialog counts down and restarts the console by itself
    }
  });
  watch.start(100);
  EXPECT_TRUE(RunUntil([&] { return !m_launches.empty(); }, 60s));
  watch.stop();
  EXPECT_TRUE(dialogSeen);
  EXPECT_NE(Log().find("VEXO_CLR_CONNECT 1"), std::string::npos);
  ASSERT_EQ(m_launches.size(), 1u);
  const std::vector<std::string> wanted{"-u" + m_sim["USER"], "-rParkSim"};
  EXPECT_EQ(m_launches[0].args, wanted);
  EXPECT_TRUE(program.WorkRoot().Closing);

  // The old console's tool port is gone with it; the new one on the same identity finds the
  // server and the same park.
  m_program.reset();
  EXPECT_FALSE(PortTaken(toolPort));
  ZarvoProgram& again = StartConsole();
  ASSERT_TRUE(again.WorkRoot().m_structLoaded);
  EXPECT_EQ(again.WorkRoot().LiftIndex.size(), lifts);
}

// The park's root opens the window of unviewed faults on every alarm; the tool bar reopens it.
TEST_F(LivePark, TheFirstAlarmOpensTheWindowOfUnviewedFaults) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  ASSERT_EQ(program.WorkRoot().AvtoOpenNewErr, 1);
  const auto window = [&]() -> CNewError* {
    for (CNewError* w : program.Frame()->findChildren<CNewError*>())
      if (w->isVisible()) return w;
    return nullptr;
  };
  ASSERT_TRUE(RunUntil([&] { return window() && window()->List()->GetItemCount() > 0; }, 60s)) << Log();
  CNewError* w = window();
  // Its rows are the listed lifts.
  for (int row = 0; row < w->List()->GetItemCount(); ++row)
    if (CLift* lift = w->List()->LiftAt(row)) {
      EXPECT_TRUE(Listed(*lift));
    }
  SaveScreenshot(*w, "LiveParkNewError.png");
  w->reject();
  ASSERT_TRUE(RunUntil([&] { return window() == nullptr; }, 5s));
  program.OnCommand(137);
  EXPECT_NE(window(), nullptr);
}

// The lifts of the check points the server keeps, in its file's order.
std::vector<std::uint32_t> CheckPointLifts(const fs::path& file) {
  std::vector<std::uint32_t> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("raw ", 0) != 0 || line.size() < 6) continue;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 4; i + 1 < line.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    CDispMsg m;
    m.Begin(bytes[0]);
    m.PutBytes(std::span(bytes).subspan(1));
    CDispMsg::ErrRecord r;
    if (m.ParseErr(r)) out.push_back(r.lift);
  }
  return out;
}

// The park's alarms leave check points at the server, which the lift's command shows.
TEST_F(LivePark, ALiftsCheckPointsShowWhatItsUnitRecordedAtItsAlarms) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  const fs::path file = m_run / "checkpoints";
  ASSERT_TRUE(RunUntil([&] { return !CheckPointLifts(file).empty(); }, 60s));
  const std::uint32_t id = CheckPointLifts(file).front();
  const auto kept = [&] {
    const auto all = CheckPointLifts(file);
    return static_cast<int>(std::count(all.begin(), all.end(), id));
  };
  const int before = kept();
  CLift* lift = Lift(static_cast<int>(id));
  ASSERT_NE(lift, nullptr);
  std::vector<QString> rows;
  QTimer poll;
  const auto end = std::chrono::steady_clock::now() + 20s;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CJurnikDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    const QTreeWidget& list = dialog->List();
    if (list.topLevelItemCount() == 0 && std::chrono::steady_clock::now() < end) return;
    for (int row = 0; row < list.topLevelItemCount(); ++row) rows.push_back(list.topLevelItem(row)->text(0));
    SaveScreenshot(*dialog, "LiveParkCheckPoints.png");
    dialog->reject();
  });
  poll.start(50);
  program.Views().Opener().Open(32829, lift);
  poll.stop();
  EXPECT_GE(static_cast<int>(rows.size()), before);
  EXPECT_LE(static_cast<int>(rows.size()), kept());
  // Each the unit's fault: a kind text in the long form, a flag's name in the short one.
  for (const QString& text : rows) EXPECT_FALSE(text.trimmed().isEmpty());
}

// A lift's drive statistics chart from its menu: the simulated unit's last day in ten-minute
// slots, read from the server over the remote link, then two days back, the day of its gap.
TEST_F(LivePark, ALiftsDriveStatisticsChartShowsItsLastDaysAndTheirGap) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = Lift(3);
  ASSERT_NE(lift, nullptr);
  std::optional<GrafStatView> first, gapDay;  // their rows go with the window
  std::size_t bars = 0;
  long gaps = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CGrafStatictic*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->View().loaded) return;
    first = dialog->View();
    // Just after midnight the last day has no row yet: the days before always have.
    for (int k = 0; k < 2; ++k) dialog->findChild<QToolButton*>(QStringLiteral("1016"))->click();
    dialog->Chart()->repaint();
    gapDay = dialog->View();
    bars = dialog->Chart()->HotRects().size();
    const auto& rows = *gapDay->rows;
    gaps = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.seconds == 3 * 3600; });
    SaveScreenshot(*dialog, "LiveParkGrafStat.png");
    dialog->reject();
  });
  poll.start(50);
  program.Views().Opener().Open(vexo::lifttools::kCmdStatChart, lift);
  poll.stop();
  ASSERT_TRUE(first && gapDay);
  EXPECT_EQ(first->values.division, 10);
  EXPECT_EQ(first->values.kind, 1);
  EXPECT_EQ(gapDay->values.start.Value(), first->values.start.Value() - 2);
  EXPECT_EQ(bars, 144u);
  EXPECT_EQ(gaps, 1) << "the three hours without samples are one long row";
}

class RecordingBoxes : public vexo::UserBoxes {
 public:
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    messages.push_back(text);
    return CloseAnswer::kCancel;
  }
  std::vector<std::wstring> messages;
};

// "Сменить пользователя..." to the simulator's second user: a wrong password is refused, the right
// one accepted, and the link goes on under the new user's key.
TEST_F(LivePark, TheConsoleHandsOverToTheSecondUserAndGoesOnUnderItsKey) {
  ASSERT_FALSE(m_sim["USER2"].empty());
  std::string password2;
  std::ifstream(m_sim["PASSWORD2_FILE"]) >> password2;
  ASSERT_FALSE(password2.empty());
  RecordingBoxes boxes;
  std::string entry;
  m_tune = [&](ZarvoProgram::Options& options) {
    options.userBoxes = &boxes;
    options.runChangeUser = [&](CChangeUser& dialog) {
      dialog.findChild<QComboBox*>(QStringLiteral("1028"))
          ->setEditText(QString::fromStdString(m_sim["USER2"]));
      dialog.findChild<QLineEdit*>(QStringLiteral("1026"))->setText(QString::fromStdString(entry));
      dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
      return dialog.result() == 1;
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  std::uint32_t status = 0;

  entry = password2 + "x";
  program.OnCommand(34004);
  EXPECT_EQ(boxes.messages, std::vector<std::wstring>{L"Пользователь не найден"});
  EXPECT_EQ(program.WorkRoot().m_userName, vexo::FromUtf8(m_sim["USER"]));
  EXPECT_TRUE(program.WorkRoot().GetStatusGroup(1, status));

  boxes.messages.clear();
  entry = password2;
  program.OnCommand(34004);
  EXPECT_TRUE(boxes.messages.empty());
  EXPECT_EQ(program.WorkRoot().m_userName, vexo::FromUtf8(m_sim["USER2"]));
  // With no request of the console's own the server goes over to the new key, and its events
  // keep coming under it.
  const auto newestEvent = [&] {
    double newest = 0;
    for (int id = 1; id <= kLifts; ++id)
      if (const CLift* lift = Lift(id)) newest = std::max(newest, lift->LastEventTime().Value());
    return newest;
  };
  const auto serverSaid = [&](const std::string& text) {
    std::ifstream in(m_run / "peer.err");
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
  };
  ASSERT_TRUE(RunUntil([&] { return serverSaid("the link goes on under the new user's key"); }, 40s));
  const double atSwitch = newestEvent();
  EXPECT_TRUE(RunUntil([&] { return newestEvent() > atSwitch; }, 40s)) << Log();
  EXPECT_EQ(Log().find("VEXO_CLR_CONNECT"), std::string::npos) << Log();
  EXPECT_TRUE(program.WorkRoot().GetStatusGroup(1, status)) << Log();
  EXPECT_FALSE(program.WorkRoot().Closing);
  EXPECT_EQ(Log().find(password2), std::string::npos);

  // The restarted console logs on as the new user.
  m_program.reset();
  ZarvoProgram& again = StartConsole(m_sim["USER2"], password2);
  EXPECT_TRUE(again.WorkRoot().m_structLoaded) << Log();
  EXPECT_EQ(Log().find("loadXML"), std::string::npos) << Log();
}

// The operator's own message goes to the server, which journals it as a dispatch server does:
// under its next key, back into the console's journal, and into the journal that a selection by
// operator reads.
TEST_F(LivePark, AnOperatorsMessageIsJournalledByTheServerAndFoundByOperator) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  const std::wstring text = L"Обход машинного отделения, смена 3";
  ASSERT_TRUE(vexo::SendOperMsg(program.Views().Services(), 0, text));
  CJourFile& journal = program.App().m_jourFile;
  std::int64_t key = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (std::size_t n = journal.GetCount(); n-- > 0 && key == 0;)
          if (journal.GetAt(n) && journal.Current().Text == text) key = journal.Current().Key;
        return key != 0;
      },
      20s));
  // Keyed among the park's events, as one server journals them all: those after it come after it.
  EXPECT_TRUE(RunUntil(
      [&] {
        for (std::size_t n = journal.GetCount(); n-- > 0;)
          if (journal.GetAt(n) && journal.Current().Key > key) return true;
        return false;
      },
      20s));
  CDispMsg::OpenJour byOperator;
  const double now = vexo::OleDate::Now().Value();
  byOperator.from = vexo::OleDate(now - 1);
  byOperator.to = vexo::OleDate(now + 1);
  byOperator.n2 = 1;  // the operator's events
  byOperator.n3 = 1;
  byOperator.b1 = -1;
  byOperator.text3 = L"машинного";
  // A selection waits for the server's answers, which the main thread carries: off it, as the
  // journal print selects.
  auto selected = std::async(std::launch::async, [&] {
    std::vector<CJourRecord> records;
    std::uint32_t count = 0;
    if (!program.WorkRoot().StateOpenLog(count, byOperator)) return records;
    for (std::uint32_t n = 1; n <= count; ++n)
      if (program.WorkRoot().EventLog(n, records.emplace_back()) == false) records.back().Text = L"(unread)";
    program.WorkRoot().CloseLog();
    return records;
  });
  ASSERT_TRUE(RunUntil([&] { return selected.wait_for(0s) == std::future_status::ready; }, 30s));
  const std::vector<CJourRecord> records = selected.get();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Text, text);
  EXPECT_EQ(records[0].Key, key);
}

// The simulated server's options offer the lifts' additional parameters in settings mode.
// The park's structure is a profile of kind 1 and its connection lets profiles be kept: in the
// settings mode the operator saves the current arrangement under a name, which goes to the server.
TEST_F(LivePark, TheCurrentArrangementIsSavedAsAProfileOnTheServer) {
  const auto password = vexo::passw::MakePasswValue(L"Пароль1");
  ASSERT_TRUE(password);
  ASSERT_TRUE(
      vexo::AppProfile::Zarvo().WriteProfileString(vexo::passw::kSection, vexo::passw::kKeyDefault, *password));
  bool ran = false;
  m_tune = [&](ZarvoProgram::Options& options) {
    options.runSaveProfile = [&](CSaveProfile& dialog) {
      ran = true;
      dialog.NameEdit()->setText(QStringLiteral("Ночная смена"));
      dialog.accept();
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  EXPECT_EQ(program.CommandState().typProfil, 1);
  EXPECT_EQ(CommandEnabled(34041, program.CommandState()), std::optional<bool>(true));
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<InpPassw*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QStringLiteral("Пароль1"));
    dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  program.OnCommand(32777);
  ASSERT_EQ(program.Mode(), vexo::kModeSettings);
  program.OnCommand(34041);
  EXPECT_TRUE(ran);
  const std::string log = Log();
  EXPECT_NE(log.find("Завершена передача информации"), std::string::npos) << log;
  EXPECT_NE(log.find("Запущено сохранение профиля"), std::string::npos) << log;
}

// The lift menu's Melvik on the console's road: the program, as the tree has it beside the
// console, gets the lift, the tool port and its start's key; its unit data go through the console
// and the server to the park's unit and back until its window shows what it read, and it ends
// once the console is gone.
TEST_F(LivePark, TheLiftMenusMelvikReadsItsUnitThroughTheConsole) {
  const fs::path shot = fs::path(VEXO_BINARY_DIR) / "melvik_console_road.png";
  fs::remove(shot);
  Keep("VEXO_SCREENSHOT", shot.string());
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  fs::copy_file(std::string(VEXO_BINARY_DIR) + "/nvram/app/Melvik", m_programDir / "Melvik");
  CLift* lift = Lift(1);
  ASSERT_NE(lift, nullptr);
  ASSERT_TRUE(program.Views().Opener().CanOpen(vexo::lifttools::kCmdMelvik));
  program.Views().Opener().Open(vexo::lifttools::kCmdMelvik, lift);
  const fs::path log = m_dir / "home" / "MelvikLogs" / "Melvik_0000001.Log";
  const auto melvikLog = [&log] {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto logged = [&](const std::string& text) { return melvikLog().find(text) != std::string::npos; };
  // The console's event loop carries the tool's messages.
  ASSERT_TRUE(RunUntil([&] { return fs::exists(shot) && logged("Read NVRam: "); }, 60s))
      << "Melvik's log:\n" << melvikLog() << "\nthe console's:\n" << Log();
  EXPECT_TRUE(logged("Start, connecting to Zarvo:"));
  m_program.reset();
  EXPECT_TRUE(RunUntil([&] { return logged("Stop"); }, 60s));
}

TEST_F(LivePark, TheServersOptionsOfferTheAdditionalParametersInSettingsMode) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = Lift(1);
  ASSERT_NE(lift, nullptr);
  const CUserRights rights(program.WorkRoot().m_serverState);
  namespace lt = vexo::lifttools;
  const auto items = lt::MenuItems(lt::kModeSettings, *lift, rights, program.Views().LiftMenuStateOf(*lift));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), (lt::LiftMenuItem{lt::kCmdParamLift, 34320}));
}

TEST_F(LivePark, ThePointsMenuShutsItsLiftsDownThroughTheServer) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CViewTree& tree = *program.Views().Tree();
  CPunct& point = *static_cast<CPunct*>(program.WorkRoot().m_children.front());
  tree.setCurrentItem(tree.ItemOf(point.m_treeItem));
  m_ui.answers.push_back(CloseAnswer::kYes);
  program.Views().TreeCommands().Command(153);
  ASSERT_EQ(m_ui.questions.size(), 1u);
  // The simulator's server logs each lift it is asked to shut down.
  const auto logged = [this] {
    std::ifstream in(m_run / "peer.err");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("GradOff ") != std::string::npos;
  };
  EXPECT_TRUE(RunUntil(logged, 20s));
}

// With the server's pages offered the sheet has all four; a saved reference page leaves the
// lifts' parameters for the server, which 34333 offers.
TEST_F(LivePark, TheAdditionalParametersShowFourPagesAndASavedReferenceWaitsForTheServer) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = Lift(1);
  ASSERT_NE(lift, nullptr);
  EXPECT_FALSE(program.CommandState().liftParamsChanged);
  EXPECT_EQ(CommandEnabled(34333, program.CommandState()), std::optional<bool>(false));
  QStringList tabs;
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<ParamLift*>(QApplication::activeModalWidget());
    if (!sheet) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    for (int i = 0; i < sheet->Tabs()->count(); ++i) tabs << sheet->Tabs()->tabText(i);
    const std::pair<int, QString> sip[] = {{vexo::pl::kSipUrl, QStringLiteral("sip:101@pbx")},
                                           {vexo::pl::kSipLogin, QStringLiteral("101")},
                                           {vexo::pl::kSipPasswd, QStringLiteral("Pw-7f3q9")}};
    for (const auto& [control, text] : sip)
      if (auto* edit = qobject_cast<QLineEdit*>(sheet->Page(0).Control(control))) edit->setText(text);
    sheet->Tabs()->setCurrentIndex(sheet->Tabs()->count() - 1);
    auto* owner = qobject_cast<QComboBox*>(sheet->Page(sheet->Tabs()->count() - 1).Control(1093));
    if (owner) owner->setEditText(QStringLiteral("ТСЖ Проверка"));
    sheet->OkButton()->click();
  });
  ASSERT_TRUE(program.Views().Opener().CanOpen(34320));
  program.Views().Opener().Open(34320, lift);
  EXPECT_EQ(tabs, (QStringList{QStringLiteral("SIP"), QStringLiteral("Статистика работы приводов"),
                               QStringLiteral("Видеофон"), QStringLiteral("Справочные параметры")}));
  EXPECT_EQ(lift->Owner, L"ТСЖ Проверка");
  EXPECT_EQ(std::as_const(*lift).Refs().SIPPasswd, L"Pw-7f3q9");
  EXPECT_TRUE(lift->m_modified);
  // The account goes to the structure, never to the log.
  EXPECT_EQ(Log().find("Pw-7f3q9"), std::string::npos);
  EXPECT_TRUE(program.CommandState().liftParamsChanged);
  EXPECT_EQ(CommandEnabled(34333, program.CommandState()), std::optional<bool>(true));
}

// A server that sends noise, cut events and old keys now and then.
class LiveParkBadServer : public LivePark {
 protected:
  void SetUp() override {
    Keep("VEXO_SIM_BAD", "garbage,cut,repeat");
    LivePark::SetUp();
  }
};

TEST_F(LiveParkBadServer, BadInputLeavesTheConsoleWorkingAndItsJournalWithoutARepeatedKey) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CJourFile& journal = program.App().m_jourFile;
  // Two rounds of bad input, and events after them.
  EXPECT_TRUE(RunUntil([&] { return Log().find("malformed message") != std::string::npos; }, 40s));
  const std::size_t seen = journal.GetCount();
  EXPECT_TRUE(RunUntil([&] { return journal.GetCount() > seen; }, 10s)) << "events still arrive";
  std::set<std::int64_t> keys;
  for (std::size_t n = 0; n < journal.GetCount(); ++n) {
    ASSERT_TRUE(journal.GetAt(n));
    const std::int64_t key = journal.Current().Key;
    if (key != 0) {
      EXPECT_TRUE(keys.insert(key).second) << "key " << key << " twice";
    }
  }
  EXPECT_FALSE(program.WorkRoot().Closing);
}

// The server marks this console as its configuration console.
class LiveParkAdmin : public LivePark {
 protected:
  void SetUp() override {
    Keep("VEXO_SIM_ADMIN", "1");
    LivePark::SetUp();
  }
};

TEST_F(LiveParkAdmin, TheServersAdministratorMarkMakesTheConfigurationConsole) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  EXPECT_EQ(program.Mode(), 3);
  EXPECT_EQ(program.Frame()->MenuNumber(), 222);
  // It edits the structure and does not work the lift events: neither the drain nor the refresh runs.
  EXPECT_FALSE(program.Frame()->TimerRunning(0));
  EXPECT_FALSE(program.Frame()->TimerRunning(4));
}

// "Общие параметры..." edits the whole root in the configuration console; a stored change marks
// the structure and is in the root's element at once.
TEST_F(LiveParkAdmin, CommonParametersEditTheParksRoot) {
  std::vector<bool> full;
  m_runCommonParameters = [&](QDialog& dialog) {
    full.push_back(dynamic_cast<EditRoot*>(&dialog) != nullptr);
    auto& editor = static_cast<vexo::EditorDialog&>(dialog);
    static_cast<QLineEdit*>(editor.Control(vexo::rt::kTimeGGS))->setText(QStringLiteral("45"));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  ASSERT_EQ(program.Mode(), 3);
  program.WorkRoot().ClearModified();
  program.OnCommand(32852);
  EXPECT_EQ(full, std::vector<bool>{true});
  EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
  EXPECT_EQ(program.WorkRoot().TimeGGS, 45);
  EXPECT_TRUE(program.WorkRoot().IsModified());
  const std::wstring text = program.WorkRoot().m_document.Text(vexo::XmlLayout::Raw);
  EXPECT_NE(text.find(L"TimeGGS=\"45\""), std::wstring::npos);
}

// "Пользователи и группы лифтов" opens on the simulator's users, groups, profile and alert; a
// change made in it and the closing pass are in the structure's document that the save sends.
TEST_F(LiveParkAdmin, TheUsersWindowShowsTheSimulatorsUsersAndItsChangesAreSaved) {
  QStringList tops, users, alerts;
  m_tune = [&](ZarvoProgram::Options& options) {
    options.runTreeUsers = [&](QDialog& dialog) {
      CTreeUsers& tree = *dynamic_cast<DialTreeUsers&>(dialog).Tree();
      for (int i = 0; i < tree.topLevelItemCount(); ++i) tops << tree.topLevelItem(i)->text(0);
      QTreeWidgetItem* list = tree.topLevelItem(1);
      for (int i = 0; list && i < list->childCount(); ++i) users << list->child(i)->text(0);
      const auto found = tree.findItems(QStringLiteral("Оповещения"), Qt::MatchExactly | Qt::MatchRecursive);
      for (QTreeWidgetItem* folder : found)
        for (int i = 0; i < folder->childCount(); ++i) alerts << folder->child(i)->text(0);
      // The blocked user is unblocked from its menu.
      for (int i = 0; list && i < list->childCount(); ++i) {
        QTreeWidgetItem* item = list->child(i);
        if (!item->text(0).endsWith(QStringLiteral("blocked"))) continue;
        tree.scrollToItem(item);
        tree.m_runMenu = [](QMenu&, const QPoint&) { return 2789; };
        tree.OnRButtonUp(tree.visualItemRect(item).center());
        break;  // the command rebuilt the tree: its old items are gone
      }
      dialog.reject();
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  ASSERT_EQ(program.Mode(), 3);
  auto* table = dynamic_cast<CTabUserDisp*>(program.WorkRoot().m_users.get());
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(program.HandlesCommand(34012));
  program.OnCommand(34012);
  EXPECT_EQ(tops, (QStringList{QStringLiteral("Общие профили"), QStringLiteral("Пользователи"),
                               QStringLiteral("Группы лифтов")}));
  EXPECT_EQ(users, (QStringList{QStringLiteral("Администратор - admin"),
                                QStringLiteral("Диспетчер смены - disp1    Профиль: Общий"),
                                QStringLiteral("      Диспетчер-стажёр - disp2"),
                                QStringLiteral("Уволен - blocked")}));
  EXPECT_EQ(alerts, QStringList{QStringLiteral("  8 - Авария//")});
  const CUserDisp* blocked = table->Users.FindByName(L"blocked");
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(blocked->Flags & 1u, 0u);
  EXPECT_TRUE(program.WorkRoot().m_users->IsModified());
  // The users live in the structure's document on the remote link: the save's text carries them.
  const std::wstring text = program.WorkRoot().m_document.Text(vexo::XmlLayout::Raw);
  EXPECT_NE(text.find(L"Name=\"blocked\" PassWd=\"\" Comment=\"Уволен\" Profil=\"\" Token=\"\" "
                      L"TypCliGCM=\"0\" Flags=\"0\""),
            std::wstring::npos);
}

// The configuration console saves the changed park on the server and closes; the server keeps
// exactly what was sent.
TEST_F(LiveParkAdmin, SaveSendsTheChangedStructureToTheServerAndCloses) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  ASSERT_EQ(program.Mode(), 3);
  CRoot& root = program.WorkRoot();
  root.TimeGGS = 47;
  root.m_modified = true;
  root.XMLSave();
  const fs::path saved = m_run / "saved" / "structure.xml";
  program.OnCommand(34000);
  EXPECT_TRUE(RunUntil([&] { return fs::exists(saved); }, 20s)) << Log();
  EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Сохранено"});
  EXPECT_FALSE(root.IsModified());
  EXPECT_FALSE(program.Frame()->isVisible());
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("TimeGGS=\"47\""), std::string::npos);
}

// A lift edited in the configuration console reaches the server with the save: the editor's
// store is in the structure the server keeps.
TEST_F(LiveParkAdmin, AnEditedLiftReachesTheServerWithTheSave) {
  QString shownName;
  m_tune = [&](ZarvoProgram::Options& options) {
    options.runEditLift = [&](QDialog& dialog) {
      auto& editor = static_cast<vexo::EditorDialog&>(dialog);
      shownName = static_cast<QLineEdit*>(editor.Control(vexo::el::kName))->text();
      static_cast<QComboBox*>(editor.Control(1095))->setEditText(QStringLiteral("Петров И.И."));
      dialog.accept();
      return dialog.result();
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  ASSERT_EQ(program.Mode(), 3);
  CRoot& root = program.WorkRoot();
  root.ClearModified();
  CLift* lift = Lift(1);
  ASSERT_NE(lift, nullptr);
  ASSERT_TRUE(program.Views().EditLift(*lift));
  EXPECT_EQ(shownName.toStdWString(), lift->Name);
  EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
  EXPECT_EQ(std::as_const(*lift).Refs().ServBrig, L"Петров И.И.");
  EXPECT_TRUE(root.IsModified());
  const fs::path saved = m_run / "saved" / "structure.xml";
  program.OnCommand(34000);
  EXPECT_TRUE(RunUntil([&] { return fs::exists(saved); }, 20s)) << Log();
  EXPECT_EQ(m_ui.messages, std::vector<std::wstring>{L"Сохранено"});
  EXPECT_FALSE(root.IsModified());
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ServBrig=\"Петров И.И.\""), std::string::npos);
}

// The export is written where the operator chose, for the owner only.
TEST_F(LiveParkAdmin, TheStructureExportIsTheParksTextForTheOwnerOnly) {
  std::vector<std::pair<fs::path, std::wstring>> offered;
  const fs::path chosen = m_dir / "export" / "CopiedTeam.xml";
  fs::create_directories(chosen.parent_path());
  m_tune = [&](ZarvoProgram::Options& options) {
    options.chooseExportFile = [&](const fs::path& folder, const std::wstring& name) {
      offered.emplace_back(folder, name);
      return std::optional<fs::path>(chosen);
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_EQ(program.Mode(), 3);
  program.OnCommand(34348);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].first, (m_programDir / ".." / "VEXODomain").lexically_normal());
  EXPECT_EQ(offered[0].second, L"CopiedTeam.xml");
  ASSERT_TRUE(fs::exists(chosen));
  EXPECT_EQ(fs::status(chosen).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(chosen);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<PULT"), std::string::npos);
  EXPECT_NE(text.find("<LIFT"), std::string::npos);
}

// The reload asks first; on yes the park comes again from the server and the views open anew.
TEST_F(LiveParkAdmin, TheReloadTakesTheParkAgainOnlyOnYes) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  const std::size_t lifts = program.WorkRoot().LiftIndex.size();
  CLift* before = dynamic_cast<CLift*>(program.WorkRoot().LiftIndex.Find(1));
  ASSERT_NE(before, nullptr);
  before->Name = L"изменён";
  m_ui.questions.clear();
  m_ui.answers = {CloseAnswer::kNo};
  program.OnCommand(34032);
  EXPECT_EQ(m_ui.questions, std::vector<std::wstring>{L"Загрузить с сервера новую конфигурацию ?"});
  EXPECT_EQ(Lift(1)->Name, L"изменён");
  m_ui.answers = {CloseAnswer::kYes};
  program.OnCommand(34032);
  EXPECT_EQ(program.WorkRoot().LiftIndex.size(), lifts);
  ASSERT_NE(Lift(1), nullptr);
  EXPECT_NE(Lift(1)->Name, L"изменён");
  EXPECT_NE(program.Views().Tree(), nullptr);
  EXPECT_NE(program.Views().Journal(), nullptr);
}

// In settings mode a profile command goes to the server and its answer comes back as the
// server's result, shown to the operator.
TEST_F(LivePark, AProfileCommandsOutcomeComesBackFromTheServer) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  program.m_mode = 1;
  m_ui.answers = {CloseAnswer::kYes};
  program.OnCommand(34048);
  ASSERT_EQ(m_ui.questions.size(), 1u);
  EXPECT_EQ(m_ui.questions[0].rfind(L"Сделать ", 0), 0u);
  const auto shown = [&](const std::wstring& text) {
    return std::any_of(m_ui.infos.begin(), m_ui.infos.end(), [&](const auto& i) { return i.text == text; });
  };
  EXPECT_TRUE(shown(L"Процедура запущена"));
  EXPECT_TRUE(RunUntil([&] { return shown(L"Обработка профиля завершена"); }, 20s));
  std::ifstream in(m_run / "peer.out");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("RECV kind=3 id=7"), std::string::npos);
}

// The changed lift parameters go as operation 8, asked for by the mode switch's question too.
TEST_F(LivePark, TheLiftParametersSaveSendsOperationEight) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  program.m_mode = 1;
  ASSERT_NE(Lift(2), nullptr);
  Lift(2)->m_modified = true;
  program.OnCommand(34333);
  EXPECT_TRUE(std::any_of(m_ui.infos.begin(), m_ui.infos.end(),
                          [](const auto& i) { return i.text == L"Запущено изменение структуры"; }));
  EXPECT_TRUE(RunUntil(
      [&] {
        std::ifstream in(m_run / "peer.out");
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return out.find("RECV kind=3 id=8") != std::string::npos;
      },
      20s));
}

// The park goes to the maintenance service only where the connection uses the service.
TEST_F(LiveParkAdmin, TheStructureGoesToTheServiceOnlyWhereTheConnectionUsesIt) {
  std::vector<std::string> opened;
  m_tune = [&](ZarvoProgram::Options& options) {
    options.runMenuDialog = [&](QDialog& dialog) {
      const char* kind = "other";
      if (dynamic_cast<vexo::CServiceStructure*>(&dialog)) kind = "service";
      if (dynamic_cast<vexo::CServiceRequest*>(&dialog)) kind = "request";
      opened.push_back(kind);
      return 0;
    };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_EQ(program.Mode(), 3);
  CParPultC* connection = nullptr;
  for (const auto& pult : program.Connections().Pults)
    if (pult->Name == L"ParkSim") connection = dynamic_cast<CParPultC*>(pult->Param.get());
  ASSERT_NE(connection, nullptr);
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    opened.clear();
    connection->EnableService = enabled;
    connection->URLService = L"http://127.0.0.1:9/";
    program.OnCommand(34274);
    // A lift's request, which the lift windows open, goes the same way.
    ASSERT_NE(Lift(1), nullptr);
    program.Views().Opener().Open(34269, Lift(1));
    const std::vector<std::string> expected =
        enabled ? std::vector<std::string>{"service", "request"} : std::vector<std::string>{};
    EXPECT_EQ(opened, expected);
  }
}

// A lift's control window on the live park: the server's scan fills its state list, and the
// unit's data, which comes while the window holds the lift, lights its lamps.
TEST_F(LivePark, ALiftsControlWindowShowsItsStatesAndLightsItsLampsFromTheUnitsData) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  // A lift whose unit has reported: the server scans only those.
  CLift* lift = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (int id = 1; id <= kLifts && !lift; ++id) {
          CLift* candidate = vexo::sim::ParkLiftRole(id) == LiftRole::Active ? Lift(id) : nullptr;
          if (candidate && vexo::drivlift::ScanDue(candidate->LastEventTime())) lift = candidate;
        }
        return lift != nullptr;
      },
      60s));
  int rows = 0;
  bool lit = false, shown = false, drives = false;
  QTimer poll;
  const auto end = std::chrono::steady_clock::now() + 30s;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<vexo::drivlift::DrivLiftDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shown = true;
    rows = dialog->StateList()->count();
    // The call lamp lights without any data (its circuit reads open): the others need the unit's.
    lit = false;
    for (std::size_t i = 0; i < dialog->ShortLamps().size(); ++i)
      lit = lit || (i != vexo::drivlift::kLampCall && dialog->ShortLamps()[i]->isChecked());
    for (const auto* input : dialog->Inputs()) lit = lit || input->isChecked();
    drives = !dialog->MainDriveEdit()->text().isEmpty();
    if ((rows == 0 || !lit || !drives) && std::chrono::steady_clock::now() < end) return;
    SaveScreenshot(*dialog, "LiveParkDrivLift.png");
    dialog->CloseButton()->click();
  });
  poll.start(100);
  program.Views().Services().RunDrivLift(*lift);
  poll.stop();
  EXPECT_TRUE(shown);
  EXPECT_GT(rows, 0) << "the server's scan of the lift";
  EXPECT_TRUE(lit) << "the unit's sensors";
  EXPECT_TRUE(drives) << "the car's drive switch-ons, once the server counts for the held lift";
  EXPECT_EQ(lift->m_subscribed, 0) << "the window let the lift go";
}

// A type-6 unit's control window offers "Датчики", which opens the inputs check beside it; the
// simulated unit's inputs come through the server, and the check outlives the window.
TEST_F(LivePark, ATypeSixLiftsSensorsButtonOpensTheInputsCheck) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (int id = 1; id <= kLifts && !lift; ++id)
          if (vexo::sim::ParkLiftRole(id) == LiftRole::Active && vexo::sim::ParkEvents::UnitType(id) == 6)
            if (CLift* candidate = Lift(id); candidate && candidate->Type == 6) lift = candidate;
        return lift != nullptr;
      },
      60s));
  QString button;
  QPointer<vexo::tooldlg::CKontrixDlg> check;
  QTimer poll;
  const auto end = std::chrono::steady_clock::now() + 30s;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<vexo::drivlift::DrivLiftDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (!check) {
      button = dialog->TerminalButton()->text();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = dynamic_cast<vexo::tooldlg::CKontrixDlg*>(w)) check = k;
      if (!check && dialog->TerminalButton()->isEnabled()) dialog->TerminalButton()->click();
      if (!check && std::chrono::steady_clock::now() < end) return;
    }
    if (check && check->TimeText().isEmpty() && std::chrono::steady_clock::now() < end) return;
    if (check) SaveScreenshot(*check, "LiveParkKontrix.png");
    dialog->CloseButton()->click();
  });
  poll.start(100);
  program.Views().Services().RunDrivLift(*lift);
  poll.stop();
  EXPECT_EQ(button, QStringLiteral("Датчики"));
  ASSERT_FALSE(check.isNull()) << "the inputs check stays open after the control window";
  EXPECT_FALSE(check->TimeText().isEmpty()) << "the unit's inputs came";
  EXPECT_TRUE(check->Indicator(1179)->isChecked()) << "phase 1 of the simulated unit";
  EXPECT_EQ(lift->Type, 6);
  check->OnCancel();
  EXPECT_TRUE(RunUntil([&] { return check.isNull(); }, 5s));
}

// A lift menu's NVRAM command opens the transfer on the lift's simulated unit: its check reads
// words 0 and 8 through the server, and the unit's image goes into a file and back.
TEST_F(LivePark, TheNvramTransferSavesASimulatedUnitsNvramAndLoadsItBack) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  QPointer<vexo::tooldlg::CRamzelDlg> dialog =
      OpenOnActiveLift<vexo::tooldlg::CRamzelDlg>(vexo::lifttools::kCmdRamzelDlg);
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(RunUntil([&] { return !dialog.isNull() && dialog->SaveButton()->isEnabled(); }, 30s));
  SaveScreenshot(*dialog, "LiveParkRamzel.png");
  vexo::tooldlg::RamzelLogic& logic = dialog->Logic();
  EXPECT_FALSE(logic.VersionText().empty());
  const fs::path file = m_dir / logic.FileName();
  ASSERT_TRUE(logic.Start(vexo::tooldlg::RamzelLogic::kSave, file));
  ASSERT_TRUE(RunUntil([&] { return !logic.Running(); }, 30s));
  const auto image = vexo::ReadWholeFile(file);
  ASSERT_TRUE(image && image->size() == 64u);
  EXPECT_EQ(static_cast<std::uint8_t>((*image)[0]) | static_cast<std::uint8_t>((*image)[1]) << 8,
            logic.Word0());
  ASSERT_TRUE(logic.Start(vexo::tooldlg::RamzelLogic::kLoad, file));
  ASSERT_TRUE(RunUntil([&] { return !logic.Running(); }, 30s));
  // The worker's last progress, an empty one, reaches the window after the run has ended.
  EXPECT_TRUE(RunUntil([&] { return dialog->windowTitle().toStdWString() == logic.Title(); }, 30s))
      << "no progress left behind: " << dialog->windowTitle().toStdString();
  dialog->OnCancel();
  EXPECT_TRUE(RunUntil([&] { return dialog.isNull(); }, 5s));
}

// A lift menu's quality-test command on a sixth-generation unit: the unit identifies itself,
// says it can measure, and its criterion and values come through the server.
TEST_F(LivePark, TheQualityTestReadsASixthGenerationUnitsCriterionAndMeasures) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = nullptr;
  for (int id = 1; id <= kLifts && !lift; ++id) {
    const int type = vexo::sim::ParkEvents::UnitType(id);
    if (vexo::sim::ParkLiftRole(id) == LiftRole::Active && (type == 11 || type == 12)) lift = Lift(id);
  }
  ASSERT_NE(lift, nullptr);
  ASSERT_TRUE(program.Views().Opener().CanOpen(vexo::lifttools::kCmdSonvel));
  program.Views().Opener().Open(vexo::lifttools::kCmdSonvel, lift);
  QPointer<vexo::tooldlg::CSonvelDlg> dialog;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<vexo::tooldlg::CSonvelDlg*>(w)) dialog = d;
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(RunUntil(
      [&] { return !dialog.isNull() && dialog->Button(vexo::tooldlg::SonvelLogic::kReadButton)->isEnabled(); },
      30s));
  EXPECT_EQ(dialog->EditText(vexo::tooldlg::SonvelLogic::kCriterionEdit), QStringLiteral("50"));
  EXPECT_TRUE(dialog->Logic().MeasurementEnabled());
  SaveScreenshot(*dialog, "LiveParkSonvel.png");
  dialog->OnCancel();
  EXPECT_TRUE(RunUntil([&] { return dialog.isNull(); }, 5s));
}

// A lift menu's firmware command opens the unit's pages through the server; the simulator's
// image loads into the empty page fragment by fragment, and the page then describes it.
TEST_F(LivePark, TheFirmwareDialogLoadsTheSimulatorsImageIntoAnEmptyPage) {
  ASSERT_FALSE(m_sim["IMAGE"].empty());
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  QPointer<vexo::tooldlg::CFlasmoDlg> dialog =
      OpenOnActiveLift<vexo::tooldlg::CFlasmoDlg>(vexo::lifttools::kCmdFlasmoDlg);
  ASSERT_FALSE(dialog.isNull());
  const auto cell = [&](int page) { return dialog ? dialog->Controls(page).length->text() : QString(); };
  // Page 0's hardware cell shows the descriptor reads ("стр.N") until the last page has answered.
  const auto hardware = [&] { return dialog ? dialog->Controls(0).hardware->text() : QString(); };
  ASSERT_TRUE(RunUntil(
      [&] { return dialog && !dialog->Logic().Engine(0).Busy() && cell(2) == "Пусто" && hardware() == "42"; }, 30s))
      << dialog->StatusBox()->toPlainText().toStdString() << " hardware " << hardware().toStdString();
  EXPECT_EQ(dialog->Controls(1).text->text(), "LIFT-1");
  SaveScreenshot(*dialog, "LiveParkFlasmo.png");
  vexo::tooldlg::FlasmoLogic& logic = dialog->Logic();
  ASSERT_TRUE(logic.StartLoad(2, m_sim["IMAGE"]));
  ASSERT_TRUE(RunUntil([&] { return cell(2).startsWith("фр. ") && cell(2) != "фр. 1/512"; }, 30s));
  SaveScreenshot(*dialog, "LiveParkFlasmoLoading.png");
  ASSERT_TRUE(RunUntil([&] { return !logic.Engine(2).Busy() && cell(2) == "16384"; }, 60s))
      << dialog->StatusBox()->toPlainText().toStdString();
  EXPECT_EQ(dialog->Controls(2).text->text(), "SIM-FW");
  EXPECT_EQ(dialog->Controls(2).software->text(), "9");
  EXPECT_TRUE(dialog->StatusBox()->toPlainText().isEmpty());
  dialog->close();
  EXPECT_TRUE(RunUntil([&] { return dialog.isNull(); }, 5s));
}

// The keypad and the station terminal through the server to the simulated unit: the keypad
// shows the unit's version, then its level line for key "8"; the terminal shows the station's
// display and the shifted "7" comes back on it. Both say goodbye to the unit when closed.
TEST_F(LivePark, TheKeypadAndTheStationTerminalWorkTheSimulatedUnit) {
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CLift* lift = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Every third lift's station has no terminal.
        for (int id = 1; id <= kLifts && !lift; ++id)
          if (vexo::sim::ParkLiftRole(id) == LiftRole::Active && id % 3 != 0)
            if (CLift* candidate = Lift(id); candidate && candidate->Type != 0) lift = candidate;
        return lift != nullptr;
      },
      60s));
  const auto find = [](auto* none) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<decltype(none)>(w)) return d;
    return none;
  };

  program.Views().Opener().Open(vexo::lifttools::kCmdServik, lift);
  QPointer<vexo::tooldlg::CServikDlg> keypad = find(static_cast<vexo::tooldlg::CServikDlg*>(nullptr));
  ASSERT_FALSE(keypad.isNull());
  ASSERT_TRUE(RunUntil([&] { return keypad && keypad->Display()->Text1().starts_with(L"V: "); }, 20s));
  keypad->Key(2006)->click();
  ASSERT_TRUE(RunUntil([&] { return keypad && keypad->Display()->Text1() == L"L: 3"; }, 10s));
  SaveScreenshot(*keypad, "LiveParkServik.png");
  keypad->OnCancel();
  EXPECT_TRUE(RunUntil([&] { return keypad.isNull(); }, 5s));

  program.Views().Opener().Open(vexo::drivlift::kToolStation, lift);
  QPointer<vexo::tooldlg::CSvetraDlg> terminal = find(static_cast<vexo::tooldlg::CSvetraDlg*>(nullptr));
  ASSERT_FALSE(terminal.isNull());
  const auto shows = [&](const char* text) {
    return terminal && terminal->Display()->toPlainText().contains(QString::fromLatin1(text));
  };
  ASSERT_TRUE(RunUntil([&] { return shows("KEY 77 'M'"); }, 20s)) << "the MODULE key at the connection";
  terminal->Key(1004)->click();
  terminal->Key(1005)->click();
  ASSERT_TRUE(RunUntil([&] { return shows("KEY 88 'X'"); }, 10s));
  EXPECT_TRUE(shows("MECS  FLOOR 3/9.")) << "the bell shows as a dot";
  SaveScreenshot(*terminal, "LiveParkSvetra.png");
  terminal->OnCancel();
  EXPECT_TRUE(RunUntil([&] { return terminal.isNull(); }, 5s));
}

}  // namespace

TEST_F(LiveParkAdmin, TheImportMergesTheSimulatorsParkOfAnotherShape) {
  ASSERT_FALSE(m_sim["KORVANE"].empty());
  const fs::path file = m_sim["KORVANE"];
  m_tune = [file](ZarvoProgram::Options& options) {
    options.chooseImportFile = [file]() -> std::optional<fs::path> { return file; };
  };
  ZarvoProgram& program = StartConsole();
  ASSERT_TRUE(program.WorkRoot().m_structLoaded);
  CRoot& root = program.WorkRoot();
  std::size_t before = 0;
  for (CNodeB* p : root.m_children) before += static_cast<CPunct*>(p)->Lifts.size();
  program.OnCommand(2912);
  std::size_t after = 0;
  for (CNodeB* p : root.m_children) after += static_cast<CPunct*>(p)->Lifts.size();
  // The other shape's lifts that the served park lacks by GUID come in; nothing goes.
  EXPECT_GT(after, before);
  EXPECT_TRUE(root.m_modified);
  EXPECT_NE(root.TabKey.FindByNumber(901), nullptr);
  EXPECT_EQ(m_ui.errors.size(), 0u);
}
