// The check-point dialog offscreen over the root's two roads to the dispatch server: the remote
// link to peer_DispPeer, which answers from a file of records, and the server on this computer,
// peer_DispServer on a private session bus. The rows shown are what the server kept of the lift.
#include <filesystem>
#include <fstream>

#include <QTreeWidget>

#include <gtest/gtest.h>

#include "common/link/disp/ReplyPump.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/app/dialogs/JurnikDlg.h"
#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/model/Lift.h"
#include "console/model/RemoteConsole.h"
#include "console/model/Root.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/RemoteRootLink.h"
#include "console/model/tests/ServerFixture.h"
#include "console/views/RecordsList.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

using vexo::OleDate;
using vexo::views::CRecordsList;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kLift = 12;
// The fixed present moment, in OLE days. The records and the expected selection limits are
// reckoned from it.
constexpr double kNow = 46000.0;

// Builds a 16-byte record in the long form: the code, then five groups of three bytes. Group k
// starts at byte 1 + 3k with bit k set, leaves its middle byte 0 and ends with 10k. For k = 4 that
// is 0x10 in byte 13 and 40 in byte 15.
Bytes Long(std::uint8_t code) {
  Bytes d(16, 0);
  d[0] = code;
  for (int k = 0; k < 5; ++k) {
    d[1 + 3 * k] = static_cast<std::uint8_t>(1u << k);
    d[3 + 3 * k] = static_cast<std::uint8_t>(10 * k);
  }
  return d;
}
// Eight raw bytes, then the flag word's groups: bit 12 (byte 10, bit 0).
const Bytes kShort = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

// Two upper-case digits per byte, high half first: 47 gives "2F".
std::string Hex(const Bytes& b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (auto c : b) s += {kDigits[c >> 4], kDigits[c & 0xF]};
  return s;
}

// A record as a "raw" line of message 41.
std::string RawRecord(std::uint32_t lift, double time, const Bytes& bytes) {
  // The first two bytes of the message are left out and the rest is written as hex. EXPECT is used
  // because gtest's ASSERT cannot stand in a function that returns a value.
  CDispMsg m;
  EXPECT_TRUE(m.MakeErr({0, lift, 0, 0, OleDate(time), bytes}));
  const auto all = m.Bytes();
  return "raw " + Hex(Bytes(all.begin() + 2, all.end()));
}

// Both columns joined with "|", from the top row down. Row builds the expected text in the same
// form, so the two compare directly.
std::vector<std::wstring> RowTexts(const CRecordsList& list) {
  std::vector<std::wstring> out;
  for (int row = 0; row < list.topLevelItemCount(); ++row)
    out.push_back(list.topLevelItem(row)->text(0).toStdWString() + L"|" +
                  list.topLevelItem(row)->text(1).toStdWString());
  return out;
}

// The time goes through the program's own TimeText, so these tests check which time is shown and
// not how it is formatted.
std::wstring Row(const std::wstring& text, double time) {
  return text + L"|" + vexo::views::TimeText(OleDate(time));
}

// The dialog over the root, run until it has read the records.
struct Dialog {
  // Shows the dialog without running any events; the reading happens while the test pumps. The
  // info callback keeps this object's address, so it must stay where it was built. The dialog is
  // the last member and so is destroyed before the lift and the source it was given.
  explicit Dialog(CRoot& root) : lift(nullptr), source(root) {
    lift.IdDB = kLift;
    CJurnikDlg::Parts parts;
    parts.source = &source;
    parts.now = [] { return OleDate(kNow); };
    parts.info = [this](const std::wstring& t) { infos.push_back(t); };
    dlg = std::make_unique<CJurnikDlg>(lift, parts);
    dlg->show();
  }
  CLift lift;
  RootCheckPointSource source;
  std::vector<std::wstring> infos;
  std::unique_ptr<CJurnikDlg> dlg;
};

// ---- the remote link

