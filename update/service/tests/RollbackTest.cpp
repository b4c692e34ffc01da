// The rollback and the erase of saved updates and the language switch, on installations that real
// update runs against the server double left behind, and on hand-made backup folders.
#include <gtest/gtest.h>

#include "update/service/Manifest.h"
#include "update/service/lib/Language.h"
#include "update/service/detail/WorkerFiles.h"
#include "update/service/tests/WorkerFixture.h"

namespace vexo::renovo {
namespace {

using namespace servertest;

// Adds to the worker fixture two ways to get a saved update: InstallTwice leaves a real one in
// m_folder, while other tests build a folder by hand under the name BackupFolderName gives.
// Results are judged by the notices the sink hears, since the starting calls return S_OK before
// the work is done.
class Rollback : public WorkerRun {
 protected:
  // Two update runs: the first installs the tree, the second replaces some of it, and leaves its
  // backup folder.
  void InstallOnce() {
    // The language must be stored before the run, because it decides which Part becomes
    // Bin/Lang.dll; the last check of this method relies on Russian.
    ASSERT_TRUE(WriteLanguage(L"RUS"));
    WriteAll(m_temp / "server" / "Bin" / "a.txt", "alpha one");
    WriteAll(m_temp / "server" / "Bin" / "keep.txt", "keep one");
    WriteAll(m_temp / "server" / "Bin" / "enu" / "Lang.dll", "english one");
    WriteAll(m_temp / "server" / "Bin" / "rus" / "Lang.dll", "russian one");
    WriteAll(m_temp / "server" / "Renovo" / "svc", "service one");
    // The installed service file already equals the server's, so this run has no reason to replace
    // it. A replaced service would end the run early, as it does in InstallTwice.
    WriteAll(m_install / "Renovo" / "svc", "service one");
    Expect(Run(Description(L"1"), true), nfComplete, 0);
    Again();
    ASSERT_EQ(ReadAll(m_install / "Bin" / "Lang.dll"), "russian one");
  }
  void InstallTwice() {
    InstallOnce();
    WriteAll(m_temp / "server" / "Bin" / "a.txt", "alpha two");
    WriteAll(m_temp / "server" / "Bin" / "keep.txt", "keep two");
    WriteAll(m_temp / "server" / "Bin" / "new.txt", "brand new");
    WriteAll(m_temp / "server" / "Bin" / "rus" / "Lang.dll", "russian two");
    // This file has the highest Order, 9, so the other changed files are in place before its
    // replacement ends the run.
    WriteAll(m_temp / "server" / "Renovo" / "svc", "service two");
    // The replaced service ends this run after its own file: nothing after it is copied.
    Expect(Run(Description(L"2"), true), nfComplete, 0);
    Again();
    ASSERT_EQ(ReadAll(m_install / "Bin" / "a.txt"), "alpha two");
    ASSERT_EQ(ReadAll(m_install / "Bin" / "keep.txt"), "keep two");
    ASSERT_EQ(ReadAll(m_install / "Renovo" / "svc"), "service two");
    // Backup gives an empty path when it finds nothing, hence the check before the folder is used.
    m_folder = Backup();
    ASSERT_FALSE(m_folder.empty());
    ASSERT_FALSE(fs::exists(m_folder / "Renovo" / "svc")) << "a TypFile 1 file is never saved";
  }
  // The first run lists keep.txt as never to be replaced; the second lets it be replaced, and
  // gives the Russian variant a version (Parts are compared by version and date alone).
  std::wstring Description(const std::wstring& run) {
    // The backup keeps the structure of the first run, where keep.txt has TypUpdate 1. That saved
    // value, not the 2 of the second run, decides that a rollback leaves the file alone.
    const bool second = run == L"2";
    return L"<SoftWare Url=\"{URL}\">" + Entry("File", "Bin/a.txt", L"Directory=\"Bin\" Order=\"1\" TypUpdate=\"2\"") +
           Entry("File", "Bin/keep.txt", std::wstring(L"Directory=\"Bin\" Order=\"2\" TypUpdate=\"") +
                                             (second ? L"2" : L"1") + L"\"") +
           (second ? Entry("File", "Bin/new.txt", L"Directory=\"Bin\" Order=\"3\"") : L"") +
           Entry("File", "Bin/rus/Lang.dll", L"Directory=\"Bin\" Order=\"4\" TypFile=\"4\"",
                 Entry("Part", "Bin/enu/Lang.dll", L"Directory=\"enu\" Locale=\"ENU\"") +
                     Entry("Part", "Bin/rus/Lang.dll",
                           std::wstring(L"Directory=\"rus\" Locale=\"RUS\"") + (second ? L" Version=\"1.0.0.0\"" : L""))) +
           Entry("File", "Renovo/svc", L"Directory=\"Renovo\" Order=\"9\" TypFile=\"1\" TypUpdate=\"2\"") +
           L"</SoftWare>";
  }
  // Matches the start of the name, so folders renamed to RollbackUpdate_ or ErasedUpdate_ are
  // passed over. It returns the first match, which is enough while an installation holds a single
  // saved update.
  fs::path Backup() const {
    for (const auto& e : fs::directory_iterator(m_install))
      if (e.path().filename().string().starts_with("Update_")) return e.path();
    return {};
  }
  // Takes the date from the list of backups instead of parsing the folder name, so a rollback is
  // asked for with the value the program itself reports. A folder that is not listed gives an
  // invalid date.
  OleDate DateOf(const fs::path& folder) const {
    CUpdateList list;
    CBadLog log(m_temp.Path());
    // This is the class of the renovo namespace; the client object of the same name, used in the
    // last test, is daemon::CRenovoMng.
    renovo::CRenovoMng(m_install, log).ListBackups(list);
    for (const auto& item : list.items)
      if (ToUtf8(item.Path) == folder.string()) return item.Date;
    return OleDate::Invalid();
  }
  // Waits for the completion notice, which comes after a failed rollback as well, so callers must
  // look at the error notices too. Again() has to follow before another worker is started.
  Heard RollBack(double date) {
    Connect();
    EXPECT_EQ(m_instance->RollbackUpdate(RootPath(), date), S_OK);
    return m_sink->Until(nfRollbackComplete);
  }
  // Ends with that code and holds that many error notices.
  static void Expect(const Heard& heard, std::uint32_t last, std::size_t errors) {
    // Guards back() below. A failed ASSERT leaves this helper alone, and the calling test carries
    // on.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().first, last);
    std::string texts;
    std::size_t n = 0;
    for (const auto& [cod, text] : heard)
      if (cod == nfErrorUpdate || cod == nfErrorLanguage) {
        ++n;
        texts += ToUtf8(text) + "\n";
      }
    EXPECT_EQ(n, errors) << texts;
  }
  // Compares the start of the text only, since what follows can be a date or a system message the
  // test cannot know.
  static bool Holds(const Heard& heard, std::uint32_t cod, const std::wstring& start) {
    for (const auto& [c, text] : heard)
      if (c == cod && text.starts_with(start)) return true;
    return false;
  }

