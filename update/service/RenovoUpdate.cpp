// The update run of a client's instance, and its copy of the language variants.
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/BackupFiles.h"
#include "update/service/Check.h"
#include "update/service/RenovoMng.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"
#include "update/service/lib/SoftWare.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;
using detail::Exists;
using detail::RootOf;
using detail::Text;

namespace {

// The address below the description's base: its folders as the address's path.
std::wstring Address(const std::wstring& base, std::initializer_list<std::wstring_view> pieces) {
  std::wstring address = base;
  for (const std::wstring_view piece : pieces) {
    if (piece.empty()) continue;
    if (!address.empty() && address.back() != L'/') address += L'/';
    for (const wchar_t c : piece) address += c == L'\\' ? L'/' : c;
  }
  return address;
}

std::array<std::uint16_t, 4> VersionOf(const InstalledState& s) { return s.version; }

// What was not installed is not recorded: failed and refused entries leave the saved structure.
void DropUninstalled(CSoftWare& soft) {
  // Works on the XML elements alone; soft.files and its flags stay as they are. Parts are taken
  // out one by one only while their file stays, otherwise the file's element is removed instead.
  for (const auto& file : soft.files) {
    const bool gone = file->failed || file->refused;
    for (const auto& part : file->parts)
      if (!gone && (part->failed || part->refused) && !part->element.IsNull())
        part->element.Parent().RemoveChild(part->element);
    if (gone && !file->element.IsNull()) file->element.Parent().RemoveChild(file->element);
  }
}

}  // namespace

