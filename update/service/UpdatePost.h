#pragma once
// The service's diagnostic reports to the update server (a configuration that had to be made
// anew): one POST to the configured server address in the installation's name. Failures are
// logged, never reported further. Called on the main thread while the configuration is settled.
#include <string>

#include "update/service/Download.h"
#include "update/service/RenovoModule.h"

namespace vexo::renovo::daemon {

class CUpdatePost final : public IPostSender {
 public:
  CUpdatePost(std::wstring serverAddress, std::wstring pathConfig, std::wstring version, DownloadOptions options)
      : m_server(std::move(serverAddress)),
        m_pathConfig(std::move(pathConfig)),
        m_version(std::move(version)),
        m_options(std::move(options)) {}
  // The module's log, once it exists; without one nothing is sent.
  void SetLog(CBadLog* log) { m_log = log; }
  void PutPost(const std::wstring& text, const Guid& installation) override;

 private:
  std::wstring m_server, m_pathConfig, m_version;
  DownloadOptions m_options;
  CBadLog* m_log = nullptr;
};

}  // namespace vexo::renovo::daemon
