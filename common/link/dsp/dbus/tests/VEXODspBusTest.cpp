#include "common/link/dsp/dbus/VEXODspBus.h"

#include <cwchar>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/link/dsp/Receive.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/text/Text.h"

using vexo::E_FAIL;
using vexo::S_FALSE;
using vexo::S_OK;

namespace {

using namespace std::chrono_literals;
namespace dsp = vexo::dsp;

class DispServer : public vexo::test::PeerProcess {
 public:
  DispServer() : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispServer", {}) {}
  bool Ready() { return NextLine(10s) == "ready"; }
  // Sends the command and waits for its "ok".
  bool Command(const std::string& line) {
    return WriteLine(line) && WaitLines([](const std::string& l) { return l == "ok"; }, ++m_oks, 10s);
  }
  bool Saw(const std::string& line, std::size_t count = 1) {
    return WaitLines([&](const std::string& l) { return l == line; }, count, 10s);
  }

 private:
  std::size_t m_oks = 0;
};

class VEXODspBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    StartServer();
  }
  void StartServer() {
    m_server = std::make_unique<DispServer>();
    ASSERT_TRUE(m_server->Ready());
  }
  std::unique_ptr<IVEXODsp> Create(std::chrono::milliseconds timeout = 10s) {
    std::unique_ptr<IVEXODsp> p;
    EXPECT_EQ(CoCreateVEXODsp(p, timeout), S_OK);
    return p;
  }

  vexo::test::SessionBus m_bus;
  std::unique_ptr<DispServer> m_server;
};

