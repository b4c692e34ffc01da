// The administrator's start-up on this computer takes the users document from the dispatch
// server, and the save gives it back: against peer_DispServer on a private session bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/link/lu/FaultBits.h"
#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ServerFixture.h"
#include "console/users/TabUserDisp.h"
#include "console/users/TreeUsers.h"
#include "platform/files/AtomicFile.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

// Lets a start run unattended: questions get Yes, the start is never reported as aborted, and the
// rest does nothing. It keeps a reference to the list of connections, so the list must outlive it.
class QuietStartShell : public vexo::StartShell {
 public:
  explicit QuietStartShell(const CListDisp& list) : m_list(list) {}
  bool Aborted() const override { return false; }
  Answer Ask(const std::wstring&) override { return Answer::Yes; }
  void RunReconnect(const std::wstring&) override {}
  std::uint64_t OpenInfo(const std::wstring&, bool, int) override { return 0; }
  void CloseInfo(std::uint64_t) override {}
  void SendEvent(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::wstring&,
                 const CFaultBits&) override {}
  void Disconnect() override {}
  void StartWork() override {}
  void ClearJournal() override {}
  void StopVoice() override {}
  void KillKeepAlive() override {}
  const CListDisp& Connections() const override { return m_list; }
  bool StartedWithConnection() const override { return false; }

 private:
  const CListDisp& m_list;
};

// One lift in group 1, enough for a structure that loads and that the tests leave unchanged.
constexpr char kPark[] =
    "<PULT><DISP Name=\"Сервер\" IdDB=\"100\"><STREET Name=\"улица\" IdDB=\"200\"><HOME Name=\"дом\">"
    "<LIFT Name=\"подъезд\" IdDB=\"1\" GUID=\"00000001000000000000000000000000\" SubNet=\"1\" UM=\"1\" "
    "Slot=\"1\" Addr=\"1\" Access=\"1\"/></HOME></STREET></DISP></PULT>";

// The heir stands before its source, so the link IdDBSrc="1" points to a user further down. Access
// lists one group mask for each code, from code 0: "3,1,0,0,0,0,1" gives access to groups 1 and 2,
// and codes 1 and 6 on group 1 only. The heir's own "1,1" ends at code 1.
constexpr char kUsers[] =
    "<?xml version=\"1.0\"?>\n<Protect><TabUserDisp>"
    "<User IdDB=\"2\" IdDBSrc=\"1\" Name=\"Сидоров\" Comment=\"диспетчер 2\" Access=\"1,1\"/>"
    "<User IdDB=\"1\" Name=\"Петров\" Access=\"3,1,0,0,0,0,1\" BegNotify=\"8:0:0\"/>"
    "</TabUserDisp><TabGroupDisp><Group IdDB=\"9\" Number=\"1\" Name=\"Ленина\"/></TabGroupDisp></Protect>";

class UsersStart : public vexo::testing::ServerRootFixture {
 protected:
  UsersStart() {
    m_shell.folder = vexo::FromUtf8(m_dir.Path().string()) + L"/";
    m_list.Open();
    // The server is told to put what it receives in this directory, so it is made before any
    // server starts.
    std::filesystem::create_directory(m_dir / "saved");
  }
  void TearDown() override {
    // The root is stopped and destroyed here while the server and the bus still run, since the
    // fixture's members go only after TearDown. It is null if Serve gave up before making it.
    if (m_root) m_root->Stop();
    m_root.reset();
  }
  std::filesystem::path Write(const char* name, const std::string& text) {
    const auto path = m_dir / name;
    // Binary mode keeps the bytes as they are, and the temporary stream closes at the end of the
    // statement, so the text is on disk before the path is handed on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Serve(const std::string& users) {
    ASSERT_TRUE(m_bus.Running());
    m_server = std::make_unique<vexo::testing::DispServerPeer>(std::vector<std::string>{
        "--struct", Write("server.xml", kPark).string(), "--users", Write("users.xml", users).string(),
        "--saved", (m_dir / "saved").string(), "--mode", "2", "--ident", "9"});
    // The root may connect only once the server is up.
    ASSERT_TRUE(m_server->Ready());
    auto table = std::make_unique<CTabUserDispCfg>();
    // The table is about to move into the root, so a plain pointer is kept for the tests. The root
    // owns it, and the pointer is good only as long as the root lives.
    m_users = table.get();
    m_root = std::make_unique<CRoot>(RootEnv{&m_shell, &m_gui, nullptr, nullptr, nullptr, &m_start},
                                     std::move(table));
    CRoot::ServerLink link;
    link.queue = &m_targets;
    link.tools = &m_targets;
    link.toolPort = &m_targets;
    link.gui = &m_gui;
    m_root->SetServerLink(std::move(link));
  }
  // Needs Serve first, which makes the root and gives it its link.
  bool StartLocal() { return m_root->Start(false, false, 0, L"Петров", L"пароль", L"", L""); }

