/*
 * Checks the file side of updates on a real temporary tree: length and CRC-32 of a file, making,
 * listing and deleting backup folders, and trimming backups and old copies to a fixed number. Each
 * fixture test builds its files under m_root, calls the code with m_log at hand, then compares
 * what is left on disk and, for several functions, what was logged. Places beside m_root but still
 * inside m_temp play the outside that must stay untouched. CreateBackupFolder reports failure by
 * throwing ErrorUPD, while GetFileLenCRC and DeleteTree write it to the log.
 */
#include "update/service/BackupFiles.h"

#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "platform/errors/SystemError.h"
#include "platform/testsupport/MeetFilePermissions.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::renovo {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the code
// under test finds all the bytes on disk.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files written in a row can get times too close to tell apart, so tests that depend on age set it
// here. The seconds count from the Unix epoch and are converted, since the file clock may use
// another one.
void SetTime(const fs::path& path, std::int64_t seconds) {
  fs::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}}));
}

// Looks at one level only. The set makes comparisons independent of the order in which the
// directory is read.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// m_temp has to stay the first member: m_root and m_log are initialised from it, and it must be
// destroyed after them.
class BackupFilesTest : public ::testing::Test {
 protected:
  test::TempDir m_temp;
  fs::path m_root = m_temp / "root";
  // Never started: its last lines show what was logged.
  CBadLog m_log{m_temp.Path()};
  void SetUp() override { fs::create_directory(m_root); }
};

TEST_F(BackupFilesTest, LengthAndCrcOfAFile) {
  // The product i * 7 alone repeats every 256 bytes as a char; adding i / 1000 shifts the pattern
  // every 1000 bytes, so a block dropped or read twice shows in the CRC. The expected value comes
  // from one zlib call over the whole buffer.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  const auto whole = static_cast<std::uint32_t>(::crc32(
      ::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t length, crc;
  };
  // 0xCBF43926 is the well-known CRC-32 check value for these nine digits, which ties the result
  // to the standard polynomial and not just to zlib's agreement with itself.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"check value", "123456789", 9, 0xCBF43926u},
      {"many blocks", big, 300000, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(m_root / "f.bin", c.bytes);
    // Starting from 1 proves that the zeros expected for the empty file are really written by the
    // call.
    std::uint32_t length = 1, crc = 1;
    ErrorRecord error;
    ASSERT_TRUE(GetFileLenCRC(m_root / "f.bin", length, crc, error, m_log));
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(crc, c.crc);
  }
}

// A failure has to show up in every channel at once: the false result, the text and code in the
// record, both outputs set to 0, and the log line. The text is the path followed by the step that
// failed.
TEST_F(BackupFilesTest, LengthAndCrcFailuresNameTheStepAndAreLogged) {
  Write(m_root / "locked.bin", "secret");
  ::chmod((m_root / "locked.bin").c_str(), 0);
  fs::create_directory(m_root / "folder");
  struct Case {
    const char* name;
    fs::path path;
    const wchar_t* step;
    std::uint32_t code;
  };
  // The folder case gets past the open and fails only when its size is asked for, so its step
  // differs from the other two.
  const Case cases[] = {
      {"missing", m_root / "missing.bin", L" ::CreateFile", kSystemErrorNotFound},
      {"no permission", m_root / "locked.bin", L" ::CreateFile", kSystemErrorAccessDenied},
      {"a folder", m_root / "folder", L" ::GetFileSize", kSystemErrorIsFolder},
  };
  // Mode 0 stops only a process that is subject to permission bits; root would read the file
  // anyway. Without the check of Active() the middle case could fail for a reason that has nothing
  // to do with the code.
  const test::MeetFilePermissions asAnyUser;
  ASSERT_TRUE(asAnyUser.Active());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t length = 1, crc = 1;
    ErrorRecord error;
    EXPECT_FALSE(GetFileLenCRC(c.path, length, crc, error, m_log));
    EXPECT_EQ(error.text, FromUtf8(c.path.string()) + c.step);
    EXPECT_EQ(error.code, static_cast<std::int32_t>(c.code));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(m_log.GetLastLines(), FormatWinError(error.text, c.code));
  }
}

