/*
 * Runs the bus end to end: each BusTest case opens several connections to the fixture's daemon,
 * with one side exporting methods or sending signals and the other calling or listening. Handlers
 * run on the threads of the exporting or subscribing bus, so what they share with the test body is
 * atomic, locked, or read after the calls have returned. Exported objects and subscriptions are
 * declared after their bus, or reset before it, because their destructors still use it. The last
 * test checks signature splitting alone and needs no daemon.
 */
#include "platform/ipc/Bus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/tests/SessionBus.h"

namespace {

using namespace std::chrono_literals;
using vexo::ipc::Bus;
using vexo::ipc::CallStatus;
using vexo::ipc::Values;

constexpr char kName[] = "org.vexo.Test", kPath[] = "/org/vexo/Test", kIface[] = "org.vexo.ITest";

class BusTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a daemon that
  // did not start.
  void SetUp() override { ASSERT_TRUE(m_daemon.Running()); }
  // gtest builds a new fixture for each test, so every test has a daemon object of its own and can
  // claim kName afresh.
  vexo::test::SessionBus m_daemon;
};

TEST_F(BusTest, ValuesOfEveryKindGoThereAndBack) {
  auto server = Bus::Session(kName);
  ASSERT_TRUE(server);
  // Echo covers all seven supported kinds in one signature. Wrong declares "u" but returns a
  // signed integer, so the server's own check of results must turn it into an error.
  auto object = server->Export(
      kPath, kIface,
      {{"Echo", "iuxdsayau", "iuxdsayau", [](const Values& in) { return in; }},
       {"Refuse", "", "i", [](const Values&) -> Values { throw vexo::ipc::CallRefused{"no"}; }},
       {"Wrong", "", "u", [](const Values&) { return Values{std::int32_t{1}}; }}});
  ASSERT_TRUE(object);
  auto client = Bus::Session();
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->NameHasOwner(kName, 5s));
  EXPECT_FALSE(client->NameHasOwner("org.vexo.Nobody", 5s));

  // Picked to show a lossy conversion: a negative number, an unsigned one above the signed range,
  // one wider than 32 bits, text outside ASCII and a zero byte inside an array. 45000.25 is exact
  // in binary, so plain equality holds.
  const Values in = {std::int32_t{-5},
                     std::uint32_t{0xF0000001u},
                     std::int64_t{-0x123456789A},
                     45000.25,
                     std::string("Текст"),
                     std::vector<std::uint8_t>{0, 0xFF, 7},
                     std::vector<std::uint32_t>{1, 2, 0xFFFFFFFFu}};
  auto r = client->Call(kName, kPath, kIface, "Echo", in, "iuxdsayau", 5s);
  ASSERT_EQ(r.status, CallStatus::Ok) << r.error;
  EXPECT_EQ(r.values, in);

  struct Case {
    const char* name;
    std::string service, method, out;
    CallStatus want;
  };
  // The third case gets a good answer but asks for "s": the reply starts with an integer, so
  // reading fails on the client and gives BadReply, not Refused.
  const Case cases[] = {{"refused by the handler", kName, "Refuse", "i", CallStatus::Refused},
                        {"results not as declared", kName, "Wrong", "u", CallStatus::Refused},
                        {"answer of another signature", kName, "Echo", "s", CallStatus::BadReply},
                        {"nobody owns the name", "org.vexo.Nobody", "Echo", "i", CallStatus::NoService}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Echo needs arguments that fit its declared signature, otherwise the call would be refused
    // before the handler; the other two methods take none.
    const Values args = c.method == "Echo" ? in : Values{};
    EXPECT_EQ(client->Call(c.service, kPath, kIface, c.method, args, c.out, 5s).status, c.want);
  }
}

