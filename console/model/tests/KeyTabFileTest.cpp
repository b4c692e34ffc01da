/*
 * Checks how a key table is read from a semicolon-separated Windows-1251 text file and merged into
 * a root's XML-backed key list. The fixture writes raw bytes to a temporary file and reads them
 * back, so the cases control line ends and character codes exactly. The cases cover line limits,
 * half-filled lines, the file's time and failed reads, and the last one passes a parsed file to
 * ImportKeys.
 */
#include "console/model/KeyTabFile.h"

#include <gtest/gtest.h>

#include "console/model/tests/TestRoot.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

class KeyTab : public ::testing::Test {
 protected:
  // Writes the bytes as "KeyTab.Txt" and reads it back.
  CKeyTabFile Read(const std::string& bytes, bool* ok = nullptr) {
    const fs::path path = m_dir / "KeyTab.Txt";
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and this method
    // returns the file.
    EXPECT_TRUE(vexo::WriteFileAtomically(path, bytes));
    CKeyTabFile file;
    const bool read = file.ReadKeyTab(path);
    if (ok) *ok = read;
    return file;
  }
  // Must stay declared before m_dir, whose initializer calls Path() on it; members are initialized
  // in declaration order.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path();
};

// "Охрана" and "резерв" in Windows-1251.
const std::string kGuard = "\xCE\xF5\xF0\xE0\xED\xE0";
const std::string kSpare = "\xF0\xE5\xE7\xE5\xF0\xE2";

}  // namespace

TEST_F(KeyTab, LineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> numbers;
  };
  // A line counts only once its line feed is found, so an unended last line is dropped. A line may
  // hold at most 199 characters: "5;" plus 197 is read, while "5;" plus 198 makes 200 and ends the
  // reading. The 252-character line likewise hides record 4 after it. An empty line still yields a
  // record, numbered 0.
  const Case cases[] = {
      {"every line ends", "1;a;0;0;x\n2;b;0;0;y\n", {1, 2}},
      {"last line without line feed", "1;a;0;0;x\n2;b;0;0;y", {1}},
      {"carriage returns", "1;a;0;0;x\r\n2;b;0;0;y\r\n", {1, 2}},
      {"long line in the middle", "1;a;0;0;x\n3;" + std::string(250, 'z') + "\n4;d;0;0;w\n", {1}},
      {"199 characters", "5;" + std::string(197, 'z') + "\n", {5}},
      {"200 characters", "5;" + std::string(198, 'z') + "\n", {}},
      {"empty line", "\n7;g;0;0;h\n", {0, 7}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const CKeyTabFile file = Read(c.bytes, &ok);
    // Stopping early at a long line, or finding no records, still counts as a successful read.
    EXPECT_TRUE(ok);
    std::vector<std::int32_t> numbers;
    for (const auto& r : file.Records) numbers.push_back(r->Number);
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST_F(KeyTab, FieldsAndPartialLines) {
  // Parsing a line stops at the first bad field but keeps the record: the empty owner leaves level
  // 1 and prefix 3 unread, and the level "x" leaves prefix 3 and the text "c" unread.
  const CKeyTabFile file = Read("12;" + kGuard + ";1;3;" + kSpare + "\n12;;1;3;x\n-4;o;x;3;c\n");
  ASSERT_EQ(file.Records.size(), 3u);
  const CKeyTabRec& full = *file.Records.front();
  EXPECT_EQ(full.Number, 12);
  EXPECT_EQ(full.Owner, L"Охрана");
  EXPECT_EQ(full.Level, 1);
  EXPECT_EQ(full.Prefix, 3);
  EXPECT_EQ(full.Comm, L"резерв");
  const CKeyTabRec& noOwner = **std::next(file.Records.begin());
  EXPECT_EQ(noOwner.Number, 12);
  EXPECT_EQ(noOwner.Owner, L"");
  EXPECT_EQ(noOwner.Level, 0);
  EXPECT_EQ(noOwner.Prefix, 0);
  EXPECT_EQ(noOwner.Comm, L"");
  const CKeyTabRec& badLevel = *file.Records.back();
  EXPECT_EQ(badLevel.Number, -4);
  EXPECT_EQ(badLevel.Owner, L"o");
  EXPECT_EQ(badLevel.Prefix, 0);
  EXPECT_EQ(badLevel.Comm, L"");
}

TEST_F(KeyTab, LastWriteTimeAndMissingFile) {
  const fs::path path = m_dir / "KeyTab.Txt";
  ASSERT_TRUE(vexo::WriteFileAtomically(path, "1;a;0;0;x\n"));
  // 15 March 2021 10:20:30 UTC; the tests run with TZ=UTC.
  fs::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1615803630}}));
  CKeyTabFile file;
  ASSERT_TRUE(file.ReadKeyTab(path));
  EXPECT_EQ(file.LastWrite, vexo::OleDate::FromParts(2021, 3, 15, 10, 20, 30));

  // A missing file and a folder under the file's name are no key table.
  fs::create_directories(m_dir / "Folder.Txt");
  for (const char* name : {"absent.Txt", "Folder.Txt"}) {
    SCOPED_TRACE(name);
    CKeyTabFile missing;
    // Put in beforehand to show that a failed read also empties the records already held.
    missing.Records.push_back(std::make_unique<CKeyTabRec>());
    EXPECT_FALSE(missing.ReadKeyTab(m_dir / name));
    EXPECT_TRUE(missing.Records.empty());
    EXPECT_TRUE(missing.LastWrite.IsNull());
  }
}

TEST_F(KeyTab, ImportAddsOnlyNumbersTheRootLacks) {
  TestRoot root;
  root.Load(L"<PULT><TabKey><Key Number=\"12\" Owner=\"old\"/></TabKey></PULT>");
  root.TabKey.XMLLoad(root.m_element.FirstChild());
  const CKeyTabFile file =
      Read("12;" + kGuard + ";1;3;" + kSpare + "\n13;" + kGuard + ";2;4;" + kSpare + "\n");
  // Number 12 is already in the root, so only 13 is counted, and the old owner stays.
  EXPECT_EQ(ImportKeys(file, root), 1);
  ASSERT_EQ(root.TabKey.size(), 2u);
  EXPECT_EQ(root.TabKey.FindByNumber(12)->Owner, L"old");
  const CKeyB* added = root.TabKey.FindByNumber(13);
  EXPECT_EQ(added->Level, 2);
  // The import also writes the new key's XML element, under the table's own, with the owner
  // converted from Windows-1251.
  EXPECT_EQ(added->m_element.GetAttribute(L"Owner"), L"Охрана");
  EXPECT_EQ(added->m_element.Parent(), root.TabKey.m_element);
}
