// The installed Setrano and Flasmo started as the console starts them (the key on standard
// input), against the simulated unit and cloud relay, and the connection page in this process for
// the two kinds a user starts by hand. Every run leaves its window's picture in the build folder.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QRadioButton>
#include <QPushButton>
#include <QLineEdit>
#include <QComboBox>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/environment/Environment.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/configurator/ParamImage.h"
#include "tools/configurator/widgets/DescriptorPage.h"
#include "tools/configurator/widgets/SetranoDlg.h"
#include "tools/configurator/widgets/tests/SheetSupport.h"

namespace {

using vexo::test::FieldText;
using vexo::test::Line;
using vexo::test::UnitSimProcess;
using namespace std::chrono_literals;

const std::string kTree = TOOLS_TREE;
// Sixteen bytes as 32 hex digits, given both to the simulated unit and to the started program. The
// log checks search for pieces of it ("AABBCC", "AA BB CC", "00 11 22 33 44 55 66 77"), so a
// change here must be carried into them, or those checks would pass without looking for anything
// real.
const char kUnitKey[] = "00112233445566778899AABBCCDDEEFF";
auto Bye = Line("BYE", {{"kind", 3}, {"sub", 4}, {"len", 17}});
// Picks the block reads out of the service requests by their first data byte: "8100048000" counts,
// while "80" and "84" travel in the same kind of frame and do not.
bool IsRead(const std::string& l) { return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data").rfind("81", 0) == 0; }

std::string CloudAddress(int n) {
  const int pid = static_cast<int>(::getpid());
  return vexo::ToUtf8(vexo::Format(L"127.%d.%d.%d", 1 + (pid >> 8) % 250, pid & 0xFF, 200 + n));
}

std::string Shot(const char* name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }

// Gives each test a home folder of its own and runs an installed program in it. The order is
// Spawn, WaitShot, Stop and then Logs: Stop closes the pipe that WaitShot reads, and what is
// logged on the way out is there only after the exit.
class ToolPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the hive's path is asked for, and left set so that the programs started later
    // work in this same folder, where Logs then looks for their files.
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string());
    const LinkKeyBytes start = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    vexo::ProfileStore machine(vexo::ProfileStore::HivePath(vexo::Hive::Machine));
    ASSERT_TRUE(machine.SetBinary(vexo::kKeysProfileKey, kGuestKeyStartValue, vexo::ProfileBytes(start.begin(), start.end())));
  }

  // Starts the program with the key line as the console writes it; its output on a pipe of ours.
  void Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& shot,
             const std::string& key = kUnitKey) {
    // A picture left by an earlier run must not pass for this one's.
    std::filesystem::remove(shot);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VEXO_SCREENSHOT", shot.c_str(), 1);
    // The program inherits our standard output, so descriptor 1 is pointed at the pipe just for
    // the start and put back afterwards. Our copy of the write end is closed too; while it stayed
    // open, the read in WaitShot would not see the end of the output when the program exits.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int saved = ::dup(1);
    ::dup2(out[1], 1);
    // The key goes in on standard input and not among the arguments. The picture's variable is
    // removed right after the start, so that it does not reach later children or the windows this
    // process opens itself.
    m_pid = vexo::SpawnProgramWithInput(kTree + "/Zarvo/" + program, args, key + "\r\n").pid;
    ::dup2(saved, 1);
    ::close(saved);
    ::close(out[1]);
    ::unsetenv("VEXO_SCREENSHOT");
    m_out = out[0];
    ASSERT_GT(m_pid, 0);
  }
  // What it said until the picture was written (the output ends early only on a fault).
  std::string WaitShot(const std::string& until = "Screenshot of the main window") {
    // Collects all the output and searches the whole of it after each read, so a text split
    // between two reads is still found. The loop also ends after 30 s of silence (each poll has
    // its own 30 s, it is no limit for the whole wait) or at the end of the output. The caller
    // therefore has to check the returned text itself.
    std::string said;
    for (pollfd p{m_out, POLLIN, 0}; said.find(until) == std::string::npos && ::poll(&p, 1, 30000) > 0;) {
      char buffer[256];
      const auto n = ::read(m_out, buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    return said;
  }
  int Stop() {
    // The pipe stays open until the program is gone, since closing it earlier could break the
    // program's last writes. Anything but a normal exit, a signal or a wait that ran out for
    // instance, gives -1 and so fails a comparison with 0.
    EXPECT_TRUE(vexo::SendInterrupt(m_pid));
    const auto status = vexo::WaitForExit(m_pid, 30s);
    ::close(m_out);
    return status.kind == vexo::ExitStatus::Kind::kExited ? status.code : -1;
  }
  // Joins the files lying directly in the folder, in whatever order the directory lists them, so
  // look only for texts that lie within one file. A missing folder throws and fails the test,
  // which keeps the "key is not in the log" checks from passing because no log folder was made.
  std::string Logs(const char* folder) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / folder)) {
      std::ifstream in(e.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  vexo::test::TempDir m_dir;
  int m_pid = -1;
  int m_out = -1;
};

TEST_F(ToolPrograms, SetranoFromTheConsoleKindOne) {
  UnitSimProcess unit({"--ident", "1234", "--key", kUnitKey, "--identify", "--type", "14"});
  Spawn("Setrano", {"-l127.0.0.1", "-h" + std::to_string(unit.Port()), "-i1234", "-k"}, Shot("Setrano-kind1"));
  const std::string said = WaitShot();
  ASSERT_NE(said.find("Screenshot of the main window"), std::string::npos) << said;
  // Eight block reads, as many as the serial test below lists between "80" and "84".
  EXPECT_TRUE(unit.WaitLines(IsRead, 8));
  EXPECT_EQ(Stop(), 0);
  // Asked for after Stop, because the link is taken down by the program's exit.
  EXPECT_TRUE(unit.WaitLines(Bye, 2));
  const std::string log = Logs("BadCfg");
  // The logged command line ends in a bare "-k": the key itself came on standard input, so it has
  // no place here.
  EXPECT_NE(log.find("\"-l127.0.0.1 -h" + std::to_string(unit.Port()) + " -i1234 -k\""), std::string::npos) << log;
  // The same stretch of the key is looked for in two spellings: run together as it was typed, and
  // below as the spaced bytes of the packet log.
  EXPECT_EQ(log.find("AABBCC"), std::string::npos);
  EXPECT_EQ(Logs("LogCfg").find("AA BB CC"), std::string::npos);
}

TEST_F(ToolPrograms, SetranoFromTheConsoleKindThroughTheCloudRelay) {
  const std::string cloud = CloudAddress(1);
  UnitSimProcess relay({"--cloud", cloud, "--ident", "1234", "--key", kUnitKey, "--identify"});
  // A port of 0 means the relay did not come up; stopping here gives a clearer failure than a
  // missing picture after a long wait.
  ASSERT_NE(relay.Port(), 0);
  Spawn("Setrano", {"-l10.0.0.5", "-h46000", "-i1234", "-k", "-u", "-c" + cloud}, Shot("Setrano-kind3"));
  const std::string said = WaitShot();
  ASSERT_NE(said.find("Screenshot of the main window"), std::string::npos) << said;
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(relay.WaitLines(Bye, 2));
  // The unit key the identification carried is masked in the packet log.
  const std::string packets = Logs("LogCfg");
  EXPECT_NE(packets.find(" 80 ** **"), std::string::npos) << packets;
  EXPECT_EQ(packets.find("00 11 22 33 44 55 66 77"), std::string::npos);
}

// As the console's menu item starts it on a domain's park unit of type 14, under the lift's
// all-zero key: the sheet before and after its pages.
TEST_F(ToolPrograms, SetranoOnAParkUnitShowsItsPages) {
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  // The park's first line is "TOOLS " and the port its units are reached on. The prefix is six
  // characters long, hence substr(6) below.
  ASSERT_TRUE(tools && tools->starts_with("TOOLS ")) << tools.value_or("");
  const std::string pages = Shot("Setrano-installed-pages");
  // Removed first, so that the file found at the end proves this run wrote it. Spawn does this
  // only for the main picture, and it does not set the variable for the pages either.
  std::filesystem::remove(pages);
  ::setenv("VEXO_SCREENSHOT_PAGES", pages.c_str(), 1);
  Spawn("Setrano", {"-l127.0.0.1", "-h" + tools->substr(6), "-i4", "-k"}, Shot("Setrano-installed-unit"),
        std::string(32, '0'));
  ::unsetenv("VEXO_SCREENSHOT_PAGES");
  // Waits for the second picture's path. The default text would already match the first picture's
  // line and end the wait before the pages were drawn.
  const std::string said = WaitShot(pages);
  EXPECT_NE(said.find("Screenshot of the main window: " + Shot("Setrano-installed-unit")), std::string::npos) << said;
  EXPECT_NE(said.find("Screenshot of the main window: " + pages), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists(pages));
  EXPECT_EQ(Stop(), 0);
}

TEST_F(ToolPrograms, FlasmoFromTheTerminalListKindOne) {
  UnitSimProcess unit({"--ident", "4321", "--key", kUnitKey, "--identify"});
  Spawn("Flasmo", {"-l127.0.0.1", "-h" + std::to_string(unit.Port()), "-i4321", "-k", "-d2"}, Shot("Flasmo-kind1"));
  const std::string said = WaitShot();
  ASSERT_NE(said.find("Screenshot of the main window"), std::string::npos) << said;
  // The identification, then the device's loader and its pages.
  const auto asked = unit.Matching(Line("RX", {{"kind", 4}, {"sub", 3}}));
  // Has to stop the test when it fails, as the two lines below index into the list.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(FieldText(asked[0], "data"), "80");
  EXPECT_EQ(FieldText(asked[1], "data"), "830100");
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(unit.WaitLines(Bye, 2));
  EXPECT_NE(Logs("BadProg").find("Stop"), std::string::npos);
}

// Setrano's page in this process, as the user works it for the kinds started by hand.
class SetranoPage : public ToolPrograms {
 protected:
  // The base goes first: InitInstance must find the home folder and the machine profile already in
  // place.
  void SetUp() override {
    ToolPrograms::SetUp();
    m_app.InitInstance({m_dir.Path(), m_dir.Path(), {}, nullptr, {1, 0, 0, 0}});
  }
  // The dialogs are locals of the test bodies, so they are destroyed before the application they
  // refer to is shut down.
  void TearDown() override { m_app.ExitInstance(); }

  // Only fills in the page; nothing is opened until Click. The kind is used as an index into the
  // radio buttons, so their order in the dialog has to follow the kinds' values. Tests that need
  // another identifier overwrite the "1234" afterwards.
  void Connect(CSetranoDlg& dlg, int kind) {
    dlg.show();
    auto radios = dlg.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 4);
    radios[kind]->click();
    dlg.findChild<QLineEdit*>("ident")->setText("1234");
  }
  // One button both opens and closes the link and changes its caption with the state, so either
  // caption is accepted. The slot runs inside click(), so an opening or closing has gone as far as
  // the page takes it synchronously when this returns. With neither caption found nothing is
  // pressed.
  void Click(CSetranoDlg& dlg) {
    for (auto* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "Подключиться" || b->text() == "Отключиться") return b->click();
  }
  // The callback is set here, after the click, so it counts a unit reported by the events run from
  // now on. A test that needs to catch an earlier report sets onUnit itself before clicking.
  bool WaitUnit(CSetranoDlg& dlg) {
    bool identified = false;
    dlg.onUnit = [&] { identified = true; };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!identified && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return identified;
  }

  // Runs the events until the pages are there or 10 s are over.
  bool WaitPages(CSetranoDlg& dlg) {
    bool pages = false;
    dlg.onPages = [&] { pages = true; };
    // A steady clock, so that a change of the system time neither cuts the wait short nor
    // stretches it. processEvents returns when nothing is pending, hence the loop.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!pages && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The callback refers to the local flag above, so it must be gone before this function
    // returns.
    dlg.onPages = nullptr;
    return pages;
  }
  // Saves with every question answered yes; the save's end state.
  CParamSave::State SaveAll(CSetranoDlg& dlg) { return SaveAnsweringYes(dlg); }

  // Destroyed before the base's temporary folder, whose paths InitInstance was given.
  CToolApp m_app{ToolKind::Setrano};
};

