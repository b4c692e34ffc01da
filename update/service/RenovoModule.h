#pragma once
// The update service's process-wide state: the configuration it settles at start, the ready gate
// that holds clients back meanwhile, the run lock of the workers, the connected clients and the
// main loop that cuts dead clients and, at the end, tells every client the service stops. The
// client instances (`CRenovoMng`) call back into it; bindings (in-process or on the bus) make the
// instances and hand the loop its messages. Any thread may call; the loop runs on one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sync/Event.h"
#include "update/service/Download.h"
#include "update/service/Registration.h"
#include "update/service/lib/BadLog.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/lib/UpdateCFG.h"

namespace vexo::renovo::daemon {

class CRenovoMng;
class CRenovoModule;

// The long work the methods queue.
enum class Work { Update, Language, CheckUpdate, Rollback, Erase };

// Runs the queued work for an instance; false when it cannot be queued.
class IWorkers {
 public:
  virtual ~IWorkers() = default;
  virtual bool Queue(Work work, std::shared_ptr<CRenovoMng> instance) = 0;
};

// Sends an error report to the update server, in the name of the installation.
class IPostSender {
 public:
  virtual ~IPostSender() = default;
  virtual void PutPost(const std::wstring& text, const Guid& installation) = 0;
};

struct ModuleOptions {
  std::filesystem::path rootFolder;   // "Renovo.XML" and "BadUpdate" live here
  std::filesystem::path installRoot;  // the only root path clients may name
  std::wstring version;               // "v%d.%d.%d.%d "
  std::chrono::milliseconds lockSlice{std::chrono::minutes(1)};   // a lock's wait between log lines
  std::chrono::milliseconds lockLimit{std::chrono::minutes(30)};  // and its whole wait
  bool normalRun = true;
  // The maker's former addresses, rewritten to the update server's.
  std::vector<std::wstring> legacyPrefixes{L"http://www.vexo-lift.ru/", L"http://vexo-lift.ru/"};
  std::wstring serverBase = L"http://update.vexo-lift.ru:81/";
  // How the instances download: limits, TLS, the maker's key.
  DownloadOptions download;
  // The machine's services and COM registration for the update run (not owned; without them
  // nothing is registered), and how long it waits for them.
  IServiceControl* services = nullptr;
  IComRegistration* com = nullptr;
  RegistrationTiming registration;
};

// The connected instances in order of connection, with the identifiers they were given.
class CListClient {
 public:
  static constexpr int kMaxId = 255;
  static constexpr int kTries = 260;
  explicit CListClient(CRenovoModule& module) : m_module(module) {}

  // Gives the instance the next free identifier (0 when none is) and lists it.
  int Add(const std::shared_ptr<CRenovoMng>& instance);
  // Unlists the instance ("Disconnect ID=%d") and ends the loop when it was the last. A second
  // removal finds nothing but still ends the loop on an empty list.
  void Cut(const CRenovoMng* instance);
  std::vector<std::shared_ptr<CRenovoMng>> Copy();
  std::size_t Count();

 private:
  CRenovoModule& m_module;
  Event m_lock{Event::Mode::Auto, true};
  std::list<std::shared_ptr<CRenovoMng>> m_list;
  int m_lastId = 0;
};

class CRenovoModule {
 public:
  CRenovoModule(ModuleOptions options, IPostSender* post, IWorkers* workers);
  ~CRenovoModule();

  const ModuleOptions& Options() const { return m_options; }
  std::filesystem::path ConfigPath() const { return m_options.rootFolder / CUpdateCFG::kFileName; }
  CBadLog& Log() { return m_log; }
  IWorkers* Workers() { return m_workers; }

  // 0 when the lock was obtained; 1 when the limit ran out first. Writes the lock text once a slice.
  int WaitLock(Event& lock, std::wstring_view label);
  void PutPost(const std::wstring& text);
  void PutPostError(const std::wstring& text, std::int32_t code);

  // Settles the configuration (on a normal run), opens the ready gate, serves the loop's messages
  // until the quit and tells the clients still connected that the service stops.
  void RunMessageLoop();
  void PostQuit();
  // The instance is cut on the loop's thread ("Cut clients ID=%d").
  void PostCut(std::shared_ptr<CRenovoMng> instance);

  // The configuration as its text; S_FALSE while none was ever given, E_FAIL on failure.
  HRESULT ConfigText(std::wstring& text);
  HRESULT ReplaceConfig(const std::wstring& text);
  // The installation's GUID of the configuration in force.
  Guid InstallGuid();

  Event m_ready{Event::Mode::Manual, false};
  Event m_runLock{Event::Mode::Auto, true};
  Event m_lockFunc{Event::Mode::Auto, true};
  std::atomic<bool> m_shuttingDown{false};
  std::atomic<bool> m_configPresent{false};
  CListClient m_clients{*this};

 private:
  void SettleConfig();
  // The "bad config" and regeneration reports: the failure and the version, nothing of the file.
  void ReportConfig(const std::wstring& what);
  void KeepNumberedCopy();

  ModuleOptions m_options;
  IPostSender* m_post;
  IWorkers* m_workers;
  CBadLog m_log;
  std::mutex m_configLock;
  CUpdateCFG m_Config;

  std::mutex m_queueLock;
  std::condition_variable m_queueCv;
  bool m_quit = false;
  std::deque<std::shared_ptr<CRenovoMng>> m_cuts;
};

}  // namespace vexo::renovo::daemon
