#pragma once
// Stand-ins for what the runner's rules meet: an update service in this process that answers as
// the test sets and plays the test's notices to the caller's sink as soon as a run is asked for,
// a frame that records what it was asked to show, and a clock the test sets.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "update/runner/NoviraApp.h"

namespace vexo::novira::test {

using renovo::E_FAIL;
using renovo::S_OK;
using Notices = std::vector<std::pair<std::uint32_t, std::wstring>>;

class FakeService {
 public:
  struct Script {
    bool available = true;
    HRESULT application = S_OK;
    HRESULT getConfig = S_OK;
    std::wstring config = L"<Renovo HourStart=\"3\"/>";
    HRESULT start = S_OK;  // StartUpdate, StartCheck, RollbackUpdate, EraseUpdate
    Notices notices;       // played on a run that started
    HRESULT getUpdates = S_OK;
    std::wstring updates = L"<Updates/>";
    HRESULT setConfig = S_OK;
  };
  Script script;
  // "<method> <text arguments…>" per call.
  std::vector<std::wstring> calls;
  double lastDate = 0;  // of the last rollback or erase

  glossan::Connector Connector() {
    return [this](renovo::IRenovoReceive& sink, HRESULT& hr) -> std::unique_ptr<renovo::IRenovoMng> {
      calls.push_back(L"Connect");
      if (!script.available) {
        hr = renovo::RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
      }
      return std::make_unique<Instance>(*this, sink);
    };
  }
  std::size_t Count(const std::wstring& method) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c.rfind(method, 0) == 0;
    return n;
  }

 private:
  class Instance final : public renovo::IRenovoMng {
   public:
    Instance(FakeService& owner, renovo::IRenovoReceive& sink) : m_owner(owner), m_sink(sink) {}
    HRESULT Application(const std::wstring& name) override {
      return Note(L"Application " + name, m_owner.script.application);
    }
    HRESULT GetConfig(std::wstring& config) override {
      config = m_owner.script.config;
      return Note(L"GetConfig", m_owner.script.getConfig);
    }
    HRESULT SetConfig(const std::wstring& config) override {
      return Note(L"SetConfig " + config, m_owner.script.setConfig);
    }
    HRESULT StartUpdate(const std::wstring& xml, const std::wstring& root) override {
      return Run(L"StartUpdate " + xml + L" " + root);
    }
    HRESULT Glossan(const std::wstring&, const std::wstring&) override { return E_FAIL; }
    HRESULT StartCheck(const std::wstring& xml, const std::wstring& root) override {
      return Run(L"StartCheck " + xml + L" " + root);
    }
    HRESULT GetUpdates(const std::wstring& root, std::wstring& updates) override {
      updates = m_owner.script.updates;
      return Note(L"GetUpdates " + root, m_owner.script.getUpdates);
    }
    HRESULT RollbackUpdate(const std::wstring& root, double date) override {
      m_owner.lastDate = date;
      return Run(L"RollbackUpdate " + root);
    }
    HRESULT EraseUpdate(const std::wstring& root, double date) override {
      m_owner.lastDate = date;
      return Run(L"EraseUpdate " + root);
    }

   private:
    HRESULT Note(std::wstring call, HRESULT hr) {
      m_owner.calls.push_back(std::move(call));
      return hr;
    }
    HRESULT Run(std::wstring call) {
      const HRESULT hr = Note(std::move(call), m_owner.script.start);
      if (hr >= 0)
        for (const auto& [code, text] : m_owner.script.notices) m_sink.Notification(code, 0, text);
      return hr;
    }
    FakeService& m_owner;
    renovo::IRenovoReceive& m_sink;
  };
};

class FakeFrame final : public INoviraFrame, public IMessageSink {
 public:
  std::wstring tip;
  TrayIcon icon = TrayIcon::kIdle;
  std::vector<std::wstring> boxes;
  std::map<int, std::chrono::milliseconds> timers;  // the pending ones
  std::vector<std::uint32_t> posted;
  // What was done, in order: "list", "broadcast", "start <program> <args…>", "close".
  std::vector<std::string> events;

  void SetTip(const std::wstring& t, TrayIcon i) override {
    tip = t;
    icon = i;
  }
  void MessageBox(const std::wstring& text) override { boxes.push_back(text); }
  void SetTimer(int id, std::chrono::milliseconds wait) override { timers[id] = wait; }
  void KillTimer(int id) override { timers.erase(id); }
  void ShowMessageList() override { events.push_back("list"); }
  void BroadcastRestartNotification() override { events.push_back("broadcast"); }
  void StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args) override {
    std::string e = "start " + program.string();
    for (const auto& a : args) e += " " + a;
    events.push_back(e);
  }
  void Close() override { events.push_back("close"); }
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override { posted.push_back(message); }

  // Hands what the sink posted to the rules, as the frame's event loop does.
  void Pump(CNoviraApp& app) {
    auto messages = std::move(posted);
    posted.clear();
    for (auto m : messages) app.OnMessage(m);
  }
};

class FakeClock final : public INoviraClock {
 public:
  OleDate now = OleDate::FromParts(2024, 4, 3, 9, 5, 7);
  int draw = 0;
  OleDate Now() override { return now; }
  int Rand() override { return draw; }
};

}  // namespace vexo::novira::test