  vexo::test::TempDir m_dir;
  vexo::test::SessionBus m_bus;
  // Declared before m_start, which refers to it, and after m_dir, whose path it takes. m_root
  // comes last and so would be destroyed first.
  CListDisp m_list{m_dir.Path(), vexo::SettingsEnv{&m_shell}};
  QuietStartShell m_start{m_list};
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  CTabUserDispCfg* m_users = nullptr;
  std::unique_ptr<CRoot> m_root;
};

TEST_F(UsersStart, TheServersUsersLoadAndASaveBringsThemBack) {
  Serve(kUsers);
  ASSERT_TRUE(StartLocal());
  ASSERT_TRUE(m_root->m_serverState.Administrator());
  // The count is checked before the users are looked up and dereferenced without a check of their
  // own.
  ASSERT_EQ(m_users->Users.m_children.size(), 2u);
  CUserDisp& heir = *m_users->Users.FindByName(L"Сидоров");
  EXPECT_EQ(heir.GetPathName(), L"Петров\\Сидоров");
  // The heir's own list has no mask for code 6; its source has group 1 there.
  EXPECT_TRUE(heir.HasRight(6, 1));  // through its source
  EXPECT_EQ(m_users->Groups.m_children.at(0)->Name, L"Ленина");
  // Resolving sources while loading must not count as a change, or the first save would send the
  // users back for nothing.
  EXPECT_FALSE(m_users->IsModified());

  // Nothing changed: the save sends nothing.
  EXPECT_FALSE(m_root->SaveAll());
  heir.Comment = L"старший";
  // The field alone is not enough: XMLSave puts it into the element, and the flag set next marks
  // the user as changed, so that the save has something to send.
  heir.XMLSave();
  heir.m_modified = true;
  ASSERT_TRUE(m_root->SaveAll());
  // The server is another process, so its report is awaited before the file it wrote is read.
  ASSERT_TRUE(m_server->Saw("saved"));
  EXPECT_FALSE(m_users->IsModified());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "saved" / "structure.xml"));  // the structure is unchanged

  const auto sent = vexo::ReadWholeFile(m_dir / "saved" / "users.xml");
  ASSERT_TRUE(sent);
  CTabUserDispCfg back;
  back.LoadXMLText(vexo::FromUtf8(*sent));
  ASSERT_EQ(back.Users.m_children.size(), 2u);
  // Names are matched with their letter case. Should the lower-case spelling find anyone, the
  // pointer becomes null and the next check fails.
  const CUserDisp* again = back.Users.FindByName(L"сидоров") ? nullptr : back.Users.FindByName(L"Сидоров");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Comment, L"старший");
  // The link is compared inside the reloaded table, so it was built anew from the sent text.
  EXPECT_EQ(again->m_pSrc, back.Users.FindByName(L"Петров"));
  // The document holds only a time, "8:0:0"; loaded, it stands on the day 2000-01-01.
  EXPECT_EQ(back.Users.FindByName(L"Петров")->BegNotify, vexo::OleDate::FromParts(2000, 1, 1, 8, 0, 0));
}

