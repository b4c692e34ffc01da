/*
 * Tests the decision whether an installed file needs replacing, then whole check and update runs
 * of the service against a local update server. The first test feeds NeedsReplace and the version
 * texts with plain values. The others use the WorkerRun fixture: they lay out installed and server
 * files, pass a description to Run, and compare the returned pairs of code and text in order.
 * Passing true as Run's second argument makes it an update, which changes files and the saved
 * Struct.xml; without it the run only reports.
 */
#include "update/service/Check.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/text/Format.h"
#include "platform/version/Version.h"
#include "update/service/BackupFiles.h"
#include "update/service/lib/Language.h"
#include "update/service/RenovoMng.h"
#include "update/service/Workers.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/tests/WorkerFixture.h"

namespace vexo::renovo {
namespace {

using namespace servertest;

TEST(CheckRule, ComparesLengthAndCrcThenVersionsThenDays) {
  // The time of day is deliberate: listed dates below are at midnight, so the same-day case passes
  // only if whole days are compared.
  const OleDate written = OleDate::FromParts(2024, 3, 5, 14, 30, 0);
  struct Case {
    const char* name;
    std::array<std::uint16_t, 4> installed;
    std::optional<std::uint32_t> length, crc;
    std::array<std::int32_t, 4> listed;
    OleDate date;
    std::optional<std::uint32_t> Len, CRC;
    bool replace;
  };
  const OleDate sameDay = OleDate::FromParts(2024, 3, 5), nextDay = OleDate::FromParts(2024, 3, 6);
  const Case cases[] = {
      {"older build", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 5}, OleDate::Null(), {}, {}, true},
      {"same version, listed on the file's day", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}, sameDay, {}, {}, false},
      {"same version, listed the next day", {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}, nextDay, {}, {}, true},
      {"newer installed", {2, 0, 0, 0}, {}, {}, {1, 9, 9, 9}, nextDay, {}, {}, false},
      {"equal length, other CRC", {1, 2, 3, 4}, 10u, 7u, {1, 2, 3, 4}, OleDate::Null(), 10u, 8u, true},
      {"length and CRC agree, versions decide", {1, 2, 3, 4}, 10u, 7u, {1, 2, 3, 4}, OleDate::Null(), 10u, 7u, false},
      {"a part above 255 is not cut", {1, 300, 0, 0}, {}, {}, {1, 300, 0, 0}, OleDate::Null(), {}, {}, false},
      {"a part above 255 is not spilled", {1, 299, 0, 0}, {}, {}, {1, 300, 0, 0}, OleDate::Null(), {}, {}, true},
      {"no stamp against a listed version", {0, 0, 0, 0}, {}, {}, {0, 0, 0, 1}, OleDate::Null(), {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledState installed{c.installed, written, c.length, c.crc};
    ListedState listed{c.listed, c.date, c.Len, c.CRC};
    EXPECT_EQ(NeedsReplace(installed, listed), c.replace);
  }
  // The file text shows version, day and CRC on each side but not the length. The part text leaves
  // the CRC out, even though the installed side has 7, and a date that is not valid is written out
  // in words.
  const InstalledState installed{{1, 2, 3, 4}, written, 10u, 7u};
  EXPECT_EQ(FileVersionText(installed, ListedState{{1, 2, 3, 5}, nextDay, 10u, 8u}),
            L" 1.2.3.4 05.03.2024 7 -> 1.2.3.5 06.03.2024 8");
  EXPECT_EQ(PartVersionText(installed, ListedState{{1, 2, 3, 5}, OleDate::Invalid(), {}, {}}),
            L" 1.2.3.4 05.03.2024 -> 1.2.3.5 Invalid DateTime");
}

using Check = WorkerRun;

TEST_F(Check, TellsEachMissingOrOlderFileAndPartThenCompletes) {
  WriteAll(m_install / "Bin" / "kept.txt", "old, but never replaced");
  // The ten bytes match the listed Len, so it is the listed CRC of 1 that marks the file for
  // replacement.
  WriteAll(m_install / "Bin" / "same.txt", "0123456789");
  // Stamped 3.0.0.0, newer than listed: never reported.
  WriteAll(m_install / "Bin" / "newer.bin", "x" + VersionStampBlock(ModuleVersion{3, 0, 0, 0}));
  const auto heard = Run(
      L"<SoftWare>"
      L"<File Name=\"kept.txt\" Directory=\"Bin\" Order=\"1\" TypUpdate=\"1\" Version=\"9.0.0.0\"/>"
      L"<File Name=\"gone.txt\" Directory=\"Bin\" Order=\"2\" TypUpdate=\"1\"/>"
      L"<File Name=\"same.txt\" Directory=\"Bin\" Order=\"3\" TypUpdate=\"2\" Len=\"10\" CRC=\"1\"/>"
      L"<File Name=\"newer.bin\" Directory=\"Bin\" Order=\"4\" TypUpdate=\"0\" Version=\"2.9.9.9\"/>"
      L"<File Name=\"Lang.dll\" Directory=\"Bin\" Order=\"5\" TypFile=\"4\">"
      L"<Part Name=\"Lang.dll\" Directory=\"rus\" Locale=\"RUS\"/><Part Name=\"Lang.dll\" Directory=\"enu\" Locale=\"ENU\"/>"
      L"</File></SoftWare>");
  // Messages follow the Order attribute. The entry with TypFile 4 is not reported under its own
  // path; its two parts are, both of them, whatever their locale.
  const std::vector<std::pair<std::uint32_t, std::wstring>> want{
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/gone.txt")},
      {nfReplaceFile, LoadResText(str::kNeedsUpdate) + Path("Bin/same.txt")},
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/rus/Lang.dll")},
      {nfCopyFile, LoadResText(str::kNeedsAdding) + Path("Bin/enu/Lang.dll")},
      {nfCheckComplete, LoadResText(str::kCheckFound)}};
  // The sizes must agree before the loop, which indexes both lists.
  ASSERT_EQ(heard.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].first, want[i].first);
    // A replacement's text goes on with the versions.
    EXPECT_TRUE(heard[i].second.starts_with(want[i].second)) << ToUtf8(heard[i].second);
  }
  EXPECT_NE(heard[1].second.find(L" -> 0.0.0.0  1"), std::wstring::npos) << ToUtf8(heard[1].second);
}

