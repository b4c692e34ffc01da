/*
 * Answers one client's calls and passes notifications to its sinks. The work methods store their
 * arguments under m_argsLock, check the root and queue a worker, which reads a copy of those
 * arguments; the quick methods do their work on the calling thread. The module's events order the
 * instances among themselves: the ready gate holds calls back while the configuration is replaced,
 * and the run lock keeps the listing of backups apart from the workers that take it. Sinks have a
 * lock of their own, which is not held while they are called.
 */
#include "update/service/RenovoMng.h"

#include <system_error>

#include "platform/text/Format.h"
#include "update/service/BackupFiles.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"
#include "update/service/lib/UpdateList.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;

// The instance must already be owned by a shared pointer, or shared_from_this throws.
void CRenovoMng::FinalConstruct() {
  m_module.WaitLock(m_module.m_ready, L"CRenovoMng::FinalConstruct");
  m_module.m_clients.Add(shared_from_this());
}

void CRenovoMng::FinalRelease() {
  if (m_module.m_shuttingDown) return;
  m_module.m_clients.Cut(this);
}

CRenovoMng::Arguments CRenovoMng::GetArguments() const {
  std::lock_guard lock(m_argsLock);
  return m_args;
}

// Both paths are made canonical before they are compared, so links and ".." are resolved and both
// must exist. With the root /opt/app, a client's "/opt/app/bin/..\" becomes "/opt/app/bin/../" and
// then /opt/app, which is admitted; /opt/app/bin is not.
bool CRenovoMng::RootAdmitted(const std::wstring& root) {
  // The clients name the root as their own folder followed by "..\".
  std::wstring path = root;
  for (auto& c : path)
    if (c == L'\\') c = L'/';
  std::error_code ec, ec2;
  const fs::path given = fs::canonical(fs::path(path), ec);
  const fs::path allowed = fs::canonical(m_module.Options().installRoot, ec2);
  if (!path.empty() && !ec && !ec2 && given == allowed) return true;
  m_module.Log().Log(L"RootPath refused: " + root);
  return false;
}

HRESULT CRenovoMng::Application(const std::wstring& szName) {
  m_module.WaitLock(m_module.m_ready, L"CRenovoMng::Application");
  m_module.WaitLock(m_module.m_lockFunc, L"LockFunc");
  {
    std::lock_guard lock(m_argsLock);
    m_args.name = szName;
  }
  m_module.Log().Log(Format(L"Connect ID=%d ", Identifier()) + szName);
  m_module.m_lockFunc.Set();
  return S_OK;
}

// On E_FAIL the caller's string is left as it was and an empty text is logged.
HRESULT CRenovoMng::GetConfig(std::wstring& pszConfig) {
  m_module.WaitLock(m_module.m_ready, L"CRenovoMng::GetConfig");
  std::wstring text;
  const HRESULT hr = m_module.ConfigText(text);
  if (hr != E_FAIL) pszConfig = text;
  m_module.Log().LogConfig(L"CRenovoMng::GetConfig: ", hr == E_FAIL ? std::wstring() : text);
  return hr;
}

HRESULT CRenovoMng::SetConfig(const std::wstring& szConfig) {
  m_module.WaitLock(m_module.m_ready, L"CRenovoMng::SetConfig");
  m_module.Log().LogConfig(L"CRenovoMng::SetConfig: ", szConfig);
  // Closes the gate so that new instances, Application and GetConfig wait until the new
  // configuration is in. It is opened again whatever result ReplaceConfig returns, as those calls
  // would otherwise stay held back.
  m_module.m_ready.Reset();
  const HRESULT hr = m_module.ReplaceConfig(szConfig);
  m_module.m_ready.Set();
  return hr;
}