TEST_F(UsersStart, UsersThatDoNotParseFailTheStart) {
  // The elements are left open, so this is not well-formed XML.
  Serve("<Protect><TabUserDisp>");
  EXPECT_FALSE(StartLocal());
  ASSERT_FALSE(m_shell.errors.empty());
  // rfind from position 0 can match only at the start, so this tests the beginning of the message
  // and leaves the details after it free.
  EXPECT_EQ(m_shell.errors[0].text.rfind(L"Ошибка loadXML", 0), 0u);
  EXPECT_TRUE(m_users->Users.m_children.empty());
}

}  // namespace

// What the administration tree changes and its window's closing pass reach the server with the
// next save: the heir, blocked from its menu, takes its source's group 2 and right 6 at the close,
// and the users text of the save says so.
TEST_F(UsersStart, TheAdministrationTreesChangesReachTheServer) {
  Serve(kUsers);
  ASSERT_TRUE(StartLocal());
  // Every dialog answers as if closed without a choice, so whatever changes below comes from the
  // command and the closing pass.
  struct NoDialogs : vexo::treeusers::TreeUsersDialogs {
    bool EditUser(CUserDisp&, bool) override { return false; }
    std::optional<std::uint32_t> AddGroups(std::uint32_t, const std::wstring&) override {
      return std::nullopt;
    }
    std::optional<vexo::treeusers::Masks> AddRights(std::uint32_t, const vexo::treeusers::Masks&) override {
      return std::nullopt;
    }
    bool AddUsers(int) override { return false; }
    CUserDisp* SelectSource(CUserDisp&) override { return nullptr; }
    std::optional<std::wstring> SelectDefaultProfile(CUserDisp&) override { return std::nullopt; }
    CLiftB* UserLifts(CUserDisp&, vexo::access::UserLiftsMode, const vexo::access::Chosen&) override {
      return nullptr;
    }
    bool Notify(CAlertMsg&, bool, bool) override { return false; }
    bool GroupName(CGroupDisp&) override { return false; }
    bool RightUsers(CGroupDisp&) override { return false; }
    bool RightGroups(CUserDisp&) override { return false; }
    void GroupStruct(CGroupDisp&, bool) override {}
    void Beep() override {}
  } dialogs;
  // Agrees to any question, so a confirmation can't stop the command.
  struct Yes : vexo::UserBoxes {
    void Message(const std::wstring&, vexo::UserBoxIcon) override {}
    CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kYes; }
  } boxes;
  vexo::treeusers::TreeUsersRules rules(*m_users, m_root.get(), dialogs, boxes);
  CUserDisp& heir = *m_users->Users.FindByName(L"Сидоров");
  // The heir as a right click on it under "Пользователи" leaves it.
  rules.SetCurrent({vexo::treeusers::ItemData::Code(1), vexo::treeusers::ItemData::Of(&heir)}, 0);
  // kRebuild tells the window that its tree no longer fits the data.
  ASSERT_EQ(rules.Run(2788), vexo::treeusers::After::kRebuild);  // blocked from its menu
  // Has to come before the save, or the sent text would hold only the heir's own masks. Code 0
  // becomes 1 | 3 = 3, and code 6 becomes 0 | 1 = 1.
  vexo::treeusers::ApplySources(*m_users);
  ASSERT_TRUE(m_root->SaveAll());
  ASSERT_TRUE(m_server->Saw("saved"));
  const auto sent = vexo::ReadWholeFile(m_dir / "saved" / "users.xml");
  ASSERT_TRUE(sent);
  CTabUserDispCfg back;
  back.LoadXMLText(vexo::FromUtf8(*sent));
  const CUserDisp* again = back.Users.FindByName(L"Сидоров");
  ASSERT_NE(again, nullptr);
  // Bit 0 of the flags is the block set by the command.
  EXPECT_EQ(again->Flags & 1u, 1u);
  EXPECT_EQ(again->Access[0], 3u);  // its own 1 and the source's 2, taken at the close
  EXPECT_EQ(again->Access[6], 1u);
  // Taking over the source's masks does not cut the link to the source.
  EXPECT_EQ(again->IdDBSrc, 1);
}
