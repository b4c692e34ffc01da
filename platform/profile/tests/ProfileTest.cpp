/*
 * Exercises the hive from both sides: through ProfileStore's getters and changes, and through the
 * exact bytes these leave in the file. A typical test writes with one store and reads with a
 * freshly built one, because a store answers from its last read or write and would not show what
 * reached the disk. Other tests start from bytes placed in the file by hand, to pin down what a
 * change must leave alone. ProfileDocument is used directly only where parsing and serializing are
 * compared without a file.
 */
#include "platform/profile/Profile.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using namespace vexo;

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  vexo::test::TempDir m_temp;

  // A missing file gives a text of its own, so that a failed comparison tells it from an empty
  // file.
  std::string FileText() { return ReadWholeFile(m_file).value_or("<missing>"); }

  // The order of declaration matters: m_file is built from m_dir and m_dir from m_temp. The folder
  // "hive" is left unmade, so tests that put a file there by hand create it first, while the
  // others leave that to the store's first change.
  fs::path m_dir = m_temp.Path(), m_file = m_dir / "hive" / "Profile.txt";
};

}  // namespace

TEST_F(ProfileTest, ValuesRoundTripThroughTheFile) {
  struct Row {
    const char* name;
    std::wstring key, value;
    ProfileValue content;
  } rows[] = {
      {"plain_text", L"VEXO\\Param", L"Server", std::wstring(L"192.168.0.1")},
      {"cyrillic_text", L"VEXO\\Param", L"Title", std::wstring(L"Диспетчерская №1")},
      {"text_with_escapes", L"VEXO\\Param", L"Lines", std::wstring(L"a\\b\nc\r\td ")},
      {"blanks_at_both_ends", L"VEXO\\Param", L"Padded", std::wstring(L"  two  ")},
      {"empty_text", L"VEXO\\Param", L"Empty", std::wstring()},
      {"text_like_a_number", L"VEXO\\Param", L"Digits", std::wstring(L"number:12")},
      {"zero", L"VEXO\\Settings", L"Flag", std::uint32_t{0}},
      {"largest_number", L"VEXO\\Settings", L"Max", std::uint32_t{0xFFFFFFFFu}},
      {"binary", L"VEXO\\Keys", L"Blob", ProfileBytes{0x00, 0x1A, 0xFF, 0x80}},
      {"empty_binary", L"VEXO\\Keys", L"None", ProfileBytes{}},
      {"name_with_specials", L"VEXO\\Odd", L"[a=b] \\c ", std::wstring(L"x")},
      {"comment_like_name", L"VEXO\\Odd", L";not a comment", std::uint32_t{3}},
      {"default_value", L"VEXO\\Odd", L"", std::wstring(L"default")},
      {"root_key", L"", L"Top", std::uint32_t{7}},
      {"deep_key", L"VEXO\\Zarvo\\Windows\\Main", L"Place", std::wstring(L"1,2,3,4")},
  };
  {
    // The block ends this store before the values are read back. Each Set reads the file again and
    // rewrites it whole, so the early rows also pass through a parse and a write for every row
    // after them.
    ProfileStore store(m_file);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      ASSERT_TRUE(store.Set(row.key, row.value, row.content));
    }
  }
  const ProfileStore reread(m_file);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(reread.Get(row.key, row.value), row.content);
  }
  // A second write of the same content gives the same file.
  const std::string first = FileText();
  // Flag already holds 0, so the change has nothing new to say; the file must come out byte for
  // byte the same, with no line moved, doubled or spelled differently.
  ProfileStore again(m_file);
  ASSERT_TRUE(again.SetNumber(L"VEXO\\Settings", L"Flag", 0));
  EXPECT_EQ(FileText(), first);
}