TEST_F(VEXODspBus, ArgumentsAndResultsTravelWithTheServersHresult) {
  auto dsp = Create();
  ASSERT_TRUE(dsp);

  EXPECT_EQ(dsp->SendMsg(5, 3, {0x0A, 0x0B}), S_OK);
  EXPECT_TRUE(m_server->Saw("call SendMsg 5 3 0A0B"));

  ASSERT_TRUE(m_server->Command("result SendMsg 0x80004005"));
  EXPECT_EQ(dsp->SendMsg(5, 3, {}), E_FAIL);  // the server's refusal stays E_FAIL

  ASSERT_TRUE(
      m_server->Command("result Connect2 1 7 <Root/> "
                        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30 "
                        "2 44 99"));
  IVEXODsp::Connection c;
  EXPECT_EQ(dsp->Connect2(L"Zarvo", L"Иван", L"пароль1", L"", c), S_FALSE);
  EXPECT_TRUE(m_server->Saw("call Connect2 Zarvo Иван *** -"));
  EXPECT_EQ(c.value, 7u);
  EXPECT_EQ(c.structure, L"<Root/>");
  EXPECT_EQ(c.rights.size(), 30u);
  EXPECT_EQ(c.rights.back(), 30u);
  EXPECT_EQ(c.modeWord, 2u);
  EXPECT_EQ(c.liftCount, 44u);
  EXPECT_EQ(c.structureId, 99u);

  ASSERT_TRUE(
      m_server->Command("result EventLog 0 -81985529216486895 42 45000.5 010203040506 1 2 3 4 5 Лифт"));
  IVEXODsp::LogRecord r;
  EXPECT_EQ(dsp->EventLog(3, r), S_OK);
  EXPECT_EQ(r.key, -81985529216486895);
  EXPECT_EQ(r.lift, 42u);
  EXPECT_EQ(r.date, 45000.5);
  EXPECT_EQ(r.faultBytes, (vexo::Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.fields, (vexo::EventFields{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.text, L"Лифт");

  IVEXODsp::OpenLog sel;
  sel.from = 1.5;
  sel.to = 2.5;
  sel.filters = {1, 2, 3, 4, 5, 6};
  sel.texts = {L"a", L"", L"в"};
  ASSERT_TRUE(m_server->Command("result StateOpenLog 0 17"));
  std::uint32_t count = 0;
  EXPECT_EQ(dsp->StateOpenLog(count, sel), S_OK);
  EXPECT_EQ(count, 17u);
  EXPECT_TRUE(m_server->Saw("call StateOpenLog 1.5 2.5 1 2 3 4 5 6 a - в"));
}

TEST_F(VEXODspBus, PasswordsTravelButTheServerDoublePrintsThemMasked) {
  auto dsp = Create();
  ASSERT_TRUE(dsp);
  std::uint32_t value = 0;
  IVEXODsp::Connection c;
  EXPECT_EQ(dsp->ChangeUser(L"Пётр", L"тайна-1", value), S_OK);
  EXPECT_TRUE(m_server->Saw("call ChangeUser Пётр ***"));
  EXPECT_EQ(dsp->Connect2(L"Zarvo", L"Пётр", L"тайна-2", L"профиль", c), S_OK);
  EXPECT_TRUE(m_server->Saw("call Connect2 Zarvo Пётр *** профиль"));
  EXPECT_EQ(dsp->Connect2(L"Zarvo", L"Гость", L"", L"", c), S_OK);
  EXPECT_TRUE(m_server->Saw("call Connect2 Zarvo Гость - -"));  // nothing to hide

  struct Case {
    const char* name;
    std::string command, answer;
  };
  const Case cases[] = {
      {"ChangeUser's own", "password ChangeUser тайна-1", "password same"},
      {"ChangeUser, another", "password ChangeUser тайна-2", "password differs"},
      {"Connect2's last, empty", "password Connect2 -", "password same"},
      {"Connect2's earlier", "password Connect2 тайна-2", "password differs"},
  };
  std::size_t same = 0, differs = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(m_server->Command(k.command));
    EXPECT_TRUE(m_server->Saw(k.answer, k.answer == "password same" ? ++same : ++differs));
  }
  for (const auto& line : m_server->Lines()) EXPECT_EQ(line.find("тайна"), std::string::npos) << line;
}

TEST_F(VEXODspBus, ALostServerIsNotARefusalAndCreationFailsUntilItIsBack) {
  auto dsp = Create();
  ASSERT_TRUE(dsp);
  EXPECT_EQ(dsp->Refresh(), S_OK);

  m_server.reset();  // the server ends with its stdin
  EXPECT_EQ(dsp->Refresh(), dsp::kLostServer);
  EXPECT_NE(dsp->Refresh(), E_FAIL);
  std::unique_ptr<IVEXODsp> none;
  EXPECT_EQ(CoCreateVEXODsp(none), dsp::kNoServer);
  EXPECT_FALSE(none);

  StartServer();
  // The object belongs to the server that went away; its successor knows nothing of its sinks.
  EXPECT_EQ(dsp->Refresh(), dsp::kLostServer);
  auto again = Create();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Refresh(), S_OK);
}

TEST_F(VEXODspBus, ACallWithoutAnswerInTimeFailsAsTimedOut) {
  ASSERT_TRUE(m_server->Command("hang Refresh 3000"));
  auto dsp = Create(300ms);
  ASSERT_TRUE(dsp);
  EXPECT_EQ(dsp->Refresh(), dsp::kTimedOut);
}

TEST(VEXODspBusAlone, CreationFailsAsNotRegisteredWhenNobodyOwnsTheName) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  std::unique_ptr<IVEXODsp> p;
  EXPECT_EQ(CoCreateVEXODsp(p), dsp::kNoServer);
  EXPECT_FALSE(p);
}

