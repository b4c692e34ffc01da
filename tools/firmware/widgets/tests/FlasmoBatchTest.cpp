// The installed Flasmo in batch mode (-l with -m) against the simulated unit, as a caller runs
// it: the exit code and the main log's last line of each course, a page another process holds
// until it dies, and the notification component told of a reported error.

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "common/link/testsupport/V7TestPair.h"
#include "platform/environment/Environment.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/testsupport/TempDir.h"
#include "tests/peers/unit/IapModule.h"
#include "tools/common/ToolApp.h"
#include "tools/firmware/LoaderRules.h"
#include "tools/firmware/NotifyService.h"
#include "tools/firmware/tests/FlasmoTestSupport.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::FieldText;
using vexo::test::Line;
using vexo::test::UnitSimProcess;

// 32 hex digits. The simulator gets them with --key and Flasmo reads the same digits from its
// standard input, so both ends share one key.
const char kUnitKey[] = "00112233445566778899AABBCCDDEEFF";
// Units whose identification byte 10 is not 1, so that a batch compares its processors.
constexpr std::uint32_t kCreate = 3900000000u;

// A new fixture, and so a new home directory, is built for each test. The Flasmo processes started
// here inherit the environment that SetUp prepares, and Log reads what they wrote below that
// directory.
class FlasmoBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Start: Log looks for the BadProg folder under this same path.
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string());
    flasmo::test::SetGuestKeyStart();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Writes the bytes over the image of an earlier call, as the name is fixed. The stream is a
  // temporary, closed at the end of its statement, so the file is complete when the path is
  // returned.
  std::filesystem::path Image(const std::vector<std::uint8_t>& bytes) {
    const auto path = m_dir.Path() / "Sim.B2A";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Made for the unit: its processors, version 1.2.3 and hardware part.
  std::filesystem::path GoodImage() {
    vexo::peers::ImageDescriptor d;
    // The same value as in the knob "iap-date 3900000000", which makes the device hold the data of
    // this image already.
    d.create = kCreate;
    // 60 * 32 = 1920 bytes of data. The loader refuses a file whose length is not a multiple of
    // 32.
    return Image(vexo::peers::IapImageFile(0x2A, 9, "SIM-FW", 60 * 32, d));
  }
  // Starts the batch run and returns at once with its pid, so a test can watch the log, end a lock
  // holder or interrupt the run meanwhile. The key goes in as the first input line, the rest as
  // switches.
  int Start(UnitSimProcess& unit, const std::filesystem::path& image) {
    return vexo::SpawnProgramWithInput(std::string(TOOLS_TREE) + "/Zarvo/Flasmo",
                                       {"-l127.0.0.1", "-h" + std::to_string(unit.Port()), "-i4321", "-k",
                                        "-d0", "-m" + image.string()},
                                       std::string(kUnitKey) + "\r\n")
        .pid;
  }
  // Waits up to 120 s for the end of the process. Only a normal exit gives its code; otherwise the
  // result is -1, which no course expects.
  static int Code(int pid) {
    const auto status = vexo::WaitForExit(pid, 120s);
    return status.kind == vexo::ExitStatus::Kind::kExited ? status.code : -1;
  }
  std::string Log() {
    std::string all;
    // The folder may not exist yet when a test polls the log right after the start; that counts as
    // an empty log.
    if (!std::filesystem::exists(m_dir.Path() / "BadProg")) return all;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "BadProg")) {
      std::ifstream in(e.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  std::string LastLine() {
    std::string all = Log();
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) all.pop_back();
    // Without a line break find_last_of gives npos, and npos + 1 is 0, so a log of one line is
    // returned whole.
    return all.substr(all.find_last_of('\n') + 1);
  }
  // The IAP requests the unit received, as their data.
  static std::vector<std::string> Requests(const UnitSimProcess& unit) {
    std::vector<std::string> out;
    // Keeps the first three bytes, six hex digits, of each request that begins with 83. "838402"
    // followed by a block's data becomes "838402": code 84 for page 2.
    for (const auto& l : unit.Matching(Line("RX", {{"kind", 4}, {"sub", 3}})))
      if (FieldText(l, "data").rfind("83", 0) == 0) out.push_back(FieldText(l, "data").substr(0, 6));
    return out;
  }
  // Compares whole heads, so the argument must have six digits; a shorter prefix would never
  // match.
  static bool Sent(const std::vector<std::string>& requests, const std::string& head) {
    return std::find(requests.begin(), requests.end(), head) != requests.end();
  }

  vexo::test::TempDir m_dir;
};

