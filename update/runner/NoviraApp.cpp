/*
 * Runs the update runner as a set of reactions to timers, service messages and menu state. A
 * connection is opened for a run, kept alive by a timer while the service works, and dropped when
 * a message reports the end or the service stops answering. Notices reach the list through
 * CReceive, which posts a message for those that end something; OnMessage then decides between
 * showing the list and restarting. The configuration is read on each successful connection and
 * steers the schedule, the tip and the menu afterwards.
 */
#include "update/runner/NoviraApp.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/time/LocalTime.h"
#include "platform/version/Version.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {
namespace {

class SystemClock final : public INoviraClock {
 public:
  OleDate Now() override { return LocalOleDateExact(std::chrono::system_clock::now()); }
  // The mask keeps the result between 0 and 32767. Drawing a number changes the engine, hence the
  // lock.
  int Rand() override {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_random() & 0x7FFF);
  }

 private:
  std::mutex m_lock;
  std::minstd_rand m_random{static_cast<std::uint32_t>(std::time(nullptr))};
};

}  // namespace

INoviraClock& SystemNoviraClock() {
  static SystemClock clock;
  return clock;
}

HRESULT CReceive::Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) {
  // Stored before the message is posted, so whoever handles the message finds the notice in the
  // list.
  m_list.Append({Cod, Option, aDescription, m_clock.Now()});
  std::uint32_t message = 0;
  switch (Cod) {
    case renovo::nfComplete:
      message = kMsgComplete;
      break;
    case renovo::nfShutdown:
      message = kMsgShutdown;
      break;
    case renovo::nfCheckComplete:
      message = kMsgCheckComplete;
      break;
    case renovo::nfRollbackComplete:
      message = kMsgRollbackComplete;
      break;
    case renovo::nfEraseComplete:
      message = kMsgEraseComplete;
      break;
    default:
      break;  // copying, replacing and errors are only kept
  }
  if (message) m_frame.Post(message, 0, 0);
  return renovo::S_OK;
}

CNoviraApp::CNoviraApp(NoviraSetup setup, INoviraFrame& frame, IMessageSink& post, INoviraClock& clock)
    : m_setup(std::move(setup)), m_frame(frame), m_clock(clock), m_sink(m_notices, post, clock) {}

// Released explicitly, before the members are destroyed, because the service's notices go to
// m_sink and from there into m_notices.
CNoviraApp::~CNoviraApp() { m_pIRenovo.reset(); }

bool CNoviraApp::InitInstance(std::chrono::milliseconds settle) {
  if (!ParseCommandLine()) return false;
  std::this_thread::sleep_for(settle);
  Start();
  return true;
}

bool CNoviraApp::ParseCommandLine() {
  m_line = CNoviraLineInfo::Parse(m_setup.args);
  // A bad hour is replaced and noted, and the start goes on. A missing definition or product name
  // ends it.
  if (m_line.m_nHourStart < 0 || m_line.m_nHourStart > 23) {
    m_line.m_nHourStart = CNoviraLineInfo::kDefaultHour;
    Note(renovo::LoadResText(2008));
  }
  if (m_line.m_strDefineXML.empty()) {
    m_frame.MessageBox(renovo::LoadResText(2009));
    return false;
  }
  if (m_line.m_strNameSoft.empty()) {
    m_frame.MessageBox(renovo::LoadResText(2010));
    return false;
  }
  return true;
}

void CNoviraApp::Start() {
  // Connects just to read the configuration. This comes before Schedule, which takes its hour from
  // there.
  if (Connect()) Disconnect();
  Schedule();
  ShowIdleTip();
  if (m_line.m_bShowList) {
    m_notices.Load(m_setup.saveList, m_clock.Now());
    if (m_notices.Count() > 0) ShowMessageList();
  }
}

