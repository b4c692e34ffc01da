// The drive statistics report and chart against the dispatch server double on a private session
// bus: the selection and its records as the server answers them, and a failing server call that
// ends the report with what it wrote instead of ending the console.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/config/GrafStatData.h"
#include "console/config/ReportData.h"
#include "console/config/StatLiftReport.h"
#include "console/config/tests/ReportReader.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::statlift;

class StatLiftOnTheBus : public vexo::testing::ServerRootFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) m_oldRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    m_server = std::make_unique<vexo::testing::DispServerPeer>();
    ASSERT_TRUE(m_server->Ready());
    m_root = MakeRoot(nullptr);
    ASSERT_TRUE(m_server->Command("result Connect2 0 0 - 1,2,3 0 44 99"));
    m_root->ConnectServer();
  }
  void TearDown() override {
    m_root.reset();
    m_oldRuntime.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
  }
  // A record of lift 11 read at the hour of 9 March 2026, with its counters.
  bool Record(int hour, const std::string& counters, const std::string& hresult = "0") {
    const double date = vexo::OleDate::FromParts(2026, 3, 9, hour, 0, 0).Value();
    return m_server->Command("indexed GetStatDriv " + hresult + " 11 0 " + std::to_string(date) + " " + counters);
  }
  // The report of lift 11 for 9 March into a data file, read back.
  configtest::Report Report(End& end, std::vector<std::wstring>& failures) {
    CReportData file;
    DataFileOutput out(file);
    RootReadings readings(*m_root);
    std::atomic<bool> abort{false};
    Hooks hooks;
    hooks.failed = [&](const std::wstring& t) { failures.push_back(t); };
    const Settings period{L"", L"", vexo::OleDate::FromParts(2026, 3, 9), vexo::OleDate::FromParts(2026, 3, 9, 23, 59, 59)};
    end = RunReport({{11, L"Лесная,5,Л1", L"", L""}}, period, readings, out, abort, hooks);
    std::ifstream in(file.Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return configtest::ReadReport(s.str());
  }

  vexo::test::SessionBus m_bus;
  vexo::test::TempDir m_dir;
  std::string m_oldRuntime;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  std::unique_ptr<CRoot> m_root;
};

TEST_F(StatLiftOnTheBus, TheServersRecordsBecomeTheLiftsRows) {
  ASSERT_TRUE(m_server->Command("result StateOpenStatist 0 3"));
  ASSERT_TRUE(Record(8, "10 100 5 50"));
  ASSERT_TRUE(Record(9, "12 160 6 53"));
  ASSERT_TRUE(Record(11, "15 220 6 60"));
  End end = End::Aborted;
  std::vector<std::wstring> failures;
  const configtest::Report r = Report(end, failures);
  EXPECT_EQ(end, End::Done);
  EXPECT_TRUE(failures.empty());
  ASSERT_EQ(m_server->Count("call StateOpenStatist 11 "), 1u);
  EXPECT_EQ(m_server->Count("call GetStatDriv "), 3u);
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.items[0].fields.at(7), std::vector<std::wstring>{L"09.03.2026 09:00"});
  EXPECT_EQ(r.items[0].fields.at(3), std::vector<std::wstring>{L"2"});
  EXPECT_EQ(r.items[1].fields.at(8), std::vector<std::wstring>{L" 2ч  0м"});
  EXPECT_EQ(r.items[3].fields.at(14), std::vector<std::wstring>{L" 2м  0с"});
}

TEST_F(StatLiftOnTheBus, AFailingRecordCallEndsTheReportWithItsText) {
  ASSERT_TRUE(m_server->Command("result StateOpenStatist 0 3"));
  ASSERT_TRUE(Record(8, "10 100 5 50"));
  ASSERT_TRUE(Record(9, "12 160 6 53"));
  // Not E_FAIL: the console reconnects once, calls again and gives up with the server's error.
  ASSERT_TRUE(Record(11, "15 220 6 60", "0x80010108"));
  End end = End::Done;
  std::vector<std::wstring> failures;
  const configtest::Report r = Report(end, failures);
  EXPECT_EQ(end, End::Aborted);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find(L"GetStatDriv"), std::wstring::npos) << vexo::ToUtf8(failures[0]);
  ASSERT_EQ(r.items.size(), 1u) << "the head and its row, no total";
  EXPECT_EQ(r.items[0].fields.at(1), std::vector<std::wstring>{L"1"});
}

// The chart's collection on the same road: one call a record, the progress after each record
// read, the selection closed after it.
TEST_F(StatLiftOnTheBus, TheChartReadsTheRecordsOneByOneWithItsProgress) {
  ASSERT_TRUE(m_server->Command("result StateOpenStatist 0 3"));
  ASSERT_TRUE(Record(8, "10 100 5 50"));
  ASSERT_TRUE(Record(9, "12 160 6 53"));
  ASSERT_TRUE(Record(11, "15 150 6 60"));
  vexo::grafstat::RootSamples samples(*m_root, nullptr);
  vexo::grafstat::StatCache cache(samples, 11);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
  cache.Update(vexo::OleDate::FromParts(2026, 3, 9), vexo::OleDate::FromParts(2026, 3, 9, 23, 59, 59),
               [&](std::uint32_t i, std::uint32_t n) { progress.emplace_back(i, n); });
  ASSERT_EQ(cache.Rows().size(), 2u);
  EXPECT_EQ(cache.Rows()[1].seconds, 2 * 3600);
  EXPECT_EQ(cache.Rows()[1].increments, (std::array<std::int32_t, 4>{3, 0, 0, 7}));
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(m_server->Count("call GetStatDriv "), 3u);
  EXPECT_EQ(m_server->Count("call CloseStatDriv"), 1u);
}

}  // namespace
