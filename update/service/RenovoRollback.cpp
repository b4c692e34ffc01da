// The rollback and the erase of a saved update of a client's instance.
#include <cmath>
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/BackupFiles.h"
#include "update/service/RenovoMng.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"
#include "update/service/lib/RootPath.h"
#include "update/service/lib/SoftWare.h"
#include "update/service/lib/Texts.h"
#include "update/service/lib/UpdateList.h"

namespace vexo::renovo::daemon {

namespace fs = std::filesystem;
using detail::Exists;
using detail::RootOf;
using detail::Text;

namespace {

// Half a second as a fraction of a day, about 0.0000058, because date values count in days.
constexpr double kHalfSecond = 0.5 / 86400.0;

// The saved update asked for: the same status, and, both valid, less than half a second apart.
bool SameUpdateDate(const OleDate& a, const OleDate& b) {
  // Two null dates match, two invalid ones do not. For valid dates 0.4 seconds apart is the same
  // update and 0.6 seconds is not.
  if (a.GetStatus() != b.GetStatus()) return false;
  if (a.IsNull()) return true;
  return a.IsValid() && std::fabs(a.Value() - b.Value()) < kHalfSecond;
}

// Whether a file of a backup folder is its structure, or the manifest recorded with it.
bool IsSavedStructure(std::wstring_view relative) {
  // "Struct.xml" counts in any subfolder, but the recorded manifest and signature only at the top.
  // A file of the same name deeper down is an ordinary saved file.
  const std::size_t cut = relative.find_last_of(L'\\');
  const std::wstring_view name = cut == relative.npos ? relative : relative.substr(cut + 1);
  if (EqualsNoCase(name, L"Struct.xml")) return true;
  return cut == relative.npos &&
         (EqualsNoCase(name, FromUtf8(kRecordedManifest)) || EqualsNoCase(name, FromUtf8(kRecordedSignature)));
}

std::wstring ErrorText(const std::error_code& ec) { return FromUtf8(ec.message()); }

void RemoveIfThere(const fs::path& path) {
  std::error_code ec;
  // Removing what is not there is no error; only a removal that really failed throws, with the
  // system's code.
  if (!fs::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory)
    throw ErrorUPD(L"Error delete: " + Text(path), ec.value());
}

// The folder of a saved update under its new name ("RollbackUpdate_…", "ErasedUpdate_…").
fs::path Renamed(const fs::path& folder, const wchar_t* prefix) {
  // Cuts off as many characters as kUpdatePrefix has without comparing them, so the folder's name
  // must begin with that prefix.
  const std::wstring name = FromUtf8(folder.filename().string());
  return folder.parent_path() / ToUtf8(prefix + name.substr(std::wstring_view(kUpdatePrefix).size()));
}

// Renames a folder, never over one already there under the new name (an empty one would go).
std::error_code MoveFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (Exists(to)) return std::make_error_code(std::errc::file_exists);
  fs::rename(from, to, ec);
  return ec;
}

}  // namespace