// The sink's targets, recording what the callbacks bring.
struct Console : vexo::IInputEventQueue,
                 vexo::IToolDialogs,
                 vexo::IUnitForward,
                 vexo::IConsoleState,
                 vexo::IMessageSink {
  void Put(const vexo::InputEvent& e) override {
    Add([&] { queued.push_back(e); });
  }
  void DispatchPacket(std::uint32_t, const CPackLU&) override {}
  void ForwardToLU(std::uint32_t unit, const CPackLU&) override {
    Add([&] { units.push_back(unit); });
  }
  std::uint32_t ModeWord() const override { return 0; }
  bool Closing() const override { return false; }
  void Post(std::uint32_t message, std::uintptr_t w, std::intptr_t) override {
    Add([&] { posted.emplace_back(message, w); });
  }
  template <typename F>
  void Add(F f) {
    std::lock_guard lock(m);
    f();
  }
  std::mutex m;
  std::vector<vexo::InputEvent> queued;
  std::vector<std::uint32_t> units;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> posted;
};

TEST_F(VEXODspBus, TheAdvisedSinkReceivesTheServersCallbacksUntilUnadvised) {
  auto dsp = Create();
  ASSERT_TRUE(dsp);
  Console console;
  auto sink =
      std::make_shared<CReceive>(vexo::ReceiveTargets{&console, &console, &console, &console, &console});
  std::uint32_t cookie = 0;
  ASSERT_EQ(dsp->Advise(sink, cookie), S_OK);
  EXPECT_NE(cookie, 0u);

  std::string body200;
  for (int i = 0; i < 200; ++i) body200 += "5A";
  ASSERT_TRUE(m_server->Command("packet 26 77 " + body200));
  ASSERT_TRUE(m_server->Command("packet 13 2 -"));
  ASSERT_TRUE(m_server->Command("event -5 42 45000.5 010203040506 1 2 3 4 5 Текст 9"));
  ASSERT_TRUE(m_server->Command("tooldata 7 0102"));
  EXPECT_TRUE(m_server->Saw("callback Packet 0", 2));
  EXPECT_TRUE(m_server->Saw("callback Event 0"));
  EXPECT_TRUE(m_server->Saw("callback ToolData 0"));
  {
    std::lock_guard lock(console.m);
    ASSERT_EQ(console.queued.size(), 2u);
    EXPECT_EQ(console.queued[0].kind, 26u);
    EXPECT_EQ(console.queued[0].id, 77u);
    EXPECT_EQ(console.queued[0].param, 128u);
    EXPECT_EQ(console.queued[0].body, vexo::Bytes(128, 0x5A));
    EXPECT_EQ(console.queued[1].key, -5);
    EXPECT_EQ(console.queued[1].fields, (vexo::EventFields{1, 2, 3, 4, 5}));
    EXPECT_EQ(console.queued[1].text, L"Текст");
    EXPECT_EQ(console.queued[1].origin, 9u);
    EXPECT_EQ(console.posted, (std::vector<std::pair<std::uint32_t, std::uintptr_t>>{{0x800E, 2}}));
    EXPECT_EQ(console.units, std::vector<std::uint32_t>{7});
  }

  EXPECT_EQ(dsp->Unadvise(cookie), S_OK);
  ASSERT_TRUE(m_server->Command("packet 26 78 01"));
  std::lock_guard lock(console.m);
  EXPECT_EQ(console.queued.size(), 2u);
}