  fs::path m_folder;
};

TEST_F(Rollback, PutsBackOnlyWhatWasSavedAndRenamesTheFolder) {
  InstallTwice();
  // The date and the structure are read before the rollback, because it renames the folder they
  // come from.
  const OleDate date = DateOf(m_folder);
  const std::string savedStructure = ReadAll(m_folder / "Struct.xml");
  const Heard heard = RollBack(date.Value());
  Expect(heard, nfRollbackComplete, 0);
  EXPECT_EQ(heard.back().second, LoadResText(str::kRollbackDone) + L" " + renovo::detail::DateStamp(date));
  EXPECT_EQ(ReadAll(m_install / "Bin" / "a.txt"), "alpha one");
  EXPECT_EQ(ReadAll(m_install / "Bin" / "rus" / "Lang.dll"), "russian one");
  EXPECT_EQ(ReadAll(m_install / "Bin" / "new.txt"), "brand new") << "what the update added stays";
  EXPECT_EQ(ReadAll(m_install / "Bin" / "keep.txt"), "keep two") << "saved as TypUpdate 1: not put back";
  EXPECT_EQ(ReadAll(m_install / "Renovo" / "svc"), "service two") << "never saved";
  EXPECT_TRUE(Holds(heard, nfReplaceFile, LoadResText(str::kRestoring) + Path("Bin/a.txt") + L" "));
  EXPECT_TRUE(Holds(heard, nfReplaceFile, LoadResText(str::kRestoring) + Path("Bin/rus/Lang.dll") + L" "));
  EXPECT_EQ(ReadAll(m_install / "Renovo" / "Struct.xml"), savedStructure);
  EXPECT_TRUE(fs::exists(m_install / "Renovo" / kRecordedManifest)) << "the structure keeps its manifest";
  // The new name is the old one with a prefix, RollbackUpdate_ and the date, which takes the
  // folder out of the saved updates.
  const fs::path renamed = m_install / ("Rollback" + m_folder.filename().string());
  EXPECT_TRUE(fs::is_directory(renamed));
  EXPECT_FALSE(fs::exists(m_folder));
  EXPECT_TRUE(Holds(heard, nfCopyFile, FromUtf8(m_folder.string()) + L" -> " + FromUtf8(renamed.string())));
  // The replaced file keeps a dated name beside the one put back.
  bool dated = false;
  // The date in the name is not known here, so the file is recognised by its prefix together with
  // its replaced content.
  for (const auto& e : fs::directory_iterator(m_install / "Bin"))
    dated = dated || (e.path().filename().string().starts_with("a.txt_") && ReadAll(e.path()) == "alpha two");
  EXPECT_TRUE(dated);
  // Rolled back, it is no longer a saved update.
  Again();
  const Heard again = RollBack(date.Value());
  EXPECT_TRUE(Holds(again, nfErrorUpdate, L"not found parameters of update"));
}

TEST_F(Rollback, ACopyThatNoLongerMatchesIsNotPutBackAndTheRollbackCanBeRepeated) {
  InstallTwice();
  const fs::path copy = m_folder / "Bin" / "a.txt";
  const std::string structure = ReadAll(m_folder / "Struct.xml");
  const std::string manifest = ReadAll(m_folder / kRecordedManifest);
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* error;  // of the copy, before "Error RollBack update"
  };
  // The saved structure with a.txt's length and CRC-32 made those of another text.
  auto forged = [&](const std::string& bytes) {
    WriteAll(copy, bytes);
    std::uint32_t length = 0, crc = 0;
    ErrorRecord error;
    CBadLog log(m_temp.Path());
    GetFileLenCRC(copy, length, crc, error, log);
    CSoftWare saved;
    saved.Create();
    saved.LoadFile(m_folder / "Struct.xml");
    saved.files[0]->element.SetAttribute(L"Len", std::to_wstring(length));
    saved.files[0]->element.SetAttribute(L"CRC", std::to_wstring(crc));
    saved.SaveFile(m_folder / "Struct.xml");
  };
  // The cases get past one check after another. The 17 bytes of the longer text fail against the
  // recorded 9; "alpha 0ne" has 9 bytes and fails on the CRC; "planted!!", also 9 bytes and with
  // the structure adjusted, fails on the manifest.
  const Case cases[] = {
      {"another length", [&] { WriteAll(copy, "alpha one, longer"); }, " Different Len - in file 17, in struct 9"},
      {"same length, other bytes", [&] { WriteAll(copy, "alpha 0ne"); }, " Different CRC - in file "},
      {"copy and structure changed together", [&] { forged("planted!!"); }, " does not match the manifest"},
      {"no recorded manifest", [&] { fs::remove(m_folder / kRecordedManifest); }, " does not match the manifest"},
      {"manifest rewritten without the maker's key",
       [&] {
         forged("planted!!");
         const auto entry = DigestOfFile(copy);
         std::string text = manifest;
         // A manifest line is the digest in 64 hex digits, then the length and the path. The
         // suffix has 12 characters, so the search position minus 64 is the start of the line, and
         // 76 characters are exchanged for 76 without moving the others.
         const std::string line = HexOf(entry->digest) + " 9 Bin/a.txt";
         ASSERT_NE(text.find(" 9 Bin/a.txt"), std::string::npos) << text;
         text.replace(text.find(" 9 Bin/a.txt") - 64, line.size(), line);
         WriteAll(m_folder / kRecordedManifest, text);
       },
       " does not match the manifest"},
  };
  const std::string original = ReadAll(copy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const Heard heard = RollBack(DateOf(m_folder).Value());
    EXPECT_TRUE(Holds(heard, nfErrorUpdate, FromUtf8(copy.string()) + FromUtf8(c.error)));
    ASSERT_GE(heard.size(), 2u);
    // The order is fixed: the error of the copy comes first, then the general error, and the
    // completion notice is last.
    EXPECT_EQ(heard[heard.size() - 2], (std::pair<std::uint32_t, std::wstring>{nfErrorUpdate, L"Error RollBack update"}));
    EXPECT_EQ(heard.back().first, nfRollbackComplete);
    EXPECT_EQ(ReadAll(m_install / "Bin" / "a.txt"), "alpha two");
    EXPECT_TRUE(fs::is_directory(m_folder)) << "the folder keeps its name";
    Again();
    // All three files are restored whichever the case changed, so the next one starts from a sound
    // backup and the rollback after the loop can succeed.
    WriteAll(copy, original);
    WriteAll(m_folder / "Struct.xml", structure);
    WriteAll(m_folder / kRecordedManifest, manifest);
  }
  Expect(RollBack(DateOf(m_folder).Value()), nfRollbackComplete, 0);
  EXPECT_EQ(ReadAll(m_install / "Bin" / "a.txt"), "alpha one");
}

// Hand-made saved updates: a structure with one file, and its copy that matches.
TEST_F(Rollback, TheDateMustMatchWithinHalfASecondAndTheStructureMustHoldTheFile) {
  const OleDate time = OleDate::FromParts(2024, 3, 5, 10, 0, 0);
  // The name is made from the time, so a request for this date can be matched to the folder to the
  // second.
  const fs::path folder = m_install / ToUtf8(BackupFolderName(time));
  struct Case {
    const char* name;
    double offsetSeconds;
    const char* structure;  // of the folder; none leaves it without one
    const char* error;      // the first error; none for a rollback that ends well
  };
  // The first three cases put the bound between 0.4 and 0.501 seconds and show that it holds for
  // earlier dates as well as later ones.
  const Case cases[] = {
      {"0.4 s later", 0.4, "<SoftWare><File Name=\"x\" Directory=\"Bin\"/></SoftWare>", nullptr},
      {"0.6 s earlier", -0.6, "<SoftWare><File Name=\"x\" Directory=\"Bin\"/></SoftWare>",
       "not found parameters of update"},
      {"just over half a second later", 0.501, "<SoftWare><File Name=\"x\" Directory=\"Bin\"/></SoftWare>",
       "not found parameters of update"},
      {"no structure", 0, nullptr, "not found parameters of update"},
      {"a structure without files", 0, "<SoftWare/>", "not found parameters of update"},
      {"a saved file the structure does not list", 0, "<SoftWare><File Name=\"y\" Directory=\"Bin\"/></SoftWare>",
       " file not in the software structure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the folder under either name; a leftover under the Rollback
    // name would stand in the way of a rename.
    fs::remove_all(folder);
    fs::remove_all(m_install / ("Rollback" + folder.filename().string()));
    WriteAll(folder / "Bin" / "x", "");
    if (c.structure) WriteAll(folder / "Struct.xml", c.structure);
    // OLE dates count in days, so seconds are divided by 86400: 0.4 s becomes about 0.0000046.
    const Heard heard = RollBack(time.Value() + c.offsetSeconds / 86400.0);
    if (c.error) {
      // One error and the completion notice, nothing else: the request stops at its first error.
      ASSERT_EQ(heard.size(), 2u);
      EXPECT_EQ(heard[0].first, nfErrorUpdate);
      EXPECT_NE(heard[0].second.find(FromUtf8(c.error)), std::wstring::npos) << ToUtf8(heard[0].second);
      EXPECT_TRUE(fs::is_directory(folder));
    } else {
      // Nothing to put back but the file "x", which has no manifest to match.
      EXPECT_TRUE(Holds(heard, nfErrorUpdate, L"Error RollBack update"));
    }
    EXPECT_EQ(heard.back().first, nfRollbackComplete);
    Again();
  }
}

TEST_F(Rollback, EraseRenamesTheFolderOrReportsTheFailureAndKeepsThreeErased) {
  const OleDate time = OleDate::FromParts(2024, 3, 5, 10, 0, 0);
  const fs::path folder = m_install / ToUtf8(BackupFolderName(time));
  const fs::path erased = m_install / ("Erased" + folder.filename().string());
  const std::wstring moved = FromUtf8(folder.string()) + L" -> " + FromUtf8(erased.string());
  // The same closing notice is expected after a successful erase and after a failed one, so a
  // client learns of a failure from the error before it.
  const std::pair<std::uint32_t, std::wstring> end{nfEraseComplete,
                                                   LoadResText(str::kEraseDone) + L" 2024.03.05 10:00:00"};
  auto Erase = [&] {
    Connect();
    EXPECT_EQ(m_instance->EraseUpdate(RootPath(), time.Value()), S_OK);
    Heard heard = m_sink->Until(nfEraseComplete);
    Again();
    return heard;
  };
  // Three erased folders dated 1 to 3 January stand ready; the one erased below is the fourth and
  // pushes out the oldest.
  for (int day = 1; day <= 3; ++day)
    fs::create_directories(m_install / ToUtf8(Format(L"ErasedUpdate_2024_01_%02d_00_00_00", day)));
  WriteAll(folder / "Bin" / "x", "x");
  // Comparing the whole list also shows that dropping the old folder is not announced.
  EXPECT_EQ(Erase(), (Heard{{nfCopyFile, moved}, end}));
  EXPECT_EQ(ReadAll(erased / "Bin" / "x"), "x");
  EXPECT_FALSE(fs::exists(m_install / "ErasedUpdate_2024_01_01_00_00_00")) << "the oldest of four goes";
  EXPECT_TRUE(fs::exists(m_install / "ErasedUpdate_2024_01_02_00_00_00"));

  // The first erase already renamed the saved folder, so with its result removed there is nothing
  // left to rename and the second erase must fail.
  fs::remove_all(erased);
  const Heard missing = Erase();
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].first, nfErrorUpdate);
  EXPECT_TRUE(missing[0].second.starts_with(moved + L": ")) << ToUtf8(missing[0].second);
  EXPECT_EQ(missing[1], end);
  EXPECT_FALSE(fs::exists(erased));
}