class CheckPointsRemote : public vexo::testing::ServerRootFixture {
 protected:
  // Puts the records in a file, starts the scripted server on it and links the root to the
  // server's port. The file is closed first, so that the server finds it complete.
  void Serve(const std::vector<std::string>& lines) {
    const auto file = m_dir / "checkpoints";
    std::ofstream out(file);
    for (const auto& l : lines) out << l << "\n";
    out.close();
    m_server = std::make_unique<vexo::test::ScriptedServer>(
        std::vector<std::string>{"--checkpoints", file.string()});
    ASSERT_TRUE(m_server->Ready());
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    vexo::testing::StartRemoteLink(m_root, env, m_console, m_server->Port());
  }
  // Runs before the members are destroyed, so the link stops while the root, the server and the
  // console still exist.
  void TearDown() override { vexo::testing::StopRemoteLink(m_root); }
  // The selection the console asked for.
  std::optional<CDispMsg::OpenSel> Opened() {
    // Takes the last open request the server logged, turns its hex pairs back into bytes ("0C"
    // gives 12) and parses them behind a freshly begun message of the same type. No request, or
    // one that does not parse, gives nullopt.
    const auto all = m_server->Messages(CDispMsg::kTypeOpenErr);
    if (all.empty()) return std::nullopt;
    CDispMsg m;
    m.Begin(CDispMsg::kTypeOpenErr);
    Bytes body;
    for (std::size_t i = 0; i + 1 < all.back().size(); i += 2)
      body.push_back(static_cast<std::uint8_t>(std::stoul(all.back().substr(i, 2), nullptr, 16)));
    m.PutBytes(body);
    CDispMsg::OpenSel q;
    if (!m.ParseOpenErr(q)) return std::nullopt;
    return q;
  }

  vexo::test::TempDir m_dir;
  vexo::testing::IdleConsole m_console;
  std::unique_ptr<vexo::test::ScriptedServer> m_server;
  CRoot m_root{RootEnv{&m_shell, &m_gui}, nullptr};
};

TEST_F(CheckPointsRemote, TheLiftsRecordsOfTheYearShowWithTheLastOnTop) {
  // Seven records go in and three come out. The others fall away for another lift, for age (400
  // days against the 366 asked for), for a length of 8 bytes and for a long-form code of 40.
  Serve({RawRecord(kLift, kNow - 10, Long(3)), RawRecord(kLift + 1, kNow - 9, Long(4)),  // another lift's
         RawRecord(kLift, kNow - 400, Long(5)),  // before the year asked for
         RawRecord(kLift, kNow - 8, kShort), RawRecord(kLift, kNow - 7, Bytes(8, 1)),  // too short
         RawRecord(kLift, kNow - 6, Long(40)),  // a code above 31 in the long form
         RawRecord(kLift, kNow - 5, {40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0})});  // short: taken
  Dialog d(m_root);
  // Message 43 serves as the sign that the dialog has finished with the selection, so the rows can
  // be checked after it.
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return m_server->CountPrefix("MSG 43") == 1; }));
  const auto opened = Opened();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->lift, static_cast<std::uint32_t>(kLift));
  // The selection runs from 46000 - 366 = 45634 to 46000 + 3 = 46003, so it reaches past the
  // present moment.
  EXPECT_DOUBLE_EQ(opened->from.Value(), kNow - 366);
  EXPECT_DOUBLE_EQ(opened->to.Value(), kNow + 3);
  // One request fetches them all.
  EXPECT_EQ(m_server->Messages(CDispMsg::kTypeErrReq).size(), 1u);
  // The rows stand in the reverse of the order served. The two short records share a text although
  // their first bytes are 2 and 40, so that text comes from the flag bit they have in common.
  EXPECT_EQ(RowTexts(d.dlg->List()), (std::vector<std::wstring>{
                                         Row(L"Авария главного привода по УКСЛ", kNow - 5),
                                         Row(L"Авария главного привода по УКСЛ", kNow - 8),
                                         Row(L" Многократный реверс дверей", kNow - 10),
                                     }));
  EXPECT_TRUE(d.infos.empty());
  EXPECT_TRUE(d.dlg->isVisible());
  EXPECT_TRUE(m_shell.errors.empty());
}

