// The language switch of a client's instance.
#include "common/link/errors/ErrorXML.h"
#include "update/service/BackupFiles.h"
#include "update/service/RenovoMng.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/SoftWare.h"

namespace vexo::renovo::daemon {

namespace {

// A fixed text, not a resource one: the clients wait for it whatever their language.
constexpr wchar_t kLanguageDone[] = L"Change language is completed";

}  // namespace

void CRenovoMng::Language() {
  if (!TakeRunLock(L"CRenovoMng::Language", nfComplete, kLanguageDone)) return;
  const auto download = MakeDownload();
  const Arguments args = GetArguments();
  renovo::CRenovoMng housekeeping(detail::RootOf(args.rootPath), m_module.Log());
  CSoftWare soft;
  try {
    soft.Create();
    soft.LoadFile(housekeeping.GetStructPath());
    CopyFiles(soft, args.language, *download);
    housekeeping.CleanOldCopies(soft);
  } catch (const ErrorUPD& e) {
    m_module.Log().LogError(e.Text(), e.Code());
    Fire_Notification(nfErrorLanguage, 0, FormatWinError(e.Text(), static_cast<std::uint32_t>(e.Code())));
  }
  soft.ReleaseNodes();
  m_module.Log().Log(kLanguageDone);
  Fire_Notification(nfComplete, 0, kLanguageDone);
  m_module.m_runLock.Set();
}

}  // namespace vexo::renovo::daemon
