// The root's connection to the dispatch server on this computer and the failure rule of its calls.
#include "common/link/dsp/dbus/VEXODspBus.h"
#include "console/model/Root.h"

namespace {

// The result of a call that could not be made: no server object.
constexpr vexo::HRESULT kNotConnected = static_cast<vexo::HRESULT>(0x800401FDu);   // CO_E_OBJNOTCONNECTED
constexpr vexo::HRESULT kNoSinkTargets = static_cast<vexo::HRESULT>(0x80004003u);  // E_POINTER
// Mode bits of Connect2's answer: another administrator is connected.
constexpr std::uint32_t kModeOtherAdmin = 0x100 | 0x200;

vexo::HRESULT CreateOnSessionBus(std::shared_ptr<IVEXODsp>& out) {
  std::unique_ptr<IVEXODsp> created;
  const vexo::HRESULT hr = CoCreateVEXODsp(created);
  out = std::move(created);
  return hr;
}

}  // namespace

void CRoot::SetServerLink(ServerLink link) {
  m_asyncCall.reset();
  m_link = std::move(link);
  if (!m_link.create) m_link.create = CreateOnSessionBus;
  auto pump = m_link.pump ? m_link.pump : std::make_shared<vexo::BlockingPump>();
  m_asyncCall = std::make_unique<vexo::AsyncCall>(
      std::move(pump), [this](const CDispMsg& request, CDispMsg& reply) { AsyncProc(request, reply); },
      [this](const ErrorXML& e) { Shell().PutErr(e.Text(), e.Code(), true); });
}

std::shared_ptr<IVEXODsp> CRoot::Server() {
  std::lock_guard lock(m_serverLock);
  return m_pIVEXODsp;
}

void CRoot::SetClosing(bool closing) { m_serverState.SetClosing(closing); }

CSendDisp& CRoot::RemoteSender() { return m_sender; }

IVEXODsp::Connection CRoot::ConnectServer(bool startUp) {
  {
    // The old object goes first; with it go its sink's exported callbacks.
    std::lock_guard lock(m_serverLock);
    m_pIVEXODsp.reset();
  }
  std::shared_ptr<IVEXODsp> server;
  const auto create = m_link.create ? m_link.create : CreateOnSessionBus;
  vexo::HRESULT hr = create(server);
  if (hr < 0 || !server) throw ErrorXML(kCoCreateFailure, static_cast<std::uint32_t>(hr));
  if (!m_link.queue || !m_link.tools || !m_link.toolPort || !m_link.gui)
    throw ErrorXML(L"CComObject<CReceive>::CreateInstance", static_cast<std::uint32_t>(kNoSinkTargets));
  auto sink = std::make_shared<CReceive>(
      vexo::ReceiveTargets{m_link.queue, m_link.tools, m_link.toolPort, &m_serverState, m_link.gui});
  {
    std::lock_guard lock(m_serverLock);
    m_pIVEXODsp = server;
    m_sink = sink;
  }
  std::uint32_t cookie = 0;
  hr = server->Advise(sink, cookie);
  if (hr < 0) throw ErrorXML(L"AtlAdvise", static_cast<std::uint32_t>(hr));
  m_adviseCookie = cookie;

  m_serverState.ClearRights();
  IVEXODsp::Connection c;
  hr = server->Connect2(L"Zarvo", m_userName, m_password, m_profileName, c);
  m_serverState.SetRights(c.rights);
  m_serverState.SetModeWord(c.modeWord);
  m_serverState.SetServerFeatures(c.modeWord);
  if (hr < 0) throw ErrorXML(L"m_pIVEXODsp->Connect2", static_cast<std::uint32_t>(hr));
  // Only one administrator may work with the server at a time.
  if (startUp && m_serverState.Administrator() && (c.modeWord & kModeOtherAdmin) != 0)
    throw ErrorXML(L"Уже работает другой администратор", 0);
  if (hr == vexo::S_FALSE)
    throw ErrorXML(
        m_profileName.empty() ? L"Неопознанный пользователь" : L"Неопознанный пользователь или профиль", 0);
  if (!startUp) Shell().Put(L"Reconnect to VEXODisp");
  return c;
}

vexo::HRESULT CRoot::CallServer(const wchar_t* method, bool retryEFail, const ServerCall& call) {
  auto server = Server();
  if (!server) return kNotConnected;
  vexo::HRESULT hr = call(*server);
  if (hr >= 0 || (hr == vexo::E_FAIL && !retryEFail)) return hr;
  server.reset();  // a reconnect releases the failed object while nobody holds it
  ConnectServer();
  server = Server();
  if (server) hr = call(*server);
  if (hr >= 0 || (hr == vexo::E_FAIL && !retryEFail)) return hr;
  throw ErrorXML(std::wstring(L"m_pIVEXODsp->") + method, static_cast<std::uint32_t>(hr));
}
