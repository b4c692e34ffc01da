// The registration of the components an update run put in place.
#include <sys/stat.h>

#include <cwctype>
#include <map>
#include <system_error>
#include <thread>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/RenovoMng.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;
using detail::Exists;
using detail::RootOf;
using detail::Text;

namespace {

// Keeps the dot and raises the case, so "a.dll" gives ".DLL"; a name without a dot gives an empty
// text, which matches neither valid type.
std::wstring Extension(const std::wstring& name) {
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : ToUpperAscii(name.substr(dot));
}

// The service is known by its file name without the last extension: "a.b.exe" stands for the
// service "a.b".
std::wstring ServiceName(const std::wstring& name) {
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

bool Verified(const EntryState& entry) { return entry.added || entry.updated; }

}  // namespace

// Works in three passes over the same list: what this run added or updated, then registrations
// found missing, then a bounded wait for services that have not stopped or started. An ErrorUPD
// from pass 1 goes to the caller and skips the other two, while pass 3 handles its own.
void CRenovoMng::RegisterServers(CSoftWare& soft, renovo::CRenovoDownload& download) {
  const ModuleOptions& options = m_module.Options();
  IServiceControl* services = options.services;
  IComRegistration* com = options.com;
  const RegistrationTiming& timing = options.registration;
  CBadLog& log = m_module.Log();
  if (!services || !com) {
    log.Log(L"No service control: nothing is registered");
    return;
  }
  const fs::path root = RootOf(GetArguments().rootPath);
  // Keyed by the address of the file entry, so the entries must stay in place during the call.
  // Looking up a file not yet entered adds it as false.
  std::map<const CStructFile*, bool> stopPending;

  // Only a file this run verified against the maker's manifest is ever run, and its exit code
  // counts: a registration that failed marks the file failed.
  auto runProgram = [&](CStructFile& file, const char* word) {
    const fs::path path = file.Target(root);
    const std::wstring command = L"\"" + Text(path) + L"\" " + FromUtf8(word);
    if (!Verified(file)) {
      log.Log(L"Not verified in this run, not run: " + command);
      // Refusing an unverified file does not mark it failed; it only goes unregistered.
      return false;
    }
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    int error = 0;
    const auto code = RunProcessWait(path, {word}, timing.programLimit, error);
    if (!code) {
      // No exit code with error 0 is reported as a timeout, the program having outlasted
      // programLimit.
      download.PutLogErr(command, error != 0 ? error : ETIMEDOUT, nullptr);
      file.failed = true;
      return false;
    }
    if (*code != 0) {
      download.PutLogErr(command + Format(L" exit code %d", *code), 0, nullptr);
      file.failed = true;
      return false;
    }
    log.Log(command);
    return true;
  };
  auto invalidType = [&](const CStructFile& file) {
    log.Log(file.Name + L"invalid file type for COM server (valid: .exe .dll)");
  };
  auto startRefusal = [&](const std::wstring& name, std::uint32_t code, CStructFile& file) {
    // Code 0 leaves serviceStartFailed as it was. The mark is cleared when Start answers that the
    // service is already running or disabled, and set by any other refusal.
    if (code == 0) return;
    if (code == kServiceAlreadyRunning || code == kServiceDisabled) {
      log.Log(FormatWinError(L"StartService(" + name + L")", code));
      file.serviceStartFailed = false;
      return;
    }
    log.LogError(L"StartService(" + name + L")", static_cast<std::int32_t>(code));
    file.serviceStartFailed = true;
  };
  auto state = [&](const std::wstring& name) {
    const auto s = services->Query(name);
    // A missing service becomes an exception, so callers can use the state without checking for
    // its absence.
    if (!s) throw ErrorUPD(L"OpenService(" + name + L")", kServiceMissing);
    return *s;
  };
  auto waitingText = [&](const CStructFile& file, const std::wstring& name) {
    log.Log(stopPending[&file]          ? L"Waiting to stop " + name
            : file.serviceStartFailed ? L"Waiting to start " + name
                                      : L"Starting " + name);
  };

  // Pass 1: what this run put in place.
  for (const auto& file : soft.files) {
    if (file->failed || file->refused) continue;
    // Parts are judged by their own state: an updated library is registered even when the file
    // that owns it did not change.
    for (const auto& part : file->parts)
      if (!part->failed && Verified(*part) && (file->TypFile == 2 || file->TypFile == 3)) com->RegisterLibrary(part->Target(root));
    const std::wstring ext = Extension(file->Name);
    if (file->added) {
      if (file->TypFile == 2) {
        runProgram(*file, "/Service");
      } else if (file->TypFile == 3) {
        if (ext == L".EXE")
          runProgram(*file, "/RegServer");
        else if (ext == L".DLL")
          com->RegisterLibrary(file->Target(root));
        else
          invalidType(*file);
      }
    } else if (file->updated) {
      if (file->TypFile == 1) {
        log.Log(L"Update update service");
        // The empty text is a signal and not an error: the handler in RollBack logs only texts
        // that are not empty. Files after this one in the list are not handled.
        throw ErrorUPD(L"", 0);
      }
      if (file->TypFile == 2) {
        const std::wstring name = ServiceName(file->Name);
        int s = state(name);
        if (s == kServiceRunning) {
          log.Log(L"Stopping " + name);
          services->Stop(name);
          // Waits at most stopPolls times poll, and leaves early once the service is stopped.
          for (int i = 0; i < timing.stopPolls && s != kServiceStopped; ++i) {
            std::this_thread::sleep_for(timing.poll);
            s = state(name);
          }
        }
        // A service that is not set to start automatically stays stopped after its update.
        if (s == kServiceStopped && services->IsAutoStart(name)) startRefusal(name, services->Start(name), *file);
        // Only a service still in the stop-pending state is handed on to pass 3 as waiting to
        // stop.
        stopPending[file.get()] = s == kServiceStopPending;
        waitingText(*file, name);
      } else if (file->TypFile == 3) {
        // An updated .EXE server is left as it is; "/RegServer" is run only for one that was
        // added.
        if (ext == L".DLL")
          com->RegisterLibrary(file->Target(root));
        else if (ext != L".EXE")
          invalidType(*file);
      }
    }
  }

  // Pass 2: registrations that are missing.
  for (const auto& file : soft.files) {
    if (file->failed || file->refused) continue;
    // Looks at files this run did not touch as well, so a registration lost earlier is noticed.
    // Only libraries are repaired here, and an .EXE is passed over silently.
    if (file->TypFile == 3 && !com->HasAppId(file->Name)) {
      const std::wstring ext = Extension(file->Name);
      if (ext == L".DLL")
        com->RegisterLibrary(file->Target(root));
      else if (ext != L".EXE")
        invalidType(*file);
    } else if (file->TypFile == 2) {
      const std::wstring name = ServiceName(file->Name);
      try {
        const auto s = services->Query(name);
        if (!s) {
          // runProgram still demands a file verified in this run, so a missing service whose file
          // was neither added nor updated is logged but not installed.
          if (runProgram(*file, "/Service")) Fire_Notification(nfCopyFile, 0, LoadResText(str::kInstallingService) + name);
        } else if (*s == kServiceStopped && services->IsAutoStart(name)) {
          const std::uint32_t code = services->Start(name);
          if (code == 0)
            log.Log(L"StartService(" + name + L")");
          else if (code == kServiceAlreadyRunning || code == kServiceDisabled)
            log.Log(FormatWinError(L"StartService(" + name + L")", code));
        }
      } catch (const ErrorUPD& e) {
        // An error with one service is logged and goes no further; its parts and the remaining
        // files still get their turn.
        log.LogError(e.Text(), e.Code());
      }
      for (const auto& part : file->parts) {
        // The name is searched for "PS.DLL" anywhere and in either case, so "FooPS.dll" is never
        // registered by this pass.
        if (part->failed || part->refused || ToUpperAscii(part->Name).find(L"PS.DLL") != std::wstring::npos) continue;
        if (!com->HasAppId(part->Name)) com->RegisterLibrary(part->Target(root));
      }
    }
  }

  // Pass 3: services still stopping or not started.
  auto marked = [&] {
    for (const auto& file : soft.files)
      if (!file->failed && (stopPending[file.get()] || file->serviceStartFailed)) return true;
    return false;
  };
  try {
    for (int attempt = 0; attempt < timing.waitAttempts; ++attempt) {
      // Returning here skips the closing reports, as nothing is left waiting.
      if (!marked()) return;
      // Ends the wait early when the service shuts down; whatever is still marked is then reported
      // below as failed.
      if (m_module.m_shuttingDown) break;
      std::this_thread::sleep_for(timing.poll);
      for (const auto& file : soft.files) {
        if (file->failed) continue;
        const std::wstring name = ServiceName(file->Name);
        // A stop is awaited before any start. Once the service has stopped its mark goes, and a
        // refused start sets serviceStartFailed, so the next attempt takes the other branch and
        // tries again.
        if (stopPending[file.get()]) {
          if (state(name) == kServiceStopped) {
            stopPending[file.get()] = false;
            if (services->IsAutoStart(name)) startRefusal(name, services->Start(name), *file);
          }
          waitingText(*file, name);
        } else if (file->serviceStartFailed) {
          // Called only for its exception: a service that has vanished leaves the loop instead of
          // being started again.
          state(name);
          startRefusal(name, services->Start(name), *file);
          waitingText(*file, name);
        }
      }
    }
  } catch (const ErrorUPD& e) {
    if (!e.Text().empty()) download.PutLogErr(e.Text(), e.Code(), nullptr);
    // A service that disappears ends the wait for all files, without the "Failed to stop" and
    // "Failed to start" lines.
    return;
  }
  for (const auto& file : soft.files) {
    if (file->failed) continue;
    // Reached when the attempts ran out or the shutdown cut them short. Marks cleared in the last
    // attempt are no longer reported.
    if (stopPending[file.get()]) download.PutLogErr(L"Failed to stop " + file->Name, 0, nullptr);
    if (file->serviceStartFailed) download.PutLogErr(L"Failed to start " + file->Name, 0, nullptr);
  }
}

}  // namespace vexo::renovo::daemon
