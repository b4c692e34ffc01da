/*
 * Runs the service's main loop and keeps what all its clients share: the configuration, the client
 * list and the log. A normal run settles the configuration first and opens the ready gate only
 * afterwards; then the loop sleeps until a cut or the quit is queued. Cutting the last client
 * queues the quit, which ends the loop and leads to the shutdown notice. Three locks divide the
 * state: one event for the client list, one mutex for the configuration, one for the queue. The
 * list lock may be held while the queue lock is taken, so the reverse order must not occur.
 */
#include "update/service/RenovoModule.h"

#include <algorithm>
#include <cwctype>
#include <system_error>

#include "platform/text/Format.h"
#include "update/service/RenovoMng.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;

int CListClient::Add(const std::shared_ptr<CRenovoMng>& instance) {
  m_module.WaitLock(m_lock, L"CListClient::Lock()");
  // Numbering goes on from the last identifier given and wraps: after 7 comes 8, after 255 comes
  // 255 % 255 + 1 = 1. A number just released is therefore not handed out again at once.
  int candidate = m_lastId % kMaxId + 1;
  int id = 0;
  // 260 tries exceed the 255 possible numbers, so each is tested before giving up; the instance is
  // then listed with 0 and m_lastId stays.
  for (int tries = 0; tries < kTries; ++tries) {
    const bool taken = std::any_of(m_list.begin(), m_list.end(),
                                   [&](const auto& other) { return other->Identifier() == candidate; });
    if (!taken) {
      id = candidate;
      break;
    }
    candidate = candidate % kMaxId + 1;
  }
  if (id != 0) m_lastId = id;
  instance->SetIdentifier(id);
  m_list.push_back(instance);
  m_module.Log().Log(Format(L"Connect ID=%d", id));
  m_lock.Set();
  return id;
}

void CListClient::Cut(const CRenovoMng* instance) {
  m_module.WaitLock(m_lock, L"CListClient::Lock()");
  // Reads the instance before the search, so the caller must keep it alive even when it is no
  // longer listed.
  m_module.Log().Log(Format(L"Disconnect ID=%d", instance->Identifier()));
  const auto it = std::find_if(m_list.begin(), m_list.end(), [&](const auto& p) { return p.get() == instance; });
  // Unlinked outside the lock's reach of the instance's own destruction.
  std::shared_ptr<CRenovoMng> removed;
  if (it != m_list.end()) {
    removed = *it;
    m_list.erase(it);
  }
  if (m_list.empty()) m_module.PostQuit();
  m_lock.Set();
}

std::vector<std::shared_ptr<CRenovoMng>> CListClient::Copy() {
  m_module.WaitLock(m_lock, L"CListClient::Lock()");
  // A snapshot of shared pointers lets callers notify clients without holding the list lock, and
  // keeps those clients alive meanwhile.
  std::vector<std::shared_ptr<CRenovoMng>> copy(m_list.begin(), m_list.end());
  m_lock.Set();
  return copy;
}

std::size_t CListClient::Count() { return Copy().size(); }

CRenovoModule::CRenovoModule(ModuleOptions options, IPostSender* post, IWorkers* workers)
    : m_options(std::move(options)), m_post(post), m_workers(workers), m_log(m_options.rootFolder) {
  // The log's folder has to exist before Start; a failure to create it is left in ec and does not
  // stop construction.
  std::error_code ec;
  fs::create_directories(m_options.rootFolder / CBadLog::kFolderName, ec);
  m_log.Start();
}

CRenovoModule::~CRenovoModule() { m_log.Stop(); }

