/*
 * Checks how the device list offers and starts its two external tools, Flasmo and Flashpeek. The
 * fixture builds a small program tree in a temporary directory, where symlinks to a recording
 * program stand in for the tools, and the starter it installs really spawns them. Each started
 * stub writes down its arguments and standard input, which the tests read back and compare. A
 * device must be selected, and the menu built for it, before a command can start anything.
 * Failures show up as counted beeps.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "console/config/TermRecords.h"
#include "console/config/widgets/ListTerm.h"
#include "platform/environment/Environment.h"
#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Ids = std::vector<int>;  // 0: a separator

// Upper case, as the tools receive it. SetUp parses the same digits with lower-case letters, so
// the comparison covers the list's own formatting of the key.
const char kKeyHex[] = "00112233445566778899AABBCCDDEEFF";

// A unit's list in a program tree "root/bin" whose tools are recording stubs.
class ListTermTools : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "root" / "bin");
    m_link.server = vexo::SockAddrV4::FromOctets(10, 0, 0, 5);
    m_link.port = 7001;
    m_link.unit = 4321;
    m_link.key = CLinkKey::FromHexDigits(L"00112233445566778899aabbccddeeff");
    m_link.dispServer = vexo::SockAddrV4::FromOctets(10, 0, 0, 9);
    m_list.SetTools(m_link, m_dir / "root" / "bin");
    // Wraps the real spawn to note the path and the pid. The path is noted first, so an attempt
    // that fails to start is counted in m_started too.
    m_list.SetStarter(
        [this](const fs::path& program, const std::vector<std::string>& args, std::string_view input) {
          m_started.push_back(program);
          const auto result = vexo::SpawnProgramWithInput(program, args, input);
          m_pids.push_back(result.pid);
          return result;
        },
        [this] { ++m_beeps; });
    m_list.Attach(m_records, [this] { ++m_refreshes; });
    // The bare widget gets the columns and row selection the tests rely on: the version is read
    // from column 2, and a click in any column must select the whole row.
    m_list.setColumnCount(3);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list.resize(400, 200);
    // The stubs inherit these from the test process: the first names the file they write, the
    // second has them record standard input as well. TearDown removes both, since they hold for
    // the whole process.
    vexo::SetEnvironmentValue("VEXO_CHILD_RECORD", (m_dir / "record").string());
    vexo::SetEnvironmentValue("VEXO_CHILD_STDIN", "1");
  }
  void TearDown() override {
    vexo::RemoveEnvironmentValue("VEXO_CHILD_RECORD");
    vexo::RemoveEnvironmentValue("VEXO_CHILD_STDIN");
  }
  // The path is relative to "root", the parent of the program directory, so a tool can be put in
  // "bin" itself or beside it in "Common" or "Tools".
  void PutTool(const std::string& relative) {
    const fs::path at = m_dir / "root" / relative;
    fs::create_directories(at.parent_path());
    fs::create_symlink(VEXO_RECORD_CHILD, at);
  }
  // Builds the menu without showing it and returns the command ids. Tests also call it after
  // selecting a row and before RunCommand, as a right click would.
  Ids Menu() {
    QMenu menu;
    m_list.BuildMenu(menu);
    Ids ids;
    for (QAction* a : menu.actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
  }
  // What the one started stub recorded.
  std::optional<std::string> Recorded() {
    // Expects exactly one start, so a test that starts several tools clears m_pids in between.
    if (m_pids.size() != 1) return std::nullopt;
    return vexo::test::WaitRecordChild(m_pids[0], m_dir / "record");
  }

  vexo::test::TempDir m_dir;
  TermToolLink m_link;
  // Declared before m_list, which is attached to it and must not outlive it.
  TermRecords m_records;
  CListTerm m_list;
  std::vector<fs::path> m_started;
  std::vector<int> m_pids;
  int m_beeps = 0;
  int m_refreshes = 0;
};

TEST_F(ListTermTools, ShowsTheVersionWordAsMajorMinorBuild) {
  // The low byte 0x17 is 23 in decimal, matching the shown 2.3, and the high byte 0x05 matches the
  // final 5.
  m_records.Update(9, {2, 0x0517});
  m_list.Fill();
  ASSERT_EQ(m_list.rowCount(), 1);
  EXPECT_EQ(m_list.item(0, 0)->text(), "9");
  EXPECT_EQ(m_list.item(0, 2)->text(), "2.3.5");
}

TEST_F(ListTermTools, MenuOffersTheToolsForAChosenDeviceAndFlashpeekOnlyWhenFound) {
  m_list.Fill();
  EXPECT_EQ(Menu(), (Ids{34283}));  // a unit without devices
  EXPECT_FALSE(m_list.ChosenDevice());
  m_records.Update(3, {2, 0x0517});
  m_records.Update(7, {2, 0x0517});
  m_list.Fill();
  EXPECT_EQ(Menu(), (Ids{34283}));  // no row selected
  m_list.selectRow(1);
  EXPECT_EQ(Menu(), (Ids{34283, 0, 32828}));
  EXPECT_EQ(m_list.ChosenDevice(), 7);
  // The same list finds the tool without another SetTools, so the search is made anew for each
  // menu.
  PutTool("Tools/Flashpeek");
  EXPECT_EQ(Menu(), (Ids{34283, 0, 32828, 34288}));
}

// The right button's press chooses the device under the pointer.
TEST_F(ListTermTools, RightClickChoosesTheRowAndItsMenuStartsFlasmo) {
  PutTool("Common/Flasmo");  // the upper Common of "root/bin"
  m_records.Update(3, {2, 0x0517});
  m_records.Update(7, {2, 0x0517});
  m_list.Fill();
  m_list.show();
  Ids shown;
  // The action is triggered inside the handler, while the menu passed to it still exists.
  m_list.SetShowMenu([&](QMenu& menu, const QPoint&) {
    for (QAction* a : menu.actions()) shown.push_back(a->isSeparator() ? 0 : a->data().toInt());
    for (QAction* a : menu.actions())
      if (a->data().toInt() == kStrListTermFlasmo) a->trigger();
  });
  const QPoint at = m_list.visualRect(m_list.model()->index(1, 1)).center();
  // Press and context-menu event are sent separately: the press selects row 1, device 7, and the
  // event then opens the menu for it.
  QTest::mousePress(m_list.viewport(), Qt::RightButton, {}, at);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, m_list.viewport()->mapToGlobal(at));
  QApplication::sendEvent(m_list.viewport(), &menu);
  EXPECT_EQ(shown, (Ids{34283, 0, 32828}));
  const auto got = Recorded();
  ASSERT_TRUE(got);
  // The -k switch carries no value. The key arrives on standard input followed by CR LF, recorded
  // as two hex digits a byte: '0' becomes 30 and the end 0D0A.
  EXPECT_EQ(
      *got, "arg:-l10.0.0.5\narg:-h7001\narg:-i4321\narg:-k\narg:-d7\nhandoff: none\nstdin:" + [] {
        std::string hex;
        for (unsigned char c : std::string(kKeyHex) + "\r\n") {
          char b[3];
          std::snprintf(b, sizeof b, "%02X", c);
          hex += b;
        }
        return hex;
      }() + "\nfd3:closed\nenv:unset\n");
  EXPECT_EQ(m_beeps, 0);
}

TEST_F(ListTermTools, EachToolGetsItsSwitchesAndTheServerOnesWhenTheFlagIsSet) {
  struct Case {
    const char* name;
    const char* tool;
    int command;
    bool viaServer;
    std::string tail;
  };
  // The device switch differs by tool, -d or -t. With viaServer set, -u and the dispServer address
  // follow it.
  const Case cases[] = {
      {"Flasmo", "Flasmo", kStrListTermFlasmo, false, "arg:-d3\n"},
      {"Flasmo via server", "Flasmo", kStrListTermFlasmo, true, "arg:-d3\narg:-u\narg:-c10.0.0.9\n"},
      {"Flashpeek", "Flashpeek", kStrListTermFlashpeek, false, "arg:-t3\n"},
      {"Flashpeek via server", "Flashpeek", kStrListTermFlashpeek, true, "arg:-t3\narg:-u\narg:-c10.0.0.9\n"},
  };
  PutTool("bin/Flasmo");
  PutTool("Tools/Flashpeek");
  m_records.Update(3, {2, 0x0517});
  m_list.Fill();
  m_list.selectRow(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_pids.clear();
    m_started.clear();
    m_link.viaServer = c.viaServer;
    m_list.SetTools(m_link, m_dir / "root" / "bin");
    Menu();  // the click that chooses the device
    m_list.RunCommand(c.command);
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].filename(), c.tool);
    const auto got = Recorded();
    ASSERT_TRUE(got);
    const std::string head = "arg:-l10.0.0.5\narg:-h7001\narg:-i4321\narg:-k\n";
    // Only the beginning is compared, up to the end of the expected switches; the handoff and
    // input lines come later.
    EXPECT_EQ(got->substr(0, head.size() + c.tail.size()), head + c.tail);
    // The bytes 30 30 31 31 32 32 33 33 are the characters "00112233", the start of the key.
    EXPECT_NE(got->find("stdin:3030313132323333"), std::string::npos);  // the key came there
    EXPECT_EQ(got->find(kKeyHex), std::string::npos);                   // and in no argument
  }
  EXPECT_EQ(m_beeps, 0);
}

TEST_F(ListTermTools, AMissingOrFailingToolOnlyBeeps) {
  m_records.Update(3, {2, 0x0517});
  m_list.Fill();
  m_list.RunCommand(kStrListTermFlasmo);  // no device chosen: nothing at all
  EXPECT_EQ(m_beeps, 0);
  m_list.selectRow(0);
  Menu();
  m_list.RunCommand(kStrListTermFlasmo);
  EXPECT_EQ(m_beeps, 1);
  EXPECT_TRUE(m_started.empty());
  // Found, but not a program the system can start.
  const fs::path broken = m_dir / "root" / "bin" / "Flashpeek";
  { std::ofstream(broken) << "not a program"; }
  // The execute permission lets the start get as far as the content, which is no program. The
  // starter is therefore called once, and the second beep comes from its failure.
  fs::permissions(broken, fs::perms::owner_all);
  m_list.RunCommand(kStrListTermFlashpeek);
  EXPECT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_beeps, 2);
  EXPECT_EQ(m_list.rowCount(), 1);
  m_list.RunCommand(kStrListTermRefresh);  // empties the list and asks again
  EXPECT_EQ(m_list.rowCount(), 0);
  EXPECT_EQ(m_refreshes, 1);
}

}  // namespace