// Fetches the description, puts the entries in place one by one, settles the result and saves the
// structure. An ErrorUPD on the way skips the rest of the fetching and settling, but the clean-up,
// the closing notifications and the release of the run lock still follow.
void CRenovoMng::Update() {
  if (!TakeRunLock(L"CRenovoMng::Update", nfComplete, LoadResText(str::kUpdateDone))) return;
  const auto download = MakeDownload();
  const fs::path root = RootOf(GetArguments().rootPath);
  renovo::CRenovoMng housekeeping(root, m_module.Log());
  CSoftWare soft;
  std::wstring text;
  // Both flags decide about saving at the end: the structure is written only from a description
  // that loaded and a run that went through the whole list.
  bool loaded = false, stoppedEarly = false;
  // Fetches one entry when it is missing or older; true when it was put in place.
  auto fetch = [&](const fs::path& target, const std::wstring& address, const ListedState& listed, bool lengthAndCrc,
                   const std::wstring& backupFolder, bool keepBackup, bool isPart, EntryState& entry) {
    // A false return covers both an entry that needs nothing and one that failed; entry.failed
    // tells them apart.
    DownloadOrder order;
    order.address = address;
    order.target = target;
    order.Len = listed.Len.value_or(0);
    order.CRC = listed.CRC.value_or(0);
    order.backupSubfolder = backupFolder;
    order.keepBackup = keepBackup;
    order.entryDate = listed.date;
    // A missing target has no installed state to compare with, so it is ordered at once, with the
    // present time as its installed date.
    if (!Exists(target)) {
      order.installedDate = OleDate::Now();
      if (!download->CreateUpdateUrl(order)) {
        entry.failed = true;
        return false;
      }
      m_module.Log().Log(L"Load: " + Text(target));
      Fire_Notification(nfCopyFile, 0, LoadResText(str::kCopying) + Text(target));
      entry.added = true;
      return true;
    }
    const InstalledState installed = ReadInstalled(target, lengthAndCrc, m_module.Log());
    ListedState compared = listed;
    // Without lengthAndCrc the listed length and CRC are taken out of the comparison, which leaves
    // the version and date to decide. The order itself still carries both values.
    if (!lengthAndCrc) compared.Len = compared.CRC = std::nullopt;
    if (!NeedsReplace(installed, compared)) return false;
    order.exists = true;
    order.version = VersionOf(installed);
    order.installedDate = installed.time;
    if (!download->CreateUpdateUrl(order)) {
      entry.failed = true;
      return false;
    }
    const std::wstring detail = isPart ? PartVersionText(installed, listed) : FileVersionText(installed, listed);
    m_module.Log().Log(L"Update: " + Text(target) + detail);
    Fire_Notification(nfReplaceFile, 0, LoadResText(str::kUpdating) + Text(target) + detail);
    entry.updated = true;
    return true;
  };
  try {
    download->GetDefineXML(text);
    m_module.Log().Log(L"Configuration: " + text);
    soft.Create();
    soft.LoadText(text);
    // Set only after LoadText returned, so a description that fails to load never replaces the
    // saved structure.
    loaded = true;
    for (const auto& file : soft.files) {
      // A refused entry is logged and passed over with its parts; the files after it are still
      // handled.
      if (file->refused) {
        download->PutLogErr(file->refusal, 0, nullptr);
        continue;
      }
      CreateBackupFolder(root, file->Directory);
      const bool keepBackup = file->TypFile != 1;
      // Types 4 and 5 are not fetched themselves: CopyFiles makes them later from one of their
      // parts. With TypUpdate 1 a file is fetched only while it is missing, and with TypUpdate 2
      // its length and CRC are compared as well.
      if (file->TypFile != 4 && file->TypFile != 5 && !(file->TypUpdate == 1 && Exists(file->Target(root)))) {
        const ListedState listed{file->version, file->Date, file->Len, file->CRC};
        fetch(file->Target(root), Address(soft.Url, {file->Directory, file->Name}), listed, file->TypUpdate == 2,
              file->Directory, keepBackup, false, *file);
      }
      // Parts are not tried once their file failed.
      if (!file->failed) {
        for (const auto& part : file->parts) {
          if (part->refused) {
            download->PutLogErr(part->refusal, 0, nullptr);
            continue;
          }
          CreateBackupFolder(root, file->PartFolder(*part));
          const ListedState listed{part->version, part->Date, part->Len, part->CRC};
          // A part put in place marks its file as updated too, so for TypFile 1 a new part alone
          // is enough to end the loop below.
          if (fetch(part->Target(root), Address(soft.Url, {file->Directory, part->Directory, part->Name}), listed, false,
                    file->Directory + L"\\" + part->Directory + L"\\", keepBackup, true, *part))
            file->updated = true;
        }
      }
      // The service itself was replaced: the rest waits for the next run, which starts anew.
      if (file->TypFile == 1 && (file->updated || file->added)) {
        // Settle and the saving are both skipped after this, so the old structure stays on disk
        // for the next run. Settle would have cleaned the old copies, hence the call here.
        stoppedEarly = true;
        housekeeping.CleanOldCopies(soft);
        break;
      }
    }
    if (!stoppedEarly) Settle(soft, *download, housekeeping);
  } catch (const ErrorUPD& e) {
    if (!e.Text().empty()) download->PutLogErr(e.Text(), e.Code(), nullptr);
  }
  housekeeping.CleanBackups(kUpdatePrefix, renovo::CRenovoMng::kKeepUpdates);
  const bool failures = loaded && soft.AnyFailed();
  if (!stoppedEarly && !text.empty() && loaded) {
    DropUninstalled(soft);
    try {
      // The manifest is recorded only after the structure was saved; if SaveFile throws, the
      // earlier record stays beside the earlier structure.
      soft.SaveFile(housekeeping.GetStructPath());
      // What vouched for the installed files, for a rollback to check them against later.
      if (!RecordManifest(housekeeping.GetStructPath().parent_path(), download->VerifiedManifestText(),
                          download->VerifiedSignature()))
        m_module.Log().LogError(L"Error save: " + Text(housekeeping.GetStructPath().parent_path() / kRecordedManifest),
                                0);
    } catch (const ErrorUPD& e) {
      m_module.Log().LogError(e.Text() + L": " + soft.GetXML(), e.Code());
    }
  }
  // A run that left something out does not pass for a whole one.
  if (failures) Fire_Notification(nfErrorUpdate, 0, LoadResText(str::kUpdateIncomplete));
  // The nodes are let go only here because DropUninstalled, SaveFile and the error path's GetXML
  // come before.
  soft.ReleaseNodes();
  m_module.Log().Log(L"Update is completed");
  Fire_Notification(nfComplete, 0, LoadResText(str::kUpdateDone));
  // Set last, after the completion notice, so that the lock covers the whole run.
  m_module.m_runLock.Set();
}

