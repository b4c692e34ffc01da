// The runner against the update service itself: the Renovo program on the test's bus, the maker's
// update server played by peer_UpdateServer over HTTPS with a new runner program in the served
// tree. The update replaces the runner's file, and the completion saves the notices and starts
// the runner again with one -l.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/ipc/Bus.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/process/Process.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"
#include "update/runner/tests/FakeNovira.h"
#include "update/service/BackupFiles.h"
#include "update/service/Manifest.h"
#include "update/service/lib/BadLog.h"
#include "update/service/lib/Language.h"
#include "update/service/tests/UpdateServerSupport.h"

namespace vexo::novira {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace renovo::servertest;

// What the sink posts from the bus's thread, waited for by the test.
class WaitingPost final : public IMessageSink {
 public:
  // Runs on the bus's thread while the test's thread may be waiting, so the list is touched only
  // under the lock.
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard lock(m_lock);
    m_posted.push_back(message);
    m_cv.notify_all();
  }
  // Looks through everything posted so far, so a message that came before the wait still counts.
  // Nothing is removed; false means 60 seconds passed without it.
  bool WaitFor(std::uint32_t message) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(
        lock, 60s, [&] { return std::find(m_posted.begin(), m_posted.end(), message) != m_posted.end(); });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<std::uint32_t> m_posted;
};

// Measures the file as it lies in the served tree, so it must be written first. For "new runner"
// the entry carries Len="10" and the checksum of those ten bytes.
std::wstring FileEntry(const fs::path& server, const std::string& dir, const std::string& name, int order) {
  std::uint32_t length = 0, crc = 0;
  renovo::ErrorRecord error;
  renovo::CBadLog log(server);
  renovo::GetFileLenCRC(server / dir / name, length, crc, error, log);
  return L"<File Name=\"" + FromUtf8(name) + L"\" Directory=\"" + FromUtf8(dir) + L"\" Order=\"" +
         std::to_wstring(order) + L"\" TypUpdate=\"2\" Len=\"" + std::to_wstring(length) + L"\" CRC=\"" +
         std::to_wstring(crc) + L"\"/>";
}