TEST_F(Rollback, ALanguageSwitchCopiesEachVariantOnceAndAlwaysCompletes) {
  const std::wstring done = L"Change language is completed";
  auto Switch = [&](const std::wstring& language) {
    Connect();
    EXPECT_EQ(m_instance->Glossan(language, RootPath()), S_OK);
    Heard heard = m_sink->Until(nfComplete);
    Again();
    return heard;
  };
  // Must come before InstallOnce, as the missing structure is what makes this switch fail.
  const Heard none = Switch(L"ENU");
  ASSERT_EQ(none.size(), 2u) << "no structure before the first update run";
  EXPECT_EQ(none[0].first, nfErrorLanguage);
  EXPECT_NE(none[0].second.find(L"Struct.xml"), std::wstring::npos) << ToUtf8(none[0].second);
  EXPECT_EQ(none[1], (std::pair<std::uint32_t, std::wstring>{nfComplete, done}));

  InstallOnce();  // in Russian
  struct Case {
    const char* name;
    const wchar_t* language;
    const char* content;  // of the language file afterwards
    const char* copied;   // the variant's folder, when one is copied
    const char* spoiled;  // a variant changed since it was installed
  };
  // The order of the cases matters, because each starts from the language file the one before
  // left. The second copies nothing since the English variant is already in place.
  const Case cases[] = {
      {"to English", L"ENU", "english one", "enu", nullptr},
      {"English again", L"ENU", "english one", nullptr, nullptr},
      {"a language no Part has", L"DEU", "english one", nullptr, nullptr},
      {"to a Russian variant that no longer matches", L"RUS", "english one", nullptr, "russian 0ne"},
      {"to Russian", L"RUS", "russian one", "rus", "russian one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also serves as the repair: the last case writes the original bytes back. "russian 0ne" has
    // as many characters as the original, so the CRC catches it and not the length.
    if (c.spoiled) WriteAll(m_install / "Bin" / "rus" / "Lang.dll", c.spoiled);
    const Heard heard = Switch(c.language);
    Heard want;
    if (c.copied)
      want.emplace_back(nfCopyFile, Path("Bin/" + std::string(c.copied) + "/Lang.dll") + L"->" + Path("Bin/Lang.dll"));
    if (c.spoiled && !c.copied) {
      ASSERT_EQ(heard.size(), 2u);
      EXPECT_EQ(heard[0].first, nfErrorUpdate) << "told by the copy, not as the switch's own error";
      EXPECT_NE(heard[0].second.find(L" Different CRC - in file "), std::wstring::npos) << ToUtf8(heard[0].second);
      // The notice is taken over as heard, its text having been checked above; the comparison
      // below then still proves the number and order of the notices.
      want.push_back(heard[0]);
    }
    want.emplace_back(nfComplete, done);
    EXPECT_EQ(heard, want);
    EXPECT_EQ(ReadAll(m_install / "Bin" / "Lang.dll"), c.content);
    std::wstring stored;
    EXPECT_TRUE(ReadLanguage(stored));
    // The chosen language is stored even when no variant was copied, as for DEU and for the
    // variant that did not match.
    EXPECT_EQ(stored, c.language);
  }
}

// Every worker that cannot have the run lock within its bound says so and ends as it always does.
TEST_F(Rollback, AWorkerThatNeverGetsTheRunLockTellsTheClient) {
  struct Case {
    const char* name;
    std::function<HRESULT(daemon::CRenovoMng&)> start;
    std::uint32_t end;
    const wchar_t* label;
  };
  // No backup with this date is made and no update is installed; a worker that does not get the
  // lock reports that and nothing about what it would have worked on.
  const double date = OleDate::FromParts(2024, 3, 5).Value();
  const Case cases[] = {
      {"rollback", [&](auto& m) { return m.RollbackUpdate(RootPath(), date); }, nfRollbackComplete,
       L"CRenovoMng::RollBack"},
      {"erase", [&](auto& m) { return m.EraseUpdate(RootPath(), date); }, nfEraseComplete, L"CRenovoMng::EraseUpdate"},
      {"language", [&](auto& m) { return m.Glossan(L"ENU", RootPath()); }, nfComplete, L"CRenovoMng::Language"},
      {"update", [&](auto& m) { return m.StartUpdate(L"http://127.0.0.1:1/d.xml", RootPath()); }, nfComplete,
       L"CRenovoMng::Update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(std::chrono::milliseconds(1));
    // Taken on the test's own thread before the worker starts, so the worker cannot get it first
    // and its one-millisecond bound runs out.
    ASSERT_TRUE(m_module->m_runLock.Wait(std::chrono::milliseconds(0)));  // another worker holds it
    // Starting succeeds although the work will not: the missing lock is reported by notices, not
    // by this result.
    ASSERT_EQ(c.start(*m_instance), S_OK);
    const Heard heard = m_sink->Until(c.end);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::pair<std::uint32_t, std::wstring>{
                            nfErrorUpdate, std::wstring(c.label) + L" - the run lock was not obtained"}));
    EXPECT_EQ(heard[1].first, c.end);
    // Gives back the lock taken by hand above, before the next case begins.
    m_module->m_runLock.Set();
    Again();
  }
}

}  // namespace
}  // namespace vexo::renovo
