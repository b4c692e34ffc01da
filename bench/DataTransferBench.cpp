// The remote link's large texts: a 9.9 MB text received over TCP from the dispatch-server peer
// beside a bare loopback copy of the same enciphered bytes plus their deciphering, and the
// lifts' states of a 10,000-lift park applied to the tree beside a bare parse of the text.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "common/link/crypto/Idea.h"
#include "common/link/data/DataTransfer.h"
#include "common/link/data/StatusXml.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/AlarmList.h"
#include "console/model/MesDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/net/Socket.h"
#include "platform/xml/Xml.h"

namespace {

// Counted in characters. At two bytes each this gives 9,900,000 bytes, which is 1,237,500 whole
// 8-byte cipher blocks, so the loopback benchmark below can encipher all of it without a
// remainder.
constexpr std::size_t kChars = 4'950'000;  // 9.9 MB of UTF-16

class NullLog : public vexo::DataLog {
 public:
  void PutErr(const std::wstring&, std::uint32_t, bool) override {}
  void Put(const std::wstring&) override {}
};

void BM_TcpReceive(benchmark::State& state) {
  vexo::test::ScriptedServer server;
  // The peer must hold its text before the loop asks for it, so a refused command ends the run
  // here, before anything is timed.
  if (!server.Ready() || !server.Do("datafill 1 " + std::to_string(kChars))) {
    state.SkipWithError("no peer");
    return;
  }
  vexo::test::ServerLink link(server.Port(), nullptr);
  NullLog log;
  CReceiveData receive(link.link, server.DataAddress(), {&log, nullptr, nullptr});
  for (auto _ : state) {
    const std::wstring text = receive.GetData(1);
    // The length is compared in characters, not bytes, so a transfer that broke off early is
    // reported as an error instead of passing for a fast one.
    if (text.size() != kChars) state.SkipWithError("short text");
    benchmark::DoNotOptimize(text.data());
  }
  // Two bytes a character on the wire, whatever the size of wchar_t in memory, so the rate
  // compares directly with the loopback copy's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChars * 2));
}
// Wall-clock time is needed because much of a transfer is spent waiting for the socket, which the
// CPU time of this thread would leave out.
BENCHMARK(BM_TcpReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopbackCopyAndDecipher(benchmark::State& state) {
  IdeaSchedule key = vexo::test::TestSchedule();
  std::vector<std::uint8_t> wire(kChars * 2, 0x5A);
  // Enciphered in place and only once, ahead of the timed loop, so the loop pays for deciphering
  // alone.
  IdeaEncrypt(key, wire.data(), wire.data(), wire.size() / 8);
  vexo::TcpListener listener;
  if (listener.Listen(vexo::SockAddrV4::Loopback()).Failed()) {
    state.SkipWithError("no listener");
    return;
  }
  const auto address = *listener.LocalAddress();
  std::vector<std::uint8_t> buffer(wire.size() + 10);
  for (auto _ : state) {
    // Accept blocks until the Connect below, so it needs a thread of its own. Starting that thread
    // and connecting are part of each timed iteration.
    std::thread sender([&] {
      auto s = listener.Accept();
      if (s) s->SendAll(wire);
    });
    vexo::TcpSocket socket;
    socket.Connect(address, std::chrono::seconds(5));
    std::size_t got = 0;
    // TCP keeps no message borders, so the pieces are gathered at a growing offset until the full
    // length is there. An error or a zero-byte read, meaning the peer closed, ends the loop early.
    while (got < wire.size()) {
      const auto n = socket.Receive(std::span(buffer.data() + got, buffer.size() - got));
      if (!n || *n == 0) break;
      got += *n;
    }
    IdeaDecrypt(key, buffer.data(), buffer.data(), got / 8);
    // The thread must be joined before its object goes out of scope, otherwise the std::thread
    // destructor terminates the program.
    sender.join();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_LoopbackCopyAndDecipher)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every lift of the park with all four attributes; every hundredth in alarm.
const std::wstring& StatusText() {
  // Built on the first call and kept, so the benchmarks that use it work on the same text. Ids
  // 100, 200 and so on up to 10000 get the alarm value of Pic, which makes 100 lifts of 10,000.
  static const std::wstring text = [] {
    std::wstring t = L"<?xml version=\"1.0\"?><Status>";
    for (int id = 1; id <= 10000; ++id)
      t += vexo::Format(
          L"<Lift ID=\"%d\" Sost=\"0100000000\" Pic=\"%s\" Typ=\"02071E0102\" Srv=\"01020304\"/>", id,
          id % 100 ? L"0001" : L"0301");
    return t + L"</Status>";
  }();
  return text;
}

void BM_StatusDomParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    // A new document for every iteration, so its creation and release are timed along with the
    // parse.
    vexo::XmlDocument doc = vexo::XmlDocument::Create();
    benchmark::DoNotOptimize(doc.LoadText(StatusText()).code);
  }
}
BENCHMARK(BM_StatusDomParseOnly)->Unit(benchmark::kMillisecond);

void BM_StatusRecords(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vexo::ParseStatusText(StatusText()).lifts.size());
}
BENCHMARK(BM_StatusRecords)->Unit(benchmark::kMillisecond);

class Console : public vexo::RemoteConsole {
 public:
  void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>&) override {}
  void SetServerEnded() override {}
  bool ConnectCancelling() const override { return false; }
  void PostToConnectDialog(std::uint32_t) override {}
  std::vector<std::uint32_t> ToolDialogUnits() override { return {}; }
  bool SubscripMsg(std::uint32_t, std::uint32_t) override { return true; }
  bool RestoreDefer() const override { return false; }
  bool LiftPassesFilter(const CLift&) const override { return true; }
};

void BM_ttdGetStatus(benchmark::State& state) {
  vexo::testing::RecordingShell shell;
  vexo::testing::RecordingSink sink;
  Console console;
  CAlarmList alarms({&shell, &sink, nullptr});
  CRoot root(RootEnv{&shell, &sink, nullptr}, nullptr);
  // 10 x 25 x 10 x 4 makes the 10,000 lifts that the size check below insists on, matching the ids
  // in StatusText.
  vexo::testing::LoadPark(root, vexo::FromAnsi(vexo::testing::ParkFileBytes(10, 25, 10, 4)));
  root.LiftIndex.Sort();
  if (root.LiftIndex.size() != 10000) {
    state.SkipWithError("park not loaded");
    return;
  }
  vexo::RemoteLinkEnv env;
  env.shell = &shell;
  env.gui = &sink;
  env.console = &console;
  env.alarms = &alarms;
  // The tree and the alarm list live through all iterations, so from the second one on the text
  // meets the states left by the one before.
  for (auto _ : state) CMesDisp::ttdGetStatus(root, StatusText(), env);
  state.counters["alarms"] = static_cast<double>(alarms.Lifts().size());
}
BENCHMARK(BM_ttdGetStatus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