// Puts one saved file back in steps that leave the target alone until the last: the source is
// checked against the structure's length and CRC, copied beside the target, the copy checked
// against the manifest, then renamed into place. A null installed means there is no target to set
// aside. A null manifest makes the restore fail, as no entry can vouch for the file. ErrorUPD
// failures are logged through download and returned as false.
bool CRenovoMng::RestoreFile(const fs::path& source, const fs::path& target, const InstalledState* installed,
                             std::uint32_t Len, std::uint32_t CRC, const Manifest* manifest,
                             CRenovoDownload& download) {
  const fs::path root = RootOf(GetArguments().rootPath);
  // Written beside its target first; that copy is what must match, and what is renamed over it.
  const fs::path beside = target.string() + "_restored";
  try {
    std::uint32_t length = 0, crc = 0;
    ErrorRecord error;
    if (!GetFileLenCRC(source, length, crc, error, m_module.Log())) throw ErrorUPD(error.text, error.code);
    if (length != Len)
      throw ErrorUPD(Text(source) + Format(L" Different Len - in file %u, in struct %u", length, Len), 0);
    if (crc != CRC) throw ErrorUPD(Text(source) + Format(L" Different CRC - in file %u, in struct %u", crc, CRC), 0);
    // A copy left from an earlier attempt would make the copy below fail, since copy_options::none
    // does not overwrite.
    RemoveIfThere(beside);
    std::error_code ec;
    if (!fs::copy_file(source, beside, fs::copy_options::none, ec) || ec)
      throw ErrorUPD(L"Error copy: " + Text(source) + L"->" + Text(target), ec ? ec.value() : EEXIST);
    const ManifestEntry* entry = manifest ? manifest->Find(Text(target.lexically_relative(root))) : nullptr;
    // The digest is taken from the copy and not from the source, so the bytes checked are the ones
    // renamed over the target.
    const auto copied = DigestOfFile(beside);
    if (!entry || !copied || copied->length != entry->length || copied->digest != entry->digest)
      throw ErrorUPD(Text(source) + L" does not match the manifest recorded with the saved update", 0);
    if (installed) {
      const auto& v = installed->version;
      const auto date = installed->time.ToParts();
      const fs::path dated = ToUtf8(Format(L"%s_%02d_%02d_%02d_%02d_%04d_%02d_%02d", Text(target), v[0], v[1], v[2],
                                           v[3], date ? date->year : -1, date ? date->month : -1,
                                           date ? date->day : -1));
      // An earlier set-aside file with the same version and date gives way to this one.
      RemoveIfThere(dated);
      fs::rename(target, dated, ec);
      if (ec) throw ErrorUPD(L"Error rename: " + Text(target) + L"->" + Text(dated), ec.value());
      fs::rename(beside, target, ec);
      if (ec) {
        // The target is already renamed at this point, so its old name is given back before
        // reporting; otherwise nothing would stand in its place. The outcome of that rename is not
        // checked.
        std::error_code back;
        fs::rename(dated, target, back);
        throw ErrorUPD(L"Error copy: " + Text(source) + L"->" + Text(target), ec.value());
      }
    } else {
      fs::rename(beside, target, ec);
      if (ec) throw ErrorUPD(L"Error copy: " + Text(source) + L"->" + Text(target), ec.value());
    }
    return true;
  } catch (const ErrorUPD& e) {
    std::error_code ignored;
    // Clears the copy when a check or rename failed. A failure before the copy finds nothing here,
    // and the ignored code covers that.
    fs::remove(beside, ignored);
    download.PutLogErr(e.Text(), e.Code(), nullptr);
    return false;
  }
}

