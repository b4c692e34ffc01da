// The drive statistics chart's reading over the remote console link, against peer_DispPeer: the
// lift's readings as the script sets them, streamed whole for each selection with the window's
// progress notes; samples out of order and a counter that goes down; a period moved by a day that
// opens a selection of the new day only; and the statistics parameters of a plain server (no
// last sample) and of the park simulator's (a sample minutes ago, every ten minutes).
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "common/link/testsupport/ScriptedServer.h"
#include "console/config/GrafStatData.h"
#include "console/model/Root.h"
#include "console/model/tests/RemoteRootLink.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/messages/tests/RecordingSink.h"

namespace {

namespace gs = vexo::grafstat;
using vexo::OleDate;

constexpr std::int32_t kLift = 7;

OleDate At(int day, int hour, int minute = 0, double second = 0) {
  return OleDate(OleDate::FromParts(2026, 3, day, hour, minute, 0).Value() + second / 86400.0);
}

std::string Reading(int index, const OleDate& t, std::uint32_t starts, std::uint32_t seconds) {
  std::ostringstream out;
  out.precision(17);
  out << index << ":" << t.Value() << ":" << starts << ":" << seconds << ":" << 2 * starts << ":"
      << seconds / 2;
  return out.str();
}

class GrafStatRemote : public vexo::testing::ServerRootFixture {
 protected:
  void Serve(std::vector<std::string> extra = {}) {
    m_server = std::make_unique<vexo::test::ScriptedServer>(std::move(extra));
    ASSERT_TRUE(m_server->Ready());
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    vexo::testing::StartRemoteLink(m_root, env, m_console, m_server->Port());
    m_started = true;
  }
  void TearDown() override {
    if (m_started) vexo::testing::StopRemoteLink(m_root);
  }
  // The periods of the selections the console opened.
  std::vector<std::pair<OleDate, OleDate>> Opened() {
    std::vector<std::pair<OleDate, OleDate>> out;
    for (const std::string& hex : m_server->Messages(33)) {
      CDispMsg m;
      m.Begin(33);
      std::vector<std::uint8_t> body;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        body.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      m.PutBytes(body);
      CDispMsg::OpenSel q;
      if (m.ParseOpenStatist(q)) out.emplace_back(q.from, q.to);
    }
    return out;
  }

  vexo::testing::IdleConsole m_console;
  std::unique_ptr<vexo::test::ScriptedServer> m_server;
  CRoot m_root{RootEnv{&m_shell, &m_gui}, nullptr};
  vexo::test::RecordingSink m_window;
  bool m_started = false;
};

TEST_F(GrafStatRemote, TheSelectionComesWholeAndBecomesRows) {
  Serve();
  // Hourly readings of the 9th and 10th; on the 9th one 0.4 s late, one out of order and a
  // running time that goes down.
  std::string line = "records 36 7 select";
  int index = 0;
  const auto add = [&](const OleDate& t, std::uint32_t starts, std::uint32_t seconds) {
    line += " " + Reading(++index, t, starts, seconds);
  };
  add(At(9, 8), 10, 100);
  add(At(9, 8, 0, 0.4), 11, 101);
  add(At(9, 9), 16, 160);
  add(At(9, 8, 30), 18, 170);
  add(At(9, 10), 22, 150);
  for (int hour = 0; hour < 24; ++hour) add(At(10, hour), 100 + 2 * static_cast<std::uint32_t>(hour), 1000);
  ASSERT_TRUE(m_server->Do(line));
  ASSERT_TRUE(m_server->Do("records 36 8 select " + Reading(1, At(9, 9), 1, 1)));  // another lift's

  gs::RootSamples samples(m_root, &m_window);
  gs::StatCache cache(samples, kLift);
  cache.Update(At(9, 0), At(9, 23, 59, 59));
  const auto& rows = cache.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].end, At(9, 9));
  EXPECT_EQ(rows[0].seconds, 3600);
  EXPECT_EQ(rows[0].increments, (std::array<std::int32_t, 4>{6, 60, 12, 30}));
  EXPECT_EQ(rows[1].increments, (std::array<std::int32_t, 4>{6, 0, 12, 0}));
  // The window's progress: one note per record of the five.
  const auto notes = m_window.Posted();
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes.back().message, vexo::kMsgRecord);
  EXPECT_EQ(notes.back().lParam, 5);

  // A day forward: only the 10th is asked for, and its 24 readings give 23 rows more.
  cache.Update(At(10, 0), At(10, 23, 59, 59));
  ASSERT_TRUE(m_server->WaitMessages(33, 2));
  const auto opened = Opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first.ToParts(), At(10, 0).ToParts());
  EXPECT_EQ(cache.Rows().size(), 2u + 23);
  EXPECT_TRUE(m_server->WaitMessages(37, 2)) << "each selection closed";
}

TEST_F(GrafStatRemote, APlainServerHasNoLastSampleAndTheParkSimulatorsOneIsMinutesOld) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool shows;
  } cases[] = {{"plain", {}, false}, {"park simulator", {"--park-statist"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (m_started) vexo::testing::StopRemoteLink(m_root);
    m_started = false;
    Serve(c.extra);
    gs::RootSamples samples(m_root, &m_window);
    OleDate last = OleDate::Null();
    double interval = 0;
    ASSERT_TRUE(samples.Param(kLift, last, interval));
    const auto first = gs::FirstPeriodOf(last, interval);
    ASSERT_EQ(first.has_value(), c.shows);
    if (!c.shows) continue;
    EXPECT_EQ(interval, 600);
    const double age = OleDate::Now().Value() - last.Value();
    EXPECT_GE(age, -1.0 / 86400);
    EXPECT_LE(age, 601.0 / 86400);
    EXPECT_EQ(first->division, 10);
    // Samples every ten minutes up to the last one, counters never going back, three hours
    // missing two days before the last: read from then on.
    gs::StatCache cache(samples, kLift);
    cache.Update(OleDate(first->start.Value() - 2), first->end);
    const auto& rows = cache.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().end.ToParts(), last.ToParts());
    int gaps = 0;
    for (const auto& r : rows) {
      gaps += r.seconds == 3 * 3600;
      EXPECT_TRUE(r.seconds == 600 || r.seconds == 3 * 3600) << r.seconds;
      const long minute = std::lround((r.end.Value() - std::floor(r.end.Value())) * 1440);
      if (minute <= 7 * 60 || minute > 22 * 60) {
        EXPECT_EQ(r.increments[0], 0) << "rests by night";
      }
    }
    EXPECT_EQ(gaps, 1);
  }
}

}  // namespace
