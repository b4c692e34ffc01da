/*
 * Runs the registration of servers over a hand-built software description, with service control
 * and COM registration replaced by recording fakes. The fixture starts a module whose message loop
 * has its own thread, and the tests add files and then call RegisterServers directly on their own
 * thread. Results come back by four ways: the arguments that the program scripts write down, the
 * calls recorded by the fakes, the notifications in the sink, and the marks on the files.
 */
#include "update/service/Registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/RenovoMng.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/tests/UpdateServerSupport.h"

namespace vexo::renovo {
namespace {

using namespace servertest;
using namespace std::chrono_literals;

// Services that stop after a given number of status queries and record every call.
struct FakeServices : IServiceControl {
  std::map<std::wstring, int> states;     // absent: not installed
  std::map<std::wstring, int> slowStops;  // queries a stop takes
  std::set<std::wstring> autoStart;
  std::vector<std::wstring> calls;
  std::optional<int> Query(const std::wstring& name) override {
    calls.push_back(L"Query " + name);
    const auto it = states.find(name);
    if (it == states.end()) return std::nullopt;
    // The counter is read before it is lowered: with 15, the first fifteen queries after Stop
    // still see the stop pending and the sixteenth sees the service stopped. A service without an
    // entry starts at 0 and is stopped at the first query.
    if (it->second == kServiceStopPending && slowStops[name]-- <= 0) it->second = kServiceStopped;
    return it->second;
  }
  bool IsAutoStart(const std::wstring& name) override { return autoStart.count(name) > 0; }
  void Stop(const std::wstring& name) override {
    calls.push_back(L"Stop " + name);
    states[name] = kServiceStopPending;
  }
  std::uint32_t Start(const std::wstring& name) override {
    calls.push_back(L"Start " + name);
    states[name] = kServiceRunning;
    return 0;
  }
  std::size_t Count(const std::wstring& call) const { return std::count(calls.begin(), calls.end(), call); }
};

struct FakeCom : IComRegistration {
  std::set<std::wstring> appIds;
  std::vector<std::wstring> registered;  // file names
  bool HasAppId(const std::wstring& name) override { return appIds.count(name) > 0; }
  void RegisterLibrary(const std::filesystem::path& path) override {
    // Kept in the order of the calls and with repeats, because the tests compare the order and a
    // library may be registered in both passes.
    registered.push_back(FromUtf8(path.filename().string()));
  }
};

using Sink = RecordingSink;

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_temp / "install";
    fs::create_directories(m_root / "Renovo");
    daemon::ModuleOptions o;
    o.rootFolder = m_root / "Renovo";
    o.installRoot = m_root;
    o.version = L"v3.2.0.0 ";
    o.services = &m_services;
    o.com = &m_com;
    // A stuck service is queried dozens of times, so a short poll keeps the waits brief.
    o.registration.poll = 1ms;
    m_module = std::make_unique<daemon::CRenovoModule>(o, nullptr, nullptr);
    m_loop = std::thread([this] { m_module->RunMessageLoop(); });
    m_instance = std::make_shared<daemon::CRenovoMng>(*m_module);
    m_instance->FinalConstruct();
    m_instance->Advise(m_sink);
    std::wstring none;
    m_instance->GetUpdates(FromUtf8(m_root.string()) + L"/", none);
    m_download = m_instance->MakeDownload();
  }
  void TearDown() override {
    // The loop thread uses m_module, so it is told to quit and joined before the module goes. The
    // instance was built on a reference to the module and is released ahead of it.
    m_download.reset();
    m_module->PostQuit();
    m_loop.join();
    m_instance.reset();
    m_module.reset();
  }
  // A File entry with its marks; a program's file is a script that records its arguments.
  CStructFile& File(const std::wstring& name, int typFile, bool added, bool updated, int exitCode = 0) {
    auto f = std::make_unique<CStructFile>();
    f->Name = name;
    f->Directory = L"Bin";
    f->TypFile = typFile;
    f->added = added;
    f->updated = updated;
    const fs::path path = m_root / "Bin" / ToUtf8(name);
    // The record is appended to, so two runs leave two lines, and the exit code lets a test play a
    // failing program.
    WriteAll(path, "#!/bin/sh\necho \"$@\" >> \"$0.record\"\nexit " + std::to_string(exitCode) + "\n");
    // The list holds pointers, so the returned reference stays valid when later files make the
    // vector grow.
    m_soft.files.push_back(std::move(f));
    return *m_soft.files.back();
  }
  CStructPart& Part(CStructFile& file, const std::wstring& name, bool updated) {
    auto p = std::make_unique<CStructPart>();
    p->Name = name;
    p->Directory = L"rus";
    p->updated = updated;
    p->owner = &file;
    file.parts.push_back(std::move(p));
    return *file.parts.back();
  }
  // A program that was not run has no record, which the tests see as an empty string.
  std::string Record(const std::wstring& name) const { return ReadAll(m_root / "Bin" / (ToUtf8(name) + ".record")); }
  std::vector<std::wstring> Errors() {
    std::vector<std::wstring> out;
    for (const auto& [cod, text] : m_sink->heard)
      if (cod == nfErrorUpdate) out.push_back(text);
    return out;
  }