TEST_F(FlasmoBatch, EachCourseEndsWithItsExitCodeAndLastLine) {
  struct Case {
    const char* name;
    std::vector<std::string> knobs;
    // The run gets 1000 filler bytes in place of the good image.
    bool unusable;
    int code;
    const char* last;                       // the last line's end
    std::vector<const char*> sent, unsent;  // request heads: code, page
  };
  // In the heads 8303 erases, 8384 loads and 8305 activates; the last byte is the page. With page
  // 1 active the empty page 2 is loaded without an erase. With page 2 active page 1 is erased,
  // loaded and activated. A single active page gets only the refused erase. An unusable image is
  // rejected before the main window opens, so not even 830100 reaches the unit.
  const Case cases[] = {
      {"page 1 active, page 2 empty",
       {},
       false,
       1,
       "4321.0 stop with success, exitcode=1",
       {"838402", "830502"},
       {"830302"}},
      {"a single active page: its erase refused",
       {"iap-pages 1"},
       false,
       2,
       "4321.0 stop with an error, exitcode=2",
       {"830301"},
       {"838401", "830501"}},
      {"page 2 of two active",
       {"iap-pages 2", "iap-page 2:AA", "iap-active 2"},
       false,
       1,
       "4321.0 stop with success, exitcode=1",
       {"830301", "838401", "830501"},
       {"830302"}},
      {"the device holds these data",
       {"iap-date 3900000000"},
       false,
       3,
       "4321.0 stop with warning, exitcode=3",
       {"830700"},
       {"830302", "838402", "830502"}},
      {"an unusable image", {}, true, 2, "4321.0 stop with an error, exitcode=2", {}, {"830100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one home directory. Without this, LastLine and Log could find lines of the
    // case before.
    std::filesystem::remove_all(m_dir.Path() / "BadProg");
    // A new simulator for each case, so neither its knobs nor its received requests carry over to
    // the next.
    UnitSimProcess unit({"--ident", "4321", "--key", kUnitKey, "--identify", "--layout", "2"});
    for (const auto& k : c.knobs) unit.Command("iap " + k);
    // Waits for as many IAP lines as knobs were sent, so the pages are set up before Flasmo asks
    // for them.
    ASSERT_TRUE(unit.WaitLines(Line("IAP"), c.knobs.size()));
    // 1000 = 31 * 32 + 8, so the length check fails.
    const auto image = c.unusable ? Image(std::vector<std::uint8_t>(1000, 0x5A)) : GoodImage();
    // Code returns after the process has ended; the log and the requests read below are those of
    // the whole run.
    EXPECT_EQ(Code(Start(unit, image)), c.code);
    const std::string last = LastLine();
    EXPECT_TRUE(last.ends_with(c.last)) << last;
    const auto requests = Requests(unit);
    for (const char* s : c.sent) EXPECT_TRUE(Sent(requests, s)) << s;
    for (const char* s : c.unsent) EXPECT_FALSE(Sent(requests, s)) << s;
    // The comparison above covers only the end of the line. For code 3 the part before it must
    // also name the data of the file and of the unit.
    if (c.code == 3) {
      EXPECT_NE(last.find("Data in file "), std::string::npos) << last;
      EXPECT_NE(last.find(" in LU "), std::string::npos) << last;
    }
    if (c.unusable) {
      // Code 2 also stands for a refused erase, so the logged reason shows that the length was
      // what stopped the run.
      EXPECT_NE(Log().find("Длина файла образа микропрограммы не кратна 32"), std::string::npos);
    }
  }
}

TEST_F(FlasmoBatch, APageAnotherProcessHoldsWaitsUntilItDies) {
  struct Case {
    const char* name;
    // The page whose lock another process holds from before the start.
    int held;
    const char* says;
    const char* before;  // a request sent while it waits; empty: none
    const char* after;   // the request it holds back
  };
  // Loading needs the lock of page 2, so holding it stops the run before the first fragment.
  // Holding page 1 lets page 2 load and stops the run only at the activation.
  const Case cases[] = {
      {"the page to load", 2, "4321.0 страница 2 занята, ожидание", "", "838402"},
      {"a page the activation locks", 1,
       "4321.0 активация не возможна - производятся действия с другими страницами, ожидание", "838402",
       "830502"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir.Path() / "BadProg");
    // Must hold the lock before Start, or Flasmo could take the page first. "4321.0" is ident and
    // device, as in the log lines.
    flasmo::test::LockHolder holder(L"4321.0", c.held);
    UnitSimProcess unit({"--ident", "4321", "--key", kUnitKey, "--identify", "--layout", "2"});
    const int pid = Start(unit, GoodImage());
    // Until its log says it waits.
    ASSERT_TRUE(vexo::test::WaitUntil([&] { return Log().find(c.says) != std::string::npos; }, 30s));
    const auto requests = Requests(unit);
    // An empty string equals no head, so the check would fail for the case that has nothing to
    // expect.
    if (*c.before) {
      EXPECT_TRUE(Sent(requests, c.before));
    }
    EXPECT_FALSE(Sent(requests, c.after));
    // The holder is killed, not asked to release: its death alone has to free the page, after
    // which the waiting run goes on by itself.
    holder.Kill();
    EXPECT_EQ(Code(pid), 1);
    EXPECT_TRUE(LastLine().ends_with("4321.0 stop with success, exitcode=1")) << LastLine();
  }
}

TEST_F(FlasmoBatch, AReportedErrorIsToldToTheNotificationComponent) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  flasmo::test::NotifyRecorder recorder(bus.Address());
  // The recorder has to be listening before Flasmo starts, or it could miss the notification.
  ASSERT_TRUE(recorder.Ready());
  UnitSimProcess unit({"--ident", "4321", "--key", kUnitKey, "--identify", "--layout", "2"});
  unit.Command("iap iap-pages 1");
  ASSERT_TRUE(unit.WaitLines(Line("IAP"), 1));
  EXPECT_EQ(Code(Start(unit, GoodImage())), 2);
  const auto heard = recorder.Heard();
  // Exactly one: the same error told twice would fail here too.
  ASSERT_EQ(heard.size(), 1u);
  // The text without the frame's bytes.
  EXPECT_EQ(heard[0],
            "Flasmo|Очистка страницы произошла с ошибкой (8) Попытка стереть активную страницу памяти");
  // The log has the unit's prefix before the text and goes on after it, hence the space at the end
  // of the searched string.
  EXPECT_NE(
      Log().find("4321.0 Очистка страницы произошла с ошибкой (8) Попытка стереть активную страницу памяти "),
      std::string::npos);
}

// Interrupted while the unit restarts after its activation: a cancel, not a success.
TEST_F(FlasmoBatch, AnInterruptedRunIsACancellation) {
  UnitSimProcess unit({"--ident", "4321", "--key", kUnitKey, "--identify", "--layout", "2"});
  const int pid = Start(unit, GoodImage());
  // The data must be exactly 830502. An earlier interrupt would hit the load instead of the wait
  // for the restart.
  ASSERT_TRUE(unit.WaitLines(
      [](const std::string& l) {
        return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data") == "830502";
      },
      1, 30s));
  // The stop handler rejects the main window; main then finds a batch that has not ended and exits
  // with code 2 and the cancel line.
  EXPECT_TRUE(vexo::SendInterrupt(pid));
  EXPECT_EQ(Code(pid), 2);
  EXPECT_TRUE(LastLine().ends_with("4321.0 stop due to cancellation, exitcode=2")) << LastLine();
}

// A domain's park unit, as the console's menu item reaches it through the server's tool port,
// takes the image the simulator writes for the park (under the lift's all-zero key).
TEST_F(FlasmoBatch, TheParksImageLoadsIntoAParkUnit) {
  const auto image = m_dir.Path() / "Park.B2A";
  EXPECT_EQ(
      Code(vexo::SpawnProgram(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"image", "--out", image.string()})
               .pid),
      0);
  // 16384 = 512 * 32, so the length passes the loader's check.
  ASSERT_EQ(std::filesystem::file_size(image), 16384u);
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  // The line reads "TOOLS " and the port; substr(6) below cuts off those six characters.
  ASSERT_TRUE(tools && tools->starts_with("TOOLS ")) << tools.value_or("");
  const int pid = vexo::SpawnProgramWithInput(
                      std::string(TOOLS_TREE) + "/Zarvo/Flasmo",
                      {"-l127.0.0.1", "-h" + tools->substr(6), "-i4", "-k", "-d0", "-m" + image.string()},
                      std::string(32, '0') + "\r\n")
                      .pid;
  EXPECT_EQ(Code(pid), 1);
  // The prefix is again ident and device: -i4 and -d0 give "4.0".
  EXPECT_TRUE(LastLine().ends_with("4.0 stop with success, exitcode=1")) << LastLine();
}

