#pragma once
// What registering the installed components needs of the machine: its services (systemd units
// behind the service-control calls, with the state numbers and refusal codes the registration
// compares) and the COM registration of libraries, which has no meaning here and is a logged
// no-op. Tests give fakes; the product runs systemctl. Used by the update run's worker only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/service/lib/BadLog.h"

namespace vexo::renovo {

inline constexpr int kServiceStopped = 1;
inline constexpr int kServiceStopPending = 3;
inline constexpr int kServiceRunning = 4;
inline constexpr std::uint32_t kServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kServiceDisabled = 1058;
inline constexpr std::uint32_t kServiceMissing = 1060;

class IServiceControl {
 public:
  virtual ~IServiceControl() = default;
  // The service's state; nothing when it is not installed. Throws ErrorUPD when it cannot be asked.
  virtual std::optional<int> Query(const std::wstring& name) = 0;
  virtual bool IsAutoStart(const std::wstring& name) = 0;
  // Asks it to stop and returns; throws ErrorUPD when that is refused.
  virtual void Stop(const std::wstring& name) = 0;
  // 0 when it starts, kServiceAlreadyRunning, kServiceDisabled or another code.
  virtual std::uint32_t Start(const std::wstring& name) = 0;
};

class IComRegistration {
 public:
  virtual ~IComRegistration() = default;
  virtual bool HasAppId(const std::wstring& name) = 0;
  virtual void RegisterLibrary(const std::filesystem::path& path) = 0;
};

// systemd's units as services: "<name>.service", asked through systemctl.
class CSystemdControl final : public IServiceControl {
 public:
  explicit CSystemdControl(std::filesystem::path systemctl = "/bin/systemctl") : m_systemctl(std::move(systemctl)) {}
  std::optional<int> Query(const std::wstring& name) override;
  bool IsAutoStart(const std::wstring& name) override;
  void Stop(const std::wstring& name) override;
  std::uint32_t Start(const std::wstring& name) override;

 private:
  std::filesystem::path m_systemctl;
};

// Libraries register nothing on this platform: each request is only logged.
class CNoComRegistration final : public IComRegistration {
 public:
  // The service's log, once it exists.
  void SetLog(CBadLog* log) { m_log = log; }
  bool HasAppId(const std::wstring&) override { return true; }
  void RegisterLibrary(const std::filesystem::path& path) override;

 private:
  CBadLog* m_log = nullptr;
};

// How the registration waits: the polls of a stopping service and the attempts of the last pass.
struct RegistrationTiming {
  std::chrono::milliseconds poll{1000};
  int stopPolls = 10;
  int waitAttempts = 50;
  // A registering program that runs longer is ended.
  std::chrono::milliseconds programLimit{std::chrono::minutes(5)};
};

// Runs the program with its arguments and waits for its end, at most the limit: its exit code, or
// nothing when it could not start (errno in `error`) or did not end by itself.
std::optional<int> RunProcessWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds limit, int& error);

}  // namespace vexo::renovo