// The order matters: the language must be known before CopyFiles chooses variants, and the servers
// are registered once the chosen files are in place.
void CRenovoMng::Settle(CSoftWare& soft, CRenovoDownload& download, const renovo::CRenovoMng& housekeeping) {
  std::wstring language = L"ENU";
  ReadLanguage(language);
  {
    // The lock is held for the assignment alone, not while files are copied.
    std::lock_guard lock(m_argsLock);
    m_args.language = language;
  }
  CopyFiles(soft, language, download);
  RegisterServers(soft, download);
  housekeeping.CleanOldCopies(soft);
}

void CRenovoMng::CopyFiles(const CSoftWare& soft, const std::wstring& language, CRenovoDownload& download) {
  const fs::path root = RootOf(GetArguments().rootPath);
  for (const auto& file : soft.files) {
    if ((file->TypFile != 4 && file->TypFile != 5) || file->refused) continue;
    // The first part in the wanted language wins, then the first one in ENU. With parts ENU and
    // DEU, language DEU takes DEU and FRA takes ENU; with neither match the file is left alone.
    const CStructPart* chosen = nullptr;
    for (const auto& part : file->parts)
      if (!chosen && part->Locale == language && !part->refused) chosen = part.get();
    for (const auto& part : file->parts)
      if (!chosen && part->Locale == L"ENU" && !part->refused) chosen = part.get();
    if (!chosen) continue;
    try {
      const fs::path source = chosen->Target(root);
      // The source is measured against the structure before the target is touched, so a damaged
      // variant leaves the installed file in place.
      std::uint32_t length = 0, crc = 0;
      ErrorRecord error;
      if (!GetFileLenCRC(source, length, crc, error, m_module.Log())) throw ErrorUPD(error.text, error.code);
      if (length != chosen->Len)
        throw ErrorUPD(Text(source) + Format(L" Different Len - in file %u, in struct %u", length, chosen->Len), 0);
      if (crc != chosen->CRC)
        throw ErrorUPD(Text(source) + Format(L" Different CRC - in file %u, in struct %u", crc, chosen->CRC), 0);
      const fs::path target = file->Target(root);
      // The aside name lies in the target's own folder, so moving the old file away and back are
      // plain renames.
      const fs::path aside = target.string() + "_" + ToUtf8(NewGuidText());
      std::error_code ec;
      if (Exists(target)) {
        std::uint32_t haveLength = 0, haveCrc = 0;
        if (!GetFileLenCRC(target, haveLength, haveCrc, error, m_module.Log())) throw ErrorUPD(error.text, error.code);
        // The right variant is already installed: nothing is moved, logged or notified.
        if (haveLength == chosen->Len && haveCrc == chosen->CRC) continue;
        // remove also returns false when there was nothing to delete, so only a real error code
        // counts as a failure.
        if (!fs::remove(aside, ec) && ec && ec != std::errc::no_such_file_or_directory)
          throw ErrorUPD(L"Error delete: " + Text(aside), ec.value());
        fs::rename(target, aside, ec);
        if (ec) throw ErrorUPD(L"Error rename: " + Text(target) + L"->" + Text(aside), ec.value());
      }
      // copy_file without options refuses an existing target, which is why the old file had to be
      // renamed first.
      if (!fs::copy_file(source, target, fs::copy_options::none, ec) || ec) {
        // The way back has its own error code, so that ec still holds the copy's error for the
        // message. If there was no old file, this rename finds nothing and its failure is ignored.
        std::error_code back;
        fs::rename(aside, target, back);
        throw ErrorUPD(L"Error copy: " + Text(source) + L"->" + Text(target), ec ? ec.value() : EEXIST);
      }
      m_module.Log().Log(L"Copy: " + Text(source) + L"->" + Text(target));
      Fire_Notification(nfCopyFile, 0, Text(source) + L"->" + Text(target));
    } catch (const ErrorUPD& e) {
      // Caught per file, so one failed copy does not keep the following files from theirs.
      if (!e.Text().empty()) download.PutLogErr(e.Text(), e.Code(), nullptr);
    }
  }
}

}  // namespace vexo::renovo::daemon