// Without -m, as the console's menu item starts it on a park unit: the rows of the unit's pages.
TEST_F(FlasmoBatch, OnAParkUnitWithoutAnImageItShowsThePages) {
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  ASSERT_TRUE(tools && tools->starts_with("TOOLS ")) << tools.value_or("");
  const std::string shot = std::string(VEXO_BINARY_DIR) + "/Flasmo-installed-park.png";
  // A picture left by an earlier run would end the wait below at once.
  std::filesystem::remove(shot);
  ::setenv("VEXO_SCREENSHOT", shot.c_str(), 1);
  const int pid = vexo::SpawnProgramWithInput(std::string(TOOLS_TREE) + "/Zarvo/Flasmo",
                                              {"-l127.0.0.1", "-h" + tools->substr(6), "-i4", "-k", "-d0"},
                                              std::string(32, '0') + "\r\n")
                      .pid;
  ::unsetenv("VEXO_SCREENSHOT");
  // The picture comes once the rows show the device.
  EXPECT_TRUE(vexo::test::WaitUntil(
      [&] { return std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0; }, 30s));
  // Without an image there is no batch to end the program, so the window stays open until this
  // interrupt rejects it.
  EXPECT_TRUE(vexo::SendInterrupt(pid));
  // With no batch, main reaches its plain return after the window closes.
  EXPECT_EQ(Code(pid), 0);
  EXPECT_NE(Log().find("Stop"), std::string::npos);
}

}  // namespace