TEST_F(BusTest, ACallWithoutAnAnswerTimesOutAndAVanishedServerIsNoService) {
  std::atomic<bool> release{false};
  auto server = Bus::Session(kName);
  ASSERT_TRUE(server);
  // Not marked async, so the handler occupies the server's loop thread until release is set.
  auto object = server->Export(kPath, kIface, {{"Hang", "", "i", [&](const Values&) {
                                                  while (!release) std::this_thread::yield();
                                                  return Values{std::int32_t{0}};
                                                }}});
  ASSERT_TRUE(object);
  auto client = Bus::Session();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Call(kName, kPath, kIface, "Hang", {}, "i", 200ms).status, CallStatus::TimedOut);
  // Must come before the reset: destroying the object waits for the loop thread, which is still
  // spinning inside Hang.
  release = true;
  object.reset();
  server.reset();
  // With the server's connection closed nobody owns the name, so the long timeout is not used up
  // and the bus's error maps to NoService.
  EXPECT_EQ(client->Call(kName, kPath, kIface, "Hang", {}, "i", 5s).status, CallStatus::NoService);
}

TEST_F(BusTest, AMethodThatAdmitsOneCallerRefusesEveryOtherBeforeItsHandlerRuns) {
  auto server = Bus::Session(kName);
  auto friendly = Bus::Session();
  auto stranger = Bus::Session();
  ASSERT_TRUE(server && friendly && stranger);
  // Raised on the server's loop thread and read here, hence atomic.
  std::atomic<int> handled{0};
  // Unique names are given out by the bus, so the sender compared with this one is not something
  // the caller chooses.
  const std::string admitted = friendly->UniqueName();
  std::vector<std::string> judged;
  std::mutex judgedLock;
  auto object = server->Export(kPath, kIface,
                               {{"Guarded", "u", "u",
                                 [&](const Values& in) {
                                   ++handled;
                                   return in;
                                 },
                                 [&](const std::string& sender) {
                                   std::lock_guard lock(judgedLock);
                                   judged.push_back(sender);
                                   return sender == admitted;
                                 }}});
  ASSERT_TRUE(object);

  const auto refused = stranger->Call(kName, kPath, kIface, "Guarded", {std::uint32_t{7}}, "u", 5s);
  EXPECT_EQ(refused.status, CallStatus::Refused);
  // The status alone would also fit a refusal by the handler; the error's name shows that the
  // admission check made it.
  EXPECT_NE(refused.error.find("AccessDenied"), std::string::npos) << refused.error;
  EXPECT_EQ(handled, 0);

  const auto ok = friendly->Call(kName, kPath, kIface, "Guarded", {std::uint32_t{7}}, "u", 5s);
  ASSERT_EQ(ok.status, CallStatus::Ok) << ok.error;
  EXPECT_EQ(ok.values, Values{std::uint32_t{7}});
  EXPECT_EQ(handled, 1);
  std::lock_guard lock(judgedLock);
  // One entry for each call, in the order made: the judge ran once for the stranger and once for
  // the admitted caller.
  EXPECT_EQ(judged, (std::vector<std::string>{stranger->UniqueName(), admitted}));
}

