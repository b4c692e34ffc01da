/*
 * Takes the service through connecting, naming the program and asking for the language, and stops
 * at the first step that fails with that step's name and code.
 */
#include "update/language/LanguageSwitch.h"

#include "update/service/lib/RenovoClient.h"

namespace vexo::glossan {

Connector BusConnector(std::string address) {
  return [address](renovo::IRenovoReceive& sink, HRESULT& hr) -> std::unique_ptr<renovo::IRenovoMng> {
    return renovo::CRenovoClient::Create(address, sink, hr);
  };
}

std::optional<StepFailure> StartLanguageSwitch(const Connector& connect, renovo::IRenovoReceive& sink,
                                               const std::wstring& pointer, const std::wstring& application,
                                               const std::wstring& language, const std::wstring& rootPath,
                                               std::unique_ptr<renovo::IRenovoMng>& held) {
  held.reset();
  HRESULT hr = renovo::E_FAIL;
  auto instance = connect(sink, hr);
  // A connector that gives no instance but leaves hr non-negative still counts as a failure,
  // reported as E_FAIL.
  if (!instance) return StepFailure{L"CoCreateInstance", hr < 0 ? hr : renovo::E_FAIL};
  if ((hr = instance->Application(application)) < 0) return StepFailure{pointer + L"->Application", hr};
  if ((hr = instance->Glossan(language, rootPath)) < 0) return StepFailure{pointer + L"->Glossan", hr};
  // Handed over only after both calls succeeded; on the earlier returns the local pointer destroys
  // the instance.
  held = std::move(instance);
  return std::nullopt;
}

std::wstring ClientRootPath(const std::wstring& programFolder) {
  std::wstring root = programFolder;
  // "/a/Zarvo" becomes "/a/Zarvo/..\"; a separator already at the end is not doubled.
  if (root.empty() || (root.back() != L'/' && root.back() != L'\\')) root += L'/';
  return root + L"..\\";
}

}  // namespace vexo::glossan
