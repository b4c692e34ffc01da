// The page engine over Flasmo's real link against the simulated unit (peer_UnitSim), whose IAP
// module answers in command-3 service frames: a refresh and a load of an image, on the steady
// clock. The window's part is a thread that hands the unit's frames to the engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/link/testsupport/TestKeys.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/v7/PackV7.h"
#include "platform/environment/Environment.h"
#include "platform/messages/MessageSink.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"
#include "tests/peers/unit/IapModule.h"
#include "tools/common/UnitLink.h"
#include "tools/firmware/PageEngine.h"

namespace {

using namespace std::chrono_literals;
using flasmo::CPage;
using flasmo::Field;
using flasmo::Outcome;
using vexo::test::Line;

// The frames are taken from the queue by the test's own loops, each woken by the notice that a
// frame came, as the window's message would wake it.
class FrameBell final : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t, std::uintptr_t, std::intptr_t) override {
    {
      std::lock_guard hold(m_lock);
      ++m_rung;
    }
    m_cv.notify_all();
  }
  std::uint64_t Rung() {
    std::lock_guard hold(m_lock);
    return m_rung;
  }
  // Until a notice after the one `seen` counts, or the time; `seen` then counts them all.
  bool Wait(std::uint64_t& seen, std::chrono::steady_clock::time_point until) {
    std::unique_lock hold(m_lock);
    const bool rang = m_cv.wait_until(hold, until, [&] { return m_rung != seen; });
    seen = m_rung;
    return rang;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::uint64_t m_rung = 0;
};

class NoUi final : public ILinkUi {
 public:
  NoUi(CToolApp& app, FrameBell& bell) : m_app(app), m_bell(bell) {}
  void SetStatus(const std::wstring&) override {}
  void Warn(const std::wstring&) override {}
  bool WaitAnswer(std::chrono::milliseconds timeout) override {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::uint64_t seen = m_bell.Rung();
    for (;;) {
      while (auto f = m_app.m_frames.Get()) m_app.NoteUnitFrame(*f);
      if (m_app.m_answer.IsSet()) return true;
      if (!m_bell.Wait(seen, end)) return false;
    }
  }

 private:
  CToolApp& m_app;
  FrameBell& m_bell;
};

class LinkHost final : public flasmo::IFlasmoHost {
 public:
  explicit LinkHost(CToolApp& app) : m_app(app) {}
  void SendFrame(CPackV7& frame) override {
    frame.SetEnds(m_app.m_receiver.Own(), m_app.m_sender.Remote());
    CUnitLink(m_app).SendToUnit(frame);
  }
  void Report(const std::wstring& line, bool) override {
    std::lock_guard lock(m_mutex);
    reports.push_back(line);
  }
  void SetText(int page, Field field, const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    texts[{page, field}] = text;
  }
  void SetButton(int, const std::wstring&) override {}
  void EnableButton(int, bool) override {}
  void SetBox(int, bool, bool) override {}
  void ForgetGrants() override {}
  void ClosePort() override {}
  void OpenPort() override {}
  bool ActionEnded(int, int, Outcome outcome) override {
    std::lock_guard lock(m_mutex);
    outcomes.push_back(outcome);
    m_cv.notify_all();
    return true;
  }
  void Activated() override {}
  void StopAsCurrent(const std::wstring&) override {}
  Outcome AwaitEnd(std::size_t count) {
    std::unique_lock lock(m_mutex);
    EXPECT_TRUE(m_cv.wait_for(lock, 60s, [&] { return outcomes.size() >= count; }));
    return outcomes.size() >= count ? outcomes[count - 1] : Outcome::kFailed;
  }
  std::wstring Text(int page, Field f) {
    std::lock_guard lock(m_mutex);
    return texts[{page, f}];
  }

  std::vector<std::wstring> reports;
  std::vector<Outcome> outcomes;
  std::map<std::pair<int, Field>, std::wstring> texts;