// The serial unit's pseudo-terminal.
std::string PtyOf(vexo::test::PeerProcess& unit) {
  // Waits up to 10 s for the line and cuts off "PTY ", so "PTY /dev/pts/5" would give
  // "/dev/pts/5". Without the line the test is marked failed and goes on with an empty name.
  EXPECT_TRUE(unit.WaitLines(Line("PTY"), 1, 10s));
  for (const auto& l : unit.Lines())
    if (l.rfind("PTY ", 0) == 0) return l.substr(4);
  return {};
}

// The service requests the unit received, as their data.
std::vector<std::string> Requests(vexo::test::PeerProcess& unit) {
  // Kept in the order received, which lets the opening be compared step by step. Unlike IsRead
  // this takes the identification and the other requests as well.
  std::vector<std::string> out;
  for (const auto& l : unit.Lines())
    if (Line("RX", {{"kind", 4}, {"sub", 3}})(l)) out.push_back(FieldText(l, "data"));
  return out;
}

TEST_F(SetranoPage, ASerialUnitThatAnswersNoWritesIsSavedByReadingBack) {
  vexo::test::PeerProcess unit(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UnitSim",
                               {"--serial", "--identify", "--type", "6", "--layout", "1", "--no-write-answer"});
  const std::string pty = PtyOf(unit);
  CSetranoDlg dlg(m_app);
  Connect(dlg, kTypCom);
  dlg.findChild<QComboBox*>("port")->setCurrentText(QString::fromStdString(pty));
  // Taken before the click because the requests are sent while the click is still running; ten
  // pauses of 100 ms make up the 1000 ms.
  const auto started = std::chrono::steady_clock::now();
  Click(dlg);
  // Ten requests, each followed by the line's pause.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);
  EXPECT_EQ(dlg.Sheet().tabText(0).toStdString(), "Отключение");
  ASSERT_TRUE(WaitPages(dlg));
  // A block read is 81, then the address and the length, two bytes each with the low byte first.
  // "8100048000" reads 128 bytes at 0x0400 = 1024, and the eight such reads up to "8180078000"
  // cover 1024 to 2047. The last entry reads 96 bytes at 0x0100 = 256, where a type 6 unit has its
  // descriptor.
  const std::vector<std::string> opening = {"80",         "8100048000", "8180048000", "8100058000", "8180058000",
                                            "8100068000", "8180068000", "8100078000", "8180078000", "84",
                                            "8100016000"};
  auto requests = Requests(unit);
  // Cut to the length of the expected opening, since more requests may follow it. With fewer
  // requests the list stays short and the comparison fails.
  requests.resize(std::min(requests.size(), opening.size()));
  EXPECT_EQ(requests, opening);
  ASSERT_GE(dlg.Sheet().count(), 2);
  EXPECT_EQ(dlg.Sheet().currentIndex(), 1);
  const std::uint8_t v = 0x5A;
  // Byte 1100 lies in the 64-byte block that starts at 17 * 64 = 1088, so the save is expected to
  // send that block whole: "WRITE a=1088 n=64".
  dlg.Image().SetParamByte(1100, std::span(&v, 1));
  EXPECT_EQ(SaveAll(dlg), CParamSave::State::kDone);
  ASSERT_TRUE(unit.WaitLines(Line("SAVE"), 1, 10s));
  const auto lines = unit.Lines();
  const auto write = std::find(lines.begin(), lines.end(), "WRITE a=1088 n=64");
  ASSERT_NE(write, lines.end());
  // The block read back between the write and the store.
  const auto readBack = std::find_if(write, lines.end(), [](const std::string& l) {
    return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data") == "8140044000";
  });
  // If the read never came, readBack is the end of the list, which lies behind "SAVE", and the
  // comparison fails as it should.
  EXPECT_LT(readBack - lines.begin(), std::find(lines.begin(), lines.end(), "SAVE") - lines.begin());
  Click(dlg);
  EXPECT_EQ(dlg.Sheet().tabText(0).toStdString(), "Подключение");
  // Closing the link takes the parameter pages away and leaves the connection page alone.
  EXPECT_EQ(dlg.Sheet().count(), 1);
  // The next opening reads the byte the unit now holds.
  Click(dlg);
  ASSERT_TRUE(WaitPages(dlg));
  EXPECT_EQ(dlg.Image().Byte(1100), 0x5A);
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-serial-pages"))));
  Click(dlg);
}

