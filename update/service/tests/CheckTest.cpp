#include "update/service/Check.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/version/Version.h"
#include "update/service/RenovoMng.h"
#include "update/service/Workers.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/tests/UpdateServerSupport.h"

namespace vexo::renovo {
namespace {

using namespace servertest;

TEST(CheckRule, ComparesLengthAndCrcThenVersionsThenDays) {
  const OleDate written = OleDate::FromParts(2024, 3, 5, 14, 30, 0);
  struct Case {
    const char* name;
    std::array<std::uint16_t, 4> installed;
    std::optional<std::uint32_t> length, crc;
    std::array<std::int32_t, 4> listed;
    OleDate date;
    std::optional<std::uint32_t> Len, CRC;
    bool replace;
  };
  const OleDate sameDay = OleDate::FromParts(2024, 3, 5), nextDay = OleDate::FromParts(2024, 3, 6);
  const Case cases[] = {
      {"older build", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 5}, OleDate::Null(), {}, {}, true},
      {"same version, listed on the file's day", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}, sameDay, {}, {}, false},
      {"same version, listed the next day", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}, nextDay, {}, {}, true},
      {"newer installed", {2, 0, 0, 0}, {}, {}, {1, 9, 9, 9}, nextDay, {}, {}, false},
      {"equal length, other CRC", {1, 2, 3, 4}, 10u, 7u, {1, 2, 3, 4}, OleDate::Null(), 10u, 8u, true},
      {"length and CRC agree, versions decide", {1, 2, 3, 4}, 10u, 7u, {1, 2, 3, 4}, OleDate::Null(), 10u, 7u, false},
      {"a part above 255 is not cut", {1, 300, 0, 0}, {}, {}, {1, 300, 0, 0}, OleDate::Null(), {}, {}, false},
      {"a part above 255 is not spilled", {1, 299, 0, 0}, {}, {}, {1, 300, 0, 0}, OleDate::Null(), {}, {}, true},
      {"no stamp against a listed version", {0, 0, 0, 0}, {}, {}, {0, 0, 0, 1}, OleDate::Null(), {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledState installed{c.installed, written, c.length, c.crc};
    ListedState listed{c.listed, c.date, c.Len, c.CRC};
    EXPECT_EQ(NeedsReplace(installed, listed), c.replace);
  }
  const InstalledState installed{{1, 2, 3, 4}, written, 10u, 7u};
  EXPECT_EQ(FileVersionText(installed, ListedState{{1, 2, 3, 5}, nextDay, 10u, 8u}),
            L" 1.2.3.4 05.03.2024 7 -> 1.2.3.5 06.03.2024 8");
  EXPECT_EQ(PartVersionText(installed, ListedState{{1, 2, 3, 5}, OleDate::Invalid(), {}, {}}),
            L" 1.2.3.4 05.03.2024 -> 1.2.3.5 Invalid DateTime");
}

struct Sink : IRenovoReceive {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<std::uint32_t, std::wstring>> heard;
  HRESULT Notification(std::uint32_t Cod, std::uint32_t, const std::wstring& text) override {
    std::lock_guard g(lock);
    heard.emplace_back(Cod, text);
    cv.notify_all();
    return S_OK;
  }
  // Everything heard up to the check's completion.
  std::vector<std::pair<std::uint32_t, std::wstring>> UntilComplete() {
    std::unique_lock g(lock);
    cv.wait_for(g, 30s, [&] {
      return !heard.empty() && heard.back().first == nfCheckComplete;
    });
    return heard;
  }
};

// The service's module over a temporary installation root, its instance for one client, and the
// update server with a signed description.
class Check : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_keys) g_keys = new Keys;
  }
  void SetUp() override {
    ASSERT_TRUE(g_keys->made);
    m_install = m_temp / "install";
    fs::create_directories(m_install / "Renovo");
    fs::create_directories(m_temp / "server");
  }
  void TearDown() override {
    m_workers.WaitAll();
    if (m_loop.joinable()) {
      m_module->PostQuit();
      m_loop.join();
    }
    m_instance.reset();
    m_module.reset();
  }
  // Serves the description and checks the installation against it.
  std::vector<std::pair<std::uint32_t, std::wstring>> Run(const std::wstring& description) {
    WriteAll(m_temp / "server" / "Soft.xml", Utf16(description, true));
    m_peer.emplace(std::vector<std::string>{"--root", (m_temp / "server").string(), "--description", "/Soft.xml",
                                            "--key", (*g_keys / "maker.pem").string()});
    const int port = m_peer->Port();
    daemon::ModuleOptions o;
    o.rootFolder = m_install / "Renovo";
    o.installRoot = m_install;
    o.version = L"v3.2.0.0 ";
    o.download.allowPlainHttp = true;
    o.download.makerKey = PublicKeyOf(*g_keys / "maker.pem");
    m_module = std::make_unique<daemon::CRenovoModule>(o, nullptr, &m_workers);
    m_loop = std::thread([this] { m_module->RunMessageLoop(); });
    m_instance = std::make_shared<daemon::CRenovoMng>(*m_module);
    m_instance->FinalConstruct();
    m_instance->Advise(m_sink);
    const HRESULT hr = m_instance->StartCheck(
        FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/Soft.xml"), FromUtf8(m_install.string()) + L"/");
    EXPECT_EQ(hr, S_OK);
    return hr == S_OK ? m_sink->UntilComplete() : decltype(m_sink->heard){};
  }
  std::wstring Path(const std::string& relative) const { return FromUtf8((m_install / relative).string()); }

  test::TempDir m_temp;
  fs::path m_install;
  std::optional<UpdateServer> m_peer;
  daemon::CRenovoWorkers m_workers;
  std::unique_ptr<daemon::CRenovoModule> m_module;
  std::thread m_loop;
  std::shared_ptr<daemon::CRenovoMng> m_instance;
  std::shared_ptr<Sink> m_sink = std::make_shared<Sink>();
};

