/*
 * Carries the calls of a start or reload to the program's windows, whichever thread they come
 * from. Questions, the reconnect dialog, disconnect, work start and the keep-alive stop go through
 * RunOnGui and block the caller. Information boxes are just posted from a worker, and the caller
 * keeps a number for them. ShowInfo and HideInfo run on the GUI thread and share m_infos and
 * m_closedEarly, which therefore need no lock.
 */
#include "console/app/ProgramStartShell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <memory>

#include "console/model/JourRecord.h"
#include "console/shell/AppServices.h"
#include "console/shell/ShellPorts.h"
#include "console/shell/ZarvoApp.h"
#include "console/app/dialogs/GuiHandover.h"
#include "console/app/dialogs/InfoMsg.h"

ProgramStartShell::ProgramStartShell(Parts parts) : m_parts(std::move(parts)) {}

ProgramStartShell::~ProgramStartShell() {
  // A box may be destroyed before the shell, which leaves its QPointer null; deleteLater lets one
  // still open finish the event it is handling.
  for (auto& [handle, box] : m_infos) {
    if (box) box->deleteLater();
  }
}

bool ProgramStartShell::Aborted() const { return m_parts.abort->load(); }

bool ProgramStartShell::OnGuiThread() const { return QThread::currentThread() == thread(); }

void ProgramStartShell::Post(std::function<void()> work) {
  // Queued on this object, the work runs from the GUI thread's event loop after the caller has
  // gone on, and Qt drops it if the shell is destroyed first.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool ProgramStartShell::RunOnGui(std::function<void()> work) {
  return vexo::RunOnGuiThread(*this, std::move(work), *m_parts.abort);
}

vexo::StartShell::Answer ProgramStartShell::Ask(const std::wstring& text) {
  // The answer is written on the GUI thread and read here only after the hand-over finished.
  auto answer = std::make_shared<Answer>(Answer::Cancel);
  // The lambda holds its own share of the answer, so its write does not depend on this stack
  // frame. An abort gives Cancel.
  if (!RunOnGui([this, answer, text] { *answer = m_parts.windows->Ask(text); })) return Answer::Cancel;
  return *answer;
}

void ProgramStartShell::RunReconnect(const std::wstring& text) {
  RunOnGui([this, text] { m_parts.windows->RunReconnect(text); });
}

std::uint64_t ProgramStartShell::OpenInfo(const std::wstring& text, bool red, int seconds) {
  // The number is taken before the box exists, so a worker can hand it to CloseInfo at once.
  const std::uint64_t handle = m_nextInfo.fetch_add(1);
  if (OnGuiThread()) {
    ShowInfo(handle, text, red, seconds);
  } else {
    Post([this, handle, text, red, seconds] { ShowInfo(handle, text, red, seconds); });
  }
  return handle;
}

void ProgramStartShell::CloseInfo(std::uint64_t handle) {
  if (OnGuiThread()) {
    HideInfo(handle);
  } else {
    Post([this, handle] { HideInfo(handle); });
  }
}

void ProgramStartShell::ShowInfo(std::uint64_t handle, const std::wstring& text, bool red, int seconds) {
  // A close that overtook the posted opening left its number here; erasing it uses it up and skips
  // the box.
  if (m_closedEarly.erase(handle) != 0) return;
  m_infos[handle] = new InfoMsg(text, red, seconds, m_parts.windows->InfoParent());
}

void ProgramStartShell::HideInfo(std::uint64_t handle) {
  const auto found = m_infos.find(handle);
  if (found == m_infos.end()) {
    // Opened from another thread, closed here before the box came up.
    m_closedEarly.insert(handle);
    return;
  }
  if (found->second) found->second->close();
  m_infos.erase(found);
}

std::size_t ProgramStartShell::OpenInfoCount() const {
  std::size_t open = 0;
  for (const auto& [handle, box] : m_infos) open += box && box->isVisible() ? 1 : 0;
  return open;
}

void ProgramStartShell::SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift,
                                  std::uint32_t status, const std::wstring& text,
                                  const CFaultBits& faultBits) {
  m_parts.event(vexo::OperatorEvent(m_parts.clock->LocalNow(), flags, cls, idLift, status, text, faultBits));
}

void ProgramStartShell::Disconnect() {
  RunOnGui([this] { m_parts.windows->Disconnect(); });
}

void ProgramStartShell::StartWork() {
  RunOnGui([this] { m_parts.windows->StartWork(); });
}

void ProgramStartShell::KillKeepAlive() {
  RunOnGui([this] { m_parts.windows->KillKeepAlive(); });
}

void ProgramStartShell::ClearJournal() { m_parts.app->m_jourFile.RemoveAll(); }

bool ProgramStartShell::StartedWithConnection() const {
  return m_parts.startedWithConnection && m_parts.startedWithConnection();
}