// A check ends with nfCheckComplete even when the description cannot be parsed; the error is then
// an extra message before it, and the closing text is that of a check that found nothing.
TEST_F(Check, EndsWithNothingFoundOrWithTheError) {
  struct Case {
    const char* name;
    const wchar_t* description;
    std::vector<std::uint32_t> codes;
    const wchar_t* errorStart;  // of the nfErrorUpdate text, when one is wanted
  };
  const Case cases[] = {
      {"nothing to do", L"<SoftWare><File Name=\"Renovo\" Directory=\"Renovo\" TypUpdate=\"1\"/></SoftWare>",
       {nfCheckComplete}, nullptr},
      {"not XML", L"<SoftWare><File", {nfErrorUpdate, nfCheckComplete}, L"Error loadXML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listed file is present and has TypUpdate 1, so there is nothing to add and nothing that
    // may be replaced.
    WriteAll(m_install / "Renovo" / "Renovo", "me");
    const auto heard = Run(c.description);
    ASSERT_EQ(heard.size(), c.codes.size());
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].first, c.codes[i]);
    EXPECT_EQ(heard.back().second, LoadResText(str::kCheckFoundNothing));
    if (c.errorStart) {
      EXPECT_TRUE(heard[0].second.starts_with(c.errorStart)) << ToUtf8(heard[0].second);
    }
    // Called between two runs of the same test, here and in the replaced-service test.
    Again();
  }
}

// Even with no files to fetch, the update ends with nfComplete and writes the new structure over
// the old one. LoadSaved could not read "old" as a description, so an empty file list proves the
// rewrite.
TEST_F(Check, AnUpdateOfNothingRewritesTheStructure) {
  WriteAll(m_install / "Renovo" / "Struct.xml", "old");
  const auto heard = Run(L"<SoftWare Url=\"{URL}\"></SoftWare>", true);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::pair<std::uint32_t, std::wstring>{nfComplete, LoadResText(str::kUpdateDone)}));
  CSoftWare saved;
  LoadSaved(saved);
  EXPECT_TRUE(saved.files.empty());
  EXPECT_EQ(m_peer->Requests().size(), 3u) << "the description, its manifest and signature only";
}