TEST_F(Check, TellsEachMissingOrOlderFileAndPartThenCompletes) {
  WriteAll(m_install / "Bin" / "kept.txt", "old, but never replaced");
  WriteAll(m_install / "Bin" / "same.txt", "0123456789");
  // Stamped 3.0.0.0, newer than listed: never reported.
  WriteAll(m_install / "Bin" / "newer.bin", "x" + VersionStampBlock(ModuleVersion{3, 0, 0, 0}));
  const auto heard = Run(
      L"<SoftWare>"
      L"<File Name=\"kept.txt\" Directory=\"Bin\" Order=\"1\" TypUpdate=\"1\" Version=\"9.0.0.0\"/>"
      L"<File Name=\"gone.txt\" Directory=\"Bin\" Order=\"2\" TypUpdate=\"1\"/>"
      L"<File Name=\"same.txt\" Directory=\"Bin\" Order=\"3\" TypUpdate=\"2\" Len=\"10\" CRC=\"1\"/>"
      L"<File Name=\"newer.bin\" Directory=\"Bin\" Order=\"4\" TypUpdate=\"0\" Version=\"2.9.9.9\"/>"
      L"<File Name=\"Lang.dll\" Directory=\"Bin\" Order=\"5\" TypFile=\"4\">"
      L"<Part Name=\"Lang.dll\" Directory=\"rus\" Locale=\"RUS\"/><Part Name=\"Lang.dll\" Directory=\"enu\" Locale=\"ENU\"/>"
      L"</File></SoftWare>");
  const std::vector<std::pair<std::uint32_t, std::wstring>> want{
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/gone.txt")},
      {nfReplaceFile, LoadResText(str::kNeedsUpdate) + Path("Bin/same.txt")},
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/rus/Lang.dll")},
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/enu/Lang.dll")},
      {nfCheckComplete, LoadResText(str::kCheckFound)}};
  ASSERT_EQ(heard.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].first, want[i].first);
    // A replacement's text goes on with the versions.
    EXPECT_TRUE(heard[i].second.starts_with(want[i].second)) << ToUtf8(heard[i].second);
  }
  EXPECT_NE(heard[1].second.find(L" -> 0.0.0.0  1"), std::wstring::npos) << ToUtf8(heard[1].second);
}

TEST_F(Check, EndsWithNothingFoundOrWithTheError) {
  struct Case {
    const char* name;
    const wchar_t* description;
    std::vector<std::uint32_t> codes;
    const wchar_t* errorStart;  // of the nfErrorUpdate text, when one is wanted
  };
  const Case cases[] = {
      {"nothing to do", L"<SoftWare><File Name=\"Renovo\" Directory=\"Renovo\" TypUpdate=\"1\"/></SoftWare>",
       {nfCheckComplete}, nullptr},
      {"not XML", L"<SoftWare><File", {nfErrorUpdate, nfCheckComplete}, L"Error loadXML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(m_install / "Renovo" / "Renovo", "me");
    const auto heard = Run(c.description);
    ASSERT_EQ(heard.size(), c.codes.size());
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].first, c.codes[i]);
    EXPECT_EQ(heard.back().second, LoadResText(str::kCheckFoundNothing));
    if (c.errorStart) {
      EXPECT_TRUE(heard[0].second.starts_with(c.errorStart)) << ToUtf8(heard[0].second);
    }
    TearDown();
    m_sink = std::make_shared<Sink>();
    m_peer.reset();
  }
}

}  // namespace
}  // namespace vexo::renovo
