// The report selections through the relay: every selection gives over peer_DispPeer the rows it
// reads from the same fixture database over ODBC, with its cursor on the first or the second
// remote connection.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/text/Text.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/RelayRig.h"
#include "reports/data/testsupport/SelectionFixture.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

TEST(SelectionRelay, EachSelectionGivesTheRowsOfTheLocalRoad) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(reports_test::MakeJournalFixture("vexoselrelay"));
  const auto folder =
      std::filesystem::temp_directory_path() / ("selection_relay_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "password") << vexo::ToUtf8(TheServer().Password()) << "\n";
  ::chmod((folder / "password").c_str(), 0600);

  RecordingApp app(true);
  SDBConnect first(0), second(1);
  for (SDBConnect* c : {&first, &second})
    ASSERT_TRUE(c->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                    L"Tavrin", L"pc", L"vexoselrelay", L"PostgreSQL Unicode"));
  const auto cases = reports_test::JournalSelectionCases();
  std::vector<std::vector<std::string>> local;
  for (const auto& c : cases) local.push_back(c.run(first, second, 0));
  first.Close();
  second.Close();

  // A link of its own per selection: the remote link takes a number it saw within the last
  // seconds with the same content for a resend, and the selections' answers repeat themselves.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    reports_test::RelayRig rig("127.0.0.1:" + std::to_string(TheServer().Port()),
                               (folder / "password").string(), "vexoselrelay");
    ASSERT_TRUE(rig.up);
    SDBConnect remoteFirst(0), remoteSecond(1);  // never opened: only their numbers count
    ASSERT_FALSE(local[i].empty());
    EXPECT_NE(local[i][0], "select failed");
    EXPECT_EQ(cases[i].run(remoteFirst, remoteSecond, 0), local[i]);
    EXPECT_EQ(app.Lines(), std::vector<std::wstring>{});
    app.Clear();
  }
  std::filesystem::remove_all(folder);
}
