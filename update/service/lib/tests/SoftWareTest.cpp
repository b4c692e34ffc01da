/*
 * Tests the description of a software release, the history of updates and the scan of a backup
 * folder. XML text goes through CSoftWare into files and their parts, which the tests then search,
 * turn into target paths and save again. CUpdateList is written and read back in one round trip,
 * and ScanVersions fills an update item from real files in a temporary folder. Expected failures
 * arrive as ErrorUPD and are compared by their text.
 */
#include "update/service/lib/SoftWare.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "common/link/testsupport/LogTestSupport.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/UpdateList.h"

namespace vexo::renovo {
namespace {

// Create has to come first, because LoadText fills the document that it makes. An ErrorUPD from
// the load passes through to the caller, which the tests of bad values rely on.
std::unique_ptr<CSoftWare> Read(std::wstring_view text) {
  auto soft = std::make_unique<CSoftWare>();
  soft->Create();
  soft->LoadText(text);
  return soft;
}

// Joins the names in list order, so one comparison checks both which files were read and how they
// were sorted.
std::wstring Names(const CSoftWare& soft) {
  std::wstring out;
  for (const auto& f : soft.files) out += f->Name + L";";
  return out;
}

// The Order values 3, 1, 2 and -5 must come out as -5, 1, 2, 3. The Other element has Order 0 and
// would stand between z.exe and a.exe if it were taken for a file.
TEST(SoftWare, ReadsElementsInAnyCaseAndSortsFilesByOrder) {
  const auto soft = Read(
      L"<?xml version=\"1.0\" encoding=\"utf-16\"?>"
      L"<softWARE Name=\" Zarvo \" Version=\"5.2\" Date=\"7.3.2024\" Url=\" http://h/files/ \">"
      L"<FILE Name=\"c.exe\" Order=\"3\"/><file Name=\"a.exe\" Order=\"1\"><PART Name=\"ru.dll\" "
      L"Locale=\"RUS\"/></file>"
      L"<Other Name=\"x\" Order=\"0\"/><File Name=\"b.exe\" Order=\"2\"/><File Name=\"z.exe\" Order=\"-5\"/>"
      L"</softWARE>");
  EXPECT_EQ(Names(*soft), L"z.exe;a.exe;b.exe;c.exe;");
  EXPECT_EQ(soft->Name, L"Zarvo");
  EXPECT_EQ(soft->Url, L"http://h/files/");
  // The release has three version numbers where a file has four; those left out are filled with
  // zero, so 5.2 gives 5, 2, 0.
  EXPECT_EQ(soft->version, (std::array<std::int32_t, 3>{5, 2, 0}));
  EXPECT_EQ(soft->Date, OleDate::FromParts(2024, 3, 7));
  // Index 1 is a.exe, second in the text and second again after sorting, behind z.exe. Its part
  // must point back to that same file object.
  ASSERT_EQ(soft->files[1]->parts.size(), 1u);
  EXPECT_EQ(soft->files[1]->parts[0]->Locale, L"RUS");
  EXPECT_EQ(soft->files[1]->parts[0]->owner, soft->files[1].get());

  // Without a "SoftWare" element the description is empty, and no error.
  soft->LoadText(L"<Renovo><File Name=\"a\"/></Renovo>");
  // The second load went into the object that already held four files, so it must clear them and
  // the name as well.
  EXPECT_TRUE(soft->files.empty());
  EXPECT_EQ(soft->Name, L"");
}

TEST(SoftWare, AttributesFollowTheirRules) {
  struct Case {
    const char* name;
    const wchar_t* attributes;
    std::array<std::int32_t, 4> version;
    OleDate date;
    std::uint32_t len, crc, typUpdate;
  };
  // A missing date is Null, while a date in the wrong order is Invalid and throws nothing, unlike
  // the bad numbers in the conversion test.
  const OleDate unset = OleDate::Null();
  const Case cases[] = {
      {"version of two numbers", L"Version=\"2.5\"", {2, 5, 0, 0}, unset, 0, 0, 0},
      {"empty version", L"Version=\"\"", {0, 0, 0, 0}, unset, 0, 0, 0},
      {"four numbers, blanks around", L"Version=\" 1.2.3.4 \"", {1, 2, 3, 4}, unset, 0, 0, 0},
      {"day.month.year", L"Date=\"7.3.2024\"", {0, 0, 0, 0}, OleDate::FromParts(2024, 3, 7), 0, 0, 0},
      {"year first with dashes", L"Date=\"2024-03-07\"", {0, 0, 0, 0}, OleDate::Invalid(), 0, 0, 0},
      {"largest length and CRC",
       L"Len=\"4294967295\" CRC=\"3735928559\" TypUpdate=\"2\"",
       {0, 0, 0, 0},
       unset,
       4294967295u,
       3735928559u,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto soft =
        Read(L"<SoftWare><File Name=\"a.exe\" " + std::wstring(c.attributes) + L"/></SoftWare>");
    const CStructFile& f = *soft->files.at(0);
    EXPECT_EQ(f.version, c.version);
    // The status separates Null from Invalid; the value is compared only where a real date is
    // expected.
    EXPECT_EQ(f.Date.GetStatus(), c.date.GetStatus());
    if (c.date.IsValid()) {
      EXPECT_EQ(f.Date, c.date);
    }
    EXPECT_EQ(f.Len, c.len);
    EXPECT_EQ(f.CRC, c.crc);
    EXPECT_EQ(f.TypUpdate, c.typUpdate);
  }
}

// XMLLoad is called twice on one object, because only a reused object shows which attributes are
// reset when they are missing and which keep their value.
TEST(SoftWare, AMissingTypUpdateIsZeroEvenAfterAnEarlierRead) {
  CStructFile file;
  XmlDocument doc = XmlDocument::Create();
  ASSERT_TRUE(doc.LoadText(L"<r><File Name=\"a\" TypUpdate=\"2\" Order=\"4\"/><File Name=\"b\"/></r>"));
  const XmlNode first = doc.DocumentElement().FirstChild();
  file.XMLLoad(first);
  // Without this check the zero expected below could pass merely because the first read never set
  // the field.
  ASSERT_EQ(file.TypUpdate, 2u);
  file.XMLLoad(first.NextSibling());
  EXPECT_EQ(file.TypUpdate, 0u);
  EXPECT_EQ(file.Order, 4);  // the others keep what they had
  EXPECT_EQ(file.Name, L"b");
}

// The error names the element that holds the attribute, so a bad CRC in a part reports Part and
// not File. 4294967296 is one more than 32 bits can hold, and -1 fails because a length has no
// sign.
TEST(SoftWare, ValuesThatDoNotConvertFailWithTheAttributeForm) {
  struct Case {
    const char* name;
    const wchar_t* text;
    const wchar_t* error;
  };
  const Case cases[] = {
      {"negative length", L"<SoftWare><File Len=\"-1\"/></SoftWare>",
       L"Error read parameters Len elements File"},
      {"order of letters", L"<SoftWare><File Order=\"first\"/></SoftWare>",
       L"Error read parameters Order elements File"},
      {"CRC beyond 32 bits", L"<SoftWare><File><Part CRC=\"4294967296\"/></File></SoftWare>",
       L"Error read parameters CRC elements Part"},
      {"not well-formed", L"<SoftWare><File>", L"Error loadXML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Read(c.text);
      // Fails the case when the read succeeds, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ErrorUPD& e) {
      EXPECT_EQ(e.Text(), c.error);
    }
  }
}

// A part's Directory counts from its file's folder: bin with rus is found under bin\rus, and a
// part without a Directory lies in bin itself.
TEST(SoftWare, FindEntryLooksAtFilesThenTheirPartsInAnyCase) {
  const auto soft = Read(
      L"<SoftWare><File Name=\"Zarvo\" Directory=\"bin\"><Part Name=\"ZarvoRC\" Directory=\"rus\"/>"
      L"<Part Name=\"ZarvoRC\"/></File><File Name=\"other\" Directory=\"bin\\rus\"/></SoftWare>");
  const CStructFile* zarvo = soft->files[0].get();
  struct Case {
    const char* name;
    const wchar_t* directory;
    const wchar_t* file;
    // An untyped pointer can hold either a file or a part, and null means that no match is
    // expected; the flag below tells which of the two the result must carry.
    const void* want;
    bool part;
  };
  const Case cases[] = {
      {"the file", L"bin", L"zarvo", zarvo, false},
      {"its part in a sub-folder", L"BIN\\RUS", L"ZarvoRC", zarvo->parts[0].get(), true},
      {"its part in its own folder", L"bin", L"zarvorc", zarvo->parts[1].get(), true},
      {"a file in the part's folder", L"bin\\rus", L"other", soft->files[1].get(), false},
      {"nothing", L"bin", L"missing", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = soft->FindEntry(c.directory, c.file);
    if (!c.want) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->part != nullptr, c.part);
    EXPECT_EQ(c.part ? static_cast<const void*>(found->part) : static_cast<const void*>(found->file), c.want);
  }
}

// The Order values 1 to 6 keep the files in text order, so the indexes below match the lines
// above. Each path is judged from the root: bin\..\.. enters one folder and leaves two, which ends
// above it. An absolute path, a drive letter and a name that holds a step up are refused too.
TEST(SoftWare, EntriesThatWouldLeaveTheRootAreRefusedAndTheRestIsRead) {
  const auto soft = Read(
      L"<SoftWare><File Name=\"ok.exe\" Directory=\"bin\" Order=\"1\"/>"
      L"<File Name=\"passwd\" Directory=\"/etc\" Order=\"2\"/>"
      L"<File Name=\"x\" Directory=\"bin\\..\\..\" Order=\"3\"/>"
      L"<File Name=\"..\\evil\" Directory=\"\" Order=\"4\"/>"
      L"<File Name=\"y\" Directory=\"C:\\Windows\" Order=\"5\"/>"
      L"<File Name=\"lang\" Directory=\"bin\" Order=\"6\"><Part Name=\"r\" Directory=\"..\\..\\tmp\"/>"
      L"<Part Name=\"good\" Directory=\"rus\"/></File></SoftWare>");
  // Refused files stay in the list with a mark, so the count is still six.
  ASSERT_EQ(soft->files.size(), 6u);
  const std::vector<bool> refused = {false, true, true, true, true, false};
  for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_EQ(soft->files[i]->refused, refused[i]) << i;
  // A refused part does not refuse its file or the part beside it.
  EXPECT_TRUE(soft->files[5]->parts[0]->refused);
  EXPECT_FALSE(soft->files[5]->parts[1]->refused);
  const auto refusals = soft->Refusals();
  // Four files and one part make five refusals.
  ASSERT_EQ(refusals.size(), 5u);
  EXPECT_NE(refusals[0].find(L"File \"passwd\" in \"/etc\""), std::wstring::npos) << refusals[0];

  test::TempDir dir;
  // This folder is never created, so Target has to build the path without finding it on disk.
  const auto root = dir / "root";
  EXPECT_EQ(soft->files[0]->Target(root), root / "bin" / "ok.exe");
  EXPECT_EQ(soft->files[5]->parts[1]->Target(root), root / "bin" / "rus" / "good");
  // Asking a refused entry for its target throws, so a caller that skips the mark still gets no
  // path.
  EXPECT_THROW(soft->files[1]->Target(root), ErrorUPD);
  EXPECT_THROW(soft->files[5]->parts[0]->Target(root), ErrorUPD);
}

TEST(SoftWare, SavesUtf16OneNodeALineAndLoadsTheFileBack) {
  test::TempDir dir;
  const auto soft = Read(
      L"<?xml version=\"1.0\" encoding=\"utf-16\"?><SoftWare Name=\"Лифты\"><File Name=\"a\" "
      L"Order=\"2\"/><File Name=\"b\" Order=\"1\"/></SoftWare>");
  const auto path = dir / "Struct.xml";
  soft->SaveFile(path);
  const std::string bytes = logtest::ReadFile(path);
  // The file starts with a byte order mark and keeps the order of the document, a before b,
  // although the loaded list is sorted the other way round.
  const std::u16string expected =
      u"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<SoftWare Name=\"Лифты\">\n"
      u"<File Name=\"a\" Order=\"2\"/>\n<File Name=\"b\" Order=\"1\"/>\n</SoftWare>";
  // The sizes must agree before the bytes are viewed as 16-bit units, two bytes for each.
  ASSERT_EQ(bytes.size(), 2 * expected.size());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2), expected);