std::optional<CNoviraApp::StepFailure> CNoviraApp::ConnectSteps() {
  Disconnect();
  HRESULT hr = renovo::E_FAIL;
  auto instance = m_setup.connect(m_sink, hr);
  // A missing instance counts as a failure even if hr says otherwise; E_FAIL then stands in, so
  // the caller gets a negative code.
  if (!instance) return StepFailure{L"CoCreateInstance", hr < 0 ? hr : renovo::E_FAIL};
  if ((hr = instance->Application(kApplication)) < 0) return StepFailure{L"m_pIRenovo->Application", hr};
  std::wstring text;
  if ((hr = instance->GetConfig(text)) < 0) return StepFailure{L"m_pIRenovo->GetConfig", hr};
  m_cfg = std::make_unique<renovo::CUpdateCFG>();
  try {
    m_cfg->XMLCreate();
    m_cfg->XMLLoadText(text);
  } catch (const renovo::ErrorUPD& e) {
    return StepFailure{e.Text(), e.Code()};
  }
  if (m_cfg->HourStart < 0 || m_cfg->HourStart > 23) m_cfg->HourStart = m_line.m_nHourStart;
  // Handed over only after all steps have succeeded. On an earlier return the local instance is
  // released and m_pIRenovo stays empty.
  m_pIRenovo = std::move(instance);
  m_frame.SetTimer(kTimerKeepAlive, kKeepAlive);
  // Whoever reaches the service ends a wait for its return.
  m_frame.KillTimer(kTimerReconnect);
  m_reconnecting = false;
  m_backoff.Reset();
  return std::nullopt;
}

// Reports a failure to the user and the list. Reconnect calls ConnectSteps directly instead, so
// its repeated attempts stay silent.
bool CNoviraApp::Connect() {
  const auto failure = ConnectSteps();
  if (!failure) return true;
  Disconnect();
  Fail(failure->step, failure->hr);
  return false;
}

void CNoviraApp::Disconnect() {
  if (!m_pIRenovo) return;
  m_frame.KillTimer(kTimerKeepAlive);
  m_pIRenovo.reset();
}

std::wstring CNoviraApp::RootPath() const { return glossan::ClientRootPath(m_setup.programFolder); }

int CNoviraApp::StartHour() const {
  return m_cfg->HourStart >= 0 && m_cfg->HourStart <= 23 ? m_cfg->HourStart : m_line.m_nHourStart;
}

std::wstring CNoviraApp::Tip(std::uint32_t id) const {
  const std::wstring pattern = renovo::LoadResText(id);
  std::wstring text =
      id == 2001 ? Format(pattern, m_line.m_strNameSoft, StartHour()) : Format(pattern, m_line.m_strNameSoft);
  text += L"\r\n(" + m_setup.programFolder + L")";
  // The folder stands last, so a tip that is too long loses the end of the folder first.
  if (text.size() > kTipMax) text.resize(kTipMax);
  return text;
}

void CNoviraApp::Fail(const std::wstring& text, HRESULT hr) {
  const std::wstring message = FormatWinError(text, static_cast<std::uint32_t>(hr));
  m_frame.MessageBox(message);
  Note(message);
}

void CNoviraApp::Note(const std::wstring& text) { m_notices.Append({0, 0, text, m_clock.Now()}); }

void CNoviraApp::Schedule() {
  const int minute = RunMinute(m_clock.Rand());
  m_frame.SetTimer(kTimerSchedule, FirstRunDelay(m_clock.Now(), StartHour(), minute));
}

void CNoviraApp::Reschedule() {
  const int minute = RunMinute(m_clock.Rand());
  m_frame.SetTimer(kTimerSchedule, NextRunDelay(m_clock.Now(), StartHour(), minute));
}

void CNoviraApp::Run(bool update) {
  if (!Connect()) {
    SetTip(update ? 2003 : 2020, TrayIcon::kError);
    return;
  }
  Note(renovo::LoadResText(update ? cmd::kUpdate : cmd::kCheck));
  // Taken after the note above and before the request, so the later search covers just what
  // arrives from this update on. A check leaves the mark alone.
  if (update) m_runStart = m_notices.Count();
  const HRESULT hr = update ? m_pIRenovo->StartUpdate(m_line.m_strDefineXML, RootPath())
                            : m_pIRenovo->StartCheck(m_line.m_strDefineXML, RootPath());
  if (hr < 0) {
    Disconnect();
    Fail(renovo::LoadResText(update ? 2007 : 2019), hr);
    return;
  }
  // The connection stays open here; the message that ends the run closes it through ShowIdleTip.
  SetTip(update ? 2002 : 2012, TrayIcon::kWorking);
}

void CNoviraApp::DoUpdate() { Run(true); }
void CNoviraApp::DoCheck() { Run(false); }

void CNoviraApp::ShowIdleTip() {
  Disconnect();
  SetTip(m_cfg->ManualOnly ? 2015 : 2001, TrayIcon::kIdle);
}

