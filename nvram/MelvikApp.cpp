/*
 * Takes the tool from its command line to an open road to the unit, and stops that road again.
 * InitInstance must succeed first: it fills m_line, m_start and the keys that StartRoad then
 * reads. StartRoad keeps the boxes and hooks in m_roads, and a road that opens leaves its sender
 * in m_send. The links share m_queue and m_dialog, where posts wait until a dialog is set as the
 * target.
 */
#include "nvram/MelvikApp.h"

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/CloudHost.h"
#include "nvram/GuestKey.h"
#include "nvram/NvramSendV7.h"
#include "platform/files/AtomicFile.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace vexo::nvram {

bool LoadPelmora(const std::filesystem::path& file, const ModuleVersion& program,
                 const std::function<void(const std::wstring&)>& box) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;  // no language file: the own texts
  const auto bytes = ReadWholeFile(file);
  const LangLibFile lib =
      bytes ? ReadLangLib(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
            : LangLibFile{};
  std::wstring complaint;
  // The stamp is checked first because the version comparison needs it, and an old file is
  // reported as old even if its table failed to load too. With program 5.2, a file stamped 5.1 is
  // refused and one stamped 5.2 or 6.0 passes this check.
  if (!bytes || lib.status == LangLibFile::Status::kNoStamp)
    complaint = L"GetFileVersionInfo " + file.wstring();
  else if (MajorMinorStamp(lib.version) < MajorMinorStamp(program))
    complaint = L"Version of Pelmora.dll is bad";
  else if (lib.status != LangLibFile::Status::kOk)
    complaint = L"LoadLibrary " + file.wstring();
  if (!complaint.empty()) {
    if (box) box(complaint);
    return false;
  }
  SetResourceModule(std::make_shared<const StringTable>(lib.table));
  return true;
}

bool CMelvikApp::InitInstance(const std::vector<std::wstring>& args, std::istream& input,
                              const Setup& setup) {
  LoadPelmora(setup.programDir / "Pelmora", setup.version, setup.box);
  m_log.Open(setup.logFolder);  // without it the tool runs unlogged
  const auto stop = [&](const std::wstring& text) {
    if (setup.stopBox) setup.stopBox(text);
    return false;
  };
  CMelvikLineInfo info;
  // All switches are parsed before any input is read, since they decide which lines are expected.
  // With "-i3 -k5000 -h -p" the first line is the tool key, the second the link key and the third
  // the password.
  for (const std::wstring& a : args) info.ParseParam(a);
  m_line = info.m_line;
  // The console's key is the input's first line; the secrets follow. Read before any thread.
  if (m_line.lift > 0) m_toolKey = ReadToolKeyLine(input);
  TakeSecrets(m_line, [&input]() -> std::optional<std::wstring> {
    std::string line;
    if (!std::getline(input, line)) return std::nullopt;
    // A line ended by CR LF keeps its CR after getline, and it would become part of the secret. An
    // empty line still counts as a line; only the end of the input gives none.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return FromUtf8(line);
  });
  m_access = m_line.access;
  m_start = ChooseMelvikStart(m_line, m_toolKey.has_value());
  if (!m_start.error.empty()) return stop(m_start.error);
  try {
    m_guestKey = GuestKey(CloudGuestValue());
  } catch (const ErrorXML& e) {
    // Only the cloud road needs it.
    if (m_start.mode == MelvikMode::Cloud) return stop(e.Text());
  }
  return true;
}

// The lock is held during the target's Post, so SetTarget(nullptr) waits for a running post and
// the dialog can go away after it returns. The target must not call back into this object from
// Post, because the mutex is not recursive.
void DialogPost::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::lock_guard lock(m_mutex);
  if (m_target)
    m_target->Post(message, wParam, lParam);
  else if (!m_gone)
    m_held.push_back({message, wParam, lParam});
}

void DialogPost::SetTarget(IMessageSink* target) {
  std::lock_guard lock(m_mutex);
  m_target = target;
  m_gone = !target;
  if (!m_target) return m_held.clear();
  // The waiting posts go out under the same lock, so a link thread's new post cannot overtake
  // them.
  for (const Held& h : m_held) m_target->Post(h.message, h.wParam, h.lParam);
  m_held.clear();
}

// The result is false in every case, so a caller can show the reason and end in one return. The
// boxes come from m_roads, so before MakeLinkObject nothing is shown.
bool CMelvikApp::Fail(const std::wstring& text, bool stop) {
  const auto& show = stop ? m_roads.stopBox : m_roads.box;
  if (show) show(text);
  return false;
}

void CMelvikApp::MakeLinkObject(const Roads& roads) {
  m_roads = roads;
  // A later call replaces m_roads but keeps the existing link object and its component factory.
  if (m_pult) return;
  const MelvikStart& s = m_start;
  m_pult = std::make_unique<CMelvikPult>(s.subnet, s.um, s.slot, s.dev, m_queue, m_dialog);
  if (roads.comm) m_pult->SetCommFactory(roads.comm);
}

