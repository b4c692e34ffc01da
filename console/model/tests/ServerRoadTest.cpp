// The root's server operations over both roads with the same expectations: the server on this
// computer (a scripted server object) and the remote link (peer_DispPeer --serve --script over
// UDP on 127.0.0.1). What the root keeps itself (the selection count, the record cache,
// administrator mode) must not depend on the road, nor which operation reaches the server.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/Root.h"
#include "console/model/tests/ServerFixture.h"

namespace {

using vexo::testing::FakeDsp;
using vexo::testing::RemoteRoot;

// One operation as each road's server sees it: the method of the server object, or the type of
// the remote link's message.
struct Seen {
  const char* method;
  int type;
};

constexpr Seen kEventLogRecord{"EventLog", CDispMsg::kTypeJourRecordReq};
constexpr Seen kEvent{"Event", CDispMsg::kTypeEvent};

// A root on one road with its server.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual CRoot& Root() = 0;
  // How often the server received the operation, with everything the root sent so far arrived.
  virtual std::size_t Count(const Seen& seen) = 0;
  // The lift or unit the last of them carried.
  virtual std::uint32_t LastId(const Seen& seen) = 0;
  // The record the server gives for any position, where the test decides it; the remote peer
  // gives "event <position>".
  virtual void WillGive(const std::wstring& text) { (void)text; }
  // The count the server gives for an opening; the remote peer's are fixed: 10 records of the
  // event log, 11 of the statistics, 13 check points.
  virtual void WillOpen(std::uint32_t count) { (void)count; }
};

class BusRig : public Rig {
 public:
  explicit BusRig(std::unique_ptr<CRoot> root, std::shared_ptr<FakeDsp> dsp)
      : m_root(std::move(root)), m_dsp(std::move(dsp)) {
    m_root->ConnectServer();
  }
  CRoot& Root() override { return *m_root; }
  std::size_t Count(const Seen& seen) override { return m_dsp->CallsOf(seen.method); }
  std::uint32_t LastId(const Seen&) override { return m_dsp->lastLift; }
  void WillGive(const std::wstring& text) override { m_dsp->record.text = text; }
  void WillOpen(std::uint32_t count) override { m_dsp->count = count; }

 private:
  std::unique_ptr<CRoot> m_root;
  std::shared_ptr<FakeDsp> m_dsp;
};

class RemoteRig : public Rig {
 public:
  explicit RemoteRig(std::unique_ptr<RemoteRoot> root) : m_root(std::move(root)) {
    EXPECT_TRUE(m_server.Ready());
    m_link = std::make_unique<vexo::test::ServerLink>(m_server.Port(), nullptr);
    m_root->m_remote = true;
    m_root->sender = &m_link->link;
  }
  ~RemoteRig() override {
    m_root.reset();
    m_link.reset();
  }
  CRoot& Root() override { return *m_root; }
  std::size_t Count(const Seen& seen) override {
    Flush();
    return m_server.Messages(seen.type).size();
  }
  std::uint32_t LastId(const Seen& seen) override {
    Flush();
    const auto all = m_server.Messages(seen.type);
    if (all.empty() || all.back().size() < 8) return 0;
    // The id leads the message, low byte first.
    std::uint32_t id = 0;
    for (int i = 3; i >= 0; --i) id = id << 8 | std::stoul(all.back().substr(i * 2, 2), nullptr, 16);
    return id;
  }

 private:
  // A request answered and printed after everything sent before it: the peer prints each message
  // as it takes it, in the link's order.
  void Flush() {
    std::uint32_t status = 0;
    EXPECT_TRUE(m_root->GetStatusGroup(7, status));
    EXPECT_TRUE(m_server.WaitMessages(CDispMsg::kTypeGroupErrReq, ++m_flushes));
  }

  vexo::test::ScriptedServer m_server;
  std::unique_ptr<vexo::test::ServerLink> m_link;
  std::unique_ptr<RemoteRoot> m_root;
  std::size_t m_flushes = 0;
};

// A record in the root's cache, as an earlier selection leaves it.
void KeepARecord(CRoot& root) {
  CJourRecord kept;
  kept.Number = 2;
  root.m_events.Insert(kept, root.LiftIndex);
}

class BothRoads : public vexo::testing::ServerRootFixture {
 protected:
  // The body once on each road, each time with a fresh root and server.
  void OnEachRoad(const std::function<void(Rig&)>& body) {
    {
      SCOPED_TRACE("server on this computer");
      auto dsp = std::make_shared<FakeDsp>();
      BusRig rig(MakeRoot([dsp](std::shared_ptr<IVEXODsp>& out) {
                   out = dsp;
                   return vexo::S_OK;
                 }),
                 dsp);
      body(rig);
    }
    {
      SCOPED_TRACE("remote link");
      RemoteRig rig(std::make_unique<RemoteRoot>(RootEnv{&m_shell, &m_gui}, nullptr));
      body(rig);
    }
    EXPECT_TRUE(m_shell.errors.empty());
  }
};

