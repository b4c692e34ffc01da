#include "platform/ipc/Bus.h"

#include <gtest/gtest.h>

#include <atomic>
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
  void SetUp() override { ASSERT_TRUE(m_daemon.Running()); }
  vexo::test::SessionBus m_daemon;
};

TEST_F(BusTest, ValuesOfEveryKindGoThereAndBack) {
  auto server = Bus::Session(kName);
  ASSERT_TRUE(server);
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
  const Case cases[] = {{"refused by the handler", kName, "Refuse", "i", CallStatus::Refused},
                        {"results not as declared", kName, "Wrong", "u", CallStatus::Refused},
                        {"answer of another signature", kName, "Echo", "s", CallStatus::BadReply},
                        {"nobody owns the name", "org.vexo.Nobody", "Echo", "i", CallStatus::NoService}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Values args = c.method == "Echo" ? in : Values{};
    EXPECT_EQ(client->Call(c.service, kPath, kIface, c.method, args, c.out, 5s).status, c.want);
  }
}

TEST_F(BusTest, ACallWithoutAnAnswerTimesOutAndAVanishedServerIsNoService) {
  std::atomic<bool> release{false};
  auto server = Bus::Session(kName);
  ASSERT_TRUE(server);
  auto object = server->Export(kPath, kIface, {{"Hang", "", "i", [&](const Values&) {
                                                  while (!release) std::this_thread::yield();
                                                  return Values{std::int32_t{0}};
                                                }}});
  ASSERT_TRUE(object);
  auto client = Bus::Session();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Call(kName, kPath, kIface, "Hang", {}, "i", 200ms).status, CallStatus::TimedOut);
  release = true;
  object.reset();
  server.reset();
  EXPECT_EQ(client->Call(kName, kPath, kIface, "Hang", {}, "i", 5s).status, CallStatus::NoService);
}

TEST_F(BusTest, AMethodThatAdmitsOneCallerRefusesEveryOtherBeforeItsHandlerRuns) {
  auto server = Bus::Session(kName);
  auto friendly = Bus::Session();
  auto stranger = Bus::Session();
  ASSERT_TRUE(server && friendly && stranger);
  std::atomic<int> handled{0};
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
  EXPECT_NE(refused.error.find("AccessDenied"), std::string::npos) << refused.error;
  EXPECT_EQ(handled, 0);

  const auto ok = friendly->Call(kName, kPath, kIface, "Guarded", {std::uint32_t{7}}, "u", 5s);
  ASSERT_EQ(ok.status, CallStatus::Ok) << ok.error;
  EXPECT_EQ(ok.values, Values{std::uint32_t{7}});
  EXPECT_EQ(handled, 1);
  std::lock_guard lock(judgedLock);
  EXPECT_EQ(judged, (std::vector<std::string>{stranger->UniqueName(), admitted}));
}

TEST(BusSignature, SplitsTheSupportedKindsOnly) {
  struct Case {
    const char* name;
    std::string signature;
    bool ok;
    std::size_t count;
  };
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