// A successful wait on an auto event consumes it, so the caller must Set it afterwards. With the
// default one-minute slice and 30-minute limit, the text ending in "lock 60 sec" is logged 30
// times before 1 is returned.
int CRenovoModule::WaitLock(Event& lock, std::wstring_view label) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_options.lockSlice).count();
  const std::wstring text = Format(L"%s - lock %d sec", std::wstring(label), static_cast<int>(seconds));
  std::chrono::milliseconds waited{0};
  while (!lock.Wait(m_options.lockSlice)) {
    waited += m_options.lockSlice;
    m_log.Log(text);
    if (waited >= m_options.lockLimit) return 1;
  }
  return 0;
}

void CRenovoModule::PutPost(const std::wstring& text) {
  // Called while the configuration is being settled, under its lock.
  if (m_post) m_post->PutPost(text, m_Config.GUID);
}

void CRenovoModule::PutPostError(const std::wstring& text, std::int32_t code) {
  m_log.LogError(text, code);
  // The cast shows negative codes as their 32-bit pattern: -1 gives "-1 (0xffffffff)". Code 0
  // leaves the text bare.
  PutPost(code == 0 ? text : Format(L"%s: %d (0x%x)", text, code, static_cast<std::uint32_t>(code)));
}

void CRenovoModule::ReportConfig(const std::wstring& what) { PutPostError(what + m_options.version, 0); }

void CRenovoModule::SettleConfig() {
  std::lock_guard lock(m_configLock);
  const fs::path path = ConfigPath();
  std::error_code ec;
  const bool existed = fs::exists(path, ec);
  // Remembers whether a file was there at start, so a configuration generated here for want of one
  // still makes ConfigText answer S_FALSE.
  m_configPresent = existed;
  try {
    m_Config.XMLCreate();
    m_log.Log(m_Config.IsAsync() ? L"XML async" : L"XML sync");
    if (existed) {
      try {
        m_Config.XMLLoadFile(path);
      } catch (const ErrorUPD& e) {
        // Read before Close and XMLCreate, because the report names the mode of the load that
        // failed.
        const bool async = m_Config.IsAsync();
        m_Config.Close();
        m_Config.XMLCreate();
        m_Config.XMLAppend();
        // The new GUID comes before the report, since PutPost sends the report under
        // m_Config.GUID.
        CreateGuid(m_Config.GUID);
        m_Config.XMLSave();
        PutPostError((async ? L"m_Config.XMLLoadFile(async): " : L"m_Config.XMLLoadFile(sync): ") + e.Text(),
                     e.Code());
        ReportConfig(L"generate config: ");
        m_Config.XMLSaveFile(path);
      }
    } else {
      m_Config.XMLAppend();
    }
    // Reached with a zero GUID by a fresh configuration or by a file that loaded without one; only
    // the latter is reported as bad and rebuilt.
    if (m_Config.GUID.IsZero()) {
      CreateGuid(m_Config.GUID);
      if (existed) {
        ReportConfig(L"bad config: ");
        m_Config.Close();
        m_Config.XMLCreate();
        m_Config.XMLAppend();
      }
      m_Config.XMLSave();
      m_Config.XMLSaveFile(path);
    }
    m_log.SetSecret(GuidToHex(m_Config.GUID));
  } catch (const ErrorUPD& e) {
    m_configPresent = false;
    PutPostError(e.Text(), e.Code());
  }
}

HRESULT CRenovoModule::ConfigText(std::wstring& text) {
  std::lock_guard lock(m_configLock);
  try {
    // The text is filled in for S_FALSE too; that result only says the configuration was not given
    // from outside.
    text = m_Config.GetXML();
  } catch (const ErrorUPD& e) {
    m_log.LogError(e.Text(), e.Code());
    return E_FAIL;
  }
  return m_configPresent ? S_OK : S_FALSE;
}

HRESULT CRenovoModule::ReplaceConfig(const std::wstring& text) {
  std::lock_guard lock(m_configLock);
  try {
    m_Config.Close();
    m_Config.Init();
    m_Config.XMLCreate();
    m_Config.XMLLoadText(text);
    // Comes after the parse and before the save: a text that fails to load leaves the disk
    // untouched, and the previous file is copied before it is overwritten.
    KeepNumberedCopy();
    m_Config.XMLSaveFile(ConfigPath());
    m_configPresent = true;
    m_log.SetSecret(GuidToHex(m_Config.GUID));
  } catch (const ErrorUPD& e) {
    m_log.LogError(e.Text(), e.Code());
    return S_FALSE;
  }
  return S_OK;
}

