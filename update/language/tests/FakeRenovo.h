#pragma once
// A stand-in for the update service's bus object: it owns the service's name on a test bus,
// makes instances as the service does, answers their calls as the test sets and, on "Glossan",
// plays the test's notices to the caller. Every call is recorded, "Release" included.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ipc/Bus.h"
#include "platform/text/Text.h"
#include "update/service/lib/RenovoContract.h"

namespace vexo::test {

class FakeRenovo {
 public:
  struct Script {
    renovo::HRESULT application = renovo::S_OK;
    renovo::HRESULT glossan = renovo::S_OK;
    std::vector<std::pair<std::uint32_t, std::wstring>> notices;  // played after "Glossan"
  };

  explicit FakeRenovo(const std::string& address)
      : m_serve(ipc::Bus::AtAddress(address, renovo::bus::kName)), m_emit(ipc::Bus::AtAddress(address)) {
    if (!m_serve || !m_emit) return;
    // Asked once: the connection's own lock must not be taken under ours, which its handlers take.
    m_serveName = m_serve->UniqueName();
    m_emitName = m_emit->UniqueName();
    ipc::Method create{"CreateInstance", "", "sss", {}};
    create.handlerFrom = [this](const std::string& sender, const ipc::Values&) { return Create(sender); };
    create.async = true;  // it exports, which the connection's own thread cannot wait for
    m_manager = m_serve->Export(renovo::bus::kManagerPath, renovo::bus::kManagerInterface, {create});
  }
  ~FakeRenovo() {
    for (auto& t : m_players) t.join();
    std::lock_guard lock(m_lock);
    m_instances.clear();
  }

  bool Running() const { return m_manager != nullptr; }
  void SetScript(Script script) {
    std::lock_guard lock(m_lock);
    m_script = std::move(script);
  }
  // "<method> <path> <arguments…>" per call, in order.
  std::vector<std::string> Calls() {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  // Waits until `n` calls came.
  bool WaitForCalls(std::size_t n) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_calls.size() >= n; });
  }

 private:
  ipc::Values Create(const std::string& sender) {
    std::unique_lock lock(m_lock);
    const std::string path = std::string(renovo::bus::kInstancePathPrefix) + std::to_string(++m_next);
    // Called with the lock held.
    const auto note = [this, path](const std::string& what, const ipc::Values& in) {
      std::string line = what + " " + path;
      for (const auto& v : in)
        if (const auto* s = std::get_if<std::string>(&v)) line += " " + *s;
      m_calls.push_back(line);
      m_cv.notify_all();
    };
    note("CreateInstance", {});
    lock.unlock();
    std::vector<ipc::Method> methods{
        {"Application", "s", "i",
         [this, note](const ipc::Values& in) {
           std::lock_guard g(m_lock);
           note("Application", in);
           return ipc::Values{m_script.application};
         }},
        {"Glossan", "ss", "i",
         [this, note, path, sender](const ipc::Values& in) {
           std::lock_guard g(m_lock);
           note("Glossan", in);
           if (m_script.glossan >= 0) {
             // Played from a worker of its own, as the service's queued work does.
             m_players.emplace_back([this, path, sender, notices = m_script.notices] {
               for (const auto& [code, text] : notices)
                 m_emit->Emit(path, renovo::bus::kReceiveInterface, "Notification",
                              {code, std::uint32_t{0}, ToUtf8(text)}, sender);
             });
           }
           return ipc::Values{m_script.glossan};
         }},
        {"Release", "", "i",
         [this, note](const ipc::Values& in) {
           std::lock_guard g(m_lock);
           note("Release", in);
           return ipc::Values{renovo::S_OK};
         }},
    };
    auto object = m_serve->Export(path, renovo::bus::kInstanceInterface, std::move(methods));
    lock.lock();
    m_instances.push_back(std::move(object));
    return {path, m_emitName, m_serveName};
  }

  std::unique_ptr<ipc::Bus> m_serve, m_emit;
  std::string m_serveName, m_emitName;
  std::unique_ptr<ipc::Exported> m_manager;
  std::mutex m_lock;
  std::condition_variable m_cv;
  Script m_script;
  std::vector<std::string> m_calls;
  std::vector<std::unique_ptr<ipc::Exported>> m_instances;
  std::vector<std::thread> m_players;
  int m_next = 0;
};

}  // namespace vexo::test