SockAddrV4 CMelvikApp::DirectAddress(const std::wstring& ip, int port) {
  const IPv4Bytes b = IPv4FromText(ip);
  return SockAddrV4::FromOctets(b[0], b[1], b[2], b[3], static_cast<std::uint16_t>(port));
}

bool CMelvikApp::StartRoad(const Roads& roads) {
  MakeLinkObject(roads);
  const MelvikStart& s = m_start;
  switch (s.mode) {
    case MelvikMode::Console:
      m_linkMode = 0;
      // This must come before ConnectComm, which chooses the tool link by the lift set here.
      // ChooseMelvikStart has already refused a console start without a key.
      m_pult->SetConsole(static_cast<std::uint32_t>(m_line.lift),
                         static_cast<std::uint16_t>(m_line.consolePort), m_toolKey.value_or(ToolKey{}),
                         roads.report);
      // A tool link that cannot start leaves the read to end with "no link".
      if (!m_pult->ConnectComm()) Put(m_pult->LastError());
      m_send = std::make_unique<NvramSendPult>(*m_pult, *this, roads.box);
      return true;
    case MelvikMode::Address:
      m_linkMode = 0;
      // Unlike on the console road, a failed connection ends the start here, and no sender is
      // made.
      if (!m_pult->ConnectComm()) {
        Put(m_pult->LastError());
        return Fail(L"Подключение не удалось", false);
      }
      m_send = std::make_unique<NvramSendPult>(*m_pult, *this, roads.box);
      return true;
    case MelvikMode::Direct:
      return SetupDirect(m_line.ident, DirectAddress(m_line.ip, m_line.port), CLinkKey::FromHex(m_line.key));
    case MelvikMode::Cloud:
      return SetupCloud(m_line.ident, CLinkKey::FromHex(m_line.key));
    case MelvikMode::Dialog:
      break;
  }
  return true;
}

bool CMelvikApp::ResolveCloudHost() {
  m_cloudAddresses.clear();
  m_cloudIndex = 0;
  const std::wstring host = m_roads.cloudHost.empty() ? CloudHostSetting() : m_roads.cloudHost;
  try {
    m_cloudAddresses =
        m_roads.resolve ? m_roads.resolve(host) : ResolveCloudAddresses(host, kCloudRelayPortV7);
  } catch (const ErrorXML& e) {
    m_cloudAddresses.clear();
    return Fail(e.Text(), false);
  }
  // A lookup that succeeds with no addresses is a failure too; there is no resolver text then, so
  // the box names the host.
  if (m_cloudAddresses.empty()) return Fail(host, false);
  return true;
}

bool CMelvikApp::SetupDirect(std::int64_t ident, const SockAddrV4& unit, const CLinkKey& linkKey) {
  // The order matters: the old threads stop first, then the old sender goes, because its callback
  // reaches the link through m_v7, which is replaced next. If the set-up fails, m_send stays
  // empty.
  StopRoad();
  m_send.reset();
  m_v7 = std::make_unique<MelvikV7Link>(m_queue, m_dialog);
  if (!m_v7->SetupDirect(ident, unit, linkKey)) return Fail(GetResString(kStrWrongIdent), true);
  return StartV7(2);
}

bool CMelvikApp::StartV7(int linkMode) {
  m_linkMode = linkMode;
  try {
    m_v7->Start();
  } catch (const ErrorXML& e) {
    return Fail(FormatWinError(e.Text(), e.Code()), true);
  }
  // The callback looks up m_v7 at each send, so the link must outlive the sender's use. At
  // destruction this holds because m_send is declared after m_v7 and goes first.
  m_send = std::make_unique<NvramSendV7>([this](const CPackV7& f) { return m_v7->Sender().Put(f); },
                                         m_v7->Receiver().Own(), m_v7->Sender().Remote());
  return true;
}

bool CMelvikApp::SetupCloud(std::int64_t ident, const CLinkKey& unitKey) {
  StopRoad();
  m_send.reset();
  // A failed lookup sets up no link: a relay at address 0 would swallow every frame.
  if (!ResolveCloudHost()) return false;
  SockAddrV4 relay = m_cloudAddresses[m_cloudIndex];
  // Only the host part of the resolved address is kept; the port is set to the relay's whatever
  // the resolver returned.
  relay = SockAddrV4::FromHostOrder(relay.HostOrder(), kCloudRelayPortV7);
  m_v7 = std::make_unique<MelvikV7Link>(m_queue, m_dialog);
  if (!m_v7->SetupCloud(ident, relay, CLinkKey{m_guestKey}, unitKey))
    return Fail(GetResString(kStrWrongIdent), true);
  return StartV7(1);
}

// Either link may be absent, as on the first set-up. The objects stay in place, only stopped; a
// following set-up replaces m_v7.
void CMelvikApp::StopRoad() {
  if (m_v7) m_v7->Stop();
  if (m_pult) m_pult->Disconnect();
}

// Only the log's closing line is written here; the link threads are ended by StopRoad.
void CMelvikApp::ExitInstance() { m_log.Put(L"Stop"); }

}  // namespace vexo::nvram