// The park's domain units as the console's menu item reaches them: each the model of its lift's
// type, its memory kept between two starts.
TEST_F(SetranoPage, AParkUnitShowsItsPagesAndKeepsASavedChange) {
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  ASSERT_TRUE(tools && tools->starts_with("TOOLS ")) << tools.value_or("");
  struct Case {
    const char* name;
    int lift;
    std::uint32_t type;
    std::size_t descriptor;
  };
  // The descriptor's place depends on the type and the layout: 256 for type 6, 384 for the other
  // two.
  const Case cases[] = {{"type 12 in the second layout", 3, 12, 384}, {"type 6", 6, 6, 256}, {"type 14", 4, 14, 384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSetranoDlg dlg(m_app);
    Connect(dlg, kTypIp);
    dlg.findChild<QLineEdit*>("ident")->setText(QString::number(c.lift));
    dlg.findChild<QLineEdit*>("address")->setText("127.0.0.1");
    dlg.findChild<QLineEdit*>("ipPort")->setText(QString::fromStdString(tools->substr(6)));
    dlg.findChild<QLineEdit*>("key")->setText("");
    // The first start changes a byte and saves it, the second reads it back over a new link. The
    // click at the end of each round closes the link, so the next one opens it again.
    for (int start = 0; start < 2; ++start) {
      Click(dlg);
      ASSERT_TRUE(WaitPages(dlg));
      EXPECT_EQ(dlg.Image().m_type, c.type);
      EXPECT_EQ(dlg.Image().DescriptorAddress(), c.descriptor);
      EXPECT_EQ(dlg.DescriptorPage()->findChild<QLineEdit*>("maker")->text().toStdString(), "VEXO");
      if (start == 0) {
        // The value differs from lift to lift (0x43, 0x46 and 0x44), so units that shared one
        // memory would be noticed.
        const std::uint8_t v = static_cast<std::uint8_t>(0x40 + c.lift);
        dlg.Image().SetParamByte(1100, std::span(&v, 1));
        m_app.m_newKey = true;  // the default key's link: as if the system page had a new key
        EXPECT_EQ(SaveAll(dlg), CParamSave::State::kDone);
        EXPECT_TRUE(park.WaitLines(Line("SAVE u=" + std::to_string(c.lift)), 1, 10s));
      } else {
        EXPECT_EQ(dlg.Image().Byte(1100), 0x40 + c.lift);
        if (c.type == 14) ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-park14"))));
      }
      Click(dlg);
    }
  }
}

TEST_F(SetranoPage, EnterAndEscapeNeitherCloseTheSheetNorPressAButton) {
  CSetranoDlg dlg(m_app);
  dlg.show();
  QPushButton* connectButton = nullptr;
  for (auto* b : dlg.findChildren<QPushButton*>())
    if (b->text() == "Подключиться") connectButton = b;
  ASSERT_TRUE(connectButton);
  int pressed = 0;
  QObject::connect(connectButton, &QPushButton::pressed, [&] { ++pressed; });
  // Enter in a Qt dialog normally presses the default button, so this gives the key something to
  // press if the window let it through.
  connectButton->setDefault(true);
  struct Case {
    const char* name;
    QWidget* target;
    int key;
  };
  // Qt has two codes for Enter, Key_Return on the main block and Key_Enter on the keypad, and both
  // are tried.
  const Case cases[] = {{"Escape on the window", &dlg, Qt::Key_Escape},
                        {"Escape on a field", dlg.findChild<QLineEdit*>("ident"), Qt::Key_Escape},
                        {"Enter on a field", dlg.findChild<QLineEdit*>("ident"), Qt::Key_Return},
                        {"Enter on the button", connectButton, Qt::Key_Enter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // findChild gives null for a missing field, which the next line would dereference.
    ASSERT_TRUE(c.target);
    c.target->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(c.target, &press);
    // sendEvent delivers at once; this also runs what the key may have queued, before the state is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(m_app.m_port.IsOpen() || m_app.m_receiver.IsRunning());
  }
}

TEST_F(SetranoPage, ACloudLinkSendsTheTimeEveryTwentySecondsUntilItCloses) {
  const std::string cloud = CloudAddress(3);
  // The page derives the key from the typed phrase, while the relay takes it as hex. Both must
  // start from the same phrase as the one entered below.
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  UnitSimProcess relay({"--cloud", cloud, "--ident", "1234", "--key", key, "--identify"});
  ASSERT_NE(relay.Port(), 0);
  m_app.m_cloudHost = vexo::FromUtf8(cloud);
  CSetranoDlg dlg(m_app);
  Connect(dlg, kTypCloudKey);
  dlg.findChild<QLineEdit*>("key")->setText("Lift2024");
  Click(dlg);  // returns once the unit identified itself
  ASSERT_TRUE(m_app.m_unit);
  ASSERT_TRUE(dlg.MainTimer().isActive());
  EXPECT_EQ(dlg.MainTimer().interval(), 20000);
  const auto before = std::chrono::system_clock::now();
  dlg.SendTimeFrame();  // the timer's step, without its 20 s
  auto isTime = Line("RX", {{"kind", 3}, {"sub", 0}, {"len", 17}});
  ASSERT_TRUE(relay.WaitLines(isTime, 1));
  std::string data;
  for (const auto& l : relay.Lines())
    if (isTime(l)) data = FieldText(l, "data");
  // Four bytes as hex digits; the loop below relies on this length.
  ASSERT_EQ(data.size(), 8u);
  std::uint32_t t = 0;
  // The low byte comes first, so the bytes are taken from the last to the first: "78563412" would
  // give 0x12345678.
  for (int i = 3; i >= 0; --i) t = (t << 8) | static_cast<std::uint32_t>(std::stoul(data.substr(2 * i, 2), nullptr, 16));
  const auto unix = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  // The frame counts seconds from 1900, as NTP does, and 2208988800 is the distance to 1970:
  // 1700000000 becomes 3908988800. The sum is cut to 32 bits to match the four bytes sent. The 5 s
  // allow for the time between taking the clock and sending the frame.
  EXPECT_NEAR(static_cast<double>(t), static_cast<double>(static_cast<std::uint32_t>(unix + 2208988800LL)), 5.0);
  // On an open link the same action closes it, and the timer has to stop with it.
  dlg.Page().OpenLink();
  EXPECT_FALSE(m_app.m_receiver.IsRunning());
  EXPECT_FALSE(dlg.MainTimer().isActive());
}

TEST_F(SetranoPage, KindZeroOnASerialLine) {
  vexo::test::PeerProcess unit(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UnitSim", {"--serial", "--identify", "--type", "6"});
  ASSERT_TRUE(unit.WaitLines(Line("PTY"), 1, 10s));
  std::string pty;
  for (const auto& l : unit.Lines())
    if (l.rfind("PTY ", 0) == 0) pty = l.substr(4);
  CSetranoDlg dlg(m_app);
  Connect(dlg, kTypCom);
  dlg.findChild<QComboBox*>("port")->setCurrentText(QString::fromStdString(pty));
  Click(dlg);
  ASSERT_TRUE(WaitUnit(dlg));
  // Own and unit endpoints of the serial line (0 and 0), the unit's name and version.
  EXPECT_TRUE(dlg.windowTitle().startsWith("0 Конфигуратор Ident 0 ЛБ")) << dlg.windowTitle().toStdString();
  EXPECT_TRUE(dlg.windowTitle().endsWith(" 1.2.3")) << dlg.windowTitle().toStdString();
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-kind0"))));
  // Called directly instead of through Click, because the button becomes free again only when the
  // parameters are in, and here they never arrive.
  dlg.Page().OpenLink();  // the page's time-out: this unit answers no block reads
  EXPECT_FALSE(m_app.m_port.IsOpen());
}

TEST_F(SetranoPage, KindTwoWithTheButtonsPressed) {
  const std::string cloud = CloudAddress(2);
  // Started without a key, and the test types none either: this kind is confirmed by the buttons.
  UnitSimProcess server({"--cloud", cloud, "--ident", "1234", "--identify"});
  ASSERT_NE(server.Port(), 0);
  m_app.m_cloudHost = vexo::FromUtf8(cloud);
  CSetranoDlg dlg(m_app);
  Connect(dlg, kTypCloudButtons);
  Click(dlg);  // returns once the wait is over: here the unit answered
  EXPECT_EQ(dlg.findChild<QLineEdit*>("status")->text().toStdString(), "Авторизация успешно пройдена");
  ASSERT_TRUE(m_app.m_unit);
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-kind2"))));
  dlg.Page().OpenLink();  // the page's time-out: this unit answers no block reads
  EXPECT_FALSE(m_app.m_receiver.IsRunning());
}

TEST_F(SetranoPage, KindOneReadsTheWholeImageWhereTheDescriptorLies) {
  // A unit key typed by hand: not the default key, which no save may keep.
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  UnitSimProcess unit({"--ident", "1234", "--identify", "--type", "12", "--layout", "2", "--key", key});
  CSetranoDlg dlg(m_app);
  Connect(dlg, kTypIp);
  dlg.findChild<QLineEdit*>("key")->setText("Lift2024");
  dlg.findChild<QLineEdit*>("address")->setText("127.0.0.1");
  dlg.findChild<QLineEdit*>("ipPort")->setText(QString::number(unit.Port()));
  Click(dlg);
  ASSERT_TRUE(WaitPages(dlg));
  CParamImage& image = dlg.Image();
  EXPECT_TRUE(image.Complete());
  ASSERT_GE(dlg.Sheet().count(), 2);
  EXPECT_EQ(dlg.Sheet().tabText(dlg.Sheet().count() - 1).toStdString(), "Описатели");
  EXPECT_EQ(dlg.DescriptorPage()->findChild<QLineEdit*>("maker")->text().toStdString(), "VEXO");
  EXPECT_TRUE(dlg.DescriptorPage()->findChild<QLineEdit*>("maker")->isReadOnly());
  // "Сохранить" is free once a page was edited, and again taken once the unit has it all.
  QPushButton* apply = nullptr;
  for (auto* b : dlg.findChildren<QPushButton*>())
    if (b->text() == "Сохранить") apply = b;
  ASSERT_TRUE(apply);
  // Checked before the edit, so that the later check shows it was the typing that freed the
  // button.
  EXPECT_FALSE(apply->isEnabled());
  dlg.Sheet().setCurrentWidget(dlg.DescriptorPage());
  QLineEdit* user = dlg.DescriptorPage()->findChild<QLineEdit*>("user");
  user->setFocus();
  // Sent as a key press so that the field sees the user typing; Qt does not report setText as an
  // edit by the user.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(user, &typed);
  EXPECT_TRUE(apply->isEnabled());
  // The maker's text "VEXO" starts at the descriptor's address 384 and the user's text 32 bytes
  // further on, at 416.
  EXPECT_EQ(image.Byte(384), 'V');
  EXPECT_EQ(image.Byte(416), 'l');
  // 1234 is 0x04D2, so the byte expected here is 0xD2.
  EXPECT_EQ(image.GetUpperByte(2), 1234 & 0xFF);
  // 0x0180 = 384 and 0x60 = 96: the read covers 384 to 479 and so both texts.
  EXPECT_TRUE(unit.WaitLines([](const std::string& l) { return IsRead(l) && FieldText(l, "data") == "8180016000"; }, 1));
  const std::uint8_t v = 7;
  image.SetParamByte(1100, std::span(&v, 1));
  EXPECT_EQ(SaveAll(dlg), CParamSave::State::kDone);
  EXPECT_TRUE(image.SaveWrites().empty());
  EXPECT_FALSE(apply->isEnabled());
  // "lift unit" has nine characters at offsets 0 to 8, so the typed one lands at offset 9.
  EXPECT_EQ(image.Byte(416 + 9), 'x');  // the user's descriptor "lift unit" typed on
  ASSERT_TRUE(unit.WaitLines(Line("SAVE"), 1));
  const auto lines = unit.Lines();
  const auto write = std::find(lines.begin(), lines.end(), "WRITE a=1088 n=64");
  EXPECT_NE(write, lines.end());
  // The block must reach the unit before the store is ordered, or the store would keep the old
  // bytes.
  EXPECT_LT(write - lines.begin(), std::find(lines.begin(), lines.end(), "SAVE") - lines.begin());
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-pages"))));
  Click(dlg);  // free again once the parameters are in
  EXPECT_FALSE(m_app.m_receiver.IsRunning());
  EXPECT_EQ(dlg.Sheet().count(), 1);
}

TEST_F(SetranoPage, TheUnitsRefusalEndsSetranoOnlyWhenItNamesThisLink) {
  struct Case {
    const char* name;
    std::string data;  // reason, then the tool's and the unit's short endpoints
    bool ends;
  };
  // "own": the tool's own endpoint, known once the link is open.
  const Case cases[] = {{"all links busy, another tool", "01" "00" "000000" "00" "D20400", false},
                        {"all links busy, another unit", "01" "own" "00" "D30400", false},
                        {"all links busy, this tool and unit", "01" "own" "00" "D20400", true},
                        {"wrong identifier", "07", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitSimProcess unit({"--ident", "1234", "--identify"});
    CSetranoDlg dlg(m_app);
    Connect(dlg, kTypIp);
    dlg.findChild<QLineEdit*>("address")->setText("127.0.0.1");
    dlg.findChild<QLineEdit*>("ipPort")->setText(QString::number(unit.Port()));
    dlg.findChild<QLineEdit*>("key")->setText("");
    bool identified = false;
    // Set before the click, so the report is caught even if it comes while the click is still
    // running.
    dlg.onUnit = [&] { identified = true; };
    Click(dlg);
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!identified && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(identified);
    std::string data = c.data;
    if (const auto at = data.find("own"); at != std::string::npos) {
      const auto id = static_cast<std::uint32_t>(m_app.m_receiver.Own().m_ident);
      char own[16];
      // The same form as in the table: an own identifier of 0x012345 becomes "00452301".
      std::snprintf(own, sizeof own, "00%02X%02X%02X", id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF);
      data.replace(at, 3, own);
    }
    unit.Command("send 3 5 0 0 " + data);
    ASSERT_TRUE(unit.WaitLines(Line("TX", {{"kind", 3}, {"sub", 5}}), 1));
    // An expected quit leaves the loop as soon as it is seen, so 10 s is only its limit. Where
    // none may come the full time is spent, so it is kept to 1 s.
    end = std::chrono::steady_clock::now() + (c.ends ? 10s : 1s);
    while (!dlg.QuitSeen() && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dlg.QuitSeen().load(), c.ends);
    EXPECT_EQ(m_app.m_receiver.IsRunning(), !c.ends);
    // A refusal meant for someone else leaves the link running; it is closed here before the
    // dialog and the unit go.
    if (m_app.m_receiver.IsRunning()) dlg.Page().OpenLink();
  }
}

// The text holds bottom, right, top and left in this order, the reverse of the usual one, and must
// come back unchanged when written again.
TEST(SetranoPlacement, WinPosIsBottomRightTopLeft) {
  const auto r = CSetranoDlg::ParseWinPos(L"300,400,100,50");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->left(), 50);
  EXPECT_EQ(r->top(), 100);
  // QRect's right() and bottom() name the last pixel inside, one less than the edge stored in the
  // text.
  EXPECT_EQ(r->right() + 1, 400);
  EXPECT_EQ(r->bottom() + 1, 300);
  EXPECT_EQ(CSetranoDlg::WinPosText(*r), L"300,400,100,50");
  EXPECT_FALSE(CSetranoDlg::ParseWinPos(L"300,400,100"));
  EXPECT_FALSE(CSetranoDlg::ParseWinPos(L""));
}

TEST_F(SetranoPage, AboutShowsTheVersion) {
  m_app.m_version = {3, 1, 4, 15};
  CAboutDlg about(m_app);
  EXPECT_EQ(about.findChild<QLineEdit*>("version")->text().toStdString(), "3.1.4.15");
  EXPECT_TRUE(about.findChild<QLineEdit*>("version")->isReadOnly());
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Must exist before any widget and outlive the tests. The platform is chosen when it is
  // constructed, which is why the variable is set above it. Qt takes its own arguments out first
  // and GoogleTest then reads the rest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
