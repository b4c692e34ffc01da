#pragma once
// The language switch as both clients ask the update service for it: connect an instance with
// the sink, name the program, ask for the language for the installation root. The steps' names
// are those the clients report a failure with. No Qt; the caller's thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/service/lib/RenovoContract.h"

namespace vexo::glossan {

using renovo::HRESULT;

// Makes the service's instance for the sink; nullptr with the failure in hr.
using Connector = std::function<std::unique_ptr<renovo::IRenovoMng>(renovo::IRenovoReceive& sink, HRESULT& hr)>;
// The service on the bus at the address; on the system bus (DBUS_SYSTEM_BUS_ADDRESS moves it) when
// the address is empty, as it runs for the machine.
Connector BusConnector(std::string address = {});

struct StepFailure {
  std::wstring step;  // "CoCreateInstance", "<pointer>->Application", "<pointer>->Glossan"
  HRESULT hr = renovo::E_FAIL;
};

// Connects and asks; the instance is held in `held` on success, and let go on a failure.
// `pointer` names the instance in the failure's step ("theApp.m_pIRenovo", "pIRenovo").
std::optional<StepFailure> StartLanguageSwitch(const Connector& connect, renovo::IRenovoReceive& sink,
                                               const std::wstring& pointer, const std::wstring& application,
                                               const std::wstring& language, const std::wstring& rootPath,
                                               std::unique_ptr<renovo::IRenovoMng>& held);

// The root path the clients name: their own folder followed by "..\" (they live one level below
// the installation's root).
std::wstring ClientRootPath(const std::wstring& programFolder);

}  // namespace vexo::glossan
