/*
 * Brings up and takes down the state both tools share. InitInstance loads the language library,
 * parses the switches, opens the two logs and derives the guest key; ExitInstance or the
 * destructor takes the links and logs down again. Link threads reach the window through the atomic
 * m_main and the frame queue, so both ways out clear m_main before stopping a link, and stop the
 * logs last because the links can still log while they end. Errors go through LogError, whose
 * after-error hook quits Setrano's window or ends Flasmo's batch run.
 */
#include "tools/common/ToolApp.h"

#include <cstdlib>
#include <istream>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/errors/ErrorDisplay.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/Profile.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kStrKeyMissing = 1198;
constexpr std::size_t kIdentData = kHeaderSizeV7 + 1;

// Flasmo's two texts whose numbers the update programs' table holds already.
constexpr std::uint32_t kFlasmoKeyRules = 2100, kFlasmoAbout = 2101;

}  // namespace

// Forwards to the longer overload with "Guest" fixed and two texts left empty, so the result
// depends only on the password and the start value.
void DeriveKey4(std::span<std::uint8_t, 16> out, std::wstring_view password, const LinkKeyBytes& start) {
  ::DeriveKey4(out, L"Guest", L"", password, L"", start);
}

std::optional<UnitIdentification> ReadIdentification(const CPackV7& frame) {
  if (frame.m_kind != 4 || frame.m_subkind != 3 || frame.m_command != 0 || frame.m_commandFlag != 0)
    return std::nullopt;
  // The last byte read below is d[14], so 15 bytes must follow from kIdentData on. The signed
  // comparison makes a negative length fail as well.
  if (frame.m_len < static_cast<std::int32_t>(kIdentData + 15)) return std::nullopt;
  const std::uint8_t* d = frame.m_frame.data() + kIdentData;
  UnitIdentification u;
  u.type = d[0];
  u.subType = d[1];
  u.layout = d[10];
  u.version[0] = d[12];
  u.version[1] = d[13];
  u.version[2] = d[14];
  return u;
}

CToolApp::CToolApp(ToolKind kind) : m_kind(kind), m_sender(*this), m_receiver(*this), m_port(*this) {}

// The stops are explicit because m_main is declared last and so destroyed first, while link
// callbacks still read it. No close frames are sent on this way out.
CToolApp::~CToolApp() {
  m_main = nullptr;
  m_port.Stop();
  m_sender.StopTool(false);
  m_receiver.Stop();
  m_frames.Clear();
  if (m_mainLog) m_mainLog->Stop();
  if (m_packetLog) m_packetLog->Stop();
}

void CToolApp::Log(std::wstring_view text) {
  if (m_mainLog) m_mainLog->Put(text);
}

void CToolApp::LogError(std::wstring_view text, std::uint32_t code, bool show) {
  // In a batch run with an exit function, that function gets the formatted line instead of the log
  // and the box. Without one, the line goes to the main log, and its hook ends the process.
  if (m_kind == ToolKind::Flasmo && m_batch && m_batchExit) return m_batchExit(FormatWinError(text, code));
  if (m_mainLog) {
    m_mainLog->LogError(text, code, show);
  } else if (show) {
    vexo::ShowError(FormatWinError(text, code));
  }
}

std::wstring CToolApp::LoadStr(std::uint32_t id) {
  // These two numbers are answered before the resource lookup. 2100 asks again as 1100, which is
  // neither of the two, so the recursion ends after one step.
  if (m_kind == ToolKind::Flasmo && (id == kFlasmoKeyRules || id == kFlasmoAbout))
    return id == kFlasmoAbout ? std::wstring(L"&О Flasmo...") : LoadStr(1100);
  if (auto text = vexo::LoadResString(id)) return *text;
  Log(vexo::Format(L"No find resource %d", id));
  return vexo::Format(L"String%d", id);
}