  CSoftWare back;
  back.Create();
  back.LoadFile(path);
  EXPECT_EQ(Names(back), L"b;a;");
  EXPECT_EQ(back.Name, L"Лифты");
  // Releasing the nodes drops the document but keeps what was read from it: GetXML throws, while
  // both files remain.
  back.ReleaseNodes();
  EXPECT_THROW(back.GetXML(), ErrorUPD);
  EXPECT_EQ(back.files.size(), 2u);

  try {
    // A new document is needed after the release, so that the error below is about the missing
    // file.
    back.Create();
    back.LoadFile(dir / "missing.xml");
    ADD_FAILURE();
  } catch (const ErrorUPD& e) {
    EXPECT_EQ(e.Text(), FromUtf8((dir / "missing.xml").string()) + L" - Error m_XMLDOM->load");
  }
}

// The three items cover a real date, no date and an unusable one. Null is written as an empty text
// and Invalid as words, and both read back as Null, so the difference is lost in the round trip.
TEST(UpdateList, TheHistoryTextReadsBackWithItsDates) {
  CUpdateList list;
  list.items.push_back(
      {OleDate::FromParts(2023, 3, 19, 8, 0, 35),
       L"/opt/vexo/Update_2023_03_19_08_00_35",
       {{L"bin\\Zarvo", L"v5.2.0.1 2023.03.18 10:00:00"}, {L"Struct.xml", L" 2023.03.19 08:00:35"}}});
  list.items.push_back({OleDate::Null(), L"/opt/vexo/Update_test", {}});
  list.items.push_back({OleDate::Invalid(), L"/opt/vexo/Update_2023_13_40_0_0_0", {}});
  const std::wstring text = list.GetXML();
  EXPECT_TRUE(text.starts_with(L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Updates><Update "))
      << ToUtf8(text);
  EXPECT_NE(text.find(L"<Update Date=\"2023.03.19 08:00:35\" Path=\"/opt/vexo/Update_2023_03_19_08_00_35\">"
                      L"<File Name=\"bin\\Zarvo\" Param=\"v5.2.0.1 2023.03.18 10:00:00\"/>"),
            std::wstring::npos);
  EXPECT_NE(text.find(L"<Update Date=\"\" Path=\"/opt/vexo/Update_test\"/>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<Update Date=\"Invalid DateTime\""), std::wstring::npos);

  CUpdateList back;
  back.XMLLoadText(text);
  ASSERT_EQ(back.items.size(), 3u);
  EXPECT_EQ(back.items[0].Date, list.items[0].Date);
  EXPECT_EQ(back.items[0].Path, list.items[0].Path);
  ASSERT_EQ(back.items[0].files.size(), 2u);
  // The leading blank marks an entry without a version and must survive the reading, unlike the
  // blanks around Name and Url in a description.
  EXPECT_EQ(back.items[0].files[1].Param, L" 2023.03.19 08:00:35");
  EXPECT_TRUE(back.items[1].Date.IsNull());
  EXPECT_TRUE(back.items[2].Date.IsNull());  // not six numbers
}

TEST(ScanVersions, ListsTheFilesBelowTheBackupFolderWithTheirVersions) {
  test::TempDir root;
  const auto backup = root / "Update_2024_01_02_03_04_05";
  std::filesystem::create_directories(backup / "bin" / "rus");
  std::ofstream(backup / "bin" / "Zarvo.exe", std::ios::binary) << "code" << VersionStampBlock({5, 2, 0, 1});
  std::ofstream(backup / "bin" / "rus" / "lib.dll", std::ios::binary) << "no stamp here";
  // This stamp must not show up in the result, which proves that the kind of file decides and not
  // only its content.
  std::ofstream(backup / "Struct.xml", std::ios::binary) << "text" << VersionStampBlock({9, 9, 9, 9});
  // A link to a folder outside the backup must be neither followed nor listed.
  std::filesystem::create_symlink("/etc", backup / "bin" / "link");
  // 1710000000 seconds after 1970 began is 2024-03-09 16:00:00 in UTC, the time in the expected
  // texts.
  const auto when =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1710000000}});
  // The times are set after all writing, since a later write would change them again.
  for (const auto& p :
       {backup / "bin" / "Zarvo.exe", backup / "bin" / "rus" / "lib.dll", backup / "Struct.xml"})
    std::filesystem::last_write_time(p, when);

  CUpdateItem item;
  ScanVersions(root.Path(), L"Update_2024_01_02_03_04_05", item);
  std::map<std::wstring, std::wstring> got;
  for (const auto& f : item.files) got[f.Name] = f.Param;
  const std::map<std::wstring, std::wstring> want = {
      {L"bin\\Zarvo.exe", L"v5.2.0.1 2024.03.09 16:00:00"},
      {L"bin\\rus\\lib.dll", L" 2024.03.09 16:00:00"},
      {L"Struct.xml", L" 2024.03.09 16:00:00"},  // only programs and libraries have versions
  };
  EXPECT_EQ(got, want);
  // The map would hide a file listed twice, so the list itself is counted too.
  EXPECT_EQ(item.files.size(), 3u);
}

}  // namespace
}  // namespace vexo::renovo