  test::TempDir m_temp;
  fs::path m_root;
  FakeServices m_services;
  FakeCom m_com;
  std::unique_ptr<daemon::CRenovoModule> m_module;
  std::thread m_loop;
  std::shared_ptr<daemon::CRenovoMng> m_instance;
  std::shared_ptr<Sink> m_sink = std::make_shared<Sink>();
  std::unique_ptr<CRenovoDownload> m_download;
  CSoftWare m_soft;
};

TEST_F(Registration, ProgramsAreRegisteredOnceAndProxyStubsNeverInTheSecondPass) {
  File(L"New.exe", 3, true, false);
  File(L"Old.exe", 3, false, true);
  CStructFile& service = File(L"Svc.exe", 2, false, false);
  m_services.states[L"Svc"] = kServiceRunning;
  // The fake knows no AppID, so pass 2 has no reason to skip a library on that account. These two
  // Parts differ in nothing but their names, and only SvcRes.dll is expected to be registered.
  Part(service, L"SvcPS.dll", false);
  Part(service, L"SvcRes.dll", false);
  CStructFile& lib = File(L"Lib.dll", 3, false, true);
  Part(lib, L"LibPS.dll", true);
  m_instance->RegisterServers(m_soft, *m_download);
  EXPECT_EQ(Record(L"New.exe"), "/RegServer\n");
  EXPECT_EQ(Record(L"Old.exe"), "") << "an updated program server keeps its registration";
  // Pass 1: the updated library and its updated Part, proxy/stub or not; pass 2: what has no
  // AppID, proxy/stubs left out.
  EXPECT_EQ(m_com.registered, (std::vector<std::wstring>{L"LibPS.dll", L"Lib.dll", L"SvcRes.dll", L"Lib.dll"}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Registration, AFailedRegistrationAndAMissingServiceAreTold) {
  File(L"Bad.exe", 3, true, false, 3);
  // The script exits with 0 but does not touch the fake's states, so the service is still absent
  // when pass 2 asks for it.
  File(L"Svc", 2, true, false);
  m_instance->RegisterServers(m_soft, *m_download);
  // Only Bad.exe counts as an error; the absent service is told as a progress message.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(L"Bad.exe\" /RegServer exit code 3"), std::wstring::npos) << ToUtf8(Errors()[0]);
  EXPECT_TRUE(m_soft.files[0]->failed);
  // Installed in pass 1 and, still missing, once more in pass 2, which tells the clients.
  EXPECT_EQ(Record(L"Svc"), "/Service\n/Service\n");
  ASSERT_FALSE(m_sink->heard.empty());
  EXPECT_EQ(m_sink->heard.back(),
            (std::pair<std::uint32_t, std::wstring>{nfCopyFile, LoadResText(str::kInstallingService) + L"Svc"}));
}

TEST_F(Registration, AnUnverifiedServiceProgramIsNeverRun) {
  // Neither added nor updated, and not installed either: pass 2 asks for the service, by the file
  // name without its extension, and must leave the program alone.
  File(L"Listed.exe", 2, false, false);
  m_instance->RegisterServers(m_soft, *m_download);
  EXPECT_EQ(Record(L"Listed.exe"), "");
  EXPECT_EQ(m_services.Count(L"Query Listed"), 1u);
}

TEST_F(Registration, AReplacedServiceProgramEndsTheRegistration) {
  File(L"Renovo", 1, false, true);
  // Comes after the replaced service program in the list, so its empty record shows that the work
  // stopped there.
  File(L"After.exe", 3, true, false);
  try {
    m_instance->RegisterServers(m_soft, *m_download);
    ADD_FAILURE() << "the registration went on";
  } catch (const ErrorUPD& e) {
    // The end reaches the caller as an exception without a message.
    EXPECT_TRUE(e.Text().empty());
  }
  EXPECT_EQ(Record(L"After.exe"), "");
}

TEST_F(Registration, ASlowServiceIsWaitedForAndAStuckOneReported) {
  struct Case {
    const char* name;
    int slowStop;
    bool stuck;
  };
  // A count of 15 outlasts the ten polls of pass 1 but not the fifty attempts of pass 3; 1000
  // outlasts both.
  for (const Case& c : {Case{"stops in pass 3", 15, false}, Case{"never stops", 1000, true}}) {
    SCOPED_TRACE(c.name);
    m_soft.files.clear();
    m_sink->heard.clear();
    // Assigned in place because the module holds the address of m_services. Calls and
    // notifications are emptied too, or the counts of the first case would run into the second.
    m_services = FakeServices{};
    File(L"Slow.exe", 2, false, true);
    m_services.states[L"Slow"] = kServiceRunning;
    m_services.slowStops[L"Slow"] = c.slowStop;
    m_services.autoStart.insert(L"Slow");
    m_instance->RegisterServers(m_soft, *m_download);
    // The later passes only wait; they do not ask for the stop again.
    EXPECT_EQ(m_services.Count(L"Stop Slow"), 1u);
    EXPECT_EQ(m_services.Count(L"Start Slow"), c.stuck ? 0u : 1u);
    if (c.stuck) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0], L"Failed to stop Slow.exe");
      // Ten polls in pass 1, fifty attempts in pass 3, and the queries of pass 2.
      EXPECT_EQ(m_services.Count(L"Query Slow"), 1u + 10u + 1u + 50u);
    } else {
      EXPECT_TRUE(Errors().empty());
    }
  }
}

}  // namespace
}  // namespace vexo::renovo