TEST_F(ProfileTest, TypedGettersAndNamesIgnoreAsciiCase) {
  ProfileStore store(m_file);
  ASSERT_TRUE(store.SetText(L"VEXO\\Param", L"Language", L"RU"));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Param", L"Count", 5));
  EXPECT_EQ(store.GetText(L"vexo\\PARAM", L"language"), L"RU");
  // The path splits at '\' into " VEXO ", an empty part, " Param" and another empty part; with
  // blanks trimmed and empty parts dropped it is VEXO\Param.
  EXPECT_EQ(store.GetText(L" VEXO \\\\ Param\\", L"Language"), L"RU");    // stray separators and blanks
  EXPECT_EQ(store.GetNumber(L"VEXO\\Param", L"Language"), std::nullopt);  // wrong type
  EXPECT_EQ(store.GetBinary(L"VEXO\\Param", L"Count"), std::nullopt);
  EXPECT_EQ(store.GetNumber(L"VEXO\\Param", L"Count"), 5u);
  EXPECT_EQ(store.GetText(L"VEXO\\Other", L"Language"), std::nullopt);
  ASSERT_TRUE(store.SetText(L"vexo\\param", L"LANGUAGE", L"EN"));  // replaces, does not add
  // The list keeps the place and the spelling of the first write: "Language" stays first and is
  // not respelled as "LANGUAGE", although its value is now EN.
  EXPECT_EQ(store.ValueNames(L"VEXO\\Param"), (std::vector<std::wstring>{L"Language", L"Count"}));
  EXPECT_EQ(ProfileStore(m_file).GetText(L"VEXO\\Param", L"Language"), L"EN");
}

TEST_F(ProfileTest, HandWrittenAndUnknownContentSurvivesAWrite) {
  fs::create_directories(m_file.parent_path());
  const std::string hand =
      "; written by the installer\r\n"
      "[VEXO\\Param]\r\n"
      "Server = text:10.0.0.1\r\n"
      "Future=qword:12345678901\r\n"
      "Broken=number:12x\r\n"
      "Hex=binary:0\r\n"
      "Server=text:second one is kept, not read\r\n"
      "no assignment here\r\n"
      "\r\n"
      "# a key a newer program added\r\n"
      "[VEXO\\NewerProgram\\Part]\r\n"
      "Mode=number:2\r\n";
  // The bytes go in without the store, as an editor or a newer program would leave them. Future
  // has an unknown type, Broken a letter after its digits and Hex half a byte, so these three are
  // kept lines without a value. The second Server reads well but gives way to the first.
  ASSERT_TRUE(WriteFileAtomically(m_file, hand));
  ProfileStore store(m_file);
  EXPECT_EQ(store.GetText(L"VEXO\\Param", L"Server"), L"10.0.0.1");
  EXPECT_EQ(store.Get(L"VEXO\\Param", L"Future"), std::nullopt);
  EXPECT_EQ(store.Get(L"VEXO\\Param", L"Broken"), std::nullopt);
  EXPECT_EQ(store.Get(L"VEXO\\Param", L"Hex"), std::nullopt);
  // Any change rewrites the whole file, so adding an unrelated value is enough to show whether the
  // lines that were not understood are carried over.
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Param", L"Port", 4000));

  const std::string text = FileText();
  for (const char* kept :
       {"; written by the installer", "Future=qword:12345678901", "Broken=number:12x", "Hex=binary:0",
        "Server=text:second one is kept, not read", "no assignment here", "# a key a newer program added",
        "[VEXO\\NewerProgram\\Part]", "Mode=number:2", "Port=number:4000"}) {
    SCOPED_TRACE(kept);
    EXPECT_NE(text.find(kept), std::string::npos) << text;
  }
  const ProfileStore reread(m_file);
  EXPECT_EQ(reread.GetNumber(L"VEXO\\NewerProgram\\Part", L"Mode"), 2u);
  EXPECT_EQ(reread.GetText(L"VEXO\\Param", L"Server"), L"10.0.0.1");
  EXPECT_EQ(reread.GetNumber(L"VEXO\\Param", L"Port"), 4000u);
}