TEST_F(VEXODspBus, TheSinkRefusesEveryCallerButTheServerAndLogsEachRefusal) {
  std::mutex logLock;
  std::vector<std::wstring> logged;
  std::unique_ptr<IVEXODsp> dsp;
  ASSERT_EQ(CoCreateVEXODsp(dsp, 10s,
                            [&](const std::wstring& line) {
                              std::lock_guard lock(logLock);
                              logged.push_back(line);
                            }),
            S_OK);
  Console console;
  auto sink =
      std::make_shared<CReceive>(vexo::ReceiveTargets{&console, &console, &console, &console, &console});
  std::uint32_t cookie = 0;
  ASSERT_EQ(dsp->Advise(sink, cookie), S_OK);
  // Where the sink is, as the server learnt it: "call Advise <bus name> <path>".
  ASSERT_TRUE(
      m_server->WaitLines([](const std::string& l) { return l.starts_with("call Advise "); }, 1, 10s));
  std::string name, path;
  for (const auto& l : m_server->Lines())
    if (l.starts_with("call Advise ")) {
      const std::size_t blank = l.find(' ', 12);
      name = l.substr(12, blank - 12);
      path = l.substr(blank + 1);
    }
  ASSERT_FALSE(path.empty());

  // Another program of the same user, on a connection of its own.
  auto forger = vexo::ipc::Bus::Session();
  ASSERT_TRUE(forger);
  using vexo::ipc::Values;
  struct Case {
    const char* method;
    Values args;
  };
  const Case cases[] = {
      {"Packet", {std::uint32_t{26}, std::uint32_t{77}, std::vector<std::uint8_t>{1, 2}}},
      {"Event",
       {std::int64_t{-5}, std::uint32_t{42}, 45000.5, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6},
        std::uint32_t{1}, std::uint32_t{2}, std::uint32_t{3}, std::uint32_t{4}, std::uint32_t{5},
        std::string("Пожар"), std::uint32_t{9}}},
      {"ToolData", {std::uint32_t{7}, std::vector<std::uint8_t>{1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const auto r = forger->Call(name, path, dsp::kSinkInterface, c.method, c.args, "i", 5s);
    EXPECT_EQ(r.status, vexo::ipc::CallStatus::Refused);
    EXPECT_NE(r.error.find("AccessDenied"), std::string::npos) << r.error;
  }
  {
    std::lock_guard lock(console.m);
    EXPECT_TRUE(console.queued.empty());
    EXPECT_TRUE(console.units.empty());
    EXPECT_TRUE(console.posted.empty());
  }
  {
    std::lock_guard lock(logLock);
    ASSERT_EQ(logged.size(), 3u);
    const std::wstring stranger = vexo::FromUtf8(forger->UniqueName());
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(cases[i].method);
      EXPECT_TRUE(logged[i].starts_with(L"VEXODspReceive::" + vexo::FromUtf8(cases[i].method) + L" refused"))
          << vexo::ToUtf8(logged[i]);
      EXPECT_NE(logged[i].find(stranger), std::wstring::npos) << vexo::ToUtf8(logged[i]);
    }
  }

  // The server itself is still heard.
  ASSERT_TRUE(m_server->Command("event -5 42 45000.5 010203040506 1 2 3 4 5 Текст 9"));
  EXPECT_TRUE(m_server->Saw("callback Event 0"));
  std::lock_guard lock(console.m);
  ASSERT_EQ(console.queued.size(), 1u);
  EXPECT_EQ(console.queued[0].text, L"Текст");
  {
    std::lock_guard logged2(logLock);
    EXPECT_EQ(logged.size(), 3u);
  }

  // A flood of forged calls: the first line, then one line a second with its count, and what was
  // counted last when the sink goes. Every call is accounted for, in a handful of lines.
  constexpr int kFlood = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFlood; ++i) {
    const auto r = forger->Call(name, path, dsp::kSinkInterface, "ToolData", cases[2].args, "i", 5s);
    ASSERT_EQ(r.status, vexo::ipc::CallStatus::Refused);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  dsp.reset();
  std::lock_guard logged3(logLock);
  std::size_t lines = 0;
  unsigned counted = 0;
  for (std::size_t i = 3; i < logged.size(); ++i) {
    if (!logged[i].starts_with(L"VEXODspReceive::ToolData refused")) continue;
    ++lines;
    unsigned n = 0;
    const auto at = logged[i].find(L"(повторов: ");
    counted += at == std::wstring::npos ? 1 : (std::swscanf(logged[i].c_str() + at + 11, L"%u", &n), n);
  }
  EXPECT_EQ(counted, unsigned(kFlood));
  EXPECT_LE(lines, std::size_t(seconds.count()) + 3);
}

}  // namespace
