// Setrano's full exchange with a lift unit on loopback: the opening read of the parameter image
// (identification, eight 128-byte blocks, the own network, the descriptor) and a save of four
// changed blocks, each write confirmed before the next, then the store command until it is
// acknowledged; against the simulated unit (peer_UnitSim). Beside it, in the same run, the same
// frames exchanged by a bare V7 sender and receiver pair against the same simulator, with the
// same waits and nothing of the tool around them. Both wait on the same short poll; the goal is
// the tool's real time per exchange at most 1.5 times the bare pair's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/testsupport/V7TestPair.h"
#include "platform/environment/Environment.h"
#include "tools/common/ToolApp.h"
#include "tools/common/UnitLink.h"
#include "tools/configurator/ParamImage.h"
#include "tools/configurator/ParamSave.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::UnitSimProcess;

// Offsets in four different 64-byte blocks (starting at 1024, 1088, 1472 and 1984), all inside the
// range 1024 to 2047 that the eight block reads cover. Two offsets in one block would no longer
// stand for two changed blocks.
constexpr std::size_t kChanged[] = {1030, 1100, 1500, 1990};

// The condition is tested before the clock, so one already true returns at once without a sleep.
// It may have side effects: it runs again on each round until it returns true or the limit passes.
template <class F>
bool Poll(F done, std::chrono::seconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50us);
  }
  return true;
}

// A view into the frame's own buffer, valid only while the frame lives. The 14 bytes that are not
// data are taken off the length: 142 gives 128, and anything shorter than 14 gives an empty span.
std::span<const std::uint8_t> Data(const CPackV7& f) {
  return {f.m_frame.data() + kHeaderSizeV7 + 1, static_cast<std::size_t>(std::max(0, f.m_len - 14))};
}

// Agrees to every question and drops the messages, so a save never waits for a person.
struct Yes final : ISaveUi {
  void Warn(std::uint32_t) override {}
  void Inform(std::uint32_t) override {}
  bool Ask(std::uint32_t) override { return true; }
};

void BM_SetranoReadAndSave(benchmark::State& state) {
  // The process number keeps two runs at once out of each other's directory. VEXO_HOME is set
  // before the application object is made, so that it is in place for whatever reads it from then
  // on.
  const auto home = std::filesystem::temp_directory_path() / ("setrano-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  vexo::SetEnvironmentValue("VEXO_HOME", home.string());
  UnitSimProcess unit({"--ident", "1234", "--identify", "--type", "14", "--lifetime", "600"});
  CToolApp app(ToolKind::Setrano);
  app.InitInstance({home, home, {}, nullptr, {1, 0, 0, 0}});
  CUnitLink link(app);
  LinkTarget target;
  target.kind = kTypIp;
  target.address = 0x7F000001;
  target.port = unit.Port();
  // Must equal the --ident given to the simulated unit above.
  target.ident = 1234;
  link.StartNet(target, ChooseLinkKey(target, app.m_guestKey).key);
  CParamImage image;
  Yes yes;
  auto send = [&](std::uint8_t command, std::span<const std::uint8_t> data) {
    CPackV7 f(app.m_receiver.Own(), app.m_sender.Remote());
    f.SetServiceData(command, data);
    link.SendToUnit(f);
  };
  for (auto _ : state) {
    // Without this a later pass would start from the image the previous pass had read and changed.
    image.ClearImage();
    link.RequestUnitParams(true);
    bool shown = false;
    const bool read = Poll([&] {
      // Each poll empties the queue. The identification answer yields the read requests, which go
      // out from here as command 1, and their answers fill the image until it reports itself
      // shown. In the two lines that set shown, the Take call stands left of the ||, so a block is
      // still taken in when shown is already true.
      while (auto f = app.m_frames.Get()) {
        if (f->m_kind != 4 || f->m_subkind != 3 || f->m_commandFlag) continue;
        if (f->m_command == 0)
          for (const auto& r : image.TakeIdentification(Data(*f))) send(1, r.data);
        else if (f->m_command == 1)
          shown = image.TakeBlock(Data(*f)) || shown;
        else if (f->m_command == 4)
          shown = image.TakeOwnNetwork() || shown;
      }
      return shown;
    });
    if (!read) return state.SkipWithError("the image was not read");
    for (const std::size_t at : kChanged) {
      // Adding one makes the byte differ from what was just read, in every pass; 255 wraps to 0.
      const std::uint8_t v = static_cast<std::uint8_t>(image.Byte(at) + 1);
      image.SetParamByte(at, std::span(&v, 1));
    }
    CParamSave save(image, send);
    save.Start({}, yes, 5, 2000ms);
    const bool saved = Poll([&] {
      while (auto f = app.m_frames.Get())
        if (f->m_kind == 4 && f->m_subkind == 3 && f->m_command == 1) save.OnWriteAnswer(Data(*f));
      // Done alone is not enough: the empty window puts the acknowledgement of the last frames
      // inside the measured time.
      return save.GetState() == CParamSave::State::kDone && app.m_sender.Window().InFlight() == 0;
    });
    if (!saved) return state.SkipWithError("the save was not confirmed");
  }
  // The link was built on the application, so it stops first, and the directory goes once both are
  // finished.
  link.StopNet();
  app.ExitInstance();
  std::filesystem::remove_all(home);
}

// A bare receiver: counts the unit's service answers, nothing more.
class BareReceiver final : public CReceivV7 {
 public:
  // Stops here, while the members and overrides below still exist; in the base destructor they
  // would already be gone.
  ~BareReceiver() override { Stop(); }
  void Log(std::wstring_view, int) override {}
  void ReportError(std::wstring_view, std::uint32_t) override {}
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  void OnFrame(const CPackV7& f, CSendV7&) override {
    // The same kind, subkind and flag test as in the tool's loop above, so both sides count the
    // same answers.
    if (f.m_kind == 4 && f.m_subkind == 3 && !f.m_commandFlag) ++m_answers;
  }
  CSendV7* FindSender(const CEndpointV7&) override { return m_sender; }
  bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                bool& enciphered) override {
    if (!frame.Descramble(bytes, m_key)) return false;
    key = m_key;
    enciphered = false;
    return true;
  }
  std::atomic<std::size_t> m_answers{0};
  // Not owned. It stays null until the benchmark has made its sender, which needs the receiver
  // first.
  CSendV7* m_sender = nullptr;
  CLinkKey m_key;
};