TEST_F(ProfileTest, RewriteReplacesTheFileWhole) {
  ProfileStore store(m_file);
  ASSERT_TRUE(store.SetText(L"VEXO\\Param", L"Old", std::wstring(5000, L'o')));
  const std::string before = FileText();
  struct stat oldStat {};
  ASSERT_EQ(::stat(m_file.c_str(), &oldStat), 0);
  EXPECT_EQ(oldStat.st_mode & 0777, 0600u);
  // The stream is opened before the next write and read after it. A rename gives the name to a new
  // file, while an open stream stays with the old one; writing in place would let this reader see
  // new or half-written content.
  std::ifstream reader(m_file, std::ios::binary);  // a program reading while another writes

  ASSERT_TRUE(store.SetText(L"VEXO\\Param", L"New", std::wstring(5000, L'n')));
  std::ostringstream seen;
  seen << reader.rdbuf();
  EXPECT_EQ(seen.str(), before);  // the reader still has the complete old file
  struct stat newStat {};
  ASSERT_EQ(::stat(m_file.c_str(), &newStat), 0);
  // The temporary file exists beside the old one until the rename, so the two cannot share an
  // inode number; an equal number would mean that the old file was written over.
  EXPECT_NE(newStat.st_ino, oldStat.st_ino);
  // Only the hive and its lock file remain: no temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
    names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Profile.txt", "Profile.txt.lock"}));
}

TEST_F(ProfileTest, ChangesOfTwoProgramsAreBothKept) {
  // Both stores read the hive while it has no file, so both start out empty and neither knows of
  // the other's later value.
  ProfileStore first(m_file), second(m_file);
  ASSERT_TRUE(first.SetText(L"VEXO\\Param", L"A", L"1"));
  // second read the hive before first wrote; its write must not drop first's value.
  ASSERT_TRUE(second.SetText(L"VEXO\\Param", L"B", L"2"));
  // The re-read that comes before a change also renews what the object itself answers, so second
  // now sees A without a Reload.
  EXPECT_EQ(second.GetText(L"VEXO\\Param", L"A"), L"1");
  const ProfileStore reread(m_file);
  EXPECT_EQ(reread.GetText(L"VEXO\\Param", L"A"), L"1");
  EXPECT_EQ(reread.GetText(L"VEXO\\Param", L"B"), L"2");
  EXPECT_EQ(first.GetText(L"VEXO\\Param", L"B"), std::nullopt);  // until it reloads
  ASSERT_TRUE(first.Reload());
  EXPECT_EQ(first.GetText(L"VEXO\\Param", L"B"), L"2");
}

TEST_F(ProfileTest, RemovesValuesAndKeysAndListsSubKeys) {
  ProfileStore store(m_file);
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Zarvo\\Windows", L"W", 1));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Zarvo\\Param", L"P", 1));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Zarvo", L"Z", 1));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Melvik", L"M", 1));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\ZarvoOld", L"O", 1));
  // Zarvo is listed once although three key paths run through it, and children come in the order
  // in which they first appeared. VEXO has no values of its own here, yet it counts as a child of
  // the root because keys lie below it.
  EXPECT_EQ(store.SubKeys(L"VEXO"), (std::vector<std::wstring>{L"Zarvo", L"Melvik", L"ZarvoOld"}));
  EXPECT_EQ(store.SubKeys(L"VEXO\\Zarvo"), (std::vector<std::wstring>{L"Windows", L"Param"}));
  EXPECT_EQ(store.SubKeys(L""), (std::vector<std::wstring>{L"VEXO"}));

  ASSERT_TRUE(store.Remove(L"VEXO\\Melvik", L"M"));
  EXPECT_EQ(store.Get(L"VEXO\\Melvik", L"M"), std::nullopt);
  // Keys are matched by whole parts: VEXO\Zarvo\Windows goes because '\' follows the removed path,
  // while VEXO\ZarvoOld merely shares its first letters.
  ASSERT_TRUE(store.RemoveKey(L"VEXO\\Zarvo"));
  const ProfileStore reread(m_file);
  EXPECT_EQ(reread.Get(L"VEXO\\Zarvo\\Windows", L"W"), std::nullopt);
  EXPECT_EQ(reread.Get(L"VEXO\\Zarvo", L"Z"), std::nullopt);
  EXPECT_EQ(reread.GetNumber(L"VEXO\\ZarvoOld", L"O"), 1u);  // a name that only begins alike stays
}

