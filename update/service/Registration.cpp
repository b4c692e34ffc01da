/*
 * Carries out service control by running systemctl as a child process and translating its exit
 * code or printed state into the service state numbers the callers use. Query is the base: Start
 * asks it first, and after Stop or Start it is the way to learn whether the change has happened,
 * since both only queue their job. Library registration does nothing here but log.
 */
#include "update/service/Registration.h"

#include "platform/process/PipedChild.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo {
namespace {

// systemctl's exit code.
struct Answer {
  int code = -1;
};

// Throws only when the program cannot be started. Anything but a normal exit within the minute
// leaves -1, which callers treat like any other nonzero code.
Answer Systemctl(const std::filesystem::path& systemctl, const std::vector<std::string>& args) {
  Answer answer;
  const SpawnResult started = SpawnProgram(systemctl, args);
  if (started.pid <= 0) throw ErrorUPD(L"systemctl", started.error);
  const ExitStatus status = WaitForExit(started.pid, std::chrono::minutes(1));
  answer.code = status.kind == ExitStatus::Kind::kExited ? status.code : -1;
  return answer;
}

std::string Unit(const std::wstring& name) { return ToUtf8(name) + ".service"; }

}  // namespace

std::optional<int> CSystemdControl::Query(const std::wstring& name) {
  // "is-active" answers 0 for active; "cat" tells whether the unit exists at all.
  if (Systemctl(m_systemctl, {"cat", "--quiet", Unit(name)}).code != 0) return std::nullopt;
  PipedChild child(m_systemctl.string(), {"is-active", Unit(name)});
  std::string out;
  char buf[256];
  for (std::size_t n; (n = child.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  child.End();
  // The output ends in a newline, hence the prefix tests. "inactive" and "activating" do not begin
  // with "active", and whatever matches no prefix, such as "failed", counts as stopped.
  if (out.starts_with("active") || out.starts_with("reloading")) return kServiceRunning;
  if (out.starts_with("activating")) return 2;
  if (out.starts_with("deactivating")) return kServiceStopPending;
  return kServiceStopped;
}

bool CSystemdControl::IsAutoStart(const std::wstring& name) {
  return Systemctl(m_systemctl, {"is-enabled", "--quiet", Unit(name)}).code == 0;
}

void CSystemdControl::Stop(const std::wstring& name) {
  // With --no-block a code of 0 means the stop was queued, not that the service has ended.
  const Answer a = Systemctl(m_systemctl, {"stop", "--no-block", Unit(name)});
  if (a.code != 0) throw ErrorUPD(L"ControlService(" + name + L",SERVICE_CONTROL_STOP)", a.code);
}

std::uint32_t CSystemdControl::Start(const std::wstring& name) {
  // systemctl also answers 0 for a unit that is already active, so only this query can tell the
  // two cases apart. A unit that does not exist compares unequal and goes on to fail in the start.
  if (Query(name) == kServiceRunning) return kServiceAlreadyRunning;
  const Answer a = Systemctl(m_systemctl, {"start", "--no-block", Unit(name)});
  return a.code == 0 ? 0 : static_cast<std::uint32_t>(a.code);
}

void CNoComRegistration::RegisterLibrary(const std::filesystem::path& path) {
  if (m_log) m_log->Log(L"Library registration has no meaning here: " + FromUtf8(path.string()));
}

// Sets error only when the program did not start. A time-out or abnormal end also returns nothing
// but leaves error untouched, so the caller must initialise it to tell these apart.
std::optional<int> RunProcessWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds limit, int& error) {
  const SpawnResult started = SpawnProgram(program, args);
  if (started.pid <= 0) {
    error = started.error;
    return std::nullopt;
  }
  const ExitStatus status = WaitForExit(started.pid, limit);
  if (status.kind != ExitStatus::Kind::kExited) return std::nullopt;
  return status.code;
}

}  // namespace vexo::renovo