// The same frames through the bare link classes, with the same waits.
void BM_BareV7Exchange(benchmark::State& state) {
  using namespace vexo::test;
  LogRecord log;
  BareReceiver receiver;
  receiver.SetLocal(vexo::SockAddrV4::Loopback(0));
  receiver.SetOwn(kOwn);
  receiver.SetDefaultKey(CLinkKey{vexo::GetSystemKeys().defaultLinkKey});
  receiver.Start();
  // The receiver starts before the unit because it binds to port 0, and the port the system chose
  // has to be passed as --peer.
  UnitSimProcess unit({"--ident", std::to_string(kRemote.m_ident), "--to", std::to_string(kOwn.m_ident),
                       "--peer", std::to_string(receiver.BoundAddress().Port()), "--identify", "--type", "14",
                       "--lifetime", "600"});
  TestSenderV7 sender(receiver, log);
  sender.SetRemote(kRemote);
  sender.SetDirect(vexo::SockAddrV4::Loopback(unit.Port()));
  receiver.m_sender = &sender;
  sender.Start();
  auto send = [&](std::uint8_t command, std::vector<std::uint8_t> data) {
    CPackV7 f(kOwn, kRemote);
    f.SetServiceData(command, data);
    sender.Put(f);
  };
  auto answers = [&] { return receiver.m_answers.load(); };
  for (auto _ : state) {
    // The counter runs on over all passes, so each wait compares with its value at the start.
    const std::size_t base = answers();
    send(0, {});
    for (int i = 0; i < 8; ++i)
      send(1, CParamImage::Read(static_cast<std::uint16_t>(1024 + 128 * i), 128).data);
    send(4, {});
    if (!Poll([&] { return answers() > base; })) return state.SkipWithError("no identification");
    send(1, CParamImage::Read(384, 96).data);
    // Eleven answers: one each to commands 0 and 4, eight to the 128-byte reads, and one to the
    // 96-byte read.
    if (!Poll([&] { return answers() >= base + 11; })) return state.SkipWithError("the blocks did not come");
    for (const std::size_t at : kChanged) {
      // Rounds down to the block start: 1100 / 64 * 64 = 1088, or 0x440, which goes out low byte
      // first as 0x40, 0x04. Four leading bytes and 64 of filler make the 68.
      const std::size_t block = at / 64 * 64;
      const std::size_t before = answers();
      std::vector<std::uint8_t> w{static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8), 64,
                                  1};
      w.resize(68, 0x5A);
      send(1, w);
      if (!Poll([&] { return answers() > before; })) return state.SkipWithError("a write was not answered");
    }
    send(2, {});
    // The wait here is for the sender's window to empty, not for a counted answer.
    if (!Poll([&] { return sender.Window().InFlight() == 0; }))
      return state.SkipWithError("no acknowledgement");
  }
  sender.Stop();
  receiver.Stop();
}

// Most of an exchange is spent waiting on the unit and on other threads, which this thread's CPU
// time would leave out.
BENCHMARK(BM_SetranoReadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareV7Exchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
