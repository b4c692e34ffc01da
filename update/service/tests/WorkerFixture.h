#pragma once
// The service's module over a temporary installation root, its instance for one client, and the
// update server with a signed description, for the tests of the workers.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/text/Format.h"
#include "update/service/BackupFiles.h"
#include "update/service/RenovoMng.h"
#include "update/service/Workers.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/tests/UpdateServerSupport.h"

namespace vexo::renovo::servertest {

using Sink = RecordingSink;
using Heard = std::vector<std::pair<std::uint32_t, std::wstring>>;

class WorkerRun : public ::testing::Test {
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
  // Ends the module and the server, and listens afresh.
  void Again() {
    TearDown();
    m_sink = std::make_shared<Sink>();
    m_peer.reset();
  }
  // The module and the client's instance, with the maker's key pinned.
  void Connect(std::chrono::milliseconds lockLimit = std::chrono::minutes(30)) {
    if (m_module) return;
    daemon::ModuleOptions o;
    o.rootFolder = m_install / "Renovo";
    o.installRoot = m_install;
    o.version = L"v3.2.0.0 ";
    o.lockLimit = lockLimit;
    o.lockSlice = std::min(o.lockSlice, lockLimit);
    o.download.allowPlainHttp = true;
    o.download.makerKey = PublicKeyOf(*g_keys / "maker.pem");
    m_module = std::make_unique<daemon::CRenovoModule>(o, nullptr, &m_workers);
    m_loop = std::thread([this] { m_module->RunMessageLoop(); });
    m_instance = std::make_shared<daemon::CRenovoMng>(*m_module);
    m_instance->FinalConstruct();
    m_instance->Advise(m_sink);
  }
  // Serves the description ("{URL}" standing for the server's address) and checks the
  // installation against it, or updates it.
  Heard Run(const std::wstring& description, bool update = false) {
    m_peer.emplace(std::vector<std::string>{"--root", (m_temp / "server").string(), "--description", "/Soft.xml",
                                            "--key", (*g_keys / "maker.pem").string()});
    const int port = m_peer->Port();
    std::wstring text = description;
    const std::wstring url = FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/");
    for (auto at = text.find(L"{URL}"); at != std::wstring::npos; at = text.find(L"{URL}")) text.replace(at, 5, url);
    WriteAll(m_temp / "server" / "Soft.xml", Utf16(text, true));
    Connect();
    const std::wstring address = url + L"Soft.xml";
    const HRESULT hr = update ? m_instance->StartUpdate(address, RootPath()) : m_instance->StartCheck(address, RootPath());
    EXPECT_EQ(hr, S_OK);
    return hr == S_OK ? m_sink->Until(update ? nfComplete : nfCheckComplete) : Heard{};
  }
  std::wstring RootPath() const { return FromUtf8(m_install.string()) + L"/"; }
  // A File or Part element for a file of the server's tree, with its length and CRC-32.
  std::wstring Entry(const char* element, const std::string& relative, const std::wstring& attributes,
                     const std::wstring& body = {}) {
    std::uint32_t length = 0, crc = 0;
    ErrorRecord error;
    CBadLog log(m_temp.Path());
    GetFileLenCRC(m_temp / "server" / relative, length, crc, error, log);
    const fs::path p(relative);
    std::wstring out = L"<" + FromUtf8(element) + L" Name=\"" + FromUtf8(p.filename().string()) + L"\" " + attributes +
                       Format(L" Len=\"%u\" CRC=\"%u\"", length, crc);
    return out + (body.empty() ? L"/>" : L">" + body + L"</" + FromUtf8(element) + L">");
  }
  void LoadSaved(CSoftWare& saved) {
    try {
      saved.Create();
      saved.LoadFile(m_install / "Renovo" / "Struct.xml");
    } catch (const ErrorUPD& e) {
      ADD_FAILURE() << ToUtf8(e.Text()) << "\n" << ReadAll(m_install / "Renovo" / "Struct.xml");
    }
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

}  // namespace vexo::renovo::servertest