// Finds the saved update by date, loads its structure, restores its files one at a time and, if
// none failed, makes its structure the current one and renames the folder so it no longer counts
// as a saved update. A failed file is marked and the loop goes on, while a thrown ErrorUPD ends
// the work. The completion notice is sent in both cases.
void CRenovoMng::RollBack() {
  const Arguments args = GetArguments();
  const std::wstring endText = LoadResText(str::kRollbackDone) + L" " + detail::DateStamp(args.dateUpdate);
  // From here on the run lock is held, so the code below must reach the Set at the end and not
  // return early.
  if (!TakeRunLock(L"CRenovoMng::RollBack", nfRollbackComplete, endText)) return;
  const auto download = MakeDownload();
  const fs::path root = RootOf(args.rootPath);
  renovo::CRenovoMng housekeeping(root, m_module.Log());
  CSoftWare soft;
  try {
    CUpdateList list;
    housekeeping.ListBackups(list);
    const CUpdateItem* record = nullptr;
    for (const auto& item : list.items)
      if (!record && SameUpdateDate(item.Date, args.dateUpdate)) record = &item;
    const fs::path folder = record ? fs::path(ToUtf8(record->Path)) : fs::path();
    if (record)
      for (const auto& file : record->files)
        if (IsSavedStructure(file.Name) && EqualsNoCase(fs::path(ToUtf8(file.Name)).extension().wstring(), L".xml")) {
          soft.Create();
          soft.LoadFile(JoinUnderRoot(folder, file.Name, record->Path));
        }
    // Past this check record is not null, which the rest of the block relies on.
    if (!record || soft.files.empty()) throw ErrorUPD(L"not found parameters of update", 0);
    // The saved copies are believed only as the maker signed them when they were installed.
    const auto manifest = RecordedManifest(folder, m_module.Options().download.makerKey);
    // The work goes on without a manifest, but RestoreFile then refuses each file it is given, so
    // nothing is put back unvouched.
    if (!manifest) m_module.Log().Log(L"No verified manifest with the saved update: " + record->Path);
    for (const auto& saved : record->files) {
      if (IsSavedStructure(saved.Name)) continue;
      // Splits at the last backslash: "Sub\Deep\a.dll" gives the directory "Sub\Deep" and the name
      // "a.dll", and a bare name gives an empty directory.
      const std::size_t cut = saved.Name.find_last_of(L'\\');
      const std::wstring directory = cut == std::wstring::npos ? std::wstring() : saved.Name.substr(0, cut);
      const std::wstring name = cut == std::wstring::npos ? saved.Name : saved.Name.substr(cut + 1);
      const auto found = soft.FindEntry(directory, name);
      // A saved file the structure does not know ends the whole rollback, before Settle and before
      // the folder is renamed.
      if (!found) throw ErrorUPD(record->Path + L"\\" + saved.Name + L" file not in the software structure", 0);
      const fs::path source = JoinUnderRoot(folder, saved.Name, record->Path);
      CStructFile& file = *found->file;
      // The outcome is recorded on the part when the saved file is one, otherwise on the file
      // itself.
      EntryState& entry = found->part ? static_cast<EntryState&>(*found->part) : file;
      // A part is skipped once its owning file has failed. Files of type 4 and 5 are not restored,
      // though their parts still can be.
      if (found->part ? file.failed : (file.TypFile == 4 || file.TypFile == 5)) continue;
      if (entry.refused) {
        download->PutLogErr(entry.refusal, 0, nullptr);
        // Marking a refused entry failed keeps the saved update from being treated as fully rolled
        // back below.
        entry.failed = true;
        continue;
      }
      const fs::path target = found->part ? found->part->Target(root) : file.Target(root);
      const Manifest* vouched = manifest ? &*manifest : nullptr;
      const std::uint32_t Len = found->part ? found->part->Len : file.Len;
      const std::uint32_t CRC = found->part ? found->part->CRC : file.CRC;
      // Nothing stands at the target, so there is no version to set aside or to show, and the
      // entry counts as added.
      if (!Exists(target)) {
        if (!RestoreFile(source, target, nullptr, Len, CRC, vouched, *download)) {
          entry.failed = true;
          continue;
        }
        m_module.Log().Log(L"Copy: " + Text(target));
        Fire_Notification(nfCopyFile, 0, LoadResText(str::kCopying) + Text(target));
        entry.added = true;
        // A restored part marks its owner as updated too; a file restored on its own keeps its
        // mark and is only added.
        file.updated = file.updated || found->part != nullptr;
        continue;
      }
      // A file with TypUpdate 1 is put back only when it is missing, never over one that is there.
      if (!found->part && file.TypUpdate == 1) continue;
      // Read before RestoreFile moves the target away: the state names the set-aside file and
      // supplies the installed side of the version text.
      const InstalledState installed = ReadInstalled(target, !found->part, m_module.Log());
      if (!RestoreFile(source, target, &installed, Len, CRC, vouched, *download)) {
        entry.failed = true;
        continue;
      }
      const std::wstring text =
          found->part ? PartVersionText(installed, ListedState{found->part->version, found->part->Date, {}, {}})
                      : FileVersionText(installed, ListedState{file.version, file.Date, file.Len, file.CRC});
      m_module.Log().Log(L"Rollback: " + Text(target) + text);
      Fire_Notification(nfReplaceFile, 0, LoadResText(str::kRestoring) + Text(target) + text);
      entry.updated = true;
      file.updated = true;
    }
    Settle(soft, *download, housekeeping);
    // After any failure the current structure and the folder's name stay as they were, so the
    // saved update can still be found and asked for again.
    if (soft.AnyFailed()) {
      download->PutLogErr(L"Error RollBack update", 0, nullptr);
    } else {
      const fs::path from = folder / "Struct.xml", to = housekeeping.GetStructPath();
      const std::wstring text = Text(from) + L" -> " + Text(to);
      std::error_code ec;
      if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec)
        Fire_Notification(nfCopyFile, 0, text);
      else
        download->PutLogErr(text, ec.value(), nullptr);
      // The structure put back keeps the manifest that vouched for it, or none.
      for (const char* recorded : {kRecordedManifest, kRecordedSignature}) {
        std::error_code rec;
        // A file the saved update lacks is removed from beside the current structure, since one
        // left there would belong to another structure.
        if (Exists(folder / recorded))
          fs::copy_file(folder / recorded, to.parent_path() / recorded, fs::copy_options::overwrite_existing, rec);
        else
          fs::remove(to.parent_path() / recorded, rec);
        if (rec) m_module.Log().LogError(L"Error copy: " + Text(folder / recorded) + L" " + ErrorText(rec), rec.value());
      }
      // The folder found, whose time may differ from the one asked for by part of a second.
      const fs::path renamed = Renamed(folder, kRollbackPrefix);
      const std::wstring moved = Text(folder) + L" -> " + Text(renamed);
      // Old rollbacks are cleaned only once this folder bears its new name, so it is present when
      // CleanBackups is asked to keep kKeepRollbacks of them.
      ec = MoveFolder(folder, renamed);
      if (!ec) {
        housekeeping.CleanBackups(kRollbackPrefix, renovo::CRenovoMng::kKeepRollbacks);
        Fire_Notification(nfCopyFile, 0, moved);
        m_module.Log().Log(L"RollBack update is completed");
      } else {
        download->PutLogErr(moved, ec.value(), nullptr);
      }
    }
  } catch (const ErrorUPD& e) {
    // An empty text: the service's own program came back and is being restarted.
    if (!e.Text().empty()) download->PutLogErr(e.Text(), e.Code(), nullptr);
  }
  // Stands after the handler, so it runs whether or not the rollback succeeded.
  soft.ReleaseNodes();
  Fire_Notification(nfRollbackComplete, 0, endText);
  // Set comes last, after the completion notice, so a run waiting for the lock cannot start before
  // this one's clients have been told.
  m_module.m_runLock.Set();
}