TEST_F(BackupFilesTest, CreateBackupFolderMakesEachLevel) {
  CreateBackupFolder(m_root, L"Bin\\Lang");
  EXPECT_TRUE(fs::is_directory(m_root / "Bin" / "Lang"));
  // Making a folder that already exists must pass quietly, because several files of one run can
  // share a subfolder.
  CreateBackupFolder(m_root, L"Bin\\Lang");
  EXPECT_EQ(NamesIn(m_root / "Bin"), std::set<std::string>{"Lang"});
  // Doubled and trailing separators give empty pieces, which must be skipped and not end the walk;
  // an empty subfolder makes nothing at all.
  CreateBackupFolder(m_root, L"a\\\\b\\");
  EXPECT_TRUE(fs::is_directory(m_root / "a" / "b"));
  CreateBackupFolder(m_root, L"");
  EXPECT_EQ(NamesIn(m_root), (std::set<std::string>{"Bin", "a"}));

  // A plain file stands where a folder is needed, so creating file/sub fails with ENOTDIR. The
  // exception's text carries the full path with native separators, although the argument used a
  // backslash.
  Write(m_root / "file", "x");
  try {
    CreateBackupFolder(m_root, L"file\\sub");
    ADD_FAILURE();
  } catch (const ErrorUPD& e) {
    EXPECT_EQ(e.Text(), L"Error create: " + FromUtf8((m_root / "file" / "sub").string()));
    EXPECT_EQ(e.Code(), ENOTDIR);
  }
  // A subfolder that climbs out of the root is refused by an exception, and nothing may have been
  // created by then.
  EXPECT_THROW(CreateBackupFolder(m_root, L"..\\outside"), ErrorUPD);
  EXPECT_FALSE(fs::exists(m_temp / "outside"));
}

// Covers a link met inside the tree and a link given as the tree itself. In both cases the link
// has to go while keep.txt behind it stays, so deletion must not descend through links.
TEST_F(BackupFilesTest, DeleteTreeRemovesLinksNeverWhatTheyPointTo) {
  Write(m_temp / "outside" / "keep.txt", "keep");
  Write(m_root / "Update_1" / "bin" / "a.exe", "a");
  Write(m_root / "Update_1" / "Struct.xml", "s");
  fs::create_directory_symlink(m_temp / "outside", m_root / "Update_1" / "bin" / "link");
  fs::create_directory_symlink(m_temp / "outside", m_root / "Update_2");
  DeleteTree(m_root / "Update_1", m_log);
  DeleteTree(m_root / "Update_2", m_log);
  EXPECT_TRUE(NamesIn(m_root).empty());
  EXPECT_TRUE(fs::exists(m_temp / "outside" / "keep.txt"));
  EXPECT_EQ(m_log.GetLastLines(), L"");

  // A tree that does not exist is logged as not found and does not throw, so a caller can carry
  // on.
  DeleteTree(m_root / "missing", m_log);
  EXPECT_EQ(m_log.GetLastLines(),
            FormatWinError(FromUtf8((m_root / "missing").string()), kSystemErrorNotFound));
}

// Removing a file needs write permission on its folder, not on the file, hence mode 0555 on "ro".
// The permission helper lives in an inner scope so that it has ended before the mode is put back
// for the temporary folder's removal.
TEST_F(BackupFilesTest, DeleteTreeStopsAtAFileThatCannotGo) {
  Write(m_root / "Update_1" / "ro" / "a.exe", "a");
  ::chmod((m_root / "Update_1" / "ro").c_str(), 0555);
  {
    const test::MeetFilePermissions asAnyUser;
    ASSERT_TRUE(asAnyUser.Active());
    DeleteTree(m_root / "Update_1", m_log);
  }
  ::chmod((m_root / "Update_1" / "ro").c_str(), 0755);
  EXPECT_TRUE(fs::exists(m_root / "Update_1" / "ro" / "a.exe"));
  const std::wstring last = m_log.GetLastLines();
  // Only the start of the log is compared: the file that could not go must be named first,
  // whatever follows it.
  EXPECT_TRUE(last.starts_with(
      FormatWinError(FromUtf8((m_root / "Update_1" / "ro" / "a.exe").string()), kSystemErrorAccessDenied)))
      << ToUtf8(last);
}

