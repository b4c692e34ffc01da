#pragma once
// One client's instance of the update contract: its identifier, the arguments its work methods
// store for the workers, and its notification sinks. Quick methods answer at once; the work
// methods queue their worker and return. Notifications reach this instance's sinks only.
// Any thread; a worker takes its own copy of the arguments (Arguments) when it starts.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/time/OleDate.h"
#include "update/service/BackupFiles.h"
#include "update/service/Check.h"
#include "update/service/Download.h"
#include "update/service/Manifest.h"
#include "update/service/RenovoModule.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/lib/SoftWare.h"

namespace vexo::renovo::daemon {

class CRenovoMng final : public IRenovoMng, public std::enable_shared_from_this<CRenovoMng> {
 public:
  struct Arguments {
    std::wstring name, defineXML, rootPath, language;
    OleDate dateUpdate = OleDate::Null();
    OleDate startTime = OleDate::Null();
  };

  explicit CRenovoMng(CRenovoModule& module) : m_module(module) {}

  // Waits for the ready gate, then lists the instance under a new identifier.
  void FinalConstruct();
  // The client let go: unlisted, unless the service is already stopping.
  void FinalRelease();

  HRESULT Application(const std::wstring& szName) override;
  HRESULT GetConfig(std::wstring& pszConfig) override;
  HRESULT SetConfig(const std::wstring& szConfig) override;
  HRESULT StartUpdate(const std::wstring& szDefineXML, const std::wstring& szRootPath) override;
  HRESULT Glossan(const std::wstring& szLanguage, const std::wstring& szRootPath) override;
  HRESULT StartCheck(const std::wstring& szDefineXML, const std::wstring& szRootPath) override;
  HRESULT GetUpdates(const std::wstring& szRootPath, std::wstring& pszUpdates) override;
  HRESULT RollbackUpdate(const std::wstring& szRootPath, double aDateUpdate) override;
  HRESULT EraseUpdate(const std::wstring& szRootPath, double aDateUpdate) override;

  void Advise(std::shared_ptr<IRenovoReceive> sink);
  // Calls every sink in turn; the last call's result (S_OK with none). A sink whose client is
  // gone has its instance cut.
  HRESULT Fire_Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& text);

  // The check for updates: every missing or older file and Part is told, then the completion.
  void CheckUpdate();
  // The update run: every missing or older file and Part fetched, verified and put in place, the
  // current language's variants copied, old copies and backups trimmed, the structure saved.
  void Update();
  // Registers the components the run put in place and restarts the services among them; throws
  // ErrorUPD (an empty text when the service's own program was replaced).
  void RegisterServers(CSoftWare& soft, renovo::CRenovoDownload& download);
  // What follows putting files in place: the machine's language (else "ENU") stored and its
  // variants copied, the components registered, old copies trimmed.
  void Settle(CSoftWare& soft, renovo::CRenovoDownload& download, const renovo::CRenovoMng& housekeeping);
  // Copies the variant of the language (else "ENU") over each language-dependent file.
  void CopyFiles(const CSoftWare& soft, const std::wstring& language, renovo::CRenovoDownload& download);

  // The rollback of the saved update of the stored date: every saved file that still matches the
  // saved structure and the manifest recorded with it is put back, then the language, the
  // registration and the folder's new name; the completion always ends it.
  void RollBack();
  // Puts the saved copy in place of the target (kept under its dated name when it exists), once
  // the copy matches the length and CRC-32 and the manifest's entry for the target's place; false
  // after the failure was reported.
  bool RestoreFile(const std::filesystem::path& source, const std::filesystem::path& target,
                   const InstalledState* installed, std::uint32_t Len, std::uint32_t CRC, const Manifest* manifest,
                   renovo::CRenovoDownload& download);
  // The erase of the saved update of the stored date: its folder renamed, the completion sent.
  void Erase();
  // The language switch: the stored language's variant (else "ENU") of every language-dependent
  // file of the installed structure put in place, then the completion.
  void Language();

  // The downloads of a worker of this instance: its arguments, the installation's GUID, and its
  // sinks for the errors.
  std::unique_ptr<renovo::CRenovoDownload> MakeDownload();

  int Identifier() const { return m_id; }
  void SetIdentifier(int id) { m_id = id; }
  Arguments GetArguments() const;

 private:
  // Whether the path is the installation root; logged and refused otherwise.
  bool RootAdmitted(const std::wstring& root);
  HRESULT Queue(Work work, const wchar_t* queueText);
  // Takes the run lock; when the wait ends without it the client hears so and the end.
  bool TakeRunLock(const wchar_t* label, std::uint32_t endCode, const std::wstring& endText);
  // A rollback or an erase of the saved update of that date.
  HRESULT DatedWork(const std::wstring& root, double date, const wchar_t* logPrefix, Work work,
                    const wchar_t* queueText);
  std::wstring RewriteLegacy(std::wstring address) const;

  CRenovoModule& m_module;
  std::atomic<int> m_id{0};
  mutable std::mutex m_argsLock;
  Arguments m_args;
  CriticalSection m_objectLock;
  std::vector<std::shared_ptr<IRenovoReceive>> m_sinks;
};

}  // namespace vexo::renovo::daemon
