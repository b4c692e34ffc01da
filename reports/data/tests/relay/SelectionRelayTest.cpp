// The report selections through the relay: every selection gives over peer_DispPeer the rows it
// reads from the same fixture database over ODBC, with its cursor on the first or the second
// remote connection.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/text/Text.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/RelayRig.h"
#include "reports/data/testsupport/SelectionFixture.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

// Every selection on the database over ODBC, then relayed; with `cloud` the twins' texts run, on
// a domain connection locally and on a cloud connection through the relay.
void Compare(const std::string& database, bool cloud) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(cloud ? reports_test::MakeCloudFixture(database) : reports_test::MakeJournalFixture(database));
  const auto folder = std::filesystem::temp_directory_path() / (database + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "password") << vexo::ToUtf8(TheServer().Password()) << "\n";
  ::chmod((folder / "password").c_str(), 0600);

  RecordingApp app(true);
  SDBConnect first(0), second(1);
  for (SDBConnect* c : {&first, &second})
    ASSERT_TRUE(c->SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                    L"Tavrin", L"pc", vexo::FromUtf8(database), L"PostgreSQL Unicode"));
  const auto cases = reports_test::JournalSelectionCases();
  std::vector<std::vector<std::string>> local;
  ChosenUseDomain = cloud;
  for (const auto& c : cases) local.push_back(c.run(first, second, 0));
  ChosenUseDomain = false;
  first.Close();
  second.Close();

  // A link of its own per selection: the remote link takes a number it saw within the last
  // seconds with the same content for a resend, and the selections' answers repeat themselves.
  ChosenUseCloud = cloud;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    reports_test::RelayRig rig("127.0.0.1:" + std::to_string(TheServer().Port()),
                               (folder / "password").string(), database);
    ASSERT_TRUE(rig.up);
    SDBConnect remoteFirst(0), remoteSecond(1);  // never opened: only their numbers count
    // The cloud fixture holds rows of a few selections only.
    if (!cloud) {
      ASSERT_FALSE(local[i].empty());
    }
    if (!local[i].empty()) {
      EXPECT_NE(local[i][0], "select failed");
    }
    EXPECT_EQ(cases[i].run(remoteFirst, remoteSecond, 0), local[i]);
    EXPECT_EQ(app.Lines(), std::vector<std::wstring>{});
    app.Clear();
  }
  ChosenUseCloud = false;
  std::filesystem::remove_all(folder);
}

}  // namespace

TEST(SelectionRelay, EachSelectionGivesTheRowsOfTheLocalRoad) { Compare("vexoselrelay", false); }

TEST(SelectionRelay, EachCloudTwinGivesTheRowsOfTheLocalRoad) { Compare("vexoselcloudrelay", true); }