// Replaces each legacy prefix wherever it occurs in the address, not only at its start. Later
// prefixes work on the result of earlier ones.
std::wstring CRenovoMng::RewriteLegacy(std::wstring address) const {
  for (const auto& prefix : m_module.Options().legacyPrefixes) {
    // An empty prefix matches at every position, so the loop below would never end.
    if (prefix.empty()) continue;
    // The search resumes behind the inserted base, which may itself contain the prefix. With "old"
    // replaced by "old2", "old/x" becomes "old2/x" and the search goes on at position 4; from 0 it
    // would match again without end.
    for (std::size_t at = address.find(prefix); at != std::wstring::npos;
         at = address.find(prefix, at + m_module.Options().serverBase.size()))
      address.replace(at, prefix.size(), m_module.Options().serverBase);
  }
  return address;
}

// Hands the workers a shared pointer to this instance along with the kind of work. S_OK means only
// that the work was queued; its outcome reaches the client through notifications.
HRESULT CRenovoMng::Queue(Work work, const wchar_t* queueText) {
  IWorkers* workers = m_module.Workers();
  if (!workers || !workers->Queue(work, shared_from_this())) {
    m_module.Log().LogError(queueText, 0);
    return E_FAIL;
  }
  return S_OK;
}

// After true the caller owns the run lock and must Set it at its end. After false it must return
// without doing so, as the end code has already been sent.
bool CRenovoMng::TakeRunLock(const wchar_t* label, std::uint32_t endCode, const std::wstring& endText) {
  if (m_module.WaitLock(m_module.m_runLock, label) == 0) return true;
  const std::wstring text = std::wstring(label) + L" - the run lock was not obtained";
  m_module.Log().LogError(text, 0);
  Fire_Notification(nfErrorUpdate, 0, text);
  Fire_Notification(endCode, 0, endText);
  return false;
}

HRESULT CRenovoMng::StartUpdate(const std::wstring& szDefineXML, const std::wstring& szRootPath) {
  std::wstring address;
  {
    std::lock_guard lock(m_argsLock);
    m_args.defineXML = RewriteLegacy(szDefineXML);
    m_args.rootPath = szRootPath;
    // MakeDownload later passes this time on as part of the download's identity.
    m_args.startTime = OleDate::Now();
    address = m_args.defineXML;
  }
  m_module.Log().Log(L"StartUpdate DefineXML=" + address + L" RootPath=" + szRootPath);
  if (!RootAdmitted(szRootPath)) return E_FAIL;
  return Queue(Work::Update, L"::QueueUserWorkItem(Update)");
}

HRESULT CRenovoMng::Glossan(const std::wstring& szLanguage, const std::wstring& szRootPath) {
  {
    std::lock_guard lock(m_argsLock);
    m_args.language = szLanguage;
    m_args.rootPath = szRootPath;
  }
  m_module.Log().Log(L"Glossan Language=" + szLanguage + L" RootPath=" + szRootPath);
  if (!RootAdmitted(szRootPath)) return E_FAIL;
  // A language that cannot be stored is only logged; the switch is still queued and works from the
  // language kept in the arguments.
  if (!WriteLanguage(szLanguage)) m_module.Log().LogError(L"WriteLanguage", -1);
  return Queue(Work::Language, L"::QueueUserWorkItem(Language)");
}

HRESULT CRenovoMng::StartCheck(const std::wstring& szDefineXML, const std::wstring& szRootPath) {
  std::wstring address;
  {
    std::lock_guard lock(m_argsLock);
    m_args.defineXML = RewriteLegacy(szDefineXML);
    m_args.rootPath = szRootPath;
    address = m_args.defineXML;
  }
  m_module.Log().Log(L"StartCheck DefineXML=" + address + L" RootPath=" + szRootPath);
  if (!RootAdmitted(szRootPath)) return E_FAIL;
  return Queue(Work::CheckUpdate, L"::QueueUserWorkItem(CheckUpdate)");
}