Guid CRenovoModule::InstallGuid() {
  std::lock_guard lock(m_configLock);
  return m_Config.GUID;
}

namespace {

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The copies of the file beside it (name + ".x*", any case) with their numbers.
std::vector<std::pair<fs::path, long>> NumberedCopies(const fs::path& file) {
  std::vector<std::pair<fs::path, long>> copies;
  std::error_code ec;
  const std::wstring stem = Lower(file.stem().wstring());
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::wstring ext = Lower(p.extension().wstring());
    if (Lower(p.stem().wstring()) != stem || ext.size() < 2 || ext.compare(0, 2, L".x") != 0) continue;
    long n = 0;
    // "Renovo.X07" gives 7, while "Renovo.XML" also passes the ".x" test and gives 0. The bound
    // stops at nine significant digits, so n stays within 999999999 and fits a 32-bit long.
    for (std::size_t i = 2; i < ext.size() && std::iswdigit(ext[i]) && n < 100000000; ++i) n = n * 10 + (ext[i] - L'0');
    copies.emplace_back(p, n);
  }
  return copies;
}

}  // namespace

void CRenovoModule::KeepNumberedCopy() {
  const fs::path path = ConfigPath();
  long highest = 0;
  // With copies up to .X12, the next is .X13 and those numbered below 12 - 9 = 3 are removed,
  // leaving .X03 to .X13. The n > 0 test below spares the configuration file itself, which is
  // listed with 0.
  for (const auto& [p, n] : NumberedCopies(path)) highest = std::max(highest, n);
  std::error_code ec;
  const fs::path copy = path.parent_path() / (path.stem().wstring() + Format(L".X%02d", static_cast<int>(highest + 1)));
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  for (const auto& [p, n] : NumberedCopies(path))
    if (n > 0 && n < highest - 9) fs::remove(p, ec);
}

void CRenovoModule::RunMessageLoop() {
  if (m_options.normalRun) SettleConfig();
  m_ready.Set();
  try {
    std::unique_lock lock(m_queueLock);
    for (;;) {
      // Queued cuts are served before the quit is looked at, so both arriving together still cuts
      // every queued client.
      m_queueCv.wait(lock, [&] { return m_quit || !m_cuts.empty(); });
      if (!m_cuts.empty()) {
        auto instance = std::move(m_cuts.front());
        m_cuts.pop_front();
        // Cut may call PostQuit, which locks m_queueLock itself, so holding it here would
        // deadlock. The instance's last reference may also go while it is free.
        lock.unlock();
        m_clients.Cut(instance.get());
        m_log.Log(Format(L"Cut clients ID=%d", instance->Identifier()));
        instance.reset();
        lock.lock();
        continue;
      }
      break;
    }
  } catch (...) {
    m_log.Log(L"Unexpected exception");
    // Makes the check below return, so after an unexpected exception no shutdown notice is sent.
    m_options.normalRun = false;
  }
  if (!m_options.normalRun) return;
  for (const auto& instance : m_clients.Copy()) instance->Fire_Notification(nfShutdown, 0, L"");
  m_shuttingDown = true;
}

void CRenovoModule::PostQuit() {
  std::lock_guard lock(m_queueLock);
  m_quit = true;
  m_queueCv.notify_all();
}

void CRenovoModule::PostCut(std::shared_ptr<CRenovoMng> instance) {
  std::lock_guard lock(m_queueLock);
  m_cuts.push_back(std::move(instance));
  m_queueCv.notify_all();
}

}  // namespace vexo::renovo::daemon