TEST_F(ProfileTest, AFailedWriteReportsAndChangesNothing) {
  // The hive's folder cannot be made: a plain file stands where it should be.
  ASSERT_TRUE(WriteFileAtomically(m_dir / "hive", "not a folder"));
  ProfileStore store(m_file);
  int error = 0;
  EXPECT_FALSE(store.SetText(L"VEXO\\Param", L"A", L"1", &error));
  EXPECT_NE(error, 0);
  // The failed change must not show in memory either, or the program would go on with a value that
  // no other reader of the hive can see.
  EXPECT_EQ(store.GetText(L"VEXO\\Param", L"A"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(m_dir / "hive"), "not a folder");
}

// Bytes that are no hive are not taken as one: no values, set aside whole at the first change
// (or when asked), which starts the hive anew; a hive of unknown lines is no damage.
TEST_F(ProfileTest, ADamagedHiveIsSetAsideWholeAndTheDefaultsCount) {
  std::string noise;
  // A formula instead of a random generator gives the same bytes on every run. The first byte is
  // 0, which already rules the content out as text. The well-formed lines added behind it would
  // yield X=1 if the file were parsed regardless.
  for (int i = 0; i < 200 * 1024; ++i) noise += static_cast<char>((i * 7919 + (i >> 3) * 31) & 0xFF);
  noise += "\n[VEXO]\nX=number:1\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
    bool askAside;  // set aside when asked, before any change
  };
  // The NUL case gives its length because a C string would end at the NUL: 7 characters for the
  // key line, 11 for the value line, then the NUL and a line end make 20.
  const Case cases[] = {
      {"random bytes, then a change", noise, true, false},
      {"random bytes, set aside when asked", noise, true, true},
      {"a NUL in a text", std::string("[VEXO]\nX=number:1\n\0\n", 20), true, false},
      {"unknown lines of a text", "[VEXO]\nX=number:1\nsomething newer\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty folder; a ".bad" file left by the case before would push the
    // next one on to ".bad1".
    fs::remove_all(m_file.parent_path());
    fs::create_directories(m_file.parent_path());
    ASSERT_TRUE(WriteFileAtomically(m_file, c.bytes));
    ProfileStore store(m_file);
    EXPECT_EQ(store.Damaged(), c.damaged);
    EXPECT_EQ(store.GetNumber(L"VEXO", L"X"), c.damaged ? std::nullopt : std::optional<std::uint32_t>(1));
    if (c.askAside) {
      // Moving the file leaves the store as an empty hive without a file, no longer damaged, so
      // the change below starts a new one.
      EXPECT_EQ(store.SetAsideDamaged(), fs::path(m_file.string() + ".bad"));
      EXPECT_FALSE(store.Damaged());
      EXPECT_FALSE(fs::exists(m_file));
    }
    ASSERT_TRUE(store.SetNumber(L"VEXO", L"Y", 2));
    // The old bytes must lie in ".bad" whichever way they got there, by request or by the change
    // itself. For the undamaged case the read gives nullopt, which shows that no such file was
    // made.
    EXPECT_EQ(ReadWholeFile(m_file.string() + ".bad"), c.damaged ? std::optional(c.bytes) : std::nullopt);
    // Nothing of the damaged content is carried over, not even its readable [VEXO] lines; the new
    // hive holds just the key and the value set here.
    if (c.damaged) EXPECT_EQ(FileText(), "[VEXO]\nY=number:2\n");
    EXPECT_EQ(ProfileStore(m_file).GetNumber(L"VEXO", L"Y"), 2u);
    EXPECT_FALSE(ProfileStore(m_file).Damaged());
  }
}

// The user's hive keeps the settings password's hash: a write leaves it to its owner alone, while
// another hive keeps the mode it was found with.
TEST_F(ProfileTest, TheUsersHiveIsNarrowedToItsOwnerWhenWritten) {
  ::setenv("VEXO_HOME", (m_dir / "user").c_str(), 1);
  ::setenv("VEXO_MACHINE", (m_dir / "machine").c_str(), 1);
  for (const Hive hive : {Hive::User, Hive::Machine}) {
    SCOPED_TRACE(hive == Hive::User ? "user" : "machine");
    const fs::path file = ProfileStore::HivePath(hive);
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(WriteFileAtomically(file, "[VEXO]\n"));
    // The mode is set by chmod, which the umask does not touch, so both hives start at exactly
    // 0644 and a difference afterwards comes from the store's write.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(ProfileStore::Open(hive).SetNumber(L"VEXO", L"N", 1));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, hive == Hive::User ? 0600u : 0644u);
  }
  ::unsetenv("VEXO_HOME");
  ::unsetenv("VEXO_MACHINE");
}

TEST_F(ProfileTest, HivesLiveUnderTheirFolders) {
  ::setenv("VEXO_MACHINE", (m_dir / "machine").c_str(), 1);
  ::setenv("VEXO_HOME", (m_dir / "user").c_str(), 1);
  EXPECT_EQ(ProfileStore::HivePath(Hive::Machine), m_dir / "machine" / "Profile.txt");
  EXPECT_EQ(ProfileStore::HivePath(Hive::User), m_dir / "user" / "Profile.txt");
  ASSERT_TRUE(ProfileStore::Open(Hive::User).SetNumber(L"VEXO", L"U", 1));
  EXPECT_EQ(ProfileStore::Open(Hive::User).GetNumber(L"VEXO", L"U"), 1u);
  // The machine hive has no file here and reads as empty, so a value found in it could only have
  // come from mixing up the two paths.
  EXPECT_EQ(ProfileStore::Open(Hive::Machine).GetNumber(L"VEXO", L"U"), std::nullopt);
}

TEST_F(ProfileTest, UnchangedLinesKeepTheirBytes) {
  fs::create_directories(m_file.parent_path());
  // The content mixes line ends, blanks, bytes that are not UTF-8, a key that comes twice and a
  // last line without an end. Each is something a parse followed by a tidy rewrite would alter.
  const std::string before =
      "Top = number: 7\r\n"
      "[VEXO\\Param]\r\n"
      "Title=text:\xC4\xE8\xF1\xEF\r\n"  // Windows-1251 bytes, not UTF-8
      "Server  =  text:10.0.0.1\r\n"
      "Port=number:1\n"
      "[VEXO\\Other]\n"
      "Mode=number:2\n"
      "[vexo\\param]\n"  // the same key again
      "Port=number:3\n"
      "Blob=binary:0a 1b\n"
      "[]\n"
      "Late=number:4";
  ASSERT_TRUE(WriteFileAtomically(m_file, before));
  ProfileStore store(m_file);
  EXPECT_EQ(store.GetNumber(L"", L"Top"), 7u);
  // The line "[]" leads back to the root key, so Late joins Top there although other keys stand
  // between them.
  EXPECT_EQ(store.GetNumber(L"", L"Late"), 4u);
  EXPECT_EQ(store.GetNumber(L"VEXO\\Param", L"Port"), 1u);  // the first counts
  // Blob stands only in the second section, whose header is in lower case. Sections of one key are
  // read as one, and the earlier line wins just where a name comes twice, as Port does.
  EXPECT_EQ(store.GetBinary(L"VEXO\\Param", L"Blob"), (ProfileBytes{0x0A, 0x1B}));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Param", L"Port", 4000));
  // Just two differences are expected: the 13 characters of the first Port line's text are
  // replaced, and the last line, which had no end, gets one. The later Port=number:3 stays.
  std::string want = before + "\n";
  want.replace(want.find("Port=number:1"), 13, "Port=number:4000");
  EXPECT_EQ(FileText(), want);
  // A new value goes behind the key's first section's values; the rest stays as it was.
  ASSERT_TRUE(store.SetText(L"VEXO\\Param", L"New", L"n"));
  // The 17 skips "Port=number:4000" and its line end, which puts New directly before [VEXO\Other]
  // and not into the key's second section further down.
  want.insert(want.find("Port=number:4000\n") + 17, "New=text:n\n");
  EXPECT_EQ(FileText(), want);
  ASSERT_TRUE(store.RemoveKey(L"VEXO\\Other"));
  // The 27 covers the key line with 13 characters and its Mode line with 14, line ends included.
  want.erase(want.find("[VEXO\\Other]\n"), 27);
  EXPECT_EQ(FileText(), want);
}

TEST_F(ProfileTest, ParseAndSerializeAgreeOnOddText) {
  // Texts the parser once read differently from what it wrote (found by fuzzing).
  const std::string rows[] = {
      std::string("t; c[V\n-EXO\\Keys]\x8aName c\n; c\ne=t[\x7f"
                  "ext:Soie\r\r\r\r\r\r\r\r\r\x7f\x7f\r\r\r\x7f\x7f\x7f\r\r"),
      "[A]\nx=number:1\n[B]\ny=number:2\n[a]\nx=number:3\nz=number:4\n",
      "x=number:1\n[]\nx=number:2\n",
  };
  for (const std::string& text : rows) {
    SCOPED_TRACE(text);
    const ProfileDocument doc = ProfileDocument::Parse(text);
    const std::string once = doc.Serialize();
    // The first output may differ from the input, for instance by a line end added at the close,
    // so it is compared with its own second pass: once written by the program, a text must not
    // change again.
    EXPECT_EQ(ProfileDocument::Parse(once).Serialize(), once);
    const ProfileDocument again = ProfileDocument::Parse(once);
    for (const std::wstring& key : doc.SubKeys(L""))
      for (const std::wstring& name : doc.ValueNames(key)) {
        ASSERT_NE(again.Find(key, name), nullptr);
        // A stable text alone could still have changed its meaning, so the values are compared
        // too. In the second row, A is opened twice and x must stay 1, from the first section,
        // before and after.
        EXPECT_EQ(*again.Find(key, name), *doc.Find(key, name));
      }
  }
}

TEST_F(ProfileTest, LargeHiveLoadsAndChangesInLinearTime) {
  // 100,000 values in one key: a parse that compares each name with those before it takes
  // minutes here, a linear one well under a second.
  std::string text = "[VEXO\\Big]\n";
  // Comparing each name with all before it would take about 100,000 * 99,999 / 2, or five billion,
  // comparisons for one parse.
  for (int i = 0; i < 100000; ++i)
    text += "Value" + std::to_string(i) + "=number:" + std::to_string(i) + "\n";
  // The comma makes the folder first and then yields m_file as the path to write.
  ASSERT_TRUE(WriteFileAtomically((fs::create_directories(m_file.parent_path()), m_file), text));
  const auto start = std::chrono::steady_clock::now();
  // The timed stretch covers three parses and two writes of the whole file: one read on opening,
  // then a read and a write for each change. The first change hits the last value, the second adds
  // a new one.
  ProfileStore store(m_file);
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Big", L"Value99999", 1));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Big", L"Extra", 2));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(store.GetNumber(L"VEXO\\Big", L"Value5"), 5u);
  EXPECT_EQ(ProfileStore(m_file).GetNumber(L"VEXO\\Big", L"Value99999"), 1u);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr auto kBound = std::chrono::seconds(60);  // instrumented builds run several times slower
#else
  // The bound lies far above a linear run and far below a quadratic one, so a slow or busy machine
  // does not fail the test.
  constexpr auto kBound = std::chrono::seconds(10);
#endif
  EXPECT_LT(took, kBound);
}