// Lists the backups on the calling thread, under the run lock. Only a refused root gives E_FAIL:
// when the lock is not obtained or the listing fails, the client gets S_OK with an empty text.
HRESULT CRenovoMng::GetUpdates(const std::wstring& szRootPath, std::wstring& pszUpdates) {
  {
    std::lock_guard lock(m_argsLock);
    m_args.rootPath = szRootPath;
  }
  m_module.Log().Log(L"GetUpdates RootPath=" + szRootPath);
  pszUpdates.clear();
  if (!RootAdmitted(szRootPath)) return E_FAIL;
  if (m_module.WaitLock(m_module.m_runLock, L"CRenovoMng::CheckUpdate") != 0) {
    m_module.Log().Log(L"GetUpdates blocked");
    return S_OK;
  }
  std::wstring text;
  try {
    CUpdateList list;
    renovo::CRenovoMng(fs::canonical(m_module.Options().installRoot), m_module.Log()).ListBackups(list);
    text = list.GetXML();
  } catch (const ErrorUPD& e) {
    m_module.Log().LogError(e.Text(), e.Code());
  } catch (const fs::filesystem_error& e) {
    m_module.Log().LogError(L"GetUpdates", e.code().value());
  }
  m_module.Log().Log(L"CRenovoMng::::GetUpdates: " + text);
  // Both handlers above lead here, so a failed listing gives the run lock back as well.
  m_module.m_runLock.Set();
  pszUpdates = text;
  return S_OK;
}

// Shared by rollback and erase, which differ only in log text and kind of work. The date arrives
// as a plain double and is stored as an OleDate for the worker to read.
HRESULT CRenovoMng::DatedWork(const std::wstring& root, double date, const wchar_t* logPrefix, Work work,
                              const wchar_t* queueText) {
  {
    std::lock_guard lock(m_argsLock);
    m_args.rootPath = root;
    m_args.dateUpdate = OleDate(date);
  }
  m_module.Log().Log(logPrefix + detail::DateStamp(OleDate(date)) + L" RootPath=" + root);
  if (!RootAdmitted(root)) return E_FAIL;
  return Queue(work, queueText);
}

HRESULT CRenovoMng::RollbackUpdate(const std::wstring& szRootPath, double aDateUpdate) {
  return DatedWork(szRootPath, aDateUpdate, L"StartRollback Date=", Work::Rollback, L"::QueueUserWorkItem(Rollback)");
}

HRESULT CRenovoMng::EraseUpdate(const std::wstring& szRootPath, double aDateUpdate) {
  return DatedWork(szRootPath, aDateUpdate, L"StartErase Date=", Work::Erase, L"::QueueUserWorkItem(Erase)");
}

std::unique_ptr<renovo::CRenovoDownload> CRenovoMng::MakeDownload() {
  const Arguments args = GetArguments();
  auto download = std::make_unique<renovo::CRenovoDownload>(
      m_module.Options().download, m_module.Log(),
      [self = weak_from_this()](std::uint32_t cod, std::uint32_t option, const std::wstring& text) {
        if (const auto instance = self.lock()) instance->Fire_Notification(cod, option, text);
      });
  download->SetIdentity(m_module.InstallGuid(), m_module.Options().version, args.rootPath, args.startTime,
                        args.defineXML);
  return download;
}

void CRenovoMng::Advise(std::shared_ptr<IRenovoReceive> sink) {
  std::lock_guard lock(m_objectLock);
  m_sinks.push_back(std::move(sink));
}

// Each sink is copied under the lock and called outside it, so a slow sink does not block Advise.
// The count is taken once, so a sink added meanwhile misses this notification. A failure does not
// stop the loop, and a later sink's S_OK replaces the earlier code in the result.
HRESULT CRenovoMng::Fire_Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& text) {
  HRESULT hr = S_OK;
  std::size_t count;
  {
    std::lock_guard lock(m_objectLock);
    count = m_sinks.size();
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::shared_ptr<IRenovoReceive> sink;
    {
      std::lock_guard lock(m_objectLock);
      if (i < m_sinks.size()) sink = m_sinks[i];
    }
    if (!sink) continue;
    hr = sink->Notification(Cod, Option, text);
    if (hr != S_OK) {
      m_module.Log().LogError(L"pConnection->Notification", hr);
      // The cut is posted to the module, not carried out here in the middle of the loop over the
      // sinks.
      if (hr == RPC_S_SERVER_UNAVAILABLE) m_module.PostCut(shared_from_this());
    }
  }
  return hr;
}

}  // namespace vexo::renovo::daemon