// A signal with a destination reaches that connection alone; one without reaches every
// subscriber. The caller's user id is the bus's, and a handler may learn who calls.
TEST_F(BusTest, SignalsGoToTheirDestinationAndCallersAreKnownByUserAndName) {
  auto server = Bus::AtAddress(m_daemon.Address(), kName);
  auto first = Bus::AtAddress(m_daemon.Address());
  auto second = Bus::AtAddress(m_daemon.Address());
  ASSERT_TRUE(server && first && second);

  struct Heard {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> texts;
  };
  Heard heardFirst, heardSecond;
  // Indexing v[1] relies on the "us" subscription: signals with other values do not reach the
  // handler.
  const auto hear = [](Heard& h) {
    return [&h](const Values& v) {
      std::lock_guard lock(h.lock);
      h.texts.push_back(std::get<std::string>(v[1]));
      h.cv.notify_all();
    };
  };
  auto subFirst = first->Subscribe(kName, kPath, kIface, "Note", "us", hear(heardFirst));
  auto subSecond = second->Subscribe(kName, kPath, kIface, "Note", "us", hear(heardSecond));
  // "u" matches the first value of each Note, but the text left over makes it another signal. Were
  // it delivered, second would record more than the single text expected below.
  auto wrongKind = second->Subscribe(kName, kPath, kIface, "Note", "u", hear(heardSecond));
  ASSERT_TRUE(subFirst && subSecond && wrongKind);

  std::vector<std::uint32_t> uids;
  std::vector<std::string> callers;
  // The two empty entries leave handler and admits unset, so this call goes through admitsUser and
  // handlerFrom alone.
  auto object = server->Export(
      kPath, kIface,
      {{"Who", "", "s", {}, {},
        [&](const std::string&, std::uint32_t uid) {
          uids.push_back(uid);
          // True for the test's own user, who makes both calls, so the judge is seen to receive
          // the id without refusing anyone.
          return uid != ::getuid() + 1;
        },
        [&](const std::string& sender, const Values&) {
          callers.push_back(sender);
          return Values{sender};
        }}});
  ASSERT_TRUE(object);
  // The subscriptions are in place once a call has gone round after them.
  auto r = first->Call(kName, kPath, kIface, "Who", {}, "s", 5s);
  ASSERT_EQ(r.status, CallStatus::Ok) << r.error;
  EXPECT_EQ(r.values, Values{first->UniqueName()});
  ASSERT_EQ(second->Call(kName, kPath, kIface, "Who", {}, "s", 5s).status, CallStatus::Ok);
  // One id for each of the two calls, both from this process. The list is read only after both
  // have returned.
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{::getuid(), ::getuid()}));

  ASSERT_TRUE(server->Emit(kPath, kIface, "Note", {std::uint32_t{1}, std::string("to first")},
                           first->UniqueName()));
  ASSERT_TRUE(server->Emit(kPath, kIface, "Note", {std::uint32_t{2}, std::string("to all")}));
  const auto waitFor = [](Heard& h, std::size_t n) {
    std::unique_lock lock(h.lock);
    // Gives up after 10 s and returns what has arrived, so a lost signal shows as a failed
    // comparison and not as a hang.
    h.cv.wait_for(lock, 10s, [&] { return h.texts.size() >= n; });
    return h.texts;
  };
  // Also checks order: the signal sent to first alone was sent before the one for everybody and
  // must arrive before it.
  EXPECT_EQ(waitFor(heardFirst, 2), (std::vector<std::string>{"to first", "to all"}));
  // The second's "to all" came after the first's unicast was sent, so it would have seen it.
  EXPECT_EQ(waitFor(heardSecond, 1), (std::vector<std::string>{"to all"}));
}

TEST_F(BusTest, ANumberedSignalReachesEverySubscriberUnderARisingSerial) {
  auto sender = Bus::AtAddress(m_daemon.Address());
  auto listener = Bus::AtAddress(m_daemon.Address());
  ASSERT_TRUE(sender && listener);
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::uint32_t> heard;
  // Subscribes to the sender's unique name, as this connection claims no other.
  auto sub = listener->Subscribe(sender->UniqueName(), kPath, kIface, "Tick", "u", [&](const Values& v) {
    std::lock_guard g(lock);
    heard.push_back(std::get<std::uint32_t>(v[0]));
    cv.notify_all();
  });
  ASSERT_TRUE(sub);
  // The match rule is in place once a call has gone round after it.
  ASSERT_TRUE(listener->NameHasOwner(sender->UniqueName(), 5s));
  // The sender has exported and subscribed to nothing, so it has no loop and the signal is sent on
  // this thread.
  const std::uint32_t first = sender->EmitNumbered(kPath, kIface, "Tick", {std::uint32_t{1}});
  const std::uint32_t second = sender->EmitNumbered(kPath, kIface, "Tick", {std::uint32_t{2}});
  // Zero is what EmitNumbered returns when sending failed, so this also checks that the signal
  // went out.
  EXPECT_GT(first, 0u);
  EXPECT_GT(second, first);
  std::unique_lock g(lock);
  // The wait lets go of the lock while it sleeps, so the handler can add to the list.
  ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return heard.size() >= 2; }));
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{1, 2}));
}

