#pragma once
// A client's instance of the update service over the message bus: made by the service's manager
// object, called through the contract, and heard through the sink, which gets this instance's
// notifications on the bus's dispatch thread. The instance is let go with the object. Results
// of calls that do not reach the service: RPC_S_SERVER_UNAVAILABLE (no service or connection),
// E_ACCESSDENIED (refused), E_FAIL (anything else).
#include <chrono>
#include <memory>
#include <string>

#include "platform/ipc/Bus.h"
#include "update/service/lib/RenovoContract.h"

namespace vexo::renovo {

class CRenovoClient final : public IRenovoMng {
 public:
  // The service on the bus at the address (the system bus when empty); the sink must outlive the
  // object. nullptr with the failure in hr.
  static std::unique_ptr<CRenovoClient> Create(const std::string& address, IRenovoReceive& sink, HRESULT& hr,
                                               std::chrono::milliseconds timeout = std::chrono::minutes(31));
  ~CRenovoClient() override;

  HRESULT Application(const std::wstring& szName) override;
  HRESULT GetConfig(std::wstring& pszConfig) override;
  HRESULT SetConfig(const std::wstring& szConfig) override;
  HRESULT StartUpdate(const std::wstring& szDefineXML, const std::wstring& szRootPath) override;
  HRESULT Glossan(const std::wstring& szLanguage, const std::wstring& szRootPath) override;
  HRESULT StartCheck(const std::wstring& szDefineXML, const std::wstring& szRootPath) override;
  HRESULT GetUpdates(const std::wstring& szRootPath, std::wstring& pszUpdates) override;
  HRESULT RollbackUpdate(const std::wstring& szRootPath, double aDateUpdate) override;
  HRESULT EraseUpdate(const std::wstring& szRootPath, double aDateUpdate) override;

  const std::string& Path() const { return m_path; }

 private:
  CRenovoClient() = default;
  // The call's HRESULT, with the text after it into `text` when given.
  HRESULT Invoke(const char* method, const ipc::Values& in, std::wstring* text = nullptr);

  std::unique_ptr<ipc::Bus> m_signals;  // made the instance and hears it
  std::unique_ptr<ipc::Bus> m_calls;
  std::unique_ptr<ipc::Exported> m_subscription;
  std::string m_path;
  std::string m_service;  // the service's own connection
  std::chrono::milliseconds m_timeout{};
};

}  // namespace vexo::renovo