TEST_F(BothRoads, EachCommandReachesTheServerOnceWithItsLift) {
  const std::uint8_t data[] = {0xA1, 0xB2, 0xC3};
  struct Case {
    const char* name;
    Seen seen;
    std::function<bool(CRoot&)> call;
  };
  const Case cases[] = {
      {"SubscripDial", {"SubscripDial", 10}, [](CRoot& r) { return r.SubscripDial(0x105, 0); }},
      {"OpenScanState",
       {"OpenScanState", 13},
       [](CRoot& r) {
         r.OpenScanState(0x105);
         return true;
       }},
      {"MngOutput", {"MngOutput", 19}, [&](CRoot& r) { return r.MngOutput(0x105, 2, data); }},
      {"GradOff", {"GradOff", 20}, [](CRoot& r) { return r.GradOff(0x105); }},
      {"TestGGS", {"TestGGS", 21}, [](CRoot& r) { return r.TestGGS(0x105); }},
      {"Suspend", {"Suspend", 22}, [](CRoot& r) { return r.Suspend(0x105); }},
      {"RefreshLU", {"RefreshLU", 59}, [](CRoot& r) { return r.RefreshLU(0x105); }},
      {"CleanErr", {"CleanErr", 18}, [](CRoot& r) { return r.CleanErr(0x105); }},
      {"SendMsg", {"SendMsg", 44}, [&](CRoot& r) { return r.SendMsg(0x105, 9, data); }},
      {"SubscripMsg", {"SubscripMsg", 45}, [](CRoot& r) { return r.SubscripMsg(0x105, true); }},
  };
  OnEachRoad([&](Rig& rig) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(c.call(rig.Root()));
      EXPECT_EQ(rig.Count(c.seen), 1u);
      EXPECT_EQ(rig.LastId(c.seen), 0x105u);
    }
  });
}

TEST_F(BothRoads, EachCloseEmptiesTheSelectionAndReachesTheServerOnce) {
  struct Case {
    const char* name;
    Seen seen;
    std::function<bool(CRoot&)> close;
    bool dropsRecords;
  };
  const Case cases[] = {
      {"CloseLog", {"CloseLog", 26}, [](CRoot& r) { return r.CloseLog(); }, true},
      {"CloseStatDriv", {"CloseStatDriv", 37}, [](CRoot& r) { return r.CloseStatDriv(); }, false},
      {"CloseCheckPoint", {"CloseCheckPoint", 43}, [](CRoot& r) { return r.CloseCheckPoint(); }, false},
  };
  OnEachRoad([&](Rig& rig) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      KeepARecord(rig.Root());
      rig.Root().m_selectionCount = 5;
      EXPECT_TRUE(c.close(rig.Root()));
      EXPECT_EQ(rig.Root().m_selectionCount, 0);
      EXPECT_EQ(rig.Root().m_events.empty(), c.dropsRecords);
      EXPECT_EQ(rig.Count(c.seen), 1u);
      rig.Root().m_events.clear();
    }
  });
}

TEST_F(BothRoads, AnOpeningKeepsTheServersCountAndOnlyTheEventLogDropsTheCachedRecords) {
  const vexo::OleDate from(45000.0), to(45001.0);
  struct Case {
    const char* name;
    std::uint32_t count;  // the remote peer's
    std::function<bool(CRoot&, std::uint32_t&)> open;
    bool dropsRecords;
  };
  const Case cases[] = {
      {"event log", 10, [](CRoot& r, std::uint32_t& n) { return r.StateOpenLog(n, CDispMsg::OpenJour{}); },
       true},
      // The remote peer's readings: three a day from the day before the period.
      {"drive statistics", 6, [&](CRoot& r, std::uint32_t& n) { return r.StateOpenStatist(n, 9, from, to); },
       false},
      {"check points", 13, [&](CRoot& r, std::uint32_t& n) { return r.StateOpenErr(n, 9, from, to); }, false},
  };
  OnEachRoad([&](Rig& rig) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      KeepARecord(rig.Root());
      rig.WillOpen(c.count);
      std::uint32_t count = 0;
      ASSERT_TRUE(c.open(rig.Root(), count));
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(rig.Root().m_selectionCount, static_cast<std::int32_t>(c.count));
      EXPECT_EQ(rig.Root().m_events.empty(), c.dropsRecords);
      rig.Root().m_events.clear();
    }
  });
}

TEST_F(BothRoads, TheEventLogAsksEachRecordOnceAndOnlyInsideTheOpenSelection) {
  OnEachRoad([&](Rig& rig) {
    CRoot& root = rig.Root();
    rig.WillOpen(10);
    rig.WillGive(L"event 3");
    std::uint32_t count = 0;
    ASSERT_TRUE(root.StateOpenLog(count, CDispMsg::OpenJour{}));
    CJourRecord r;
    EXPECT_FALSE(root.EventLog(0, r));
    EXPECT_FALSE(root.EventLog(11, r));
    EXPECT_EQ(rig.Count(kEventLogRecord), 0u);

    ASSERT_TRUE(root.EventLog(3, r));
    EXPECT_EQ(r.Text, L"event 3");
    EXPECT_EQ(r.Number, 3u);
    CJourRecord again;
    ASSERT_TRUE(root.EventLog(3, again));  // from the cache
    EXPECT_EQ(again.Text, L"event 3");
    EXPECT_EQ(again.Number, 3u);
    EXPECT_EQ(rig.Count(kEventLogRecord), 1u);

    EXPECT_TRUE(root.CloseLog());
    EXPECT_FALSE(root.EventLog(3, again));
    EXPECT_EQ(rig.Count(kEventLogRecord), 1u);
  });
}

TEST_F(BothRoads, TheOperatorsEventReachesTheServerExceptInAdministratorMode) {
  OnEachRoad([&](Rig& rig) {
    CJourRecord r;
    r.IdLift = 42;
    r.Time = vexo::OleDate(45000.5);
    r.Text = L"Оператор принял вызов";
    EXPECT_TRUE(rig.Root().Event(r));
    EXPECT_EQ(rig.Count(kEvent), 1u);
    rig.Root().m_serverState.SetModeWord(vexo::kModeAdministrator);
    EXPECT_TRUE(rig.Root().Event(r));
    EXPECT_EQ(rig.Count(kEvent), 1u);
  });
}

}  // namespace