TEST(SplitText, CutsAtEverySeparatorKeepingEmptyPieces) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> pieces;
  };
  // A separator at the end yields a last empty piece, so "a\" gives two pieces, yet an empty text
  // gives none rather than one empty piece.
  const Case cases[] = {
      {L"a\\b\\c", {L"a", L"b", L"c"}},
      {L"a\\", {L"a", L""}},
      {L"a\\\\b", {L"a", L"", L"b"}},
      {L"", {}},
      {L"abc", {L"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(SplitText(c.text, L"\\"), c.pieces);
  }
}

TEST(BackupNames, FolderNameAndGuidText) {
  EXPECT_EQ(BackupFolderName(OleDate::FromParts(2023, 3, 19, 8, 0, 35)), L"Update_2023_03_19_08_00_35");
  const std::wstring a = NewGuidText(), b = NewGuidText();
  // Thirty-two upper-case hex digits without dashes or braces: the same form as the undated suffix
  // of the old copies tested below.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
}

TEST_F(BackupFilesTest, ListBackupsGivesEveryUpdateFolderWithItsDateAndFiles) {
  Write(m_root / "Update_2024_01_02_03_04_05" / "bin" / "Zarvo.dll", "x" + VersionStampBlock({5, 2, 0, 1}));
  Write(m_root / "Update_2024_01_02_03_04_05" / "bin" / "Plain.dll", "no stamp");
  Write(m_root / "Update_test" / "a.txt", "a");
  // The name has the form of a date but 30 February does not exist. It must still be listed, with
  // status Invalid, unlike "Update_test", whose date is Null.
  fs::create_directory(m_root / "Update_2023_02_30_00_00_00");
  fs::create_directory(m_root / "RollbackUpdate_2022_01_01_00_00_00");
  Write(m_root / "Update_2020_01_01_00_00_00.txt", "a file, not a folder");
  CUpdateList list;
  CRenovoMng(m_root, m_log).ListBackups(list);
  // The pointers refer into list.items, so the list must not change while the map is in use.
  std::map<std::wstring, const CUpdateItem*> byPath;
  for (const auto& item : list.items) byPath[item.Path] = &item;
  ASSERT_EQ(byPath.size(), 3u);
  const auto path = [&](const char* name) { return FromUtf8((m_root / name).string()); };

  const CUpdateItem& dated = *byPath.at(path("Update_2024_01_02_03_04_05"));
  EXPECT_EQ(dated.Date, OleDate::FromParts(2024, 1, 2, 3, 4, 5));
  std::map<std::wstring, std::wstring> files;
  for (const auto& f : dated.files) files[f.Name] = f.Param;
  ASSERT_EQ(files.size(), 2u);
  // Names are relative to the backup folder and use backslashes. The rest of the text depends on
  // when the test runs, so only the first two digits of the year are compared.
  EXPECT_TRUE(files.at(L"bin\\Zarvo.dll").starts_with(L"v5.2.0.1 20"));
  // No stamp: the text starts with the blank before the time.
  EXPECT_TRUE(files.at(L"bin\\Plain.dll").starts_with(L" 20"));

  const CUpdateItem& test = *byPath.at(path("Update_test"));
  EXPECT_TRUE(test.Date.IsNull());
  EXPECT_NE(test.Date, OleDate());  // never matches a requested date, that of 0 neither
  EXPECT_NE(list.GetXML().find(L"Date=\"\" Path=\"" + path("Update_test") + L"\""), std::wstring::npos);
  EXPECT_EQ(byPath.at(path("Update_2023_02_30_00_00_00"))->Date.GetStatus(), OleDate::Status::Invalid);
}

TEST_F(BackupFilesTest, CleanBackupsKeepsTheNewestOfAKind) {
  // The padding gives 01 to 09 for i below 9, then 10 and 11, so eleven folders exist. Each holds
  // a file, which shows that a folder with content is removed too.
  for (int i = 0; i < 11; ++i)
    Write(m_root / ("Update_2024_01_" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "_00_00_00") /
              "bin" / "a",
          "a");
  for (int i = 0; i < 4; ++i)
    fs::create_directory(m_root / ("RollbackUpdate_2024_0" + std::to_string(i + 1)));
  const CRenovoMng mng(m_root, m_log);
  mng.CleanBackups(kUpdatePrefix, CRenovoMng::kKeepUpdates);
  EXPECT_FALSE(fs::exists(m_root / "Update_2024_01_01_00_00_00"));
  EXPECT_TRUE(fs::exists(m_root / "Update_2024_01_02_00_00_00"));
  EXPECT_TRUE(fs::exists(m_root / "Update_2024_01_11_00_00_00"));
  // The second call finds just the permitted number and must remove nothing.
  mng.CleanBackups(kUpdatePrefix, CRenovoMng::kKeepUpdates);
  mng.CleanBackups(kRollbackPrefix, CRenovoMng::kKeepRollbacks);
  // Ten of eleven updates and three of four rollbacks remain, 13 in all. The total also shows that
  // cleaning one prefix leaves the other kind alone.
  EXPECT_EQ(NamesIn(m_root).size(), 13u);
  EXPECT_FALSE(fs::exists(m_root / "RollbackUpdate_2024_01"));
}

TEST_F(BackupFilesTest, OldCopiesBeyondTheNewestThreeGoOldestFirst) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> copies;  // oldest first
  };
  // Age comes from the file time, not the name. "Zarvo_0123..." sorts before "Zarvo_01_00...", so
  // ordering by name would delete the newest copy of the second case.
  const Case cases[] = {
      {"dated copies",
       "app.exe",
       {"app.exe_01_00_00_00_2024_01_01", "app.exe_02_00_00_00_2024_02_01",
        "app.exe_0123456789ABCDEF0123456789ABCDEF", "app.exe_03_00_00_00_2024_03_01"}},
      {"program without extension",
       "Zarvo",
       {"Zarvo_01_00_00_00_2024_01_01", "Zarvo_02_00_00_00_2024_02_01", "Zarvo_03_00_00_00_2024_03_01",
        "Zarvo_0123456789ABCDEF0123456789ABCDEF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bin = m_root / "bin";
    fs::remove_all(bin);
    Write(bin / c.file, "new");
    // Neither is a copy: an extension not longer by a dated copy's part, another file's name.
    Write(bin / (c.file + ".bak"), "bak");
    Write(bin / (c.file + "RC"), "other");
    // Being older than all the copies, the .bak file would be the first to go if it were taken for
    // one.
    SetTime(bin / (c.file + ".bak"), 1000);
    for (std::size_t i = 0; i < c.copies.size(); ++i) {
      Write(bin / c.copies[i], "old");
      // One second apart in list order, so copies[0] is the oldest and the only one beyond the
      // three kept.
      SetTime(bin / c.copies[i], 1700000000 + std::int64_t(i));
    }
    CleanFileCopies(bin / c.file, m_log);
    std::set<std::string> want = {c.file, c.file + ".bak", c.file + "RC"};
    want.insert(c.copies.begin() + 1, c.copies.end());
    EXPECT_EQ(NamesIn(bin), want);
    EXPECT_EQ(m_log.GetLastLines(), L"Delete: " + FromUtf8((bin / c.copies[0]).string()));
  }
}

TEST_F(BackupFilesTest, CleanOldCopiesTrimsEveryFileAndPartOfTheDescription) {
  CSoftWare soft;
  soft.Create();
  // The Part's directory lies below that of its File, giving bin/rus/a.dll, while ".." puts x.exe
  // beside the root.
  soft.LoadText(
      L"<SoftWare><File Name=\"a.exe\" Directory=\"bin\"><Part Name=\"a.dll\" Directory=\"rus\"/></File>"
      L"<File Name=\"x.exe\" Directory=\"..\"/></SoftWare>");
  std::vector<fs::path> oldest;
  for (const fs::path& target :
       {m_root / "bin" / "a.exe", m_root / "bin" / "rus" / "a.dll", m_temp / "x.exe"}) {
    Write(target, "new");
    for (int i = 0; i < 4; ++i) {
      const fs::path copy = target.string() + "_0" + std::to_string(i) + "_00_00_00_2024_01_01";
      Write(copy, "old");
      SetTime(copy, 1700000000 + i);
    }
    // The copy with i equal to 0 got the earliest time, so it is the one that trimming to three
    // has to remove.
    oldest.push_back(target.string() + "_00_00_00_00_2024_01_01");
  }
  CRenovoMng(m_root, m_log).CleanOldCopies(soft);
  EXPECT_FALSE(fs::exists(oldest[0]));
  EXPECT_FALSE(fs::exists(oldest[1]));
  EXPECT_TRUE(fs::exists(oldest[2]));  // the refused entry's place is outside the root
}

}  // namespace
}  // namespace vexo::renovo