TEST_F(CheckPointsRemote, ALiftWithoutRecordsShowsAnEmptyListAndStaysOpen) {
  Serve({RawRecord(kLift + 1, kNow - 9, Long(4))});
  Dialog d(m_root);
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return m_server->CountPrefix("MSG 43") == 1; }));
  // One more round of events, so that a late row or a late close would still show up in the
  // checks.
  QApplication::processEvents();
  EXPECT_EQ(d.dlg->List().topLevelItemCount(), 0);
  EXPECT_TRUE(d.dlg->isVisible());
  EXPECT_TRUE(d.infos.empty());
}

// ---- the server on this computer

class CheckPointsLocal : public vexo::testing::ServerRootFixture {
 protected:
  // The order matters: the session bus must run before the server joins it, and the server must be
  // ready before the root connects.
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    m_server = std::make_unique<vexo::testing::DispServerPeer>();
    ASSERT_TRUE(m_server->Ready());
    m_root = MakeRoot(nullptr);
    m_root->ConnectServer();
  }
  // The root goes first, while the server and the bus it is connected to are still there.
  void TearDown() override { m_root.reset(); }

  vexo::test::SessionBus m_bus;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  std::unique_ptr<CRoot> m_root;
};

TEST_F(CheckPointsLocal, EveryRecordOfTheSelectionIsReadForTheLiftAndTheSelectionCloses) {
  struct Case {
    const char* name;
    std::int32_t lift;  // the lift the server gives each record
    std::string bytes;
    std::vector<std::wstring> rows;
  };
  // The server gives the same scripted record for both indexes, so an accepted record shows as two
  // equal rows and a rejected one leaves the list empty.
  const Case cases[] = {
      {"long form",
       kLift,
       Hex(Long(3)),
       {Row(L" Многократный реверс дверей", 45990.5), Row(L" Многократный реверс дверей", 45990.5)}},
      {"short form",
       kLift,
       Hex(kShort),
       {Row(L"Авария главного привода по УКСЛ", 45990.5), Row(L"Авария главного привода по УКСЛ", 45990.5)}},
      {"another lift's", kLift + 1, Hex(Long(3)), {}},
      {"too short", kLift, Hex(Bytes(8, 1)), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first number is the call's result and the second the count of records, here 2.
    ASSERT_TRUE(m_server->Command("result StateOpenErr 0 2"));
    ASSERT_TRUE(
        m_server->Command("result GetCheckPoint 0 " + std::to_string(c.lift) + " 0 0 45990.5 " + c.bytes));
    // The server's log runs on through all the cases, so the wait is for one close more than
    // before this dialog opened.
    const std::size_t closes = m_server->Count("call CloseCheckPoint");
    Dialog d(*m_root);
    ASSERT_TRUE(dialogtest::PumpUntil([&] { return m_server->Count("call CloseCheckPoint") == closes + 1; }));
    EXPECT_EQ(RowTexts(d.dlg->List()), c.rows);
    EXPECT_TRUE(d.dlg->isVisible());
    EXPECT_TRUE(d.infos.empty());
  }
  // The limits are whole days around the fixed present: 46000 - 366 and 46000 + 3. The reads below
  // show that indexes start at 1 and that the lift asked for is 12.
  EXPECT_TRUE(m_server->Saw("call StateOpenErr 12 45634 46003"));
  EXPECT_TRUE(m_server->Saw("call GetCheckPoint 1 12"));
  EXPECT_TRUE(m_server->Saw("call GetCheckPoint 2 12"));
}

TEST_F(CheckPointsLocal, ARefusedSelectionSaysSoAndTheDialogCloses) {
  // 0x80004005 is the failure code E_FAIL. The dialog must then say so, close by itself and read
  // no record.
  ASSERT_TRUE(m_server->Command("result StateOpenErr 0x80004005"));
  Dialog d(*m_root);
  ASSERT_TRUE(dialogtest::PumpUntil([&] { return !d.dlg->isVisible(); }));
  EXPECT_EQ(d.infos, (std::vector<std::wstring>{L"Данные не обнаружены"}));
  EXPECT_EQ(m_server->Count("call GetCheckPoint"), 0u);
}

}  // namespace