TEST_F(Check, AnUpdateFetchesWhatIsMissingOrOlderAndCopiesTheLanguage) {
  // The language has to be set before Run, since it selects which locale's part is copied into the
  // main folder.
  ASSERT_TRUE(WriteLanguage(L"RUS"));
  WriteAll(m_temp / "server" / "Bin" / "kept.txt", "new kept");
  WriteAll(m_temp / "server" / "Bin" / "rus" / "kept.txt", "kept's Part");
  WriteAll(m_temp / "server" / "Bin" / "new.txt", "brand new");
  WriteAll(m_temp / "server" / "Bin" / "rus" / "Lang.dll", "russian texts");
  WriteAll(m_temp / "server" / "Bin" / "enu" / "Lang.dll", "english texts");
  // Present on the server only so that a wrong request for it would succeed and be noticed; the
  // installed Lang.dll must come from the rus part.
  WriteAll(m_temp / "server" / "Bin" / "Lang.dll", "never fetched");
  WriteAll(m_temp / "server" / "Bin" / "rus" / "Same.dll", "already here");
  WriteAll(m_install / "Bin" / "kept.txt", "old kept");
  // Same bytes as the rus variant on the server, so this file already is the wanted one and no
  // copy may be made over it.
  WriteAll(m_install / "Bin" / "Same.dll", "already here");
  const auto heard = Run(
      L"<SoftWare Url=\"{URL}\">" + Entry("File", "Bin/kept.txt", L"Directory=\"Bin\" Order=\"1\" TypUpdate=\"1\" TypFile=\"2\" Version=\"9.0.0.0\"",
                                          Entry("Part", "Bin/rus/kept.txt", L"Directory=\"rus\"")) +
          Entry("File", "Bin/new.txt", L"Directory=\"Bin\" Order=\"2\" TypFile=\"2\"") +
          Entry("File", "Bin/Lang.dll", L"Directory=\"Bin\" Order=\"3\" TypFile=\"4\"",
                Entry("Part", "Bin/enu/Lang.dll", L"Directory=\"enu\" Locale=\"ENU\"") +
                    Entry("Part", "Bin/rus/Lang.dll", L"Directory=\"rus\" Locale=\"RUS\"")) +
          Entry("File", "Bin/rus/Same.dll", L"Directory=\"Bin\" Order=\"4\" TypFile=\"5\"",
                Entry("Part", "Bin/rus/Same.dll", L"Directory=\"rus\" Locale=\"RUS\"")) +
          L"</SoftWare>",
      true);
  EXPECT_EQ(ReadAll(m_install / "Bin" / "kept.txt"), "old kept") << "TypUpdate 1 is never replaced";
  // The part is fetched although its parent file is kept as it is: protection by TypUpdate 1 does
  // not stop a missing part from being added.
  EXPECT_EQ(ReadAll(m_install / "Bin" / "rus" / "kept.txt"), "kept's Part");
  EXPECT_EQ(ReadAll(m_install / "Bin" / "new.txt"), "brand new");
  EXPECT_EQ(ReadAll(m_install / "Bin" / "Lang.dll"), "russian texts");
  EXPECT_EQ(ReadAll(m_install / "Bin" / "Same.dll"), "already here");
  std::vector<std::uint32_t> codes;
  std::size_t copies = 0;
  for (const auto& [cod, text] : heard) {
    codes.push_back(cod);
    // An arrow in the text marks a copy from a variant to its place, as opposed to a download.
    // Only Lang.dll needs one.
    if (cod == nfCopyFile && text.find(L"->") != std::wstring::npos) ++copies;
  }
  EXPECT_EQ(copies, 1u) << "the variant in place is not copied again";
  EXPECT_EQ(std::count(codes.begin(), codes.end(), nfErrorUpdate), 0);
  EXPECT_EQ(codes.back(), nfComplete);
  // A library is requested with the extension tdt. The prefix does not match the legitimate
  // request for /Bin/rus/Lang.tdt.
  for (const auto& r : m_peer->Requests()) EXPECT_FALSE(r.starts_with("GET /Bin/Lang.tdt")) << r;
  CSoftWare saved;
  LoadSaved(saved);
  EXPECT_EQ(saved.files.size(), 4u);
}

// The service's own program has Order 1, so its replacement ends the run before later.txt is
// reached. Struct.xml must keep its old content, for the listed update has not been carried out in
// full; the run still closes with nfComplete.
TEST_F(Check, AReplacedServiceEndsTheRunAndAFailureIsNotRecorded) {
  WriteAll(m_install / "Renovo" / "Struct.xml", "old");
  WriteAll(m_temp / "server" / "Renovo" / "Renovo", "new service");
  WriteAll(m_temp / "server" / "Bin" / "later.txt", "later");
  const auto stopped = Run(L"<SoftWare Url=\"{URL}\">" +
                               Entry("File", "Renovo/Renovo", L"Directory=\"Renovo\" Order=\"1\" TypFile=\"1\"") +
                               Entry("File", "Bin/later.txt", L"Directory=\"Bin\" Order=\"2\"") + L"</SoftWare>",
                           true);
  EXPECT_EQ(ReadAll(m_install / "Renovo" / "Renovo"), "new service");
  EXPECT_FALSE(fs::exists(m_install / "Bin" / "later.txt"));
  EXPECT_EQ(ReadAll(m_install / "Renovo" / "Struct.xml"), "old");
  EXPECT_EQ(stopped.back().first, nfComplete);
  Again();

  // A file the server does not have fails; the structure leaves it out and the run says so.
  const auto failed = Run(L"<SoftWare Url=\"{URL}\">" +
                              Entry("File", "Bin/later.txt", L"Directory=\"Bin\" Order=\"1\"") +
                              L"<File Name=\"absent.txt\" Directory=\"Bin\" Order=\"2\" Len=\"1\" CRC=\"1\"/></SoftWare>",
                          true);
  // Guards the index below, which reads the message before the last one.
  ASSERT_GE(failed.size(), 3u);
  EXPECT_EQ(failed[failed.size() - 2], (std::pair<std::uint32_t, std::wstring>{nfErrorUpdate, LoadResText(str::kUpdateIncomplete)}));
  CSoftWare saved;
  LoadSaved(saved);
  // Only the file that arrived is recorded, so the saved structure does not claim absent.txt as
  // installed.
  ASSERT_EQ(saved.files.size(), 1u);
  EXPECT_EQ(saved.files[0]->Name, L"later.txt");
}

}  // namespace
}  // namespace vexo::renovo
