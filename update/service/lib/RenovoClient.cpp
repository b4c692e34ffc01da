/*
 * Carries the contract's calls over two bus connections: one makes the instance and hears its
 * notices, the other sends the method calls. Create first has to learn the instance's path and the
 * service's connections from the manager. After that the contract methods pass their texts as
 * UTF-8 through Invoke, which returns the service's HRESULT or one made from the bus failure.
 */
#include "update/service/lib/RenovoClient.h"

#include "platform/text/Text.h"

namespace vexo::renovo {

namespace {

std::unique_ptr<ipc::Bus> Open(const std::string& address) {
  return address.empty() ? ipc::Bus::System() : ipc::Bus::AtAddress(address);
}

// Only for calls that brought no answer from the service; an HRESULT the service returned itself
// does not pass through here.
HRESULT Failure(const ipc::CallResult& r) {
  switch (r.status) {
    case ipc::CallStatus::Ok:
      return S_OK;
    case ipc::CallStatus::NoService:
    case ipc::CallStatus::Disconnected:
      return RPC_S_SERVER_UNAVAILABLE;
    case ipc::CallStatus::Refused:
      return r.error.find("AccessDenied") != std::string::npos ? E_ACCESSDENIED : E_FAIL;
    default:
      return E_FAIL;
  }
}

}  // namespace

std::unique_ptr<CRenovoClient> CRenovoClient::Create(const std::string& address, IRenovoReceive& sink, HRESULT& hr,
                                                     std::chrono::milliseconds timeout) {
  std::unique_ptr<CRenovoClient> client(new CRenovoClient());
  client->m_timeout = timeout;
  client->m_signals = Open(address);
  client->m_calls = Open(address);
  // This is the result when either connection could not be opened; later steps overwrite it.
  hr = RPC_S_SERVER_UNAVAILABLE;
  if (!client->m_signals || !client->m_calls) return nullptr;
  // Made from the connection that hears it: the service sends this instance's notices there.
  const auto r = client->m_signals->Call(bus::kName, bus::kManagerPath, bus::kManagerInterface, "CreateInstance", {},
                                         "sss", timeout);
  if (r.status != ipc::CallStatus::Ok) {
    hr = Failure(r);
    return nullptr;
  }
  // From here on the path is set, so a failing return below also sends Release from the
  // destructor. The returns above leave it empty and send nothing.
  client->m_path = std::get<std::string>(r.values[0]);
  const std::string emitter = std::get<std::string>(r.values[1]);
  // The instance lives in that process: calls to it never start another.
  client->m_service = std::get<std::string>(r.values[2]);
  // The handler holds a reference to the sink and nothing of the client; the HRESULT the sink
  // returns is dropped.
  client->m_subscription = client->m_signals->Subscribe(
      emitter, client->m_path, bus::kReceiveInterface, "Notification", "uus", [&sink](const ipc::Values& v) {
        sink.Notification(std::get<std::uint32_t>(v[0]), std::get<std::uint32_t>(v[1]),
                          FromUtf8(std::get<std::string>(v[2])));
      });
  if (!client->m_subscription) {
    hr = E_FAIL;
    return nullptr;
  }
  hr = S_OK;
  return client;
}

CRenovoClient::~CRenovoClient() {
  // A set path implies that m_calls exists, since Create opens both connections first. The result
  // is ignored. The subscription ends only afterwards, so the sink may still be called while
  // Release is under way.
  if (!m_path.empty()) Invoke("Release", {});
  m_subscription.reset();
}

HRESULT CRenovoClient::Invoke(const char* method, const ipc::Values& in, std::wstring* text) {
  const auto r = m_calls->Call(m_service, m_path, bus::kInstanceInterface, method, in, text ? "is" : "i", m_timeout);
  // On a bus failure the caller's text stays as it was. Once the service has answered, the text is
  // written even if the HRESULT beside it is a failure.
  if (r.status != ipc::CallStatus::Ok) return Failure(r);
  if (text) *text = FromUtf8(std::get<std::string>(r.values[1]));
  return std::get<std::int32_t>(r.values[0]);
}

HRESULT CRenovoClient::Application(const std::wstring& szName) { return Invoke("Application", {ToUtf8(szName)}); }
HRESULT CRenovoClient::GetConfig(std::wstring& pszConfig) { return Invoke("GetConfig", {}, &pszConfig); }
HRESULT CRenovoClient::SetConfig(const std::wstring& szConfig) { return Invoke("SetConfig", {ToUtf8(szConfig)}); }
HRESULT CRenovoClient::StartUpdate(const std::wstring& szDefineXML, const std::wstring& szRootPath) {
  return Invoke("StartUpdate", {ToUtf8(szDefineXML), ToUtf8(szRootPath)});
}
HRESULT CRenovoClient::Glossan(const std::wstring& szLanguage, const std::wstring& szRootPath) {
  return Invoke("Glossan", {ToUtf8(szLanguage), ToUtf8(szRootPath)});
}
HRESULT CRenovoClient::StartCheck(const std::wstring& szDefineXML, const std::wstring& szRootPath) {
  return Invoke("StartCheck", {ToUtf8(szDefineXML), ToUtf8(szRootPath)});
}
HRESULT CRenovoClient::GetUpdates(const std::wstring& szRootPath, std::wstring& pszUpdates) {
  return Invoke("GetUpdates", {ToUtf8(szRootPath)}, &pszUpdates);
}
// The date travels as a double, not as text: 2.5 is noon on 1 January 1900.
HRESULT CRenovoClient::RollbackUpdate(const std::wstring& szRootPath, double aDateUpdate) {
  return Invoke("RollbackUpdate", {ToUtf8(szRootPath), aDateUpdate});
}
HRESULT CRenovoClient::EraseUpdate(const std::wstring& szRootPath, double aDateUpdate) {
  return Invoke("EraseUpdate", {ToUtf8(szRootPath), aDateUpdate});
}

}  // namespace vexo::renovo