TEST(NoviraAgainstRenovo, AnUpdateThatReplacesTheRunnerRestartsItWithTheNoticesSaved) {
  vexo::test::TempDir temp;
  vexo::test::SessionBus bus(RenovoBusExtra(temp.Path(), RENOVO_POLICY));
  ASSERT_TRUE(bus.Running());
  // The keys are made once and shared by the tests of this process.
  if (!g_keys) g_keys = new Keys;
  ASSERT_TRUE(g_keys->made);

  // The installation: the runner in Zarvo/, the service in Renovo/; the server has a newer runner.
  WriteAll(temp / "Zarvo" / "Novira", "old runner");
  // Has the same content on the server, so the runner is the only program whose content differs.
  WriteAll(temp / "Zarvo" / "Zarvo", "the console");
  WriteAll(temp / "Renovo" / "Struct.xml", "the structure of the last run");
  fs::copy_file(RENOVO_PROGRAM, temp / "Renovo" / "Renovo");
  const fs::path server = temp / "server";
  WriteAll(server / "Zarvo" / "Novira", "new runner");
  WriteAll(server / "Zarvo" / "Zarvo", "the console");
  UpdateServer peer({"--root", server.string(), "--description", "/Soft.xml", "--key",
                     (*g_keys / "maker.pem").string(), "--tls", (*g_keys / "server.pem").string(),
                     (*g_keys / "server.key").string()});
  // The port is known only once the peer runs, so the description that carries this address is
  // written after the peer starts.
  const std::string base = "https://127.0.0.1:" + std::to_string(peer.Port()) + "/";
  WriteAll(server / "Soft.xml",
           Utf16(L"<SoftWare Url=\"" + FromUtf8(base) + L"\">" + FileEntry(server, "Zarvo", "Novira", 1) +
                     FileEntry(server, "Zarvo", "Zarvo", 2) + L"</SoftWare>",
                 true));
  // Stores the public half of the key the peer was started with.
  ASSERT_TRUE(
      ProfileStore::Open(Hive::Machine)
          .SetBinary(renovo::kMakerKeyPath, renovo::kMakerKeyValue, PublicKeyOf(*g_keys / "maker.pem")));
  ASSERT_TRUE(renovo::WriteLanguage(L"RUS"));
  ::setenv("VEXO_RENOVO_BUS", bus.Address().c_str(), 1);
  ::setenv("VEXO_SYSTEMD_UNIT_DIR", (temp / "units").c_str(), 1);
  ::setenv("VEXO_RENOVO_CA_FILE", (*g_keys / "ca.pem").c_str(), 1);
  // The service ends with the test, however the test ends.
  struct Service {
    int pid;
    // Declared after the bus, the peer and the temporary folder, so it is destroyed before them:
    // the service has ended and been reaped before what it uses goes away.
    ~Service() {
      // A pid of 0 or -1 would make kill signal a whole group of processes instead of one child.
      if (pid <= 0) return;
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } service{SpawnProgram(temp / "Renovo" / "Renovo", {}).pid};
  ::unsetenv("VEXO_RENOVO_CA_FILE");
  ASSERT_GT(service.pid, 0);
  {
    // The runner may connect only once the service owns its name on the bus, which comes some time
    // after the process starts.
    auto probe = ipc::Bus::AtAddress(bus.Address());
    ASSERT_TRUE(probe);
    while (!probe->NameHasOwner(renovo::bus::kName, 5s)) std::this_thread::yield();
  }

  test::FakeFrame frame;
  test::FakeClock clock;
  // Takes the sink's posts instead of the frame, whose own list has no lock.
  WaitingPost post;
  const std::string url = base + "Soft.xml";
  const std::vector<std::string> args{"-d" + url, "-sVEXO", "-h3"};
  {
    // The app keeps references to the frame, the post and the clock, so they are declared before
    // it. The inner block ends it while the service still runs.
    CNoviraApp app({(temp / "Zarvo").wstring() + L"/", temp / "Zarvo" / "Novira", args, temp / "SaveList.txt",
                    glossan::BusConnector(bus.Address())},
                   frame, post, clock);
    // Called directly instead of through InitInstance, which leaves out the settling pause.
    ASSERT_TRUE(app.ParseCommandLine());
    app.Start();
    EXPECT_TRUE(frame.boxes.empty()) << (frame.boxes.empty() ? "" : ToUtf8(frame.boxes[0]));
    app.DoUpdate();
    // The update is still running here, and its notices need the connection to stay open.
    ASSERT_TRUE(app.Connected()) << (frame.boxes.empty() ? "" : ToUtf8(frame.boxes[0]));
    if (!post.WaitFor(kMsgComplete)) {
      // What the service got to, and what it told the runner, for a run that never completes.
      std::string seen;
      // Copy is used because the bus's thread may still be adding notices.
      for (const auto& n : app.Notices().Copy()) seen += std::to_string(n.code) + " " + ToUtf8(n.text) + "\n";
      std::error_code ec;
      for (const auto& f : fs::recursive_directory_iterator(temp / "Renovo" / renovo::CBadLog::kFolderName, ec))
        if (f.is_regular_file()) seen += f.path().filename().string() + ":\n" + ReadAll(f.path()) + "\n";
      FAIL() << "no completion; the notices and the service's log:\n" << seen;
    }
    // WaitingPost only records numbers, so the test hands the completion over itself, on its own
    // thread. This step disconnects, saves the notices and asks for the restart.
    app.OnMessage(kMsgComplete);
    EXPECT_FALSE(app.Connected());
    EXPECT_EQ(ReadAll(temp / "Zarvo" / "Novira"), "new runner");
    std::string all;
    for (const auto& n : app.Notices().Copy()) {
      EXPECT_NE(n.code, renovo::nfErrorUpdate) << ToUtf8(n.text);
      all += ToUtf8(n.text) + "\n";
    }
    // The whole list is compared, so an extra broadcast or list window would fail too. The
    // original arguments come first, then a single -l, and the close follows the start.
    EXPECT_EQ(frame.events,
              (std::vector<std::string>{
                  "start " + (temp / "Zarvo" / "Novira").string() + " -d" + url + " -sVEXO -h3 -l", "close"}))
        << all;
    // Read back into a separate list, so the comparison covers what reached the file.
    CNoticeList saved;
    saved.Load(temp / "SaveList.txt", clock.now);
    EXPECT_EQ(saved.Copy(), app.Notices().Copy());
  }
  ::unsetenv("VEXO_RENOVO_BUS");
  ::unsetenv("VEXO_SYSTEMD_UNIT_DIR");
}

}  // namespace
}  // namespace vexo::novira