void CToolApp::InitInstance(const StartEnv& env) {
  m_programDir = env.programDir;
  m_version = env.version;
  m_args = env.args;
  if (vexo::LoadLangLibAtLeast(m_programDir / "Quenmor", m_version) == vexo::LangLibLoad::kOlder)
    vexo::ShowError(L"Version of Quenmor.dll is bad");

  // The parser's type decides which letters count: -d, -m, -r and -w are taken only by Flasmo's.
  // The result of ParseParam is not used, so an unknown argument changes no setting.
  std::unique_ptr<CConfigLineInfo> parser =
      m_kind == ToolKind::Setrano ? std::make_unique<CConfigLineInfo>() : std::make_unique<CFlasmoLineInfo>();
  for (const auto& a : m_args) parser->ParseParam(a);
  m_line = parser->m;
  // Trimming must come before KeyOnInput: a -k followed only by blanks then counts as bare, and
  // the key is read from the input.
  m_line.address = TrimBlanks(m_line.address);
  m_line.key = TrimBlanks(m_line.key);
  m_line.p = TrimBlanks(m_line.p);
  // The main log is created further down and Log drops its text until then, so the failure is kept
  // here and written after the start line.
  bool keyMissing = false;
  if (m_line.KeyOnInput() && env.input) {
    // The console hands the key over on standard input, never on the command line.
    if (auto key = vexo::ReadToolKeyLine(*env.input))
      m_line.key = CLinkKey{*key}.ToHex();
    else
      keyMissing = true;
  }
  m_cloudHost = m_line.cloudHost;
  const vexo::ProfileStore machine = vexo::ProfileStore::Open(vexo::Hive::Machine);
  // The machine setting counts only when -c named no host; with neither, the host stays empty.
  if (m_cloudHost.empty()) m_cloudHost = machine.GetText(kCloudProfileKey, kCloudHostValue).value_or(L"");

  const bool setrano = m_kind == ToolKind::Setrano;
  const auto packets = env.dataDir / (setrano ? "LogCfg" : "LogProg");
  const auto bad = env.dataDir / (setrano ? "BadCfg" : "BadProg");
  std::error_code ec;
  std::filesystem::create_directories(packets, ec);
  std::filesystem::create_directories(bad, ec);
  if (setrano) std::filesystem::create_directories(env.dataDir / "NVRAMLU", ec);
  m_packetLog = std::make_unique<CPortLog>(packets);
  m_mainLog = std::make_unique<CBadLog>(bad);
  m_packetLog->Start();
  m_mainLog->Start();
  // Runs on the thread that logged the error. Setrano only posts the quit message, and does
  // nothing while no window is set. A batch run gives the log up to two seconds to drain, because
  // _Exit runs no destructors that could finish the writing.
  m_mainLog->SetAfterError([this](bool) {
    if (m_kind == ToolKind::Setrano) {
      if (auto* main = m_main.load()) main->Post(kMsgQuit, 0, 0);
    } else if (m_batch) {
      m_mainLog->WaitDrained(std::chrono::seconds(2));
      std::_Exit(2);
    }
  });
  const auto& v = m_version;
  const std::wstring start = vexo::Format(L"Start v%d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
  const std::wstring command = LoggedCommandLine(m_args);
  if (setrano) {
    Log(start + L" \"" + command + L"\"");
  } else {
    Log(start);
    Log(command);
  }
  if (keyMissing) Log(LoadStr(kStrKeyMissing));

  try {
    const auto startValue = machine.GetBinary(vexo::kKeysProfileKey, kGuestKeyStartValue);
    // A missing value and one that is not exactly 16 bytes long end in the same log line, and
    // m_guestKey stays empty. It also stays empty when the derivation throws, since it is assigned
    // last.
    if (startValue && startValue->size() == 16) {
      LinkKeyBytes s{};
      std::copy(startValue->begin(), startValue->end(), s.begin());
      CLinkKey guest;
      DeriveKey4(guest.m_key, Md5Hex(L""), s);
      m_guestKey = guest;
    } else {
      Log(vexo::Format(L"%s\\%s - не задан", vexo::kKeysProfileKey, kGuestKeyStartValue));
    }
  } catch (const ErrorXML& e) {
    Log(e.Text());
  }
  m_answer.Reset();
}

void CToolApp::ExitInstance() {
  m_main = nullptr;
  try {
    if (m_typConnect == kTypCom) {
      m_port.Stop();
    } else if (m_receiver.IsRunning()) {
      // The sender stops before the receiver because its close frames take the own endpoint from
      // the receiver. An ErrorXML from here is logged without a box, and the logs below are still
      // stopped.
      m_sender.StopTool(m_typConnect == kTypIp || m_typConnect == kTypCloudKey);
      m_receiver.Stop();
    }
  } catch (const ErrorXML& e) {
    if (!e.Text().empty()) LogError(e.Text(), e.Code(), false);
  }
  if (m_kind == ToolKind::Setrano) {
    vexo::AppProfile profile(L"Setrano");
    for (const wchar_t* name : {L"ChgMacAddr", L"OpenLink", L"UserDescriptor"})
      profile.WriteProfileString(L"Param", name, L"0");
  } else {
    Log(L"Stop");
  }
  if (m_mainLog) m_mainLog->Stop();
  if (m_packetLog) m_packetLog->Stop();
}

bool CToolApp::IsNewLayoutUnit() const {
  if (!m_unit) return false;
  // Type 14 counts whatever its layout, type 12 only with layout 2; a unit not yet identified
  // gives false.
  return m_unit->type == 14 || (m_unit->type == 12 && m_unit->layout == 2);
}

std::wstring CToolApp::GetUnitText() const {
  if (m_typConnect == kTypCom) return m_portName;
  return vexo::Format(L"%d.%d", static_cast<std::int32_t>(m_sender.Remote().m_ident), m_device);
}

bool CToolApp::NoteUnitFrame(const CPackV7& frame) {
  // Set for whichever frame is passed in, before it is known whether it is the identification.
  m_unitAnswered = true;
  auto id = ReadIdentification(frame);
  if (!id) return false;
  // Stored before the event is set, so whoever wakes on m_answer finds the identification in
  // place.
  m_unit = id;
  m_answer.Set();
  return true;
}
