// The check for updates of a client's instance.
#include <system_error>

#include "platform/text/Text.h"
#include "update/service/Check.h"
#include "update/service/RenovoMng.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/SoftWare.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;
using detail::Exists;
using detail::RootOf;
using detail::Text;

// Compares the manifest's files and their Parts with what is installed and only reports the
// differences; the listed files are neither fetched nor replaced here. Once the run lock is taken,
// the normal path and an ErrorUPD both lead to the completion and the release of the lock.
void CRenovoMng::CheckUpdate() {
  if (!TakeRunLock(L"CRenovoMng::CheckUpdate", nfCheckComplete, LoadResText(str::kCheckFoundNothing))) return;
  const auto download = MakeDownload();
  const fs::path root = RootOf(GetArguments().rootPath);
  bool found = false;
  // A missing entry is one to load; an existing one is compared with what is installed.
  auto report = [&](const fs::path& path, const InstalledState* installed, const std::wstring& versionText) {
    const std::wstring text = FromUtf8(path.string());
    if (!installed) {
      m_module.Log().Log(L"Need to load: " + text);
      Fire_Notification(nfCopyFile, 0, LoadResText(str::kNeedsAdding) + text);
    } else {
      m_module.Log().Log(L"Need to update: " + text + versionText);
      Fire_Notification(nfReplaceFile, 0, LoadResText(str::kNeedsUpdate) + text + versionText);
    }
    found = true;
  };
  try {
    std::wstring text;
    download->GetDefineXML(text);
    m_module.Log().Log(L"Configuration: " + text);
    CSoftWare soft;
    soft.Create();
    soft.LoadText(text);
    soft.ReleaseNodes();
    for (const auto& file : soft.files) {
      // A refused file is skipped together with its Parts.
      if (file->refused) {
        m_module.Log().Log(file->refusal);
        continue;
      }
      // Types 4 and 5 are not checked themselves, but their Parts below still are.
      if (file->TypFile != 4 && file->TypFile != 5) {
        const fs::path path = file->Target(root);
        if (!Exists(path)) {
          // With TypUpdate 1 a file is reported only when it is missing; an existing one is never
          // compared.
          report(path, nullptr, {});
        } else if (file->TypUpdate != 1) {
          const InstalledState installed = ReadInstalled(path, file->TypUpdate == 2, m_module.Log());
          ListedState listed{file->version, file->Date, {}, {}};
          // Length and CRC join the comparison only for TypUpdate 2; otherwise they stay empty,
          // and version and date are what is listed.
          if (file->TypUpdate == 2) {
            listed.Len = file->Len;
            listed.CRC = file->CRC;
          }
          if (NeedsReplace(installed, listed)) report(path, &installed, FileVersionText(installed, listed));
        }
      }
      for (const auto& part : file->parts) {
        if (part->refused) {
          m_module.Log().Log(part->refusal);
          continue;
        }
        const fs::path path = part->Target(root);
        if (!Exists(path)) {
          report(path, nullptr, {});
          continue;
        }
        const InstalledState installed = ReadInstalled(path, false, m_module.Log());
        // A Part is compared by version and date alone, whatever its file's TypUpdate.
        const ListedState listed{part->version, part->Date, {}, {}};
        if (NeedsReplace(installed, listed)) report(path, &installed, PartVersionText(installed, listed));
      }
    }
  } catch (const ErrorUPD& e) {
    // The error ends the walk, so later entries go unchecked. One with an empty text is not
    // reported.
    if (!e.Text().empty()) download->PutLogErr(e.Text(), e.Code(), nullptr);
  }
  m_module.Log().Log(L"Check update is completed");
  // Reports made before an error still count: one missing file followed by an ErrorUPD completes
  // as found.
  Fire_Notification(nfCheckComplete, 0, LoadResText(found ? str::kCheckFound : str::kCheckFoundNothing));
  m_module.m_runLock.Set();
}

}  // namespace vexo::renovo::daemon