// Does not delete the saved update itself but renames its folder under the erased prefix, then has
// CleanBackups apply the kKeepErased limit to such folders.
void CRenovoMng::Erase() {
  const Arguments args = GetArguments();
  const std::wstring endText = LoadResText(str::kEraseDone) + L" " + detail::DateStamp(args.dateUpdate);
  if (!TakeRunLock(L"CRenovoMng::EraseUpdate", nfEraseComplete, endText)) return;
  const auto download = MakeDownload();
  const fs::path root = RootOf(args.rootPath);
  renovo::CRenovoMng housekeeping(root, m_module.Log());
  // The folder's name is built from the date directly, without RollBack's search and half-second
  // tolerance, so the date must produce exactly the name on disk.
  const fs::path folder = root / ToUtf8(BackupFolderName(args.dateUpdate));
  const fs::path renamed = Renamed(folder, kErasedPrefix);
  const std::wstring text = Text(folder) + L" -> " + Text(renamed);
  const std::error_code ec = MoveFolder(folder, renamed);
  if (!ec) {
    housekeeping.CleanBackups(kErasedPrefix, renovo::CRenovoMng::kKeepErased);
    Fire_Notification(nfCopyFile, 0, text);
    m_module.Log().Log(L"Erase update is completed");
  } else {
    // A folder that does not exist ends here too, as the rename fails; the notice below is sent
    // all the same.
    download->PutLogErr(text, ec.value(), nullptr);
  }
  Fire_Notification(nfEraseComplete, 0, endText);
  m_module.m_runLock.Set();
}

}  // namespace vexo::renovo::daemon
