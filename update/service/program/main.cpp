// Renovo: the update service as a foreground daemon on the message bus, and its registration
// words ("/Service" installs the unit file, "/RegServer" keeps it, "/UnregServer" removes it).
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <thread>

#include "common/link/http/TlsClientContext.h"
#include "platform/instance/InstanceLock.h"
#include "platform/ipc/Bus.h"
#include "platform/paths/Paths.h"
#include "platform/process/StopSignals.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "update/service/RenovoBus.h"
#include "update/service/Manifest.h"
#include "update/service/RenovoModule.h"
#include "update/service/UpdatePost.h"
#include "update/service/Workers.h"
#include "update/service/lib/RenovoContract.h"

namespace fs = std::filesystem;
using namespace vexo;
using namespace vexo::renovo;

namespace {

constexpr char kInstanceName[] = "{0C8BAE7C-D7AA-45A4-A8E7-583D253637C3}";
constexpr char kUnitName[] = "renovo.service";
constexpr char kGroup[] = "vexo-update";

std::string Upper(std::string s) {
  // The character goes through unsigned char because toupper is undefined for negative values,
  // which a plain char can have in UTF-8 text.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Where systemd reads the unit: the system's folder for root, VEXO_SYSTEMD_UNIT_DIR when set.
fs::path UnitFolder() {
  // A variable that is set but empty counts as not set; a filled one wins even for root.
  if (const char* d = std::getenv("VEXO_SYSTEMD_UNIT_DIR"); d && *d) return d;
  if (::geteuid() == 0) return "/etc/systemd/system";
  return UserDataDir() / "systemd";
}

// Only writes the file and neither enables nor starts the unit. If the folder cannot be made, the
// stream does not open and the result is false. The quotes keep a program path with blanks in one
// piece.
bool InstallUnit(const fs::path& program) {
  std::error_code ec;
  fs::create_directories(UnitFolder(), ec);
  std::ofstream out(UnitFolder() / kUnitName);
  out << "[Unit]\nDescription=Renovo\n\n[Service]\nType=simple\nExecStart=\"" << program.string()
      << "\"\nKillSignal=SIGTERM\n\n[Install]\nWantedBy=multi-user.target\n";
  return bool(out);
}

// Root, and the members of the update group.
bool UserAdmitted(std::uint32_t uid) {
  // Comes before the lookups, so root is admitted even where the group does not exist.
  if (uid == 0) return true;
  const group* g = ::getgrnam(kGroup);
  const passwd* p = ::getpwuid(uid);
  if (!g || !p) return false;
  // The member list of a group usually leaves out users who have it as their primary group, so
  // that is compared separately.
  if (p->pw_gid == g->gr_gid) return true;
  for (char** m = g->gr_mem; m && *m; ++m)
    if (std::string(*m) == p->pw_name) return true;
  return false;
}

std::wstring UserName() {
  const passwd* p = ::getpwuid(::geteuid());
  return p ? FromUtf8(p->pw_name) : std::wstring();
}

std::unique_ptr<ipc::Bus> OpenBus(const std::string& name) {
  // DBUS_STARTER_ADDRESS is set by a bus that starts the service itself, so it is tried first; the
  // system bus is the last choice.
  for (const char* var : {"DBUS_STARTER_ADDRESS", "VEXO_RENOVO_BUS"})
    if (const char* a = std::getenv(var); a && *a) return ipc::Bus::AtAddress(a, name);
  return ipc::Bus::System(name);
}

}  // namespace

// Reads the words, takes the lock, collects the options and builds the module with its helpers. A
// registration word then does its work and ends; otherwise the bus is started and the message loop
// runs until a stop.
int main(int argc, char** argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
  const std::string upper = Upper(args);
  const bool service = upper.find("SERVICE") != std::string::npos;
  const bool unreg = upper.find("UNREGSERVER") != std::string::npos;
  // UNREGSERVER contains this word too, so /UnregServer sets both flags; the removal below asks
  // for unreg alone.
  const bool reg = upper.find("REGSERVER") != std::string::npos;
  // /Service and /UnregServer do not count as normal runs, so they go on even while a running
  // service holds the lock.
  const bool normalRun = !service && !unreg;

  // The link gives the real program file, whatever the working folder or argv[0] say.
  const fs::path program = fs::canonical("/proc/self/exe");
  const fs::path root = program.parent_path();
  InstanceLock instance;
  // Acquire stands first in the condition, so the lock is tried in every run. A second normal run
  // ends here, before it has a log.
  if (instance.Acquire(kInstanceName, root) == InstanceLock::Result::Held && normalRun) return 0;

  const auto v = ProgramVersion();
  daemon::ModuleOptions options;
  options.rootFolder = root;
  options.installRoot = root.parent_path();
  options.version = Format(L"v%d.%d.%d.%d ", v.major, v.minor, v.build, v.revision);
  options.normalRun = normalRun;
  if (const char* limit = std::getenv("VEXO_RENOVO_LOCK_LIMIT_MS"); limit && *limit)
    options.lockLimit = std::chrono::milliseconds(std::atoll(limit));
  // The system's roots, or the simulator's own CA; plain HTTP only where a simulator asks for it.
  const char* ca = std::getenv("VEXO_RENOVO_CA_FILE");
  const auto tls = TlsClientContext::Make(ca && *ca ? fs::path(ca) : fs::path());
  // The options hold a plain pointer; the context belongs to main and is declared before its
  // users, so it outlives them. It may be null, which is only logged below.
  options.download.tls = tls.get();
  options.download.makerKey = ReadMakerKey();
  if (const char* plain = std::getenv("VEXO_RENOVO_PLAIN_HTTP"); plain && std::string(plain) == "1")
    options.download.allowPlainHttp = true;
  if (const char* limit = std::getenv("VEXO_RENOVO_ANSWER_LIMIT_MS"); limit && *limit)
    options.download.answerLimit = std::chrono::milliseconds(std::atoll(limit));
  // Takes the download options as they are now, so settings for them must be made above this line.
  daemon::CUpdatePost post(options.serverBase, FromUtf8(root.string()) + L"/", options.version, options.download);
  CSystemdControl services;
  CNoComRegistration com;
  options.services = &services;
  options.com = &com;
  daemon::CRenovoWorkers workers;
  daemon::CRenovoModule module(options, &post, &workers);
  // The log belongs to the module, which itself needs the post, so the log can only be handed over
  // afterwards.
  post.SetLog(&module.Log());
  com.SetLog(&module.Log());
  module.Log().Log(L"Start - " + options.version + FromUtf8(args) + L" (" + UserName() + L")");
  if (!tls) module.Log().Log(L"No TLS context: https cannot be used");
  if (options.download.makerKey.empty()) module.Log().Log(L"No maker's key (VEXO\\Renovo UpdateKey): nothing can be verified");

  if (service || unreg || reg) {
    std::error_code ec;
    if (service && !InstallUnit(program)) module.Log().Log(L"Could not install the unit file");
    // The error code keeps remove from throwing, and a unit file that is already gone is no
    // failure.
    if (unreg) fs::remove(UnitFolder() / kUnitName, ec);
    module.Log().Log(L"Stop");
    return 0;
  }

  daemon::CRenovoBus bus(module, OpenBus(bus::kName), OpenBus({}), UserAdmitted);
  StopSignals stops;
  if (!bus.Start()) {
    module.Log().Log(L"The message bus cannot be reached");
    module.Log().Log(L"Stop");
    return 0;
  }
  // A stop ends the loop; the loop's own end ends the watch.
  std::atomic<bool> ended{false};
  std::thread watch([&] {
    pollfd fd{stops.ReadableHandle(), POLLIN, 0};
    while (!ended) {
      // The wait ends after 200 ms at the latest, so the thread sees the flag soon even when no
      // signal comes.
      if (::poll(&fd, 1, 200) > 0 && stops.Take() > 0) {
        module.PostQuit();
        break;
      }
    }
  });
  module.RunMessageLoop();
  // Must be set before the join, or a loop that ended without a signal would leave the watch
  // running and the join waiting.
  ended = true;
  watch.join();
  module.Log().Log(L"Stop");
  // Stopped by hand because _Exit runs no destructors.
  module.Log().Stop();
  // Calls still answering, and work still running, end with the process.
  std::_Exit(0);
}