void CNoviraApp::RestartSelf() {
  // Saved before the new process starts, since that process loads the list when it sees the
  // switch.
  m_notices.Save(m_setup.saveList);
  std::vector<std::string> args = m_setup.args;
  // The switch once: a restart of a restarted runner must not grow its command line.
  if (std::none_of(args.begin(), args.end(), IsShowListSwitch)) args.push_back("-l");
  m_frame.StartProgram(m_setup.programPath, args);
  m_frame.Close();
}

void CNoviraApp::KeepAlive() {
  if (!m_pIRenovo) return;
  // Repeating Application serves as the probe: a negative result means that the service no longer
  // answers.
  const HRESULT hr = m_pIRenovo->Application(kApplication);
  if (hr >= 0) return;
  // The service is gone: wait for it with growing pauses rather than restart into the outage.
  Disconnect();
  m_frame.SetTip(Tip(2003), TrayIcon::kError);
  m_reconnecting = true;
  m_frame.SetTimer(kTimerReconnect, m_backoff.Next());
  m_frame.MessageBox(FormatWinError(L"Error connect to Renovo", static_cast<std::uint32_t>(hr)));
}

void CNoviraApp::Reconnect() {
  m_frame.KillTimer(kTimerReconnect);
  // A tick may still arrive after another path has connected and cleared the flag; it must not
  // disturb that connection.
  if (!m_reconnecting) return;
  // A value here is a failure, so this branch arms the timer again with the next pause.
  if (ConnectSteps()) {
    Disconnect();
    m_frame.SetTimer(kTimerReconnect, m_backoff.Next());
    return;
  }
  // Back as a fresh start would be: the configuration read anew, idle.
  Disconnect();
  ShowIdleTip();
}

void CNoviraApp::OnTimer(int id) {
  switch (id) {
    case kTimerSchedule:
      m_frame.KillTimer(kTimerSchedule);
      if (!m_cfg->ManualOnly) DoUpdate();
      // Comes after the update because connecting may have brought a new start hour.
      Reschedule();
      break;
    case kTimerKeepAlive:
      KeepAlive();
      break;
    case kTimerReconnect:
      Reconnect();
      break;
    default:
      break;
  }
}

void CNoviraApp::OnMessage(std::uint32_t message) {
  switch (message) {
    case kMsgComplete:
    case kMsgRollbackComplete:
      ShowIdleTip();
      // Replaced files are recognised by their names in the notices since m_runStart. If the
      // runner's own program is among them it restarts, otherwise the list is shown.
      if (m_notices.Mentions(m_runStart, kNotifierFile)) m_frame.BroadcastRestartNotification();
      if (m_notices.Mentions(m_runStart, m_setup.programPath.filename().wstring()))
        RestartSelf();
      else
        ShowMessageList();
      break;
    case kMsgShutdown:
      ShowIdleTip();
      break;
    case kMsgCheckComplete:
    case kMsgEraseComplete:
      ShowIdleTip();
      ShowMessageList();
      break;
    default:
      break;
  }
}

std::vector<MenuItem> CNoviraApp::Menu() const {
  const std::wstring soft = L" " + m_line.m_strNameSoft;
  const bool connected = Connected();
  const bool any = m_notices.Count() > 0;
  // Connected, the default is the messages if there are some, else the about box. Disconnected, it
  // is the update, or the check where updates are disabled.
  const std::uint32_t byDefault =
      connected ? (any ? cmd::kMessages : cmd::kAbout) : (m_cfg->DisableUpdate ? cmd::kCheck : cmd::kUpdate);
  std::vector<MenuItem> items;
  const auto add = [&](std::uint32_t id, bool named) {
    items.push_back({id, renovo::LoadResText(id) + (named ? soft : L""), id == byDefault});
  };
  // While connected, the entries for checking, updating and exit are left out, so a run cannot be
  // started twice or abandoned from the menu.
  if (!connected) {
    add(cmd::kCheck, true);
    if (!m_cfg->DisableUpdate) add(cmd::kUpdate, true);
    items.push_back({});
    if (any) add(cmd::kMessages, true);
    add(cmd::kUpdates, false);
  }
  items.push_back({});
  add(cmd::kParams, false);
  add(cmd::kAbout, false);
  if (!connected) {
    items.push_back({});
    add(cmd::kExit, true);
  }
  return items;
}

std::wstring AboutVersion() {
  const ModuleVersion v = ProgramVersion();
  return Format(L"v%d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
}

}  // namespace vexo::novira
