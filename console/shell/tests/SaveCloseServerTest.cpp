// Save and close against the dispatch server on this computer (peer_DispServer on a private
// session bus): the server keeps what was sent, and only a save it took closes the console.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/ServerFixture.h"
#include "console/shell/MenuCommands.h"
#include "platform/files/AtomicFile.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

// Answers yes to each question, never reports an abort and ignores the other requests, so
// connecting can't stop to wait for an operator. It keeps only a reference to the list of
// connections, which must outlive it.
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

class SaveCloseServer : public vexo::testing::ServerRootFixture {
 protected:
  // The order is needed: the bus must run and the folder must exist before the server starts, and
  // the server must be ready before the root connects to it.
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    std::filesystem::create_directory(m_dir / "saved");
    m_server = std::make_unique<vexo::testing::DispServerPeer>(
        std::vector<std::string>{"--saved", (m_dir / "saved").string()});
    ASSERT_TRUE(m_server->Ready());
    m_root = std::make_unique<CRoot>(RootEnv{&m_shell, &m_gui, nullptr, nullptr, nullptr, &m_start}, nullptr);
    CRoot::ServerLink link;
    // One sink takes the queue, the tools and the tool port, since this test looks only at the
    // save.
    link.queue = &m_targets;
    link.tools = &m_targets;
    link.toolPort = &m_targets;
    link.gui = &m_gui;
    m_root->SetServerLink(std::move(link));
    m_root->ConnectServer();
    vexo::testing::LoadPark(*m_root);
    // Starting without modified flags means that a flag seen later comes from the test's own
    // change.
    m_root->ClearModified();
  }
  // The root goes first, while the server, the bus and the objects it points to still exist.
  void TearDown() override { m_root.reset(); }

  vexo::test::TempDir m_dir;
  vexo::test::SessionBus m_bus;
  // Declared before m_start, which holds a reference to it; members are built in this order and
  // destroyed in reverse.
  CListDisp m_list{m_dir.Path(), vexo::SettingsEnv{&m_shell}};
  QuietStartShell m_start{m_list};
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  vexo::testing::SinkTargets m_targets;
  std::unique_ptr<CRoot> m_root;
};

TEST_F(SaveCloseServer, OnlyASaveTheServerTookCloses) {
  struct Case {
    const char* name;
    const char* result;  // the server's answer to SetStructAndUsers
    bool saved;
  };
  // The refused row comes first and leaves its changes flagged, so the second row also shows that
  // a repeated save clears them.
  const Case cases[] = {{"refused", "0x80004005", false}, {"taken", "0", true}};
  const std::filesystem::path kept = m_dir / "saved" / "structure.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_server->Command(std::string("result SetStructAndUsers ") + c.result));
    // A file left by an earlier row could otherwise pass for the result of this save.
    std::filesystem::remove(kept);
    CLiftB* lift = m_root->LiftIndex.Find(41);
    ASSERT_NE(lift, nullptr);
    lift->Name = L"п2-новый";
    // The new name is stored through the lift's own XMLSave, and the flag is set by hand, so the
    // save has a real change to carry.
    lift->XMLSave();
    lift->m_modified = true;
    int closes = 0;
    std::vector<std::wstring> messages, reports;
    vexo::SaveCloseEnv env;
    env.root = m_root.get();
    // This is the root's real SaveAll, which goes over the bus, and not a prepared answer.
    env.saveAll = [&] { return m_root->SaveAll(); };
    env.message = [&](const std::wstring& t) { messages.push_back(t); };
    env.report = [&](const ErrorXML& e) { reports.push_back(e.Text()); };
    env.close = [&] { ++closes; };
    EXPECT_EQ(vexo::SaveAndClose(env), c.saved);
    EXPECT_EQ(closes, c.saved ? 1 : 0);
    EXPECT_EQ(messages, c.saved ? std::vector<std::wstring>{L"Сохранено"} : std::vector<std::wstring>{});
    // Here a refusal arrives as an ErrorXML and is reported once, unlike a plain false return,
    // which would end without a report.
    EXPECT_EQ(reports.size(), c.saved ? 0u : 1u);
    EXPECT_EQ(m_root->IsModified(), !c.saved);
    // The server double keeps what each call carried, taken or not.
    if (c.saved) {
      // The server is a separate process, so its own word that it saved is checked before the file
      // is read.
      ASSERT_TRUE(m_server->Saw("saved"));
      const auto text = vexo::ReadWholeFile(kept);
      ASSERT_TRUE(text);
      // The search compares bytes, so the server's file must hold the new name in the same
      // encoding as this literal.
      EXPECT_NE(std::string(text->begin(), text->end()).find("п2-новый"), std::string::npos);
    }
  }
}

}  // namespace