 private:
  CToolApp& m_app;
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

TEST(PageEngineSim, RefreshAndLoadOverTheLink) {
  vexo::test::TempDir dir;
  vexo::SetEnvironmentValue("VEXO_HOME", dir.Path().string());
  const LinkKeyBytes guestStart = {0x47, 0x75, 0x65, 0x73, 0x74, 0x53, 0x74, 0x61,
                                   0x72, 0x74, 0x56, 0x61, 0x6C, 0x75, 0x65, 0x21};
  vexo::ProfileStore machine(vexo::ProfileStore::HivePath(vexo::Hive::Machine));
  ASSERT_TRUE(machine.SetBinary(vexo::kKeysProfileKey, kGuestKeyStartValue,
                                vexo::ProfileBytes(guestStart.begin(), guestStart.end())));
  vexo::test::UnitSimProcess unit({"--ident", "77", "--identify"});
  unit.Command("iap iap-k 2");
  unit.Command("iap iap-page 2:55");
  ASSERT_TRUE(unit.WaitLines(Line("IAP"), 2));

  CToolApp app(ToolKind::Flasmo);
  std::istringstream in;
  app.InitInstance({dir.Path(), dir.Path(), {}, &in, {1, 0, 0, 0}});
  FrameBell sink;
  app.SetMainWindow(&sink);
  LinkTarget t;
  t.kind = kTypIp;
  t.address = 0x7F000001;
  t.port = unit.Port();
  t.ident = 77;
  app.m_typConnect = kTypIp;
  NoUi ui(app, sink);
  ASSERT_TRUE(FlasmoOpenLink(app, ui, t));

  LinkHost host(app);
  flasmo::FlasmoSettings settings;
  settings.connectKind = kTypIp;
  flasmo::WaitClock clock;
  auto engine = std::make_unique<flasmo::CFlasmoEngine>(host, settings, clock);
  engine->SetLinkOpen(true);
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    for (std::uint64_t seen = sink.Rung(); !stop;) {
      while (auto f = app.m_frames.Get())
        if (f->m_kind == 4 && f->m_subkind == 3 && f->m_len > 14 && f->m_frame[kHeaderSizeV7] == 3)
          engine->OnPacket(*f);
      sink.Wait(seen, std::chrono::steady_clock::now() + 1h);
    }
  });

  ASSERT_TRUE(engine->Page(0).Ask(CPage::kRefresh));
  ASSERT_EQ(host.AwaitEnd(1), Outcome::kDone);
  EXPECT_EQ(engine->FragmentBlocks(), 2);
  EXPECT_EQ(host.Text(2, Field::kState), L"Пусто");

  const auto image = vexo::peers::IapImage(0x2A, 9, "SIM-2", 5 * 64 + 32);
  const auto path = dir.Path() / "image.B2A";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  engine->Page(2).SetImagePath(path);
  ASSERT_TRUE(engine->Page(2).Ask(CPage::kLoad));
  EXPECT_EQ(host.AwaitEnd(2), Outcome::kDone);
  engine->Page(2).Cancel();  // waits for the worker's end
  EXPECT_EQ(host.Text(2, Field::kState), std::to_wstring(image.size()));
  EXPECT_EQ(host.Text(2, Field::kDescriptor), L"SIM-2");
  // Six fragments of command 3: five of two blocks, the last of one. The unit's lines may still
  // be on their way when the engine has its answers.
  const auto twoBlocks = [](const std::string& l) {
    return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && vexo::test::FieldText(l, "data").rfind("8384", 0) == 0;
  };
  EXPECT_TRUE(unit.WaitLines(twoBlocks, 5, std::chrono::seconds(10)));
  EXPECT_EQ(unit.Matching(twoBlocks).size(), 5u);
  stop = true;
  sink.Post(0, 0, 0);  // wakes the loop to see it
  gui.join();
  engine.reset();
  StopUnitLink(app);
}

}  // namespace