// A call answered on its own thread holds up neither other calls nor the loop, and a call that
// ends its own object is still answered.
TEST_F(BusTest, AWaitingCallLetsOthersThroughAndOneMayEndItsOwnObject) {
  auto server = Bus::Session(kName);
  auto client = Bus::Session();
  auto other = Bus::Session();
  ASSERT_TRUE(server && client && other);
  std::mutex lock;
  std::condition_variable cv;
  bool released = false;
  std::unique_ptr<vexo::ipc::Exported> object;
  vexo::ipc::Method wait{"Wait", "", "i", [&](const Values&) {
                           // Blocks its own answering thread only. On the loop thread it would
                           // keep Release from ever being read, and both calls would run out of
                           // time.
                           std::unique_lock g(lock);
                           cv.wait(g, [&] { return released; });
                           return Values{std::int32_t{1}};
                         }};
  wait.async = true;
  vexo::ipc::Method release{"Release", "", "i", [&](const Values&) {
                              {
                                std::lock_guard g(lock);
                                released = true;
                              }
                              cv.notify_all();
                              return Values{std::int32_t{2}};
                            }};
  release.async = true;
  vexo::ipc::Method end{"End", "", "i", [&](const Values&) {
                          // Drops the object from inside its own call. The answer is still
                          // counted, so the methods stay registered until the reply has been sent.
                          object.reset();
                          return Values{std::int32_t{3}};
                        }};
  end.async = true;
  object = server->Export(kPath, kIface, {wait, release, end});
  ASSERT_TRUE(object);
  // Call blocks, so Wait needs a thread here too. Either call may arrive first: if Release wins,
  // Wait finds released already true and returns at once.
  std::thread waiting([&] {
    const auto r = client->Call(kName, kPath, kIface, "Wait", {}, "i", 30s);
    EXPECT_EQ(r.status, CallStatus::Ok) << r.error;
    EXPECT_EQ(r.values, Values{std::int32_t{1}});
  });
  const auto r = other->Call(kName, kPath, kIface, "Release", {}, "i", 30s);
  EXPECT_EQ(r.status, CallStatus::Ok) << r.error;
  // Joined before End is called, so Wait has had its answer by the time the object goes.
  waiting.join();
  const auto e = other->Call(kName, kPath, kIface, "End", {}, "i", 30s);
  ASSERT_EQ(e.status, CallStatus::Ok) << e.error;
  EXPECT_EQ(e.values, Values{std::int32_t{3}});
  // The server still owns its name; only the object is gone, and StatusOf reports an unknown
  // object as NoService too.
  EXPECT_EQ(other->Call(kName, kPath, kIface, "End", {}, "i", 30s).status, CallStatus::NoService) << "gone";
}

TEST(BusSignature, SplitsTheSupportedKindsOnly) {
  struct Case {
    const char* name;
    std::string signature;
    bool ok;
    std::size_t count;
  };
  // An empty signature and a refused one both give no parts, so ok is what tells them apart.
  // "iuxdsayau" has nine letters but seven kinds, because "ay" and "au" count as one each.
  const Case cases[] = {{"empty", "", true, 0},
                        {"all", "iuxdsayau", true, 7},
                        {"array of text", "as", false, 0},
                        {"bare array", "a", false, 0},
                        {"boolean", "b", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    EXPECT_EQ(vexo::ipc::SplitSignature(c.signature, ok).size(), c.count);
    EXPECT_EQ(ok, c.ok);
  }
}

}  // namespace
